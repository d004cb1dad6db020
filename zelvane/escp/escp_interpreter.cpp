#include "zelvane/escp/escp_interpreter.h"

#include <algorithm>
#include <cstring>

#include "zelvane/nexlio_calls/job_error.h"

namespace zelvane {

namespace {

constexpr uint32_t kLookingForReset = 0x1;
constexpr uint32_t kStreamMode = 0x2000;
constexpr uint32_t kAllSettings = 0x2 | 0x4 | 0x8 | 0x10 | 0x4000;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kLineFeed = 0x0A;
constexpr size_t kRasterHeader = 9;

uint32_t Le16(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8);
}
uint32_t Le32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
bool IsUpper(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}

// The line slot and the row-present bit of each ESC i colour code.
struct ColourSlot {
    int slot;
    uint32_t bit;
};
bool SlotOf(uint8_t colour, ColourSlot& out) {
    switch (colour) {
        case 0x00:
            out = {0, 0x10000};
            return true;
        case 0x02:
            out = {1, 0x20000};
            return true;
        case 0x01:
            out = {2, 0x40000};
            return true;
        case 0x04:
            out = {3, 0x80000};
            return true;
        case 0x12:
            out = {4, 0x10000000};
            return true;
        case 0x11:
            out = {5, 0x8000000};
            return true;
        case 0x10:
            out = {6, 0x4000000};
            return true;
        case 0x30:
            out = {7, 0x20000000};
            return true;
        case 0x0A:
            out = {6, 0x40000000};
            return true;
        case 0x0B:
            out = {7, 0x80000000};
            return true;
        default:
            return false;
    }
}

// Decodes a run-length row into exactly `length` bytes; a last run that reaches beyond is cut there.
void DecodeRuns(const uint8_t* in, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        const uint8_t k = *in++;
        if (k >= 128) {
            const size_t count = std::min<size_t>(257 - k, length - done);
            std::memset(out + done, *in++, count);
            done += count;
        } else {
            const size_t count = std::min<size_t>(size_t{k} + 1, length - done);
            std::memcpy(out + done, in, count);
            in += size_t{k} + 1;
            done += count;
        }
    }
}

}  // namespace

CEscpInterpreter::CEscpInterpreter(NexlioCalls& nexlio) : nexlio_(nexlio) {}

size_t CEscpInterpreter::EscpDetect(const uint8_t* block, size_t length, int& error) {
    error = JobErrorNone;
    pendingBits_ = 0;
    seenBits_ = 0;
    if (length == 0 || block[0] != 0x11) {
        error = JobErrorFileType;
        return 0;
    }
    size_t run = 0;
    while (run < length && block[run] == 0x11) ++run;
    nexlio_.SendCPPrintAndCutFlag(0);
    pendingBits_ = kLookingForReset;
    kept_.clear();
    resetCarry_ = false;
    remoteMode_ = false;
    inEjlLine_ = false;
    rowScan_ = {};
    startedSinceDetect_ = false;
    bytesBeforeReset_ = 0;
    paddingCut_ = false;
    return run;
}

// Drops the bytes up to and including the reset command ESC @; a piece that ends in ESC is carried over
// to the next search.
bool CEscpInterpreter::FindReset(const uint8_t*& piece, size_t& length) {
    if (length == 0) return false;
    size_t after = 0;
    if (resetCarry_ && piece[0] == '@') {
        after = 1;
    } else {
        const uint8_t* p = piece;
        const uint8_t* end = piece + length;
        while (p + 1 < end) {
            p = static_cast<const uint8_t*>(std::memchr(p, kEsc, static_cast<size_t>(end - p - 1)));
            if (!p) break;
            if (p[1] == '@') {
                after = static_cast<size_t>(p - piece) + 2;
                break;
            }
            ++p;
        }
    }
    if (after == 0) {
        resetCarry_ = piece[length - 1] == kEsc;
        return false;
    }
    resetCarry_ = false;
    piece += after;
    length -= after;
    return true;
}

