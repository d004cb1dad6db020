#include "nexlio/core/prn_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace nexlio {

// --- Command table ---------------------------------------------------------------------------------

namespace {

// In match order. Fixed commands are skipped by their total length unless a parser interprets them.
constexpr PrnCommand kCommands[] = {
    {"00 00 00 1B 40", 5, 0},
    {"1B 40", 2, 0},
    {"1B 28 47", 6, 0},
    {"1B 28 55", 10, 0},  // unit
    {"1B 55", 3, 0},
    {"1B 28 4B", 7, 0},  // colour count
    {"1B 28 69", 8, 0},
    {"1B 28 65", 7, 0},  // bits
    {"1B 28 63", 13, 0},
    {"1B 28 53", 13, 0},  // page size
    {"1B 28 44", 9, 0},   // resolution
    {"1B 28 76", 9, 0},
    {"1B 28 56", 9, 0},  // absolute vertical position
    {"1B 28 2F", 9, 0},
    {"1B 28 24", 9, 0},
    {"1B 69", -1, 9},  // raster line
    {"1B 28 52 08 00 00 52 45 4D 4F 54 45 31", 13, 0},
    {"53 4E 03 00 00", 7, 0},
    {"50 50 03 00 00", 7, 0},
    {"50 50 01 00 01", 5, 0},
    {"41 43 02 00 00", 6, 0},
    {"41 43 01 00 01", 5, 0},
    {"44 52 04 00 00", 8, 0},
    {"44 52 02 00 01", 6, 0},
    {"49 4B 02 00 00", 6, 0},
    {"49 4B 01 00 01", 5, 0},
    {"50 5A 02 00 00", 6, 0},
    {"56 49 02 00 01", 6, 0},
    {"45 58 06 00 00 00 00 00 14", 10, 0},
    {"50 48 02 00 00", 6, 0},
    {"49 52 02 00 00", 6, 0},
    {"4E 43 02 00 00", 6, 0},
    {"43 48 02 00 00", 6, 0},
    {"4C 44 00 00", 4, 0},
    {"53 54 02 00 00", 6, 0},
    {"53 54 01 00 00", 5, 0},
    {"46 50 03 00 00", 7, 0},
    {"4A 53", -1, 5},  // JS
    {"4A 45 01 00 00", 5, 0},
    {"4A 55", -1, 5},  // JU
    {"4A 49 02 00 01", 6, 0},
    {"53 4D 02 00 00", 6, 0},
    {"49 51 01 00 01", 5, 0},
    {"50 57 03 00 01", 7, 0},
    {"44 50 02 00 00", 6, 0},
    {"4D 43 01 00 01", 5, 0},
    {"4A 48", -1, 10},  // JH
    {"54 49 08 00 00", 19, 0},
    {"54 44 05 00 00", 9, 0},
    {"50 56 08 00 00", 12, 0},
    {"50 56 04 00 01", 8, 0},
    {"4D 4C 02 00 01", 6, 0},
    {"1B 00 00 00", 4, 0},
    {"0C", 1, 0},  // form feed: end of page
    {"0D", 1, 0},
    {"0A", 1, 0},
};
constexpr int kCommandCount = static_cast<int>(sizeof(kCommands) / sizeof(kCommands[0]));
static_assert(kCommandCount == 56);

const std::vector<std::vector<uint8_t>>& CommandBytes() {
    static const std::vector<std::vector<uint8_t>> bytes = [] {
        std::vector<std::vector<uint8_t>> all(kCommandCount);
        for (int i = 0; i < kCommandCount; ++i) HexTextToBytes(kCommands[i].hex, &all[i]);
        return all;
    }();
    return bytes;
}

bool IsLengthPrefixed(int index) {
    return index == kPrnJS || index == kPrnJU || index == kPrnJH;
}

enum class MatchKind { Found, Incomplete, Unknown };
struct Match {
    MatchKind kind;
    int index;
};

// The table has no entry whose bytes begin another's, so at most one entry agrees with the bytes at
// hand: the command there, one that needs more bytes, or nothing the table knows. A variable command
// counts as found once its header is there (two letters and a u16 length, or the 9 bytes of ESC i).
Match Classify(const uint8_t* data, size_t length) {
    if (length == 0) return {MatchKind::Incomplete, -1};
    // The entries by their first byte, in table order.
    static const std::vector<std::vector<int>> byFirstByte = [] {
        std::vector<std::vector<int>> index(256);
        for (int i = 0; i < kCommandCount; ++i) index[CommandBytes()[i][0]].push_back(i);
        return index;
    }();
    const auto& all = CommandBytes();
    for (int i : byFirstByte[data[0]]) {
        const std::vector<uint8_t>& bytes = all[i];
        // Most entries differ from the data in their second or third byte: a plain loop beats a call.
        const size_t compared = std::min(bytes.size(), length);
        size_t k = 1;
        while (k < compared && bytes[k] == data[k]) ++k;
        if (k < compared) continue;
        const PrnCommand& c = kCommands[i];
        size_t need = c.totalBytes > 0 ? static_cast<size_t>(c.totalBytes) : IsLengthPrefixed(i) ? 4 : 9;
        return {length >= need ? MatchKind::Found : MatchKind::Incomplete, i};
    }
    return {MatchKind::Unknown, -1};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int PrnCommandCount() {
    return kCommandCount;
}

const PrnCommand& GetPrnCommand(int index) {
    return kCommands[index];
}

const std::vector<uint8_t>& PrnCommandBytes(int index) {
    return CommandBytes()[index];
}

bool HexTextToBytes(std::string_view text, std::vector<uint8_t>* bytes) {
    bytes->clear();
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        int digit = HexDigit(c);
        if (digit < 0) return false;
        if (high < 0) {
            high = digit;
        } else {
            bytes->push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    return high < 0;
}

int FindPrnCommand(const uint8_t* data, size_t length) {
    Match m = Classify(data, length);
    if (m.kind != MatchKind::Found) return -1;
    const PrnCommand& c = kCommands[m.index];
    if (c.totalBytes < 0 && length < static_cast<size_t>(c.minBytes)) return -1;
    return m.index;
}

// --- Raster line -----------------------------------------------------------------------------------

namespace {

int PlaneOfColour(uint8_t colour) {
    switch (colour) {
        case 0:
            return 0;
        case 1:
            return 2;
        case 2:
            return 1;
        case 4:
            return 3;
        default:
            return -1;
    }
}

}  // namespace

int DecodeRasterLine(const uint8_t* data, size_t length, uint8_t* line, size_t capacity, int* plane) {
    if (length < 9) return -1;
    const int p = PlaneOfColour(data[2]);
    if (plane) *plane = p;
    const size_t n = LoadLe16(data + 5);
    // Bytes past the row or the caller's buffer are dropped, whatever the command claims.
    const size_t keep = (line && p >= 0) ? std::min(n, capacity) : 0;
    const uint8_t* src = data + 9;
    const size_t available = length - 9;

    if (data[3] == 0) {
        if (available < n) return -1;
        if (keep) std::memcpy(line, src, keep);
        return static_cast<int>(9 + n);
    }

    // Run-length: a control byte of 128 or more repeats the next byte 257 - c times (so 128 gives a run
    // of 129); below 128 it copies the next c + 1 bytes.
    size_t produced = 0;
    size_t used = 0;
    while (produced < n) {
        if (used >= available) return -1;
        const unsigned c = src[used];
        size_t count;
        if (c >= 128) {
            if (available - used < 2) return -1;
            count = 257 - c;
            if (produced < keep)
                std::memset(line + produced, src[used + 1], std::min(count, keep - produced));
            used += 2;
        } else {
            count = c + 1;
            if (available - used - 1 < count) return -1;
            if (produced < keep)
                std::memcpy(line + produced, src + used + 1, std::min(count, keep - produced));
            used += count + 1;
        }
        produced += count;
    }
    return static_cast<int>(9 + used);
}

// --- The parse state -------------------------------------------------------------------------------

// A window over a stream: the bytes read ahead from the file, of which [begin_, end_) are not consumed
// yet, and the parameter record that the stream's commands fill. The file's own position always sits at
// end_, so Position() is where the next unconsumed byte lies in the file.
class CPrnReader::Parser {
  public:
    enum class Kind { Command, End, Unknown, Truncated };
    struct Next {
        Kind kind;
        int index;
        size_t length;  // 0 for a raster line, which is measured as it is decoded
    };

    Parser(CFile64& file, size_t chunkBytes, PrintJobSetup* setup, int64_t filePosition)
        : file_(file), chunkBytes_(chunkBytes), setup_(setup), filePos_(filePosition) {
        buffer_.resize(chunkBytes_);
    }

    void SetSetup(PrintJobSetup* setup) { setup_ = setup; }
    const RasterFileHeader& record() const { return record_; }
    bool AllKnown() const { return (known_ & kAllKnown) == kAllKnown; }
    int64_t Position() const { return filePos_ - static_cast<int64_t>(end_ - begin_); }
    size_t capacity() const { return buffer_.capacity(); }
    uint64_t bytesRead() const { return bytesRead_; }
    const uint8_t* Cursor() const { return buffer_.data() + begin_; }

    // The command at the cursor, reading on until it is whole.
    Next Peek() {
        for (;;) {
            const size_t available = end_ - begin_;
            if (available > 0) {
                const uint8_t* p = Cursor();
                Match m = Classify(p, available);
                if (m.kind == MatchKind::Unknown) return {Kind::Unknown, -1, 0};
                if (m.kind == MatchKind::Found) {
                    if (m.index == kPrnRasterLine) return {Kind::Command, m.index, 0};
                    if (!IsLengthPrefixed(m.index)) {
                        return {Kind::Command, m.index, static_cast<size_t>(kCommands[m.index].totalBytes)};
                    }
                    size_t total = 4 + static_cast<size_t>(LoadLe16(p + 2));
                    if (available >= total) return {Kind::Command, m.index, total};
                }
            } else if (eof_) {
                return {Kind::End, -1, 0};
            }
            if (eof_ || !Fill()) return {Kind::Truncated, -1, 0};
        }
    }

    // Decodes the raster line at the cursor and consumes it; -1 when the file ends inside it.
    int TakeRasterLine(uint8_t* line, size_t capacity, int* plane) {
        for (;;) {
            int used = DecodeRasterLine(Cursor(), end_ - begin_, line, capacity, plane);
            if (used > 0) {
                begin_ += static_cast<size_t>(used);
                return used;
            }
            if (eof_ || !Fill()) return -1;
        }
    }

    // Runs the command's handler, if it has one, and consumes it.
    void TakeCommand(const Next& next) {
        Handle(next.index, Cursor());
        begin_ += next.length;
    }

    // Raw reads at the position, past the read-ahead.
    size_t ReadRaw(void* out, size_t count) {
        SeekTo(Position());
        size_t n = file_.Read(out, count);
        filePos_ += static_cast<int64_t>(n);
        bytesRead_ += n;
        return n;
    }

    void SeekTo(int64_t position) {
        if (position != filePos_) filePos_ = file_.Seek(position, CFile64::begin);
        begin_ = end_ = 0;
        eof_ = false;
    }

  private:
    enum : unsigned {
        kResolutionKnown = 0x2,
        kPageKnown = 0x4,
        kColoursKnown = 0x8,
        kBitsKnown = 0x10,
        kAllKnown = kResolutionKnown | kPageKnown | kColoursKnown | kBitsKnown,
        kUnitKnown = 0x4000,
    };

    // Appends a chunk behind the unconsumed bytes, moved to the buffer's start first; a command still
    // short after that gets as many bytes again as it has, so a long one takes few reads. The buffer
    // never grows past one chunk behind the longest command. False when nothing could be added.
    bool Fill() {
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            end_ -= begin_;
            begin_ = 0;
        }
        size_t want = std::min(std::max(chunkBytes_, end_), MaxBufferBytes(chunkBytes_) - end_);
        if (want == 0) return false;
        if (buffer_.size() < end_ + want) {
            buffer_.reserve(end_ + want);  // exactly: no doubling past the bound
            buffer_.resize(end_ + want);
        }
        size_t n = file_.Read(buffer_.data() + end_, want);
        end_ += n;
        filePos_ += static_cast<int64_t>(n);
        bytesRead_ += n;
        if (n < want) eof_ = true;
        return n > 0;
    }

    void Handle(int index, const uint8_t* p) {
        switch (index) {
            case kPrnUnit: {
                // 0 would divide by zero: such a unit is refused.
                if (p[5] == 0) return;
                unitDpi_ = 2880 / p[5];
                record_.unitDpi = unitDpi_;
                known_ |= kUnitKnown;
                if (UpdatePage() && (known_ & kResolutionKnown)) SetPageSize();
                return;
            }
            case kPrnColourCount:
                record_.colours = 4;
                known_ |= kColoursKnown;
                if (setup_) setup_->SetPrintColor(4);
                return;
            case kPrnBits: {
                int bits = (p[6] & 0x10) ? 2 : 1;
                record_.bitsPerPixel = bits;
                known_ |= kBitsKnown;
                if (setup_) setup_->SetColorBits(bits);
                UpdatePage();
                return;
            }
            case kPrnPageSize:
                widthUnits_ = LoadLe32(p + 5);
                lengthUnits_ = LoadLe32(p + 9);
                havePage_ = true;
                if (UpdatePage() && (known_ & kResolutionKnown)) SetPageSize();
                return;
            case kPrnResolution: {
                // Signed bytes; 0 or below would divide by zero or give negative sizes: refused.
                const int vertical = static_cast<int8_t>(p[7]);
                const int horizontal = static_cast<int8_t>(p[8]);
                if (vertical <= 0 || horizontal <= 0) return;
                record_.xDpi = 2880 / horizontal;
                record_.yDpi = 2880 / vertical;
                known_ |= kResolutionKnown;
                if (UpdatePage()) SetPageSize();
                if (setup_) setup_->SetPrintDpi(record_.xDpi, record_.yDpi);
                return;
            }
            default:
                return;
        }
    }

    // The page in dots once resolution and unit are known, in units until then. The multiplication
    // comes first so that a unit finer than the resolution does not give a page of 0. A page that does
    // not fit the record's words is refused.
    bool UpdatePage() {
        if (!havePage_) return false;
        int64_t width = widthUnits_;
        int64_t lines = lengthUnits_;
        if ((known_ & kResolutionKnown) && (known_ & kUnitKnown)) {
            width = width * record_.xDpi / unitDpi_;
            lines = lines * record_.yDpi / unitDpi_;
        }
        const int64_t rowPixels = record_.bitsPerPixel == 2 ? 2 * width : width;
        const int64_t rowBytes = (rowPixels + 31) / 32 * 4;
        if (width > INT32_MAX || lines > INT32_MAX || rowBytes > INT32_MAX) {
            known_ &= ~kPageKnown;
            record_.width = record_.lineCount = record_.bytesPerColourRow = 0;
            return false;
        }
        record_.width = static_cast<int32_t>(width);
        record_.lineCount = static_cast<int32_t>(lines);
        record_.bytesPerColourRow = static_cast<int32_t>(rowBytes);
        known_ |= kPageKnown;
        return true;
    }

    void SetPageSize() {
        if (setup_) setup_->SetPageSize(record_.width, record_.lineCount);
    }

    CFile64& file_;
    const size_t chunkBytes_;
    PrintJobSetup* setup_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    int64_t filePos_;
    bool eof_ = false;
    uint64_t bytesRead_ = 0;

    RasterFileHeader record_;
    unsigned known_ = 0;
    bool havePage_ = false;
    int64_t widthUnits_ = 0;
    int64_t lengthUnits_ = 0;
    int unitDpi_ = 0;
};

// --- Files by path ---------------------------------------------------------------------------------

namespace {

// The first count bytes of the file; false when it cannot be opened or read or is shorter.
bool ReadHead(const std::string& path, size_t count, std::vector<uint8_t>* head) {
    try {
        CFile64 file;
        if (!file.Open(path, CFile64::modeRead | CFile64::shareDenyNone)) return false;
        head->resize(count);
        return file.Read(head->data(), count) == count;
    } catch (const std::exception&) {
        return false;
    }
}

bool AllStreamLeader(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0x11; });
}

}  // namespace

