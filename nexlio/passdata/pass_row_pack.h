// Pass-row packing: turns one image column of a built pass into one transfer column in the word format
// of the head type. Every packer emits one 32-bit little-endian word per source dot; a word carries the
// same dot of several channels (and sub-columns), each as a high and a low bit at fixed positions.
//
// The general packer serves types 0 to 6, and 8 and 9 with the group masks it covers; types 7 to 21 and
// 22 to 27 have packers of their own.
#pragma once

#include <cstdint>

#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/pass_plane_table.h"
#include "nexlio/passdata/pass_row_pack_matrix.h"

namespace nexlio {

namespace pack_detail {
class RowPackerBuilder;

// Two blocks of `blockBytes` bytes (a multiple of 8), one bit a nozzle, made into one two-bit dot a nozzle,
// four a byte, the high block's bit above the low one's. `portable` asks for the form that every processor
// runs (else the fastest one this processor has; both give the same bytes).
void InterleaveBits(uint8_t* to, const uint8_t* high, const uint8_t* low, int blockBytes, bool portable = false);
}  // namespace pack_detail

enum class PackStatus {
    Packed,          // words written
    NothingWritten,  // a case the packer serves by writing nothing (PackPassRow gives 1)
    RefusedWidth,    // the width does not make this head type's column (PackPassRow gives 0)
    NoPacker,        // not planned (a default-made packer; PackPassRow gives 0)
};

struct PackRequest {
    int width = 0;       // 2 x the head column bytes of the transfer stream
    int groupsMask = 1;  // open head groups, 1 bit per group
    int headPosition = 1;
    int highToLow = 0;
    int headType = 0;
    PackSettings settings;
};

// A packer prepared for one request: which source bytes of which channels land in which words. The
// transfer stream keeps one per pass; PackPassRow makes one per call.
class RowPacker {
  public:
    static constexpr int kMaxStreams = 16;
    static constexpr int kMaxRuns = 2;

    RowPacker() = default;
    explicit RowPacker(const PackRequest& request);

    const PackRequest& request() const { return request_; }
    // What Pack gives for every column.
    PackStatus status() const { return status_; }
    // Bit c: Pack reads plane c of the table (none unless the status is Packed).
    uint8_t channelsRead() const {
        return status_ == PackStatus::Packed && !blankSource_ ? channelsRead_ : 0;
    }

    // Packs the image column that starts `offset` bytes into each plane (the offset as the stream
    // passes it, before the packer's own scale). Bytes outside the planes read as 0. `densityRow`
    // (23 bytes or null) masks the source of type 22. Writes only inside the head type's column.
    PackStatus Pack(uint8_t* destination, const PassPlaneTable& table, int64_t offset,
                    const uint8_t* densityRow) const;

    // Packs `count` columns `columnBytes` apart as ClearUnwritten and Pack do one column at a time: column
    // k from the image column at `offset + k x offsetStep`, with no density row. The common case (every
    // byte inside the planes, the vector kernel) walks each run over all the columns at once.
    void PackColumns(uint8_t* destination, int count, int columnBytes, const PassPlaneTable& table,
                     int64_t offset, int64_t offsetStep) const;
    // The columns PackColumns packs at a time into a block of its own before storing them.
    static constexpr int kStageBytes = 16 * 1024;
    // Whether Pack reads the density row it is given.
    bool usesDensityRow() const { return usesDensityRow_; }

    // Zeroes the bytes of a `blockBytes` column that Pack leaves as they are (all of them unless the
    // status is Packed), so that a column need not be cleared whole before it is packed.
    void ClearUnwritten(uint8_t* destination, int blockBytes) const;

    // One source walk: a run of bytes of one channel whose dots go to consecutive words.
    struct Stream {
        int32_t start = 0;  // first byte, relative to the scaled offset
        int32_t step = 1;   // +1 or -1 byte per four words
        uint8_t channel = 0;
        uint8_t reverseDots = 0;  // 1: dots 3 to 0 of each byte
        uint8_t high = 0;         // bit of the dot's high bit (after the high-to-low exchange)
        uint8_t low = 0;          // bit of the dot's low bit
    };
    // Words [wordStart, wordStart + 4 x fullBytes + tailWords) filled from all streams together.
    struct Run {
        int wordStart = 0;
        int fullBytes = 0;
        int tailWords = 0;
        int streamCount = 0;
        bool constantDot3 = false;  // the first word of each byte is 0x00020002
        int sameAs = -1;            // an earlier run whose words these equal (copied, not packed again)
        Stream streams[kMaxStreams];
    };

    // The start of the block of the drops' high bits when the runs walk drops made from two one-bit
    // blocks (type 26), else -1.
    int interleavedHighStart() const { return interleaveBytes_ > 0 ? interleaveHigh_ : -1; }