int CEscpInterpreter::EscpFeed(const uint8_t* piece, size_t length, int& error) {
    if (pendingBits_ & kLookingForReset) {
        const uint8_t* start = piece;
        const size_t before = length;
        const bool found = FindReset(piece, length);
        // The whole piece is dropped when the reset is not in it; more of the 0x11 lead is no other data.
        const size_t dropped = found ? before - length : before;
        bytesBeforeReset_ += static_cast<uint64_t>(
            std::count_if(start, start + dropped, [](uint8_t b) { return b != 0x11; }));
        if (!found) {
            error = JobErrorIncomplete;
            return 1;
        }
        pendingBits_ = kStreamMode;
    }
    error = JobErrorNone;
    if (kept_.empty()) {
        const Outcome out = Process(piece, length, error);
        if (out.step == Step::Failed) return 0;
        kept_.assign(piece + out.consumed, piece + length);
    } else {
        kept_.insert(kept_.end(), piece, piece + length);
        const Outcome out = Process(kept_.data(), kept_.size(), error);
        if (out.step == Step::Failed) return 0;
        kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(out.consumed));
    }
    if (kept_.size() > kMaxCommandBytes) {
        error = JobErrorUnknownCommand;
        return 0;
    }
    error = kept_.empty() ? JobErrorNone : JobErrorIncomplete;
    return 1;
}

CEscpInterpreter::Outcome CEscpInterpreter::Process(const uint8_t* data, size_t n, int& error) {
    size_t pos = 0;
    while (pos < n) {
        if (inEjlLine_) {
            // The @EJL line runs up to its line feed, which is then read as a command of its own.
            const void* lf = std::memchr(data + pos, kLineFeed, n - pos);
            if (!lf) return {n, Step::Done};
            pos = static_cast<size_t>(static_cast<const uint8_t*>(lf) - data);
            inEjlLine_ = false;
            continue;
        }
        size_t used = 0;
        const Step step = Command(data + pos, n - pos, used, error);
        if (step != Step::Done) return {pos, step};
        pos += used;
        rowScan_ = {};
    }
    return {pos, Step::Done};
}

CEscpInterpreter::Step CEscpInterpreter::Command(const uint8_t* p, size_t left, size_t& used, int& error) {
    // A row whose bytes agree so far but that is not yet whole holds the decision: it comes before every
    // later row, so deciding now could read the stream differently from the same stream in one piece.
    const EscpCommandRow* match = nullptr;
    for (const EscpCommandRow& row : EscpCommandTable()) {
        if (std::memcmp(p, row.pattern.data(), std::min<size_t>(left, row.compared)) != 0) continue;
        if (left < row.needed()) return Step::NeedMore;
        match = &row;
        break;
    }
    if (!match) return Frame(p, left, used, error);

    const EscpCommandRow& row = *match;
    used = row.variable() ? 0 : static_cast<size_t>(row.total);
    switch (row.action) {
        case EscpAction::Skip:
            return Step::Done;
        case EscpAction::EnterRemote:
            remoteMode_ = true;
            return Step::Done;
        case EscpAction::LeaveRemote:
            remoteMode_ = false;
            return Step::Done;
        case EscpAction::SkipByLength: {
            // Two letters, a 16-bit length and that many bytes: never shorter than the letters and length.
            const size_t length = 4 + size_t{Le16(p + 2)};
            if (left < length) return Step::NeedMore;
            used = length;
            return Step::Done;
        }
        case EscpAction::EjlLine:
            used = row.compared;
            inEjlLine_ = true;
            return Step::Done;
        case EscpAction::FormFeed:
            if (!EscpEndJob(true)) {
                error = endRefused_ ? JobErrorEndRefused : JobErrorLineRefused;
                return Step::Failed;
            }
            return Step::Done;
        case EscpAction::CarriageReturn:
            rowXBits_ = 0;
            return Step::Done;
        case EscpAction::RasterLine:
            return RasterLine(p, left, used, error);
        case EscpAction::AbsoluteAdvance: {
            if (!active_) return Step::Done;
            const int64_t target = Le32(p + 5);
            if (target > kMaxPageLines) {
                error = JobErrorBadValue;
                return Step::Failed;
            }
            if (!AdvanceTo(target)) {
                error = JobErrorAdvanceRefused;
                return Step::Failed;
            }
            return Step::Done;
        }
        case EscpAction::RelativeAdvance: {
            if (!active_) return Step::Done;
            const int64_t m = static_cast<int32_t>(Le32(p + 5));
            const int64_t lines = m * yDpi_ * units_.vertical / units_.base;
            if (m < 0 || linesSent_ + lines > kMaxPageLines) {
                error = JobErrorBadValue;
                return Step::Failed;
            }
            if (!AdvanceTo(linesSent_ + lines)) {
                error = JobErrorAdvanceRefused;
                return Step::Failed;
            }
            return Step::Done;
        }
        case EscpAction::HorizontalPosition: {
            const int64_t m = static_cast<int32_t>(Le32(p + 5));
            if (m < 0) {
                error = JobErrorBadValue;
                return Step::Failed;
            }
            const int64_t dots = m * xDpi_ * units_.horizontal / units_.base;
            // A row starts at its dot: one bit a dot in one-bit jobs (code 0 once started), two in
            // two-bit ones.
            rowXBits_ = dots * (colourBitsCode_ == 2 ? 2 : 1);
            return Step::Done;
        }
        default:
            return Setting(row, p, error);
    }
}