int IsPrnStream(const std::string& path) {
    std::vector<uint8_t> head;
    return ReadHead(path, kPrnChunkBytes, &head) && AllStreamLeader(head) ? 1 : 0;
}

int IsRasterFile(const std::string& path) {
    std::vector<uint8_t> head;
    return ReadHead(path, RasterFileHeader::kSize, &head) &&
                   IsReaderMagic(static_cast<int32_t>(LoadLe32(head.data())))
               ? 1
               : 0;
}

// --- The reader ------------------------------------------------------------------------------------

CPrnReader::CPrnReader(PrintJobSetup* setup, size_t chunkBytes)
    : setup_(setup), chunkBytes_(std::max<size_t>(chunkBytes, 1)) {}

CPrnReader::~CPrnReader() = default;

void CPrnReader::SetJobSetup(PrintJobSetup* setup) {
    std::lock_guard<std::mutex> lock(mutex_);
    setup_ = setup;
    if (parser_) parser_->SetSetup(setup);
}

int CPrnReader::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_.IsOpen()) return 0;
    currentLine_ = -1;
    lineStop_ = PrnStatus::Ok;
    try {
        if (!file_.Open(path, CFile64::modeRead | CFile64::shareDenyNone)) {
            status_ = PrnStatus::FileError;
            return 0;
        }
        parser_ = std::make_unique<Parser>(file_, chunkBytes_, setup_, 0);
    } catch (const std::exception&) {
        file_.Close();
        status_ = PrnStatus::FileError;
        return 0;
    }
    status_ = PrnStatus::Ok;
    return 1;
}

