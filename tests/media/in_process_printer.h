// The library state on a simulated board of its own, under a virtual clock, in a fresh data folder whose
// "config.ini" is the case's machine: one job at a time, its board record read back for the dot check.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "boardsim/board.h"
#include "media_job.h"
#include "nexlio/api/library.h"
#include "nexlio/api/state_words.h"
#include "nexlio/core/board_access.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/usb_driver.h"
#include "support/board_record.h"
#include "support/temp_dir.h"
#include "support/virtual_clock.h"

namespace media_table {

struct Printed {
    Begun begun;
    bool ended = false;
    int linesRefused = 0;
    std::vector<testing_support::RecordedPass> passes;
};

class InProcessPrinter {
  public:
    explicit InProcessPrinter(const Settings& settings) {
        std::ofstream(home_.dir().File("config.ini")) << MachineConfig(settings);
        // The machine's carriage at 2 steps a carriage unit (step_to_mulse), whose encoder counts 8 pulses
        // a unit for heads of types 22 to 27 and 4 for the others.
        board_.SetCarriageEncoder(settings.type >= 22 ? 4.0 : 2.0);
        board_.SetRecordFile(home_.dir().File("record.bin"));
        nexlio::Library::Options options;
        options.picPrint.access = &access_;
        options.picPrint.buffersPerSet = 16;
        library_ = std::make_unique<nexlio::Library>(options);
        library_->Attach();
        library_->ClearPanelFlags(nexlio::FlagNotConnected);
    }
    ~InProcessPrinter() { library_.reset(); }

    // The job through SendALine (eight rows a line) or the host-stream exports (`colors` rows).
    Printed Print(const Settings& s, const testing_support::MediaPicture& picture, Path path, int colors) {
        Printed out;
        const auto delays = SendALineDelays(s);
        const int extra = path == Path::SendALine ? *std::max_element(delays.begin(), delays.end()) : 0;
        out.begun = BeginJob(s, picture, path, colors, extra);
        if (out.begun.started) {
            const int rowBytes = (picture.width() * s.bits + 127) / 128 * 16;
            for (int y = 0; y < picture.lines() + extra; ++y) {
                if (path == Path::SendALine) {
                    auto line = DelayedSendALineRows(picture, delays, y, rowBytes);
                    out.linesRefused += SendALine(line.data(), static_cast<int>(line.size()), 0) != 1;
                } else {
                    auto line = HostStreamRows(picture, y, rowBytes, colors);
                    out.linesRefused += SendALine_TAVRIS(line.data(), static_cast<int>(line.size()), 0) != 1;
                }
            }
            out.ended = (path == Path::SendALine ? EndPrint : EndPrint_TAVRIS)(0, 0) == 1;
        }
        out.passes = testing_support::ReadBoardRecord(home_.dir().File("record.bin"));
        return out;
    }

  private:
    testing_support::VirtualClock clock_;
    platform::ScopedClock installedClock_{clock_};
    testing_support::ScopedDataHome home_;
    std::shared_ptr<platform::RecordingPresenter> messages_ =
        std::make_shared<platform::RecordingPresenter>();
    platform::ScopedMessagePresenter presenter_{messages_};
    boardsim::Board board_;
    platform::usb::ScopedBackend backend_{board_.AsBackend()};
    nexlio::BoardAccess access_;
    std::unique_ptr<nexlio::Library> library_;
};

}  // namespace media_table