// What the table does not know is framed as ESC/P2 frames it, so that it is skipped whole: ESC ( X nL nH
// and n bytes, and inside remote mode two letters, a 16-bit length and that many bytes. Anything else
// cannot be read.
CEscpInterpreter::Step CEscpInterpreter::Frame(const uint8_t* p, size_t left, size_t& used, int& error) {
    size_t header = 0;
    size_t lengthAt = 0;
    if (p[0] == kEsc && (left < 2 || p[1] == '(')) {
        header = 5;
        lengthAt = 3;
    } else if (remoteMode_ && IsUpper(p[0]) && (left < 2 || IsUpper(p[1]))) {
        header = 4;
        lengthAt = 2;
    } else {
        error = JobErrorUnknownCommand;
        return Step::Failed;
    }
    if (left < header) return Step::NeedMore;
    const size_t length = header + size_t{Le16(p + lengthAt)};
    if (left < length) return Step::NeedMore;
    used = length;
    return Step::Done;
}

CEscpInterpreter::Step CEscpInterpreter::Setting(const EscpCommandRow& row, const uint8_t* p, int& error) {
    switch (row.action) {
        case EscpAction::Resolution: {
            const int base = static_cast<int>(Le16(p + 5));
            const int vertical = static_cast<int8_t>(p[7]);
            const int horizontal = static_cast<int8_t>(p[8]);
            if (vertical <= 0 || horizontal <= 0) {
                error = JobErrorBadValue;
                return Step::Failed;
            }
            xDpi_ = base / horizontal;
            yDpi_ = base / vertical;
            if (yDpi_ == 1440 && xDpi_ == 360) yDpi_ = 1080;
            break;
        }
        case EscpAction::PageFormat:
            pageWidth_ = Le32(p + 5);
            pageLength_ = Le32(p + 9);
            break;
        case EscpAction::DotSize: {
            const uint8_t d = p[6];
            colourBitsCode_ = (d & 0x10) ? 2 : 1;
            if (colourBitsCode_ == 1)
                vsdMode_ = 1;
            else
                vsdMode_ = d == 0x10 ? 2 : d == 0x11 ? 1 : d == 0x12 ? 3 : 2;
            break;
        }
        case EscpAction::ColourMode:
            colourCount_ = p[6] == 1 ? 1 : 8;
            break;
        case EscpAction::Unit: {
            const uint16_t base = static_cast<uint16_t>(Le16(p + 8));
            if (base == 0) {
                error = JobErrorBadValue;
                return Step::Failed;
            }
            units_ = {p[5], p[6], p[7], base};
            break;
        }
        default:
            return Step::Done;
    }
    seenBits_ |= row.bit;
    if ((seenBits_ & kAllSettings) != kAllSettings) return Step::Done;
    seenBits_ = 0;
    return StartJob(error);
}