int CPrnReader::CloseFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    parser_.reset();
    file_.Close();
    status_ = PrnStatus::NotOpen;
    return 1;
}

bool CPrnReader::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return file_.IsOpen();
}

int CPrnReader::DetectOpenPrnType() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!parser_) return kPrnNone;
    try {
        const int64_t start = parser_->Position();
        std::vector<uint8_t> head(kPrnChunkBytes);
        if (parser_->ReadRaw(head.data(), head.size()) == head.size() && AllStreamLeader(head)) {
            status_ = PrnStatus::Ok;
            return kPrnStream;
        }
        parser_->SeekTo(start);
        const size_t n = parser_->ReadRaw(head.data(), RasterFileHeader::kSize);
        parser_->SeekTo(start);
        status_ = PrnStatus::Ok;
        return n == RasterFileHeader::kSize && IsReaderMagic(static_cast<int32_t>(LoadLe32(head.data())))
                   ? kPrnRaster
                   : kPrnNone;
    } catch (const std::exception&) {
        status_ = PrnStatus::FileError;
        return kPrnNone;
    }
}

int CPrnReader::GetOpenPrnParams(int type, RasterFileHeader* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!parser_ || !record) {
        status_ = parser_ ? status_ : PrnStatus::NotOpen;
        return 0;
    }
    try {
        if (type == kPrnRaster) {
            uint8_t bytes[RasterFileHeader::kSize] = {};
            const size_t n = parser_->ReadRaw(bytes, sizeof bytes);
            *record = RasterFileHeader::FromBytes(bytes);
            status_ = n == sizeof bytes ? PrnStatus::Ok : PrnStatus::EndOfFile;
            return n == sizeof bytes ? 1 : 0;
        }
        if (type == kPrnStream) return ScanOpenStream(record);
    } catch (const std::exception&) {
        status_ = PrnStatus::FileError;
    }
    return 0;
}

