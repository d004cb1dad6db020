// The device connection that the host polls (`AdjustUsbDeviceIn`): it checks the board, brings it into
// service on the first success after a disconnection (homing, heater and fan power, the start-up
// cleaning when the homing was slow) and reports the printer ready once the cleaning handshake is done;
// it marks the printer not connected when the board is lost and, during a job, tells the user and
// cancels the job.
#pragma once

#include <atomic>
#include <cstdint>

namespace nexlio {

class Library;

class DeviceConnection {
  public:
    // A homing that takes longer than this means the printer stood long: it is cleaned before it prints.
    static constexpr int64_t kSlowHomingMs = 100000;
    static constexpr int64_t kRecheckPauseMs = 100;
    static constexpr const char* kLossText =
        "In Printing, Can't Select Usb Device\r\n, Please Check Printer And Close SoftWare, And open it "
        "Again";

    explicit DeviceConnection(Library& library);
    DeviceConnection(const DeviceConnection&) = delete;
    DeviceConnection& operator=(const DeviceConnection&) = delete;

    // 1 when the printer is connected and its start-up handshake is done, else 0. Called on the host's
    // user-interface thread; a call that comes back through a message box's own event loop while the
    // loss is reported or the printer is brought into service returns 0.
    int AdjustUsbDeviceIn();

    // A print job, a cutter job or a head cleaning holds the carriage: no homing under it.
    bool CarriageInUse() const;

  private:
    // The full step while the printer is idle (state word 0 or 1), else the device check alone.
    int Check(bool& full);
    // Not connected; during a job also the message and the job's cancel. Always 0.
    int Lost();

    Library& library_;
    std::atomic<bool> connecting_{false};
};

}  // namespace nexlio