CEscpInterpreter::Step CEscpInterpreter::RasterLine(const uint8_t* p, size_t left, size_t& used, int& error) {
    ColourSlot colour{};
    if (!SlotOf(p[2], colour)) {
        error = JobErrorTooShort;
        return Step::Failed;
    }
    const bool runs = p[3] != 0;
    const size_t length = Le16(p + 5);
    if (Le16(p + 7) > 1) {
        // Several rows in one command would be read as one row and the rest as commands.
        error = JobErrorBadValue;
        return Step::Failed;
    }
    size_t total = kRasterHeader + length;
    if (runs) {
        // Measured up to where the bytes end; the next piece goes on from there.
        RowScan scan = rowScan_.valid ? rowScan_ : RowScan{true, kRasterHeader, 0};
        while (scan.out < length) {
            if (scan.in >= left) break;
            const uint8_t k = p[scan.in];
            const size_t in = k >= 128 ? 2 : size_t{k} + 2;
            if (scan.in + in > left) break;
            scan.in += in;
            scan.out += k >= 128 ? 257 - size_t{k} : size_t{k} + 1;
        }
        if (scan.out < length) {
            rowScan_ = scan;
            return Step::NeedMore;
        }
        total = scan.in;
    } else if (left < total) {
        return Step::NeedMore;
    }
    used = total;
    if (!active_) return Step::Done;

    const int64_t slotBytes = rowBytes_;
    if (colour.slot >= colourCount_ || static_cast<int64_t>(length) > slotBytes) {
        error = JobErrorBadValue;
        return Step::Failed;
    }
    if ((channelRowBits_ & colour.bit) && !SendLine()) {
        error = JobErrorLineRefused;
        return Step::Failed;
    }
    channelRowBits_ |= colour.bit;
    int64_t offset = rowXBits_ / 8;
    int shift = static_cast<int>(rowXBits_ % 8);
    if (offset + static_cast<int64_t>(length) > slotBytes) offset = 0, shift = 0;
    uint8_t* slot = line_.data() + colour.slot * slotBytes;
    uint8_t* target = slot + offset;
    if (shift == 0) {
        if (runs)
            DecodeRuns(p + kRasterHeader, target, length);
        else
            std::memcpy(target, p + kRasterHeader, length);
        return Step::Done;
    }
    // Between bytes: each byte's bits go to the end of one byte of the slot and the start of the next;
    // what would pass the slot's end is off the page.
    const uint8_t* row = p + kRasterHeader;
    if (runs) {
        shiftedRow_.resize(length);
        DecodeRuns(row, shiftedRow_.data(), length);
        row = shiftedRow_.data();
    }
    const bool spill = offset + static_cast<int64_t>(length) < slotBytes;
    for (size_t i = 0; i < length; ++i) {
        target[i] |= static_cast<uint8_t>(row[i] >> shift);
        if (i + 1 < length || spill) target[i + 1] |= static_cast<uint8_t>(row[i] << (8 - shift));
    }
    return Step::Done;
}