int CPrnReader::ScanOpenStream(RasterFileHeader* record) {
    Parser& parser = *parser_;
    const int64_t start = parser.Position();
    for (;;) {
        Parser::Next next = parser.Peek();
        if (next.kind != Parser::Kind::Command) {
            status_ = next.kind == Parser::Kind::Unknown     ? PrnStatus::UnknownData
                      : next.kind == Parser::Kind::Truncated ? PrnStatus::Truncated
                                                             : PrnStatus::ParamsMissing;
            break;
        }
        if (next.index == kPrnVerticalPosition || next.index == kPrnFormFeed) {
            // The first line begins here: the parameters come before it or not at all.
            if (parser.AllKnown()) {
                *record = parser.record();
                status_ = PrnStatus::Ok;
                return 1;
            }
            status_ = PrnStatus::ParamsMissing;
            break;
        }
        if (next.index == kPrnRasterLine) {
            if (parser.TakeRasterLine(nullptr, 0, nullptr) < 0) {
                status_ = PrnStatus::Truncated;
                break;
            }
            continue;
        }
        parser.TakeCommand(next);
    }
    *record = parser.record();
    parser.SeekTo(start);
    return 0;
}

int CPrnReader::GetPrnLine(int type, uint8_t* line, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!parser_) {
        status_ = PrnStatus::NotOpen;
        return 0;
    }
    if (!line || length <= 0) return 0;
    try {
        if (type == kPrnRaster) {
            const size_t n = parser_->ReadRaw(line, static_cast<size_t>(length));
            status_ = n == static_cast<size_t>(length) ? PrnStatus::Ok : PrnStatus::EndOfFile;
            return status_ == PrnStatus::Ok ? 1 : 0;
        }
        if (type == kPrnStream) return ReadStreamLine(line, length);
    } catch (const std::exception&) {
        status_ = PrnStatus::FileError;
        if (type == kPrnStream) lineStop_ = PrnStatus::FileError;
    }
    return 0;
}

