// HostStream: the line path of the host-stream job exports. It checks a job's channel layout before the
// job begins, holds the job's DelayRing, and turns each host line of C colour rows into the 8-row lines
// that the plain line export takes: channel-enable mask, channel order, white-channel rows and the row
// delays. The sending itself is left to the caller, so the path works with any line sink.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "nexlio/api/channel_layout.h"
#include "nexlio/api/delay_ring.h"

namespace nexlio {

// What a host-stream job fixes at its begin.
struct HostStreamJob {
    int colors = 0;  // C of SetPrintColor
    int filePrint = 0;
    int inkModeSelect = 0;
    int colorMode = 0;  // 8color_printer_color_mode
    std::array<int, 4> whiteLines{};
    int enableMask = 0xFF;     // channel-enable mask: bit c set keeps input row c
    ChannelOffsets offsets{};  // normalised
    int64_t width = 0;         // the padded width W in pixels
};

// Why a host-stream job cannot start.
enum class HostStreamRefusal {
    None,
    ColorCount,    // C outside 1..8
    NoChannels,    // no input row that the channel-enable mask keeps reaches an output row: blank passes
    InkMode,       // ink_mode_select names no row of the channel-order table
    Width,         // no padded width
    RingTooLarge,  // the offsets and the width need more ring than a job may take
    NoMemory,
};

// The input rows of a job that reach an output row (bit c for input row c): rows 0 to 3 by the channel
// order, rows 4 to 7 by the white-channel rule.
int MappedInputRows(const HostStreamJob& job, const ChannelOrder& order);

// The output rows (bit r for output row r) that an input row kept by the channel-enable mask reaches.
int MappedOutputRows(const HostStreamJob& job, const ChannelOrder& order);

// Zeroes, in `line` of `lineBytes`, input row c of `colors` rows for each c whose bit is clear in `mask`.
// Does nothing for a colour count outside 1..8.
void ApplyChannelEnableMask(uint8_t* line, int64_t lineBytes, int colors, int mask);

class HostStream {
  public:
    // Sends one line of 8 channel rows; 1 while the job runs, 0 once it failed or was cancelled.
    using SendLine = std::function<int(uint8_t* line, int lineBytes)>;

    // Checks the job and makes its ring (zeroed, positions 0). A refused job holds no ring.
    HostStreamRefusal Start(const HostStreamJob& job);

    // One host line through the ring; `send` gets the slot that is due. 0 when the slot was refused or the
    // line is unusable. Without a ring the caller sends the line as it is.
    int WriteLine(uint8_t* line, int lineBytes, const SendLine& send);

    // Ends the job's line path: unless `cancel` or `noFlush`, sends the slots still held, in order, each
    // through `send`. Frees the ring. Returns the noFlush that the job's end must use (1 when a send of
    // the flush failed).
    int Finish(int cancel, int noFlush, const SendLine& send);

    // Frees the ring without sending.
    void Release();

    bool HasRing() const;
    int64_t RingSlots() const;
    int64_t RingBytes() const;
    // MappedOutputRows of the started job; 0 when none is started.
    int OutputRows() const;
    // The colour count and mask of the running job (for a line without a ring: the caller's).
    HostStreamJob Job() const;

  private:
    mutable std::mutex mutex_;
    HostStreamJob job_;
    ChannelOrder order_{};
    DelayRing ring_;
};

}  // namespace nexlio
