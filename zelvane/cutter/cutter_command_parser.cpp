/*
 * Cuts the byte stream at each ";" and turns the commands into calls on nexlio_. CutterDetect
 * clears the old state and feeds the first data; CutterFeed completes a split command in carry_
 * and hands each whole one to Part, which goes through MnemonicSegment and NumberSegment to Call,
 * where the table row's function is sent. A failed feed drops the half-read command but leaves
 * jobOpen_ as it is, so CutterCancelJob can still close the job in Nexlio.
 */
#include "zelvane/cutter/cutter_command_parser.h"

#include <algorithm>

#include "zelvane/nexlio_calls/job_error.h"

namespace zelvane {

namespace {

constexpr std::string_view kJobStart = "IN;";
// Senders put blanks, tabs and line breaks between commands.
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";

size_t LeadingWhiteSpace(std::string_view text) {
    // For text of white space alone find_first_not_of gives npos, which min turns into the text's
    // length, so callers can cut there without running past the end.
    return std::min(text.find_first_not_of(kWhiteSpace), text.size());
}

std::string_view Trimmed(std::string_view text) {
    text.remove_prefix(LeadingWhiteSpace(text));
    const size_t last = text.find_last_not_of(kWhiteSpace);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

bool IsInit(const CutterCommandRow& row) {
    return row.function == &NexlioCalls::SendCpInit;
}
bool IsEnd(const CutterCommandRow& row) {
    return row.function == &NexlioCalls::SendCpEnd;
}

}  // namespace

std::optional<int> ReadCutterNumber(std::string_view text) {
    bool negative = false;
    int digits = 0;
    int value = 0;
    for (const char ch : text) {
        if (ch == '-') {
            negative = true;
        } else if (ch >= '0' && ch <= '9') {
            // Leading zeros count as digits too, so "0000000001" is refused; nine digits reach at
            // most 999,999,999, which fits an int.
            if (++digits > CCutterCommandParser::kMaxDigits) return std::nullopt;
            value = value * 10 + (ch - '0');
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
}

CCutterCommandParser::CCutterCommandParser(NexlioCalls& nexlio) : nexlio_(nexlio) {
    // The one carry of the parser's life: it never grows past this.
    carry_.reserve(kCarryBytes);
}

void CCutterCommandParser::ClearCommand() {
    current_ = nullptr;
    numbers_[0] = numbers_[1] = 0;
    count_ = 0;
}

void CCutterCommandParser::Reset() {
    ClearCommand();
    numberMode_ = false;
    carry_.clear();
}

bool CCutterCommandParser::OutsideJob() {
    // Reset leaves error_ alone, so CutterError still tells this refusal after CutterFeed has
    // failed; CutterDetect clears it.
    error_ = JobErrorOutsideJob;
    return false;
}

size_t CCutterCommandParser::CutterProbeBytes(const uint8_t* data, size_t length) const {
    // Two line breaks before "IN;" ask for 5 bytes; data of white space alone ask for their own
    // length plus 3.
    return LeadingWhiteSpace(std::string_view(reinterpret_cast<const char*>(data), length)) +
           kJobStart.size();
}

int CCutterCommandParser::CutterDetect(const uint8_t* data, size_t length, int& error) {
    // A broken earlier stream's unfinished command must not join this one's first.
    Reset();
    error_ = JobErrorNone;
    const std::string_view text(reinterpret_cast<const char*>(data), length);
    const std::string_view first = text.substr(LeadingWhiteSpace(text));
    if (first.size() < kJobStart.size()) {
        error = JobErrorTooShort;
        return 0;
    }
    if (!first.starts_with(kJobStart)) {
        error = JobErrorIncomplete;
        return 0;
    }
    error = JobErrorNone;
    // A job that an earlier stream left open is cancelled before this stream's "IN;" is sent, so
    // the two never overlap in Nexlio.
    CutterCancelJob();
    return CutterFeed(data, length);
}

void CCutterCommandParser::CutterCancelJob() {
    if (!jobOpen_) return;
    nexlio_.SendCpCancel();
    jobOpen_ = false;
}

int CCutterCommandParser::CutterFeed(const uint8_t* piece, size_t length) {
    std::string_view data(reinterpret_cast<const char*>(piece), length);
    auto fail = [this] {
        Reset();
        return 0;
    };
    if (!carry_.empty()) {
        const size_t end = data.find(';');
        const size_t take = end == std::string_view::npos ? data.size() : end + 1;
        // Room is kept for the ";" of a command that is still unfinished.
        const size_t room = end == std::string_view::npos ? kCarryBytes - 1 : kCarryBytes;
        if (carry_.size() + take > room) return fail();
        carry_.insert(carry_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        if (end == std::string_view::npos) return 1;
        data.remove_prefix(take);
        // Part reads straight from carry_, so the carry may be cleared only after Part has
        // returned.
        const bool done = Part(std::string_view(carry_.data(), carry_.size()));
        carry_.clear();
        if (!done) return fail();
    }
    for (size_t end; (end = data.find(';')) != std::string_view::npos; data.remove_prefix(end + 1))
        if (!Part(data.substr(0, end + 1))) return fail();
    // What remains has no ";" yet and must leave a byte for it: 16383 bytes are kept, 16384 are
    // refused.
    if (data.size() > kCarryBytes - 1) return fail();
    carry_.assign(data.begin(), data.end());
    return 1;
}

int CCutterCommandParser::CutterDataEnded() {
    // Only the end command is completed: "!PG" with a line break behind it is trimmed and run,
    // whereas "PU10,2" might have been "PU10,25", so it is left uncalled and the result is still
    // 1.
    if (carry_.empty() || Trimmed(std::string_view(carry_.data(), carry_.size())) != "!PG") return 1;
    carry_.push_back(';');
    const bool done = Part(std::string_view(carry_.data(), carry_.size()));
    carry_.clear();
    if (!done) Reset();
    return done ? 1 : 0;
}

// For "PU10,20,30,40;" the first segment goes to MnemonicSegment and the other three to
// NumberSegment, which gives SendCPCutUp(20, 10) and then SendCPCutUp(40, 30).
bool CCutterCommandParser::Part(std::string_view part) {
    part.remove_suffix(1);  // its ";"
    bool done = true;
    for (;;) {
        const size_t comma = part.find(',');
        const std::string_view segment = Trimmed(part.substr(0, comma));
        // A blank segment ends the command without failing it, so ";;" passes, and whatever
        // follows an empty number is not read.
        if (segment.empty()) break;
        const bool more = comma != std::string_view::npos;
        if (!numberMode_) {
            done = MnemonicSegment(segment);
            numberMode_ = more;
        } else {
            done = NumberSegment(segment);
        }
        if (!done || !more) break;
        part.remove_prefix(comma + 1);
    }
    numberMode_ = false;
    return done;
}

bool CCutterCommandParser::MnemonicSegment(std::string_view segment) {
    for (const CutterCommandRow& row : CutterCommandTable) {
        // Matching only the beginning lets the first number stand directly behind the mnemonic, as
        // in "PU10".
        if (!segment.starts_with(row.mnemonic)) continue;
        // A command left short of its numbers is dropped: they never mix with this one's.
        ClearCommand();
        current_ = &row;
        if (row.argumentCount == 0) return Call();  // text behind the mnemonic is ignored
        const std::string_view rest = Trimmed(segment.substr(row.mnemonic.size()));
        if (rest.empty()) return true;
        const std::optional<int> value = ReadCutterNumber(rest);
        if (!value || *value < 0) return false;
        numbers_[count_++] = *value;
        return true;
    }
    return false;
}

bool CCutterCommandParser::NumberSegment(std::string_view segment) {
    // A command without numbers leaves no current command behind, so "IN,5;" calls the init and
    // then fails on the 5.
    if (!current_) return false;
    const std::optional<int> value = ReadCutterNumber(segment);
    if (!value) return false;
    numbers_[count_++] = *value;
    if (count_ < current_->argumentCount) return true;
    // The command stays current: further pairs of numbers make further calls.
    count_ = 0;
    return Call();
}

bool CCutterCommandParser::Call() {
    const CutterCommandRow& row = *current_;
    // Behind a job's end only the next job may begin: Nexlio has no job to take the rest.
    if (!jobOpen_ && !IsInit(row) && row.function != &NexlioCalls::SendCpBegin) return OutsideJob();
    // Nexlio opens the cutter job even when its init fails, and closes it even when its end fails.
    if (IsInit(row)) jobOpen_ = true;
    // The second number of the stream is passed first; a command without numbers passes 0 and 0,
    // as ClearCommand has zeroed both.
    const int result = (nexlio_.*row.function)(numbers_[1], numbers_[0]);
    ++called_;
    if (IsEnd(row)) jobOpen_ = false;
    if (row.argumentCount == 0) ClearCommand();
    return result != 0;
}

}  // namespace zelvane
