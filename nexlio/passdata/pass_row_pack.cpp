#include "nexlio/passdata/pass_row_pack.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "nexlio/passdata/conversion_kernel.h"
#include "nexlio/passdata/pass_row_pack_matrix.h"
#include "nexlio/passdata/pass_row_pack_plan.h"
#include "nexlio/passdata/trans_column.h"

namespace nexlio {
namespace {

// Four words, one per dot of a source byte, in walk order.
typedef uint32_t Words4 __attribute__((vector_size(16)));

// Spread tables: for each byte value the four words of its dots, a dot's high and low bits 16 apart
// with the lower of the two at bit 0. Shifting an entry left by the lower position places the dots of
// any channel (every layout keeps a channel's two bits 16 apart), so four tables of 4 KB serve every
// layout and stay in the first-level cache. The words equal those of the board's bit-spread tables.
struct SpreadTables {
    // [reverseDots][highAbove][byte]
    alignas(16) Words4 entry[2][2][256];

    SpreadTables() {
        for (int reverse = 0; reverse < 2; ++reverse) {
            for (int highAbove = 0; highAbove < 2; ++highAbove) {
                for (int b = 0; b < 256; ++b) {
                    Words4 words = {0, 0, 0, 0};
                    for (int k = 0; k < 4; ++k) {
                        int dot = reverse ? 3 - k : k;
                        uint32_t high = (b >> (7 - 2 * dot)) & 1;
                        uint32_t low = (b >> (6 - 2 * dot)) & 1;
                        words[k] = highAbove ? (high << 16 | low) : (low << 16 | high);
                    }
                    entry[reverse][highAbove][b] = words;
                }
            }
        }
    }
};

const SpreadTables& Spread() {
    static const SpreadTables tables;  // built once; thread-safe initialisation
    return tables;
}

// A stream ready to run: where its bytes are and how its dots are placed.
struct LiveStream {
    const uint8_t* source;
    std::ptrdiff_t step;
    const Words4* table;
    int shift;
};

inline void StoreWords(uint8_t* destination, Words4 words) {
    if constexpr (std::endian::native == std::endian::big) {
        for (int k = 0; k < 4; ++k) words[k] = __builtin_bswap32(words[k]);
    }
    std::memcpy(destination, &words, sizeof words);
}

template <int N>
void RunFull(const LiveStream* streams, int fullBytes, uint8_t* out) {
    const uint8_t* source[N];
    std::ptrdiff_t step[N];
    for (int s = 0; s < N; ++s) {
        source[s] = streams[s].source;
        step[s] = streams[s].step;
    }
    for (int j = 0; j < fullBytes; ++j) {
        Words4 acc = {0, 0, 0, 0};
        for (int s = 0; s < N; ++s) {
            acc |= streams[s].table[*source[s]] << streams[s].shift;
            source[s] += step[s];
        }
        StoreWords(out + 16 * j, acc);
    }
}

inline Words4 GatherAny(const LiveStream* streams, int count, std::ptrdiff_t j) {
    Words4 acc = {0, 0, 0, 0};
    for (int s = 0; s < count; ++s) {
        acc |= streams[s].table[streams[s].source[j * streams[s].step]] << streams[s].shift;
    }
    return acc;
}

void RunFullAny(const LiveStream* streams, int count, int fullBytes, uint8_t* out) {
    switch (count) {
        case 4:
            return RunFull<4>(streams, fullBytes, out);
        case 6:
            return RunFull<6>(streams, fullBytes, out);
        case 8:
            return RunFull<8>(streams, fullBytes, out);
        case 12:
            return RunFull<12>(streams, fullBytes, out);
        case 16:
            return RunFull<16>(streams, fullBytes, out);
        default:
            for (int j = 0; j < fullBytes; ++j) StoreWords(out + 16 * j, GatherAny(streams, count, j));
    }
}

void WriteConstantDot3(uint8_t* out, int fullBytes) {
    static constexpr uint8_t kConstant[4] = {0x02, 0x00, 0x02, 0x00};  // 0x00020002
    for (int j = 0; j < fullBytes; ++j) std::memcpy(out + 16 * j, kConstant, 4);
}

// to[r] = a[r] & b[r] for r below n, eight bytes at a time.
void AndBytes(uint8_t* to, const uint8_t* a, const uint8_t* b, int n) {
    int r = 0;
    for (; r + 8 <= n; r += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + r, 8);
        std::memcpy(&y, b + r, 8);
        x &= y;
        std::memcpy(to + r, &x, 8);
    }
    for (; r < n; ++r) to[r] = a[r] & b[r];
}

// Source bytes of a column staged where the direct read would leave a plane, or masked.
constexpr int kMaxSpan = 256;  // type 14: four sub-columns of 64 bytes

int32_t Modulo23(int32_t v) {
    int32_t r = v % 23;
    return r < 0 ? r + 23 : r;
}

typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint16_t Lanes8 __attribute__((vector_size(16)));

// Bit i of each of eight bytes moved to bit 2i of its 16-bit lane.
inline Lanes8 SpreadBits(const uint8_t* from) {
    Bytes8 bytes;
    std::memcpy(&bytes, from, sizeof bytes);
    Lanes8 x = __builtin_convertvector(bytes, Lanes8);
    x = (x | x << 4) & 0x0F0F;
    x = (x | x << 2) & 0x3333;
    return (x | x << 1) & 0x5555;
}

void InterleaveBitsPortable(uint8_t* to, const uint8_t* high, const uint8_t* low, int blockBytes) {
    for (int j = 0; j < blockBytes; j += 8) {
        Lanes8 both = SpreadBits(high + j) << 1 | SpreadBits(low + j);
        // Each lane's first nozzles are its top bits: they go out first.
        if constexpr (std::endian::native == std::endian::little) both = both >> 8 | both << 8;
        std::memcpy(to + 2 * j, &both, sizeof both);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Sixteen bytes of each block made into 32 bytes of dots, each nibble spread by a table look-up.
__attribute__((target("ssse3"))) inline void InterleaveSixteen(uint8_t* to, const uint8_t* high,
                                                               const uint8_t* low) {
    const __m128i spread = _mm_setr_epi8(0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15, 0x40, 0x41, 0x44, 0x45,
                                         0x50, 0x51, 0x54, 0x55);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
    // A byte's top nibble holds its first nozzles: their dots make the first of its two bytes.
    const __m128i hTop = _mm_shuffle_epi8(spread, _mm_and_si128(_mm_srli_epi16(h, 4), nibble));
    const __m128i lTop = _mm_shuffle_epi8(spread, _mm_and_si128(_mm_srli_epi16(l, 4), nibble));
    const __m128i hBottom = _mm_shuffle_epi8(spread, _mm_and_si128(h, nibble));
    const __m128i lBottom = _mm_shuffle_epi8(spread, _mm_and_si128(l, nibble));
    const __m128i first = _mm_or_si128(_mm_slli_epi16(hTop, 1), lTop);
    const __m128i second = _mm_or_si128(_mm_slli_epi16(hBottom, 1), lBottom);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(first, second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm_unpackhi_epi8(first, second));
}

// A block of 8 bytes more than a multiple of 16 ends with an overlapping sixteen.
__attribute__((target("ssse3"))) void InterleaveBitsSsse3(uint8_t* to, const uint8_t* high, const uint8_t* low,
                                                          int blockBytes) {
    int j = 0;
    for (; j + 16 <= blockBytes; j += 16) InterleaveSixteen(to + 2 * j, high + j, low + j);
    if (j < blockBytes) {
        j = blockBytes - 16;
        InterleaveSixteen(to + 2 * j, high + j, low + j);
    }
}

bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

bool SameWalks(const RowPacker::Run& a, const RowPacker::Run& b) {
    if (a.fullBytes != b.fullBytes || a.tailWords != b.tailWords || a.streamCount != b.streamCount ||
        a.constantDot3 != b.constantDot3) {
        return false;
    }
    for (int s = 0; s < a.streamCount; ++s) {
        const RowPacker::Stream& x = a.streams[s];
        const RowPacker::Stream& y = b.streams[s];
        if (x.start != y.start || x.step != y.step || x.channel != y.channel ||
            x.reverseDots != y.reverseDots || x.high != y.high || x.low != y.low) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace pack_detail {

void InterleaveBits(uint8_t* to, const uint8_t* high, const uint8_t* low, int blockBytes, bool portable) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // The scalar kernel, the reference the others are checked against, takes the portable form too.
    static const bool ssse3 = HasSsse3();
    if (ssse3 && !portable && blockBytes >= 16 && CurrentConversionKernel() != ConversionKernel::Scalar) {
        InterleaveBitsSsse3(to, high, low, blockBytes);
        return;
    }
#endif
    InterleaveBitsPortable(to, high, low, blockBytes);
}

void RowPackerBuilder::BeginRun(int wordStart, int fullBytes, int tailWords, bool constantDot3) {
    if (packer_.runCount_ >= RowPacker::kMaxRuns) return;
    RowPacker::Run& run = packer_.runs_[packer_.runCount_++];
    run = RowPacker::Run{};
    run.wordStart = wordStart;
    run.fullBytes = fullBytes;
    run.tailWords = tailWords;
    run.constantDot3 = constantDot3;
}

bool RowPackerBuilder::InterleaveBitBlocks(int highStart, int lowStart, int blockBytes) {
    if (blockBytes <= 0 || blockBytes % 8 != 0 || 2 * blockBytes > kMaxSpan) return false;
    packer_.interleaveBytes_ = blockBytes;
    packer_.interleaveHigh_ = highStart;
    packer_.interleaveLow_ = lowStart;
    // The source read is the two blocks; the walks read the interleaved column instead.
    packer_.sourceMin_ = std::min(highStart, lowStart);
    packer_.sourceMax_ = std::max(highStart, lowStart) + blockBytes - 1;
    return true;
}

void RowPackerBuilder::AddSubColumn(int start, int lengthBytes, const Layout& layout) {
    if (headPositionForward()) {
        AddWalk(start, 1, false, layout);
    } else {
        AddWalk(start + lengthBytes - 1, -1, true, layout);
    }
}

void RowPackerBuilder::AddWalk(int start, int step, bool reverseDots, const Layout& layout) {
    if (packer_.runCount_ == 0) return;
    RowPacker::Run& run = packer_.runs_[packer_.runCount_ - 1];
    int bytesRead = run.fullBytes + (run.tailWords > 0 ? 1 : 0);
    int first = step > 0 ? start : start - (bytesRead - 1);
    int last = step > 0 ? start + bytesRead - 1 : start;
    bool exchange = request().highToLow != 0;
    for (int c = 0; c < 8; ++c) {
        const ChannelBits& bits = layout.channel[c];
        if (bits.high < 0 || run.streamCount >= RowPacker::kMaxStreams) continue;
        RowPacker::Stream& s = run.streams[run.streamCount++];
        s.start = start;
        s.step = step;
        s.channel = static_cast<uint8_t>(c);
        s.reverseDots = reverseDots ? 1 : 0;
        s.high = static_cast<uint8_t>(exchange ? bits.low : bits.high);
        s.low = static_cast<uint8_t>(exchange ? bits.high : bits.low);
        packer_.channelsRead_ |= static_cast<uint8_t>(1u << c);
        if (packer_.interleaveBytes_ > 0) continue;  // the walk reads the interleaved column
        if (packer_.sourceMax_ < packer_.sourceMin_) {
            packer_.sourceMin_ = first;
            packer_.sourceMax_ = last;
        } else {
            packer_.sourceMin_ = std::min(packer_.sourceMin_, first);
            packer_.sourceMax_ = std::max(packer_.sourceMax_, last);
        }
    }
}

}  // namespace pack_detail

RowPacker::RowPacker(const PackRequest& request) : request_(request) {
    pack_detail::RowPackerBuilder builder(*this);
    if (request.headType >= 22 && request.headType <= 27) {
        pack_detail::PlanCurrentHeadPacker(builder);
    } else if (!pack_detail::PlanHeadPacker(builder)) {
        pack_detail::PlanGeneralPacker(builder);
    }
    if (status_ != PackStatus::Packed) runCount_ = 0;
    // One-bit columns of types 22 to 25 fill both halves from the same blocks: pack once, copy once.
    for (int i = 1; i < runCount_; ++i) {
        for (int k = 0; k < i; ++k) {
            if (runs_[k].sameAs < 0 && SameWalks(runs_[i], runs_[k])) {
                runs_[i].sameAs = k;
                break;
            }
        }
    }
    for (int i = 0; i < runCount_; ++i) {
        for (int s = 0; s < runs_[i].streamCount; ++s) {
            const Stream& st = runs_[i].streams[s];
            Placement& at = placements_[i][s];
            at.sourceAt = interleaveBytes_ > 0 ? st.start : st.start - sourceMin_;
            at.step = st.step;
            at.channel = st.channel;
            at.spread = static_cast<uint8_t>(2 * st.reverseDots + (st.high > st.low ? 1 : 0));
            at.shift = std::min(st.high, st.low);
        }
        PlanMatrices(i);
    }
    straight_ = status_ == PackStatus::Packed && offsetScaleNum_ == offsetScaleDen_ && !blankSource_ &&
                sourceMax_ - sourceMin_ + 1 <= kMaxSpan;
    for (int i = 0; i < runCount_; ++i) {
        if (runs_[i].sameAs >= 0) {
            // Only one copy per run is written alongside it.
            if (copyTo_[runs_[i].sameAs] >= 0) straight_ = false;
            copyTo_[runs_[i].sameAs] = static_cast<int8_t>(i);
        } else if (matrixShapes_[i].matrices == 0) {
            straight_ = false;
        }
    }
    // Runs over drops take the straight path only as the drop kernel packs them, from the blocks.
    for (int i = 0; i < runCount_ && interleaveBytes_ > 0; ++i) {
        if (!PacksFromBlocks(i)) straight_ = false;
    }
}

bool RowPacker::PacksFromBlocks(int i) const {
    const Run& run = runs_[i];
    const pack_detail::MatrixShape& shape = matrixShapes_[i];
    // The drop kernel reads each block eight bytes at a time, and nothing past its end.
    if (run.sameAs >= 0 || copyTo_[i] >= 0 || run.constantDot3 || run.tailWords != 0 ||
        run.fullBytes != 2 * interleaveBytes_ || interleaveBytes_ % 8 != 0 || shape.matrices != 1 ||
        !shape.simple) {
        return false;
    }
    // Each stream walks all the drops, from the first in dot order or from the last in reverse.
    const bool forward = (shape.flip & pack_detail::kPairReverse) != 0;
    for (int s = 0; s < run.streamCount; ++s) {
        const Stream& st = run.streams[s];
        if (st.step != (forward ? 1 : -1) || st.start != (forward ? 0 : run.fullBytes - 1)) return false;
    }
    return true;
}

void RowPacker::PlanMatrices(int i) {
    using namespace pack_detail;
    const Run& run = runs_[i];
    MatrixShape& shape = matrixShapes_[i];
    shape = MatrixShape{};
    int lowest = 15;
    int highest = 0;
    for (int s = 0; s < run.streamCount; ++s) {
        const Stream& st = run.streams[s];
        // Every layout keeps a dot's two bits 16 apart; anything else stays with the tables.
        if (std::max(st.high, st.low) - std::min(st.high, st.low) != 16) return;
        lowest = std::min<int>(lowest, placements_[i][s].shift);
        highest = std::max<int>(highest, placements_[i][s].shift);
    }
    if (lowest > highest) lowest = highest = 0;  // no streams: blank words
    const bool one = highest - lowest < 8;
    shape.matrices = one ? 1 : 2;
    shape.base = one ? lowest : 0;
    for (int s = 0; s < run.streamCount; ++s) {
        const Stream& st = run.streams[s];
        const int shift = placements_[i][s].shift;
        MatrixStream& at = matrixStreams_[i][s];
        at.step = static_cast<int8_t>(st.step);
        at.matrix = static_cast<uint8_t>(one ? 0 : shift >> 3);
        at.row = static_cast<uint8_t>(one ? shift - shape.base : shift & 7);
        const uint8_t order =
            static_cast<uint8_t>((st.reverseDots ? 0 : kPairReverse) | (st.high > st.low ? 0 : kBitSwap));
        // The run takes the order of its first stream; the others are brought to it.
        if (s == 0) shape.flip = order;
        at.flip = order ^ shape.flip;
    }
    LinkRows(shape, matrixStreams_[i], run.streamCount);
}

void RowPacker::ClearUnwritten(uint8_t* destination, int blockBytes) const {
    if (status_ != PackStatus::Packed) {
        std::memset(destination, 0, blockBytes);
        return;
    }
    // Runs are in word order and do not overlap.
    int from = 0;
    for (int i = 0; i < runCount_; ++i) {
        int begin = std::min(4 * runs_[i].wordStart, blockBytes);
        int end = std::min(begin + 16 * runs_[i].fullBytes + 4 * runs_[i].tailWords, blockBytes);
        if (begin > from) std::memset(destination + from, 0, begin - from);
        from = std::max(from, end);
    }
    if (blockBytes > from) std::memset(destination + from, 0, blockBytes - from);
}

void RowPacker::PackColumns(uint8_t* destination, int count, int columnBytes, const PassPlaneTable& table,
                            int64_t offset, int64_t offsetStep) const {
    if (destination == nullptr || count <= 0 || columnBytes <= 0) return;
    const auto one = [&](int k) {
        uint8_t* column = destination + static_cast<int64_t>(k) * columnBytes;
        ClearUnwritten(column, columnBytes);
        Pack(column, table, offset + k * offsetStep, nullptr);
    };
    bool straight = straight_ && offsetStep >= 0 && CurrentConversionKernel() != ConversionKernel::Scalar &&
                    pack_detail::MatrixKernelBuilt();
    for (int c = 0; c < 8; ++c) {
        if ((channelsRead_ & (1u << c)) && table.plane[c] == nullptr) straight = false;
    }
    if (!straight) {
        for (int k = 0; k < count; ++k) one(k);
        return;
    }
    // The columns whose bytes are all inside the planes are one range (the offsets only grow); those
    // before and after it read zeros beyond the planes' edges.
    const auto inside = [&](int k) {
        const int64_t at = offset + k * offsetStep;
        return at + sourceMin_ >= 0 && at + sourceMax_ < table.planeBytes;
    };
    int begin = 0;
    while (begin < count && !inside(begin)) one(begin++);
    int end = count;
    while (end > begin && !inside(end - 1)) one(--end);
    if (begin == end) return;

    // The columns are packed a few at a time into a block that stays in the cache, then stored past the
    // cache: the transfer buffers are written once and sent, so reading their lines in before writing
    // them only doubles the memory traffic. The block's bytes that no run writes stay zero from its
    // one clearing.
    alignas(64) uint8_t block[kStageBytes];
    const int perBlock = kStageBytes / columnBytes;
    if (perBlock < 1) {
        PackStraight(destination + static_cast<int64_t>(begin) * columnBytes, end - begin, columnBytes, table,
                     offset + begin * offsetStep, offsetStep);
        return;
    }
    std::memset(block, 0, static_cast<size_t>(std::min(perBlock, end - begin)) * columnBytes);
    for (int k = begin; k < end; k += perBlock) {
        const int n = std::min(perBlock, end - k);
        PackRuns(block, n, columnBytes, table, offset + k * offsetStep, offsetStep);
        pack_detail::StoreBypassingCache(destination + static_cast<int64_t>(k) * columnBytes, block,
                                         static_cast<size_t>(n) * columnBytes);
    }
    pack_detail::FinishBypassingStores();
}

void RowPacker::PackStraight(uint8_t* first, int columns, int columnBytes, const PassPlaneTable& table,
                             int64_t firstOffset, int64_t offsetStep) const {
    // The bytes no run writes, cleared column by column.
    {
        int from = 0;
        for (int i = 0; i <= runCount_; ++i) {
            int gapEnd = columnBytes;
            int next = columnBytes;
            if (i < runCount_) {
                gapEnd = std::min(4 * runs_[i].wordStart, columnBytes);
                next = std::min(gapEnd + 16 * runs_[i].fullBytes + 4 * runs_[i].tailWords, columnBytes);
            }
            if (gapEnd > from) {
                for (int k = 0; k < columns; ++k) {
                    std::memset(first + static_cast<int64_t>(k) * columnBytes + from, 0, gapEnd - from);
                }
            }
            from = std::max(from, next);
        }
    }
    PackRuns(first, columns, columnBytes, table, firstOffset, offsetStep);
}

void RowPacker::PackRuns(uint8_t* first, int columns, int columnBytes, const PassPlaneTable& table,
                         int64_t firstOffset, int64_t offsetStep) const {
    for (int i = 0; i < runCount_; ++i) {
        const Run& run = runs_[i];
        if (run.sameAs >= 0) continue;  // written with the run it equals
        uint8_t* out = first + 4 * run.wordStart;
        pack_detail::MatrixColumns walk;
        walk.count = columns;
        walk.sourceStride = offsetStep;
        walk.outStride = columnBytes;
        walk.copy = copyTo_[i] >= 0 ? 4 * (runs_[copyTo_[i]].wordStart - run.wordStart) : 0;
        if (interleaveBytes_ > 0) {
            // The constructor left these to the drop kernel (see PacksFromBlocks).
            const uint8_t* high[kMaxStreams];
            const uint8_t* low[kMaxStreams];
            for (int s = 0; s < run.streamCount; ++s) {
                const uint8_t* column = table.plane[run.streams[s].channel] + firstOffset;
                high[s] = column + interleaveHigh_;
                low[s] = column + interleaveLow_;
            }
            pack_detail::PackMatrixDropRun(matrixShapes_[i], high, low, interleaveBytes_, out, walk);
            continue;
        }
        const uint8_t* sources[kMaxStreams];
        for (int s = 0; s < run.streamCount; ++s) {
            sources[s] = table.plane[run.streams[s].channel] + firstOffset + run.streams[s].start;
        }
        pack_detail::PackMatrixRun(matrixShapes_[i], matrixStreams_[i], sources, run.streamCount,
                                   run.fullBytes, run.tailWords, out, walk);
        if (run.constantDot3) {
            for (int k = 0; k < columns; ++k) {
                uint8_t* at = out + static_cast<int64_t>(k) * columnBytes;
                WriteConstantDot3(at, run.fullBytes);
                if (walk.copy != 0) WriteConstantDot3(at + walk.copy, run.fullBytes);
            }
        }
    }
}

PackStatus RowPacker::Pack(uint8_t* destination, const PassPlaneTable& table, int64_t offset,
                           const uint8_t* densityRow) const {
    if (status_ != PackStatus::Packed || destination == nullptr) return status_;
    const SpreadTables& spread = Spread();
    const int64_t scaled =
        offsetScaleNum_ == offsetScaleDen_ ? offset : offset * offsetScaleNum_ / offsetScaleDen_;
    const int64_t planeBytes = static_cast<int64_t>(table.planeBytes);
    const int span = sourceMax_ - sourceMin_ + 1;
    const bool masked = usesDensityRow_ && densityRow != nullptr;
    const bool inside = scaled + sourceMin_ >= 0 && scaled + sourceMax_ < planeBytes;

    // Channels read through the staging area start at its byte 0 = relative byte sourceMin_.
    alignas(16) uint8_t staged[8][kMaxSpan];
    alignas(16) uint8_t rowMask[kMaxSpan];
    static const uint8_t kZeros[kMaxSpan] = {};
    if (masked && span <= kMaxSpan) {
        // Byte j of the density row masks byte j of every 23-byte block.
        for (int r = 0, j = static_cast<int>(Modulo23(sourceMin_)); r < span; j = 0) {
            const int n = std::min(23 - j, span - r);
            std::memcpy(rowMask + r, densityRow + j, n);
            r += n;
        }
    }
    const uint8_t* base[8] = {};
    for (int c = 0; c < 8; ++c) {
        if (!(channelsRead_ & (1u << c))) continue;
        const uint8_t* plane = table.plane[c];
        if (blankSource_ || plane == nullptr || span > kMaxSpan) {
            base[c] = kZeros;
            continue;
        }
        if (inside && !masked) {
            base[c] = plane + scaled + sourceMin_;
            continue;
        }
        uint8_t* stage = staged[c];
        if (inside) {
            const uint8_t* from = plane + scaled + sourceMin_;
            AndBytes(stage, from, rowMask, span);
        } else {
            for (int r = 0; r < span; ++r) {
                int64_t at = scaled + sourceMin_ + r;
                uint8_t value = at >= 0 && at < planeBytes ? plane[at] : 0;
                stage[r] = masked ? value & rowMask[r] : value;
            }
        }
        base[c] = stage;
    }
    alignas(16) uint8_t drops[8][kMaxSpan];
    if (interleaveBytes_ > 0) {
        for (int c = 0; c < 8; ++c) {
            if (!(channelsRead_ & (1u << c))) continue;
            pack_detail::InterleaveBits(drops[c], base[c] + (interleaveHigh_ - sourceMin_),
                           base[c] + (interleaveLow_ - sourceMin_), interleaveBytes_);
            base[c] = drops[c];
        }
    }

    const bool vector =
        CurrentConversionKernel() != ConversionKernel::Scalar && pack_detail::MatrixKernelBuilt();
    for (int i = 0; i < runCount_; ++i) {
        const Run& run = runs_[i];
        uint8_t* out = destination + 4 * run.wordStart;
        if (run.sameAs >= 0) {
            const Run& same = runs_[run.sameAs];
            std::memcpy(out, destination + 4 * same.wordStart, 16 * run.fullBytes + 4 * run.tailWords);
            continue;
        }
        if (vector && matrixShapes_[i].matrices > 0) {
            const uint8_t* sources[kMaxStreams];
            for (int s = 0; s < run.streamCount; ++s) {
                sources[s] = base[placements_[i][s].channel] + placements_[i][s].sourceAt;
            }
            pack_detail::PackMatrixRun(matrixShapes_[i], matrixStreams_[i], sources, run.streamCount,
                                       run.fullBytes, run.tailWords, out);
            if (run.constantDot3) WriteConstantDot3(out, run.fullBytes);
            continue;
        }
        LiveStream live[kMaxStreams];
        for (int s = 0; s < run.streamCount; ++s) {
            const Placement& at = placements_[i][s];
            live[s].source = base[at.channel] + at.sourceAt;
            live[s].step = at.step;
            live[s].table = spread.entry[at.spread >> 1][at.spread & 1];
            live[s].shift = at.shift;
        }
        RunFullAny(live, run.streamCount, run.fullBytes, out);
        if (run.tailWords > 0) {
            Words4 words = GatherAny(live, run.streamCount, run.fullBytes);
            alignas(16) uint8_t bytes[16];
            StoreWords(bytes, words);
            std::memcpy(out + 16 * run.fullBytes, bytes, 4 * run.tailWords);
        }
        if (run.constantDot3) WriteConstantDot3(out, run.fullBytes);
    }
    return status_;
}

int PackPassRow(uint8_t* destination, const PassPlaneTable* table, int width, int64_t offset, int groupsMask,
                int headPosition, int highToLow, int headType, uint32_t /*maskWord*/,
                const uint8_t* densityRow) {
    PackRequest request;
    request.width = width;
    request.groupsMask = groupsMask;
    request.headPosition = headPosition;
    request.highToLow = highToLow;
    request.headType = headType;
    request.settings = CurrentPackSettings();
    RowPacker packer(request);
    PackStatus status = packer.status();
    if (status == PackStatus::Packed) {
        if (table == nullptr || destination == nullptr) return 0;
        status = packer.Pack(destination, *table, offset, densityRow);
    }
    return status == PackStatus::Packed || status == PackStatus::NothingWritten ? 1 : 0;
}

namespace {

// The packer of a job's columns, as the transfer stream makes it. The walk and the bit order do not decide
// whether a column is packed, nor which planes it reads.
RowPacker JobPacker(int headType, int groupsMask, int colorBits, const PackSettings& settings) {
    PackRequest request;
    request.width = 2 * TransferHeadColumnBytes(headType, colorBits);
    request.groupsMask = groupsMask;
    request.headType = headType;
    request.settings = settings;
    return RowPacker(request);
}

}  // namespace

uint8_t PackedPlanes(int headType, int groupsMask, int colorBits, const PackSettings& settings) {
    if (TransferBlockBytes(headType) == 0) return 0;
    return JobPacker(headType, groupsMask, colorBits, settings).channelsRead();
}

PackRefusal CheckPackerServes(int headType, int groupsMask, int colorBits, const PackSettings& settings) {
    if (TransferBlockBytes(headType) == 0) return PackRefusal::NoTransferColumn;
    switch (JobPacker(headType, groupsMask, colorBits, settings).status()) {
        case PackStatus::Packed:
            return PackRefusal::None;
        case PackStatus::NoPacker:
            return PackRefusal::NoPacker;
        case PackStatus::NothingWritten:
        case PackStatus::RefusedWidth:
            break;
    }
    return PackRefusal::NothingPacked;
}

int UnsentHeadStartRows(int headType, int headPosition) {
    return headPosition == 0 && headType >= 22 && headType <= 25 ? 8 : 0;
}

const char* PackRefusalText(PackRefusal refusal) {
    switch (refusal) {
        case PackRefusal::None:
            return "packed";
        case PackRefusal::NoTransferColumn:
            return "the head type has no transfer column";
        case PackRefusal::NoPacker:
            return "no packer for this head type and group mask";
        case PackRefusal::NothingPacked:
            return "every column of this configuration would be blank";
    }
    return "unknown";
}

}  // namespace nexlio