// Each call delivers the line after currentLine_. A vertical position to that line opens it, its raster
// lines fill it, and the next vertical position or form feed closes it without being consumed, so the
// next call starts there. A position further down gives blank lines up to it; a form feed with no line
// open gives blank lines to the page's end.
int CPrnReader::ReadStreamLine(uint8_t* line, int64_t length) {
    if (lineStop_ != PrnStatus::Ok) {
        status_ = lineStop_;
        return 0;
    }
    Parser& parser = *parser_;
    std::memset(line, 0, static_cast<size_t>(length));
    const int64_t rowBytes = parser.record().bytesPerColourRow;
    bool open = false;  // a vertical position to this line was taken
    auto deliver = [&] {
        ++currentLine_;
        status_ = PrnStatus::Ok;
        return 1;
    };
    for (;;) {
        Parser::Next next = parser.Peek();
        if (next.kind != Parser::Kind::Command) {
            // The end of the data also closes an open line; what follows it is never read.
            lineStop_ = next.kind == Parser::Kind::Unknown     ? PrnStatus::UnknownData
                        : next.kind == Parser::Kind::Truncated ? PrnStatus::Truncated
                                                               : PrnStatus::EndOfFile;
            if (open) return deliver();
            status_ = lineStop_;
            return 0;
        }
        switch (next.index) {
            case kPrnVerticalPosition: {
                if (open) return deliver();
                const int64_t target = LoadLe32(parser.Cursor() + 5);
                if (target <= currentLine_) {
                    lineStop_ = status_ = PrnStatus::PositionBack;
                    return 0;
                }
                if (target > currentLine_ + 1) return deliver();  // a blank line of the gap
                parser.TakeCommand(next);
                open = true;
                break;
            }
            case kPrnRasterLine: {
                // A raster line with no vertical position before it belongs to no line: it is skipped.
                uint8_t* out = nullptr;
                size_t capacity = 0;
                const int plane = PlaneOfColour(parser.Cursor()[2]);
                const int64_t offset = static_cast<int64_t>(plane) * rowBytes;
                if (open && plane >= 0 && rowBytes > 0 && offset < length) {
                    out = line + offset;
                    capacity = static_cast<size_t>(std::min(rowBytes, length - offset));
                }
                if (parser.TakeRasterLine(out, capacity, nullptr) < 0) {
                    lineStop_ = PrnStatus::Truncated;
                    if (open) return deliver();
                    status_ = lineStop_;
                    return 0;
                }
                break;
            }
            case kPrnFormFeed:
                if (open) return deliver();
                if (currentLine_ + 1 < parser.record().lineCount) return deliver();
                lineStop_ = status_ = PrnStatus::EndOfPage;
                return 0;
            default:
                parser.TakeCommand(next);
                break;
        }
    }
}