    int runCount() const { return runCount_; }
    const Run& run(int i) const { return runs_[i]; }

  private:
    void PlanMatrices(int run);
    // Whether the drop kernel packs run `i` straight from its column's two blocks.
    bool PacksFromBlocks(int i) const;

    PackRequest request_;
    PackStatus status_ = PackStatus::NoPacker;
    int runCount_ = 0;
    Run runs_[kMaxRuns];
    // Scale of the source offset: numerator / denominator.
    int offsetScaleNum_ = 1;
    int offsetScaleDen_ = 1;
    bool usesDensityRow_ = false;
    bool blankSource_ = false;
    // Type 26: each channel's source is first made into one drop per nozzle, two bits a nozzle (four
    // nozzles a byte), from two blocks of one bit a nozzle; the runs walk that (see InterleaveBitBlocks).
    // PackColumns's straight path packs the drops from the blocks without making them.
    int interleaveBytes_ = 0;  // bytes of each block; 0: the runs walk the source as it stands
    int interleaveHigh_ = 0;   // the block of the drops' high bits, from the column's offset
    int interleaveLow_ = 0;
    // PackColumns may take its straight path: the offset is not scaled, the source is read, and every
    // run has matrices for the vector kernel.
    bool straight_ = false;
    int8_t copyTo_[kMaxRuns] = {-1, -1};  // the later run that equals this one, if any
    int32_t sourceMin_ = 0;               // source bytes read, relative to the scaled offset, inclusive
    int32_t sourceMax_ = -1;
    uint8_t channelsRead_ = 0;  // bit c: channel c is read
    // What each stream needs per column, worked out once when the packer is made: its first byte
    // relative to the channel's source start (byte sourceMin_), its spread table (2 x reverseDots +
    // high above low) and the shift that places its dots.
    struct Placement {
        int32_t sourceAt = 0;
        int32_t step = 1;
        uint8_t channel = 0;
        uint8_t spread = 0;
        uint8_t shift = 0;
    };
    Placement placements_[kMaxRuns][kMaxStreams];
    // The same for the vector kernel: each run's matrices and each stream's place in them.
    pack_detail::MatrixShape matrixShapes_[kMaxRuns];
    pack_detail::MatrixStream matrixStreams_[kMaxRuns][kMaxStreams];

    // PackColumns's straight path over columns whose bytes are all inside the planes: clears the bytes
    // no run writes and then packs the runs (PackRuns alone leaves those bytes as they are).
    void PackStraight(uint8_t* first, int columns, int columnBytes, const PassPlaneTable& table,
                      int64_t firstOffset, int64_t offsetStep) const;
    void PackRuns(uint8_t* first, int columns, int columnBytes, const PassPlaneTable& table,
                  int64_t firstOffset, int64_t offsetStep) const;

    friend class pack_detail::RowPackerBuilder;
};

// Packs one column with the pack settings in force. Result 1 when packed or when the packer serves the
// case by writing nothing, 0 when it refuses the width or has no packer (nothing written). The mask word
// changes no output; only type 22 reads the density row.
int PackPassRow(uint8_t* destination, const PassPlaneTable* table, int width, int64_t offset, int groupsMask,
                int headPosition, int highToLow, int headType, uint32_t maskWord, const uint8_t* densityRow);

// Why a job's columns could not be packed.
enum class PackRefusal {
    None,
    NoTransferColumn,  // the head type has no transfer column (15, 16, outside 0 to 27)
    NoPacker,          // no packer planned for the request
    NothingPacked,     // the packer would leave every column blank, or could not carry every open group
                       // (type 27, a group mask the packer does not serve, one-bit pixels on type 26,
                       // a type-22 shift outside 0 to 2, type 3 with three or four groups, type 6 with
                       // two)
};

// The packer side of the job validation: whether a job of this head type, group mask, pixel depth
// (`colorBits` 2 = two-bit) and pack settings gets its columns packed.
PackRefusal CheckPackerServes(int headType, int groupsMask, int colorBits, const PackSettings& settings);

// The planes of the pass (bit c: plane c of the PassPlaneTable) whose bytes the packer of such a job sends
// to the heads; 0 when it packs nothing. A job whose lines fill none of them prints blank passes.
uint8_t PackedPlanes(int headType, int groupsMask, int colorBits, const PackSettings& settings);

const char* PackRefusalText(PackRefusal refusal);

// The nozzle rows at the start of every head slot whose dots the packer of `headType` never sends with
// `headPosition` (PrintHeaderPosition): 8 for types 22 to 25 mounted the other way (0), whose half walk
// starts at the last byte of a slot's block and stops before its first; else 0.
int UnsentHeadStartRows(int headType, int headPosition);

}  // namespace nexlio
