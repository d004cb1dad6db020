// The job globals: the process-wide values that the job exports share (job open, paused, cutter job,
// connection, sent lines) and the set-up values that a job's set-up calls store for its begin. Several
// threads read and write them, so each is an atomic word.
#pragma once

#include <array>
#include <atomic>

namespace nexlio {

struct JobGlobals {
    std::atomic<int> jobPrinting{0};    // a print job started by BeginPrint is open
    std::atomic<int> jobPausedFlag{0};  // the print or cutter job is paused
    std::atomic<int> cutterJobOpen{0};
    std::atomic<int> deviceConnected{0};  // the connection state of the device check
    std::atomic<int> deviceFirstSuccess{0};
    std::atomic<int> connectHandshakeDone{0};  // the cleaning-finished event was seen for this connection
    std::atomic<int> deviceLossReporting{0};   // the loss message is up and the job is being cancelled
    std::atomic<int> cleaningRunning{0};       // from a cleaning's park until its cleaning sequence
    std::atomic<int> sentLineCount{0};         // raster lines of the current job
    std::atomic<int> cleaningCount{0};         // whole head cleanings while the job prints
    std::atomic<int> hostCancelled{0};         // the host cancelled its print job since it began
    std::atomic<int> hostCancelledCutting{0};  // the host cancelled its cutting job since it began
    // A job of the kind has begun since the library started: a cancel that finds none open came after
    // its end.
    std::atomic<int> printJobBegun{0};
    std::atomic<int> cutterJobBegun{0};
    std::atomic<int> cutterJobLost{0};  // the open cutting job was cancelled by a lost printer

    // Set-up values, as the set-up exports store them.
    std::atomic<int> vsdMode{0};
    std::atomic<int> colorCount{4};
    std::atomic<int> colorBits{1};
    std::atomic<int> xDpi{0};
    std::atomic<int> yDpi{0};
    std::atomic<int> dpiDivisor{1};
    std::atomic<int> dpiBase{180};
    std::atomic<int> resolutionCode{0};
    std::atomic<int> planeFactor{1};
    std::atomic<int> pageLines{0};
    std::atomic<int> paddedWidth{0};                   // W: pixels, a multiple of 128
    std::array<std::atomic<int>, 4> spotColor{};       // channel modes of the four spot-colour channels
    std::array<std::atomic<int>, 6> channelPercent{};  // the ink percentages of the last begin

    // Values the last begin took from the parameter record.
    std::atomic<int> singleColorUseTotal{0};
    std::atomic<int> machineFactorySetting{0};
    std::atomic<int> channelEnableMask{255};
    std::atomic<int> colorBlockMode{0};      // paint_color_block
    std::atomic<int> colorBlockWidth{0};     // in dots of the horizontal resolution
    std::atomic<int> colorBlockDistance{0};  // in dots of the horizontal resolution
    std::array<std::atomic<int>, 4> whiteLines{};
    std::atomic<int> colorMode8{0};  // 8color_printer_color_mode
    // The media edges handed to the job's begin: whether they were given, left and right.
    std::atomic<int> mediaEdgeMode{0};
    std::atomic<int> mediaEdgeLeft{0};
    std::atomic<int> mediaEdgeRight{0};
};

}  // namespace nexlio
