/*
 * Parses the board's binary record into finished passes. Each entry is a tag byte, an 8-byte
 * sequence number and a payload that depends on the tag. Media position and window registers carry
 * over from pass to pass, while the bytes, direction and stream length start afresh. Parsing ends
 * at a cut-off or unknown entry and returns the passes closed so far.
 */
#include "support/board_record.h"

#include <sys/stat.h>

#include <fstream>

#include "boardsim/pass_record.h"

namespace testing_support {

namespace {

// A cursor over the bytes. Le and Take do not check bounds, so callers must ask Has first.
// Pointers from Take point into bytes_ and last only as long as the reader.
class Reader {
  public:
    explicit Reader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    bool Has(size_t n) const { return at_ + n <= bytes_.size(); }
    uint64_t Le(int n) {
        uint64_t value = 0;
        // Lowest byte first: 02 01 gives 2 + (1 << 8) = 258. Widening before the shift is needed,
        // as shifts reach 56 bits.
        for (int i = 0; i < n; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
        at_ += static_cast<size_t>(n);
        return value;
    }
    const uint8_t* Take(size_t n) {
        const uint8_t* p = bytes_.data() + at_;
        at_ += n;
        return p;
    }

  private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

}  // namespace

uint64_t BoardRecordSize(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

std::vector<RecordedPass> ReadBoardRecord(const std::string& path, uint64_t offset) {
    std::ifstream in(path, std::ios::binary);
    std::vector<RecordedPass> passes;
    if (!in) return passes;
    const uint64_t size = BoardRecordSize(path);
    // An offset past the end gives an empty buffer; a plain subtraction would wrap to a huge size.
    std::vector<uint8_t> bytes(size > offset ? size - offset : 0);
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Keeps only what was really read, in case the read came up short.
    bytes.resize(static_cast<size_t>(in.gcount()));
    Reader r(std::move(bytes));

    // Counting starts at `offset`, so moves and window writes recorded before it are not included.
    int64_t media = 0;
    std::optional<int32_t> start, end;
    // The pass being taken: its windows come before and after its begin, until it is closed.
    RecordedPass pass;
    uint64_t streamBytes = 0;
    bool begun = false;
    while (r.Has(9)) {
        const char tag = static_cast<char>(r.Le(1));
        const uint64_t seq = r.Le(8);
        switch (tag) {
            case boardsim::kRecordMove: {
                // Two flag bytes and an 8-byte step count.
                if (!r.Has(10)) return passes;
                const bool carriage = r.Le(1) != 0;
                const bool directionBit = r.Le(1) != 0;
                const auto steps = static_cast<int64_t>(r.Le(8));
                if (carriage) {
                    if (begun) pass.forward = directionBit;
                } else {
                    media += directionBit ? -steps : steps;
                }
                break;
            }
            case boardsim::kRecordWindowStart:
            case boardsim::kRecordWindowEnd: {
                if (!r.Has(4)) return passes;
                const auto value = static_cast<int32_t>(static_cast<uint32_t>(r.Le(4)));
                (tag == boardsim::kRecordWindowStart ? start : end) = value;
                break;
            }
            case boardsim::kRecordPassBegin:
                if (begun) {  // a second begin closes the pass before it
                    passes.push_back(std::move(pass));
                    pass = RecordedPass{};
                    streamBytes = 0;
                }
                begun = true;
                pass.beginSeq = seq;
                pass.windowStart = start;
                pass.windowEnd = end;
                pass.mediaSteps = media;
                break;
            case boardsim::kRecordTransferWindow: {
                if (!r.Has(8)) return passes;
                const uint64_t size = r.Le(4);
                const uint64_t kept = r.Le(4);
                if (!r.Has(kept)) return passes;
                const uint8_t* data = r.Take(kept);
                if (kept > 0) {
                    // Zeros fill what earlier windows left unsaved. With size 512 and kept 100,
                    // then kept 20, the stream grows to 532 bytes, with 412 zeros between. A last
                    // window's tail is never added.
                    pass.bytes.resize(streamBytes + kept, 0);
                    std::copy(data, data + kept, pass.bytes.begin() + static_cast<ptrdiff_t>(streamBytes));
                }
                streamBytes += size;
                break;
            }
            case boardsim::kRecordPassClosed:
                // Windows that came without a begin are dropped here by the reset below.
                if (begun) passes.push_back(std::move(pass));
                pass = RecordedPass{};
                streamBytes = 0;
                begun = false;
                break;
            default:
                return passes;  // not a record
        }
    }
    return passes;
}

}  // namespace testing_support