CEscpInterpreter::Step CEscpInterpreter::StartJob(int& error) {
    // Settings that come again without an end of page begin the next page.
    if (active_ && !EscpEndJob(true)) {
        error = endRefused_ ? JobErrorEndRefused : JobErrorLineRefused;
        return Step::Failed;
    }
    const bool threeFold = xDpi_ == 360 && yDpi_ == 1080;
    const uint64_t xDpi = static_cast<uint64_t>(std::max(xDpi_, 0));
    const uint64_t yDpi = static_cast<uint64_t>(std::max(yDpi_, 0));
    uint64_t width = threeFold ? pageWidth_ : xDpi * pageWidth_ * units_.page / units_.base;
    const uint64_t lines =
        threeFold ? 3 * uint64_t{pageLength_} : pageLength_ * yDpi * units_.page / units_.base;
    const uint64_t plainRow = (width + 31) / 32 * 4;
    const uint64_t rowBytes = ((colourBitsCode_ == 2 ? 2 * width : width) + 31) / 32 * 4;
    int code = 0;
    if ((rowBytes > plainRow ? rowBytes - plainRow : plainRow - rowBytes) > 32) {
        code = 2;
        width *= 2;
    }
    active_ = false;
    rowXBits_ = 0;
    colourBitsCode_ = code;
    if (width == 0 || width > static_cast<uint64_t>(kMaxPageWidth) ||
        lines > static_cast<uint64_t>(kMaxPageLines)) {
        error = JobErrorBadValue;
        return Step::Failed;
    }
    widthPixels_ = static_cast<int64_t>(width);
    pageLines_ = static_cast<int64_t>(lines);
    rowBytes_ = static_cast<int64_t>(rowBytes);

    const bool started =
        nexlio_.SetEpsonVsdMode(vsdMode_) && nexlio_.SetPrintColor(colourCount_) &&
        nexlio_.SetColorBits(colourBitsCode_) && nexlio_.SetPrintDpi(xDpi_, yDpi_) &&
        nexlio_.SetPageSize(static_cast<int>(widthPixels_), static_cast<int>(pageLines_)) &&
        nexlio_.SetSpotColor1Setting(spotColour_[0]) && nexlio_.SetSpotColor2Setting(spotColour_[1]) &&
        nexlio_.SetSpotColor3Setting(spotColour_[2]) && nexlio_.SetSpotColor4Setting(spotColour_[3]) &&
        nexlio_.BeginPrint_TAVRIS(0, 0, 0, 100, 100, 100, 100, 100, 100, 100, 0, 0);
    if (!started) {
        error = JobErrorStartRefused;
        return Step::Failed;
    }
    active_ = true;
    startedSinceDetect_ = true;
    line_.assign(static_cast<size_t>(colourCount_ * rowBytes_), 0);
    linesSent_ = 0;
    channelRowBits_ = 0;
    return Step::Done;
}

bool CEscpInterpreter::SendLine() {
    const int ok = nexlio_.SendALine_TAVRIS(line_.data(), static_cast<int>(line_.size()), 100);
    std::fill(line_.begin(), line_.end(), 0);
    ++linesSent_;
    ++linesSentTotal_;
    channelRowBits_ = 0;
    return ok != 0;
}

bool CEscpInterpreter::AdvanceTo(int64_t line) {
    while (linesSent_ < line)
        if (!SendLine()) return false;
    linesSent_ = line;
    return true;
}

bool CEscpInterpreter::EscpEndJob(bool complete, bool padPage) {
    if (!active_) return true;
    bool padded = true;
    paddingCut_ = false;
    endRefused_ = false;
    if (complete && padPage) {
        // The rows of a line not yet sent are dropped: the padding is blank.
        std::fill(line_.begin(), line_.end(), 0);
        channelRowBits_ = 0;
        while (linesSent_ < pageLines_) {
            // At a stop no blank media is fed for the rest of the page.
            if (paddingStop_ && paddingStop_->load()) {
                paddingCut_ = true;
                break;
            }
            if (!SendLine()) {
                padded = false;
                break;
            }
        }
    }
    // Nexlio refuses the end of a job that did not print whole (passes lost with its device, say).
    endRefused_ = nexlio_.EndPrint_TAVRIS(!complete, !complete) == 0 && complete && padded;
    active_ = false;
    line_.clear();
    line_.shrink_to_fit();
    return padded && !endRefused_;
}

}  // namespace zelvane
