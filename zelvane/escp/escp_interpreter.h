// The interpreter of the Epson ESC/P raster streams that arrive on the job port: it reads the stream in
// whatever pieces it arrives, collects the five job settings, starts a Nexlio job once all are known,
// decodes the raster rows (raw or run-length coded) into a line of all colour slots and hands every
// finished line to Nexlio. A command split between pieces is kept until it is whole, so any split of a
// stream gives the same calls. Used by the job-server thread only.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zelvane/escp/escp_command_table.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"

namespace zelvane {

// Units of the positions and lengths of the stream; they carry over from one job to the next.
struct EscpUnits {
    uint8_t page = 1;
    uint8_t vertical = 1;
    uint8_t horizontal = 1;
    uint16_t base = 2880;
};

class CEscpInterpreter {
  public:
    // The widest line the job exports take, in pixels, and the longest page this interpreter feeds.
    static constexpr int64_t kMaxPageWidth = int64_t{1} << 22;
    static constexpr int64_t kMaxPageLines = int64_t{1} << 22;
    // The longest command that can be waiting for its end: a run-length raster row of 65535 bytes whose
    // every byte is a literal run of one.
    static constexpr size_t kMaxCommandBytes = 9 + 2 * size_t{65535};

    explicit CEscpInterpreter(NexlioCalls& nexlio);
    CEscpInterpreter(const CEscpInterpreter&) = delete;
    CEscpInterpreter& operator=(const CEscpInterpreter&) = delete;

    // Starts a new stream with the first block of a connection: the length of the run of 0x11 bytes at
    // its start, or 0 with error 3 when it does not begin with one.
    size_t EscpDetect(const uint8_t* block, size_t length, int& error);
    // Interprets the next piece of the stream. 1 go on (error 2 while a command waits for more bytes),
    // 0 stop: the job cannot go on and error says why.
    int EscpFeed(const uint8_t* piece, size_t length, int& error);
    // Ends the active job. A complete one is ended as printed: first padded with blank lines to its page
    // length when `padPage` (an end of page), else ended after the lines it has (its data ended early).
    // One that is not complete is cancelled. False when Nexlio refused a blank line of the padding, or the
    // end of a complete job (EndRefused then says so): the job did not print whole.
    bool EscpEndJob(bool complete, bool padPage = true);
    bool EndRefused() const { return endRefused_; }
    // While `*stop` holds, a page is no longer padded out: the job ends after its last line of data.
    // Nullptr: always padded. Set before the stream begins.
    void SetPaddingStop(const std::atomic<bool>* stop) { paddingStop_ = stop; }

    bool JobActive() const { return active_; }
    // Whether a job was started since the stream began.
    bool JobStarted() const { return startedSinceDetect_; }
    // Whether the reset command ESC @ was found since the stream began.
    bool ResetFound() const { return (pendingBits_ & 0x1) == 0; }
    // Bytes other than the 0x11 lead dropped since the stream began while the reset command was looked
    // for (the reset command itself included).
    uint64_t BytesBeforeReset() const { return bytesBeforeReset_; }
    // Lines of the current (or last) page handed to Nexlio, and the lines its page format declares.
    int64_t PageLinesSent() const { return linesSent_; }
    int64_t PageLines() const { return pageLines_; }
    // The stop cut the padding of the last page short.
    bool PaddingCut() const { return paddingCut_; }
    // Lines handed to Nexlio since the interpreter was made, blank ones included.
    int64_t LinesSentTotal() const { return linesSentTotal_; }
    size_t KeptBytes() const { return kept_.size(); }
    const EscpUnits& units() const { return units_; }

  private:
    enum class Step { Done, NeedMore, Failed };
    struct Outcome {
        size_t consumed;
        Step step;
    };
    // Where a run-length row that waits for its end was measured up to.
    struct RowScan {
        bool valid = false;
        size_t in = 0;
        size_t out = 0;
    };

    bool FindReset(const uint8_t*& piece, size_t& length);
    Outcome Process(const uint8_t* data, size_t n, int& error);
    Step Command(const uint8_t* p, size_t left, size_t& used, int& error);
    Step Frame(const uint8_t* p, size_t left, size_t& used, int& error);
    Step Setting(const EscpCommandRow& row, const uint8_t* p, int& error);
    Step RasterLine(const uint8_t* p, size_t left, size_t& used, int& error);
    Step StartJob(int& error);
    bool SendLine();
    bool AdvanceTo(int64_t line);

    NexlioCalls& nexlio_;
    uint32_t pendingBits_ = 0;   // 0x1: looking for the reset command; 0x2000: stream mode
    uint32_t seenBits_ = 0;      // settings since the last job start
    std::vector<uint8_t> kept_;  // the start of a command that waits for its end
    bool resetCarry_ = false;    // the last piece ended in the first byte of the reset command
    bool remoteMode_ = false;
    bool inEjlLine_ = false;
    RowScan rowScan_;

    bool active_ = false;
    bool startedSinceDetect_ = false;
    uint64_t bytesBeforeReset_ = 0;
    const std::atomic<bool>* paddingStop_ = nullptr;
    bool paddingCut_ = false;
    bool endRefused_ = false;
    uint32_t pageWidth_ = 0;   // page units
    uint32_t pageLength_ = 0;  // page units
    int xDpi_ = 0;
    int yDpi_ = 0;
    int64_t rowBytes_ = 0;
    int64_t pageLines_ = 0;
    int64_t widthPixels_ = 0;
    int colourCount_ = 0;
    int colourBitsCode_ = 0;
    int vsdMode_ = 1;
    uint8_t spotColour_[4] = {0, 0, 0, 0};
    std::vector<uint8_t> line_;
    int64_t linesSent_ = 0;
    int64_t linesSentTotal_ = 0;
    uint32_t channelRowBits_ = 0;

    EscpUnits units_;
    // Where the next colour row starts in its slot, in bits: a one-bit row lands at its dot, which need
    // not begin a byte.
    int64_t rowXBits_ = 0;
    std::vector<uint8_t> shiftedRow_;  // a decoded row on its way to a bit position
};

}  // namespace zelvane
