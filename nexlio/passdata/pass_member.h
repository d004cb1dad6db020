// What the pass builders share: the description of a builder pair (its row plan and masks), the mask
// step of a slot, and the row-group transpose that turns eight source rows into one output byte of
// every pass column.
#pragma once

#include <array>
#include <cstdint>

namespace nexlio {

// How the rows of a column take the band's lines.
enum class RowPlanKind : uint8_t {
    // Heads of consecutive lines: the plain types, the masking single heads and the single-row members.
    // A head's first group skips its fixed empty rows (and, in the column's first group, the job's
    // not-used rows), its last group leaves the fixed empty rows (and, at the column's end, the job's).
    HeadRun,
    // Types 22 and 27: a staggered pair of heads without fixed empty first rows, laid out as HeadPair.
    StaggerPair,
    // Types 23, 25 and 26 in half-head mode: each channel prints with its own half of the head.
    HalfHead,
    // Types 7, 10, 11, 13 and 21: a staggered head pair. Each head keeps its own fixed empty rows and its
    // share of the job's not-used and end rows, and starts on the line of its first printing nozzle.
    HeadPair,
    // Types 14 and 24: two such pairs; the second pair continues the lines of the first, and the end
    // shares fall on the second pair.
    HeadTwoPairs,
};

enum class EdgeThinning : uint8_t {
    None,
    FirstRows55,  // type 0: the first overlap rows lose every other pixel
    PassTouch,    // the leading and trailing pass-touch masks
    DotCount,     // type 6: the overlap rows keep some pixels of a byte by how many dots it holds
};

// The constants of one builder pair.
struct PassMember {
    RowPlanKind kind = RowPlanKind::HeadRun;
    int slotBytes = 0;      // bytes of one slot's column that the builder fills (23 also for type 27)
    int groupsPerSlot = 0;  // row groups of a slot; the slot steps down after its last one
    int firstEmpty = 0;     // fixed empty rows at the start of every head (HeadRun)
    int lastEmpty = 0;      // fixed empty rows at the end of every head (HeadRun, StaggerPair, type 24)
    int lineStep = 1;       // lines per row, times the interleave
    bool restartsNextSlot = false;   // a later slot starts again one line after the first (else continues)
    bool jobUnusedRows = false;      // the job's not-used rows apply
    bool readsOverlapLines = false;  // the band is read with the overlap lines after it
    bool inkThinning = false;
    bool subSampled =
        false;  // reads one sub-sampled block of the line and writes width / subSampling columns
    EdgeThinning edge = EdgeThinning::None;
    // HeadRun pass-touch: the trailing rows stop at the last row that takes a line (else they run to
    // the column's end, over rows that stay empty).
    bool trailBounded = false;
    bool halfHeadToEnd = false;     // HalfHead: the channel's rows run to the head's end (type 26)
    bool twoBitInput = false;       // the line may hold two-bit pixels (type 0 with input bits code 4)
    int inkRowOffset = 1;           // ink-thinning bands count from row headBeginUnused + this
    bool endRowsEveryHead = false;  // HeadRun: every head's last group leaves the job's end rows (type 6)
};

// A mask step of a slot: for lo <= row < hi, the value is ANDed with mask row
// mul x ((row - base) mod modulus) + add of mask B or A at the source byte's mask column (with
// `wholeIndex`, row (mul x (row - base) + add) mod modulus). A gated step acts only after the job's
// first passes (pass count above passes x interleave).
struct MaskStep {
    int64_t lo = 0;
    int64_t hi = 0;
    int64_t base = 0;
    int mul = 1;
    int add = 0;
    bool maskB = false;
    bool gated = false;
    int64_t modulus = 0;  // 0: the pass-touch rows
    bool wholeIndex = false;
    bool Covers(int64_t row) const { return row >= lo && row < hi; }
};

// Eight rows of one row group, row 0 in the most significant bit of the output byte.
struct RowGroupRows {
    std::array<const uint8_t*, 8> source{};  // first source byte of each row; a zero row when empty
    std::array<uint8_t, 8> keep{};           // ANDed with every byte of the row (ink thinning)
    std::array<const uint8_t*, 8> lead{};    // mask rows (an all-ones row when none applies)
    std::array<const uint8_t*, 8> trail{};
    std::array<const uint8_t*, 8> map{};  // Mapped groups: 256 bytes, each value's thinned value
};

struct RowGroupShape {
    int64_t columnBytes = 0;   // distance of two pass columns
    int columns = 0;           // pass columns written: 0 to columns - 1
    int bytes = 0;             // source bytes read per row (at most (columns + 7) / 8)
    int maskBytes = 1;         // mask column modulus: bytes of one mask row
    bool masksRepeat = false;  // every mask row (and the all-ones row) goes on for 16 bytes past its end,
                               // repeating itself, so that 16 bytes from any of its columns can be read
    bool reverse = false;      // column m carries pixel columns - 1 - m (else pixel m)
    bool storeZeros = false;   // the planes were not cleared: every column written gets its byte, zero
                               // where its eight pixels are all 0
};

// What a row group does to a source byte besides ink thinning.
enum class RowGroupMode : uint8_t {
    Plain,
    Masked,  // ANDed with the lead and trail mask rows at the byte's mask column
    Mapped,  // looked up in the row's map (type 6's dot-count thinning)
};

// One row group ready to run: its rows and where its output byte of pass column 0 lies.
struct RowGroupJob {
    RowGroupRows rows;
    uint8_t* out = nullptr;
    RowGroupMode mode = RowGroupMode::Plain;
};

// Transposes source bytes [firstByte, endByte) of the group's rows into the output byte of their pass
// columns, one table look-up per source byte and row. Columns whose eight pixels are all 0 are
// left as they are (the planes are cleared before a pass), unless the shape asks to store zeros.
void TransposeRowGroup(const RowGroupJob& group, const RowGroupShape& shape, int firstByte, int endByte);

// Runs row groups of one shape, a strip of columns at a time through all of them, so that the part of
// the plane being written stays in the cache. With the vector kernels (CurrentConversionKernel()), the
// groups' columns whose pixels are all 0 may also be written, as zeros.
void TransposeRowGroups(const RowGroupJob* jobs, int count, const RowGroupShape& shape);
// The same over source bytes [firstByte, endByte) only. Different byte ranges write different pass
// columns, so ranges may run on different threads.
void TransposeRowGroups(const RowGroupJob* jobs, int count, const RowGroupShape& shape, int firstByte,
                        int endByte);

// The least pass bytes a thread's part of a channel's row groups writes: smaller passes run on the
// calling thread alone. Tests lower it so that narrow passes are split too.
int64_t RowGroupPartBytes();
void SetRowGroupPartBytes(int64_t bytes);

}  // namespace nexlio
