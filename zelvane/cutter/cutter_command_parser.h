// The interpreter of the plotter-style cutting commands that arrive on the job port, alone or behind a
// raster file's data: five commands separated by ";", their decimal numbers by ",", each command a call
// of Nexlio's cutter exports in the order of the stream. White space (blanks, tabs, line breaks) between
// commands and around a command's mnemonic and numbers is skipped, also before the first command. A command
// split between pieces is kept until its ";" arrives, so any split of a stream gives the same calls; the
// end of the data stands for the ";" of a last end command. Used by the job-server thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/server/job_readers.h"

namespace zelvane {

struct CutterCommandRow {
    std::string_view mnemonic;
    int (NexlioCalls::*function)(int, int);
    int argumentCount;
};

// Tried in this order; a segment matches the first row whose mnemonic it begins with.
inline constexpr CutterCommandRow CutterCommandTable[] = {
    {"IN", &NexlioCalls::SendCpInit, 0},  {"PA", &NexlioCalls::SendCpBegin, 0},
    {"PU", &NexlioCalls::SendCPCutUp, 2}, {"PD", &NexlioCalls::SendCPCutDown, 2},
    {"!PG", &NexlioCalls::SendCpEnd, 0},
};

class CCutterCommandParser : public CutterJobParser {
  public:
    // The longest command, with its ";", that can be split between pieces (one within a piece may be
    // longer).
    static constexpr size_t kCarryBytes = 16384;
    // More digits could wrap a 32-bit number.
    static constexpr int kMaxDigits = 9;

    explicit CCutterCommandParser(NexlioCalls& nexlio);
    CCutterCommandParser(const CCutterCommandParser&) = delete;
    CCutterCommandParser& operator=(const CCutterCommandParser&) = delete;

    // Starts a new stream: nothing of an earlier one carries over. When the data begin a cutting job ("IN;"
    // after any white space) the result is that of feeding them, with error 0; else 0 with error 1 (fewer
    // than 3 bytes after the white space) or 2.
    int CutterDetect(const uint8_t* data, size_t length, int& error) override;
    size_t CutterProbeBytes(const uint8_t* data, size_t length) const override;
    // 0 stops the connection: an unknown command, a number that cannot be read, a number with no command
    // to take it, a refused call, a command behind a job's end other than the next job's start (it is not
    // sent), or an unfinished command longer than the carry.
    int CutterFeed(const uint8_t* piece, size_t length) override;
    // The end of the data ends a last "!PG" as its ";" would; any other unfinished command stays undone,
    // as its numbers may have been cut short.
    int CutterDataEnded() override;
    // No cutter job is open in Nexlio: none was begun or its end command was sent.
    bool CutterJobEnded() const override { return !jobOpen_; }
    // Cancels a cutter job left open, which would hold the printer busy.
    void CutterCancelJob() override;
    int64_t CommandsCalled() const override { return called_; }
    int CutterError() const override { return error_; }

    size_t CarryBytes() const { return carry_.size(); }

  private:
    bool Part(std::string_view part);
    bool MnemonicSegment(std::string_view segment);
    bool NumberSegment(std::string_view segment);
    // Takes the next number of the current command, calling it once it has all of them.
    bool TakeNumber(int value, bool callWhenComplete);
    bool Call();
    // Refuses a command that stands outside any job.
    bool OutsideJob();
    void ClearCommand();
    void Reset();

    NexlioCalls& nexlio_;
    const CutterCommandRow* current_ = nullptr;
    int numbers_[2] = {0, 0};
    int count_ = 0;
    bool numberMode_ = false;
    bool jobOpen_ = false;
    int error_ = 0;
    int64_t called_ = 0;
    std::vector<char> carry_;
};

// A command's number: digits with at most kMaxDigits of them, negative when any "-" stands among them;
// nothing when the text holds anything else or no digit.
std::optional<int> ReadCutterNumber(std::string_view text);

}  // namespace zelvane
