// A job of the job benchmarks and the board it runs on. The board is of the register kind: its carriage is
// busy for a fixed time of the process clock after every start and its position follows the moves (two
// encoder pulses a step); its media motor is never busy; it takes every window and keeps nothing. It counts
// the carriage starts and the status reads and the transfer windows handed out, so a benchmark can tell how
// often the host looked at the board and how many buffers a pass took.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "nexlio/core/board_link.h"
#include "nexlio/core/pic_print.h"
#include "nexlio/core/raster_file_header.h"
#include "platform/clock.h"
#include "platform/usb_driver.h"

namespace bench_support {

// What the benchmark sets and reads; it outlives the boards opened on it.
struct TimedBoardLink {
    std::atomic<int64_t> moveMs{0};  // of the process clock
    std::atomic<int64_t> carriageStarts{0};
    std::atomic<int64_t> statusReads{0};
    std::atomic<int64_t> windows{0};

    // The real times of the carriage starts, once Record(true) was called.
    void Record(bool on) {
        std::lock_guard lock(mutex);
        recording = on;
        starts.clear();
    }
    std::vector<std::chrono::steady_clock::time_point> Starts() {
        std::lock_guard lock(mutex);
        return starts;
    }
    void NoteStart() {
        std::lock_guard lock(mutex);
        if (recording) starts.push_back(std::chrono::steady_clock::now());
    }

  private:
    std::mutex mutex;
    bool recording = false;
    std::vector<std::chrono::steady_clock::time_point> starts;
};

class TimedBoard : public platform::usb::Device {
  public:
    explicit TimedBoard(TimedBoardLink& link) : link_(link) {}
    bool Control(uint32_t code, std::span<const uint8_t> in, std::span<uint8_t> out) override {
        using namespace nexlio;
        namespace usb = platform::usb;
        if (code == usb::kIoctlGetTransferBuffer) {
            ++link_.windows;
            const auto address = reinterpret_cast<uintptr_t>(window_.data());
            std::memcpy(out.data(), &address, sizeof address);
            return true;
        }
        if (code != usb::kIoctlVendorRequest || in.size() < usb::kRequestBlockBytes) return true;
        const bool read = in[0] == 1;
        const int reg = in[6] | (in[7] << 8);
        std::lock_guard lock(mutex_);
        if (in[4] != UsbReqBoardReg) {
            if (read) std::memset(out.data(), 0, out.size());
            return true;
        }
        if (read) {
            std::memset(out.data(), 0, out.size());
            if (out.empty()) return true;
            switch (reg) {
                case BoardRegId:
                    if (out.size() == 2) out[1] = kBoardKindRegisters;
                    break;
                case BoardRegTransferReady:
                    out[0] = 1;
                    break;
                case BoardRegStatus:
                    ++link_.statusReads;
                    out[0] = platform::NowMs() < busyUntil_ ? kStatusCarriageBusy : 0;
                    break;
                case BoardRegMotorCtrl:
                    out[0] = motorCtrl_;
                    break;
                case BoardRegOutput:
                    out[0] = output_;
                    break;
                case BoardRegPulseCount:
                    if (out.size() >= 4) StoreLe32(out.data(), static_cast<uint32_t>(position_ * 2));
                    break;
                case BoardRegStepCount:
                    if (out.size() >= 4) StoreLe32(out.data(), static_cast<uint32_t>(position_));
                    break;
                default:
                    break;
            }
            return true;
        }
        if (out.empty()) return true;
        switch (reg) {
            case BoardRegCarriageRun:
                if (out.size() >= 6) {
                    armedSteps_ = int64_t{out[0] | (out[1] << 8)} * kStepsPerBlock + LoadLe32(out.data() + 2);
                    armed_ = true;
                }
                break;
            case BoardRegMotorCtrl:
                motorCtrl_ = out[0];
                if (armed_ && (motorCtrl_ & kMotorCarriageStart) != 0) {
                    armed_ = false;
                    const bool away = (motorCtrl_ & kMotorCarriageDirection) != 0;
                    position_ = std::max<int64_t>(0, position_ + (away ? armedSteps_ : -armedSteps_));
                    position_ = std::min<int64_t>(position_, 1'000'000);
                    busyUntil_ = platform::NowMs() + link_.moveMs.load();
                    ++link_.carriageStarts;
                    link_.NoteStart();
                }
                break;
            case BoardRegOutput:
                output_ = out[0];
                break;
            default:
                break;
        }
        return true;
    }

  private:
    TimedBoardLink& link_;
    std::mutex mutex_;
    int64_t busyUntil_ = 0;
    int64_t position_ = 0;
    int64_t armedSteps_ = 0;
    bool armed_ = false;
    uint8_t motorCtrl_ = 0;
    uint8_t output_ = 0;
    std::vector<uint8_t> window_ = std::vector<uint8_t>(platform::usb::kTransferWindowBytes);
};

// The record of the jobs: type 23, one head group, and the first pass's flash without its long pump
// pause.
inline nexlio::CPrintParam TimedJobParam() {
    using namespace nexlio;
    CPrintParam param;
    param.SetParamByIndex(K_Printer_type, 23);
    param.SetParamByIndex(K_group_heads_open, 1);
    param.Set_step_to_mulse(4.0f);
    param.Set_VertMotorOneStepLength(10.0f);
    param.SetParamByIndex(K_QJ23_clean_mode, 1);
    param.SetParamByIndex(K_finish_once_flash_times, 0);
    return param;
}

// Begins a four-colour one-bit job at 180 dpi; null when it was refused.
inline nexlio::PicLineSlot* BeginTimedJob(nexlio::CPicPrint& print, int width) {
    print.SetColorBits(1);
    print.SetDpiDivisor(1);
    print.SetupResolution(180, 180);
    nexlio::CPrintParam param;
    return print.BeginPrintJob(width, param, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The lines that make `bands` bands of the job just begun.
inline int TimedJobLines(nexlio::CPicPrint& print, int bands) {
    return print.LineData().TotalSlots() - print.LineData().FillIndex() +
           (bands - 1) * print.LineData().Advance();
}

inline void FillJobLine(nexlio::PicLineSlot* slot, int width, int seed) {
    slot->planeCount = 4;
    for (int p = 0; p < 4; ++p) {
        slot->planeLength[p] = width;
        for (int i = 0; i < width / 8; ++i)
            slot->plane[p][i] = static_cast<uint8_t>(seed * 31 + p * 7 + i * 13 + 1);
    }
}

// Returns once the engine has printed every band posted.
inline void WaitJobPrinted(nexlio::CPicPrint& print) {
    while (print.Engine()->PassesExecuted() < print.BandsPosted() || !print.PassDoneSignalled())
        std::this_thread::sleep_for(std::chrono::microseconds(20));
}

}  // namespace bench_support