int CPrnReader::ScanPrnParams(const std::string& path, RasterFileHeader* record) {
    if (!record) return 0;
    PrintJobSetup* setup;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        setup = setup_;
    }
    try {
        CFile64 file;
        if (!file.Open(path, CFile64::modeRead | CFile64::shareDenyNone)) return 0;
        std::vector<uint8_t> head(kPrnChunkBytes);
        if (file.Read(head.data(), head.size()) != head.size() || !AllStreamLeader(head)) return 0;
        Parser parser(file, chunkBytes_, setup, static_cast<int64_t>(kPrnChunkBytes));
        while (!parser.AllKnown()) {
            Parser::Next next = parser.Peek();
            if (next.kind != Parser::Kind::Command) break;
            if (next.index == kPrnRasterLine) {
                if (parser.TakeRasterLine(nullptr, 0, nullptr) < 0) break;
            } else {
                parser.TakeCommand(next);
            }
        }
        *record = parser.record();
        return parser.AllKnown() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

PrnStatus CPrnReader::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

int64_t CPrnReader::currentLine() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentLine_;
}

RasterFileHeader CPrnReader::params() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parser_ ? parser_->record() : RasterFileHeader();
}

size_t CPrnReader::bufferCapacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parser_ ? parser_->capacity() : 0;
}

uint64_t CPrnReader::bytesRead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parser_ ? parser_->bytesRead() : 0;
}

}  // namespace nexlio
