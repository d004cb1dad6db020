// The vector form of a packer run. A word takes one dot's two bits from each stream, at the stream's
// shift and 16 above it, and the shifts of a run are at most 16 apart: seen as rows of an eight-by-eight
// bit matrix (a row per shift, a column per bit of the source byte), the words of a source byte are the
// transposed matrix laid out as bytes. The kernel transposes sixteen source bytes of every row at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nexlio::pack_detail {

// How a stream's byte differs from the order the matrix expects.
enum : uint8_t {
    kPairReverse = 1,  // dots 0 to 3 instead of 3 to 0
    kBitSwap = 2,      // the bit of the upper half first in each dot
};

// A stream's place in the matrices; its bytes are given per column.
struct MatrixStream {
    int8_t step = 1;     // +1 or -1 byte per source byte
    uint8_t matrix = 0;  // 0 or 1
    uint8_t row = 0;     // the stream's shift within its matrix
    uint8_t flip = 0;    // kPairReverse | kBitSwap against the run's order
    int8_t next = -1;    // the next stream on the same row (set by LinkRows)
};

struct MatrixShape {
    // One matrix placed at `base`, or two at shifts 0 and 8; none when the run is left to the tables.
    int matrices = 0;
    int base = 0;
    uint8_t flip = 0;  // the source order of the rows
    int8_t first[16] = {-1, -1, -1, -1, -1, -1, -1, -1,
                        -1, -1, -1, -1, -1, -1, -1, -1};  // by 8 x matrix + row
    bool simple = false;  // every row one stream at most, each in the run's order (set by LinkRows)
};

// Chains the streams of each row (their bytes OR together), from their matrix and row.
void LinkRows(MatrixShape& shape, MatrixStream* streams, int count);

// Whether this build has the vector kernel.
bool MatrixKernelBuilt();

// The same run over several columns: column k's walks start k x `sourceStride` bytes after the first
// column's, its words k x `outStride` bytes after. With `copy` non-zero every word is also written `copy`
// bytes after its place (a later run of the column that equals this one).
struct MatrixColumns {
    int count = 1;
    std::ptrdiff_t sourceStride = 0;
    std::ptrdiff_t outStride = 0;
    std::ptrdiff_t copy = 0;
};

// Fills 4 x fullBytes + tailWords words from the streams, whose walks start at `sources`, exactly as the
// table walk does; reads only the bytes that walk reads.
void PackMatrixRun(const MatrixShape& shape, const MatrixStream* streams, const uint8_t* const* sources,
                   int count, int fullBytes, int tailWords, uint8_t* out,
                   const MatrixColumns& columns = MatrixColumns{});

// A run whose streams walk drops made from two blocks of `blockBytes` bytes, one bit a nozzle (as
// RowPackerBuilder::InterleaveBitBlocks plans them), packed from the blocks themselves: the drops are never
// made. Stream s's blocks start at high[s] and low[s]; every stream walks all 2 x `blockBytes` bytes of
// drops, from the first (the run's order with kPairReverse) or from the last. One matrix, rows as
// LinkRows leaves them simple; `columns` as for PackMatrixRun.
void PackMatrixDropRun(const MatrixShape& shape, const uint8_t* const* high, const uint8_t* const* low,
                       int blockBytes, uint8_t* out, const MatrixColumns& columns = MatrixColumns{});

// Copies `bytes` to memory that is written once and not read again soon (a transfer buffer) without
// bringing its lines into the cache where the processor can. FinishBypassingStores orders those stores
// before any later store, so that a thread that is then told the bytes are ready sees them.
void StoreBypassingCache(uint8_t* to, const uint8_t* from, size_t bytes);
void FinishBypassingStores();

}  // namespace nexlio::pack_detail
