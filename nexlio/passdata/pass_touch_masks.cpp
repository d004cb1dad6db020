// The pass-touch masks of a job: two complementary 1-bit masks that thin the overlap rows of consecutive
// passes, from a shipped mask file or by rule.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "nexlio/param/settings_text.h"
#include "nexlio/passdata/mask_file.h"
#include "nexlio/passdata/send_data.h"

namespace nexlio {

namespace {

constexpr uint8_t kScatterBits[8] = {0x10, 0x02, 0x40, 0x08, 0x20, 0x01, 0x80, 0x04};
constexpr uint8_t kDescendingBits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
constexpr uint8_t kAscendingBits[8] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};
constexpr int kMaxBytesPerPixel = 16;

// Doublings that make one mask byte cover `bytesPerPixel` bytes; -1 unless it is 1, 2, 4, 8 or 16.
int Doublings(int bytesPerPixel) {
    for (int k = 0; (1 << k) <= kMaxBytesPerPixel; ++k) {
        if ((1 << k) == bytesPerPixel) return k;
    }
    return -1;
}

// The n-byte form of each of the eight bytes of `table`.
using UnitTable = std::array<std::array<uint8_t, kMaxBytesPerPixel>, 8>;
UnitTable Widen(const uint8_t (&table)[8], int doublings) {
    UnitTable units{};
    for (int e = 0; e < 8; ++e) {
        uint8_t scratch[kMaxBytesPerPixel] = {table[e]};
        for (int k = 0, count = 1; k < doublings; ++k, count *= 2) {
            uint8_t doubled[kMaxBytesPerPixel];
            CSendData::DoubleMaskBits(count, doubled, scratch);
            std::memcpy(scratch, doubled, static_cast<size_t>(2 * count));
        }
        std::memcpy(units[e].data(), scratch, kMaxBytesPerPixel);
    }
    return units;
}

void Complement(uint8_t* out, const uint8_t* in, int64_t bytes) {
    for (int64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(~in[i]);
}

// Spreads rows stored `baseBytes` apart to rows `rowBytes` apart, repeating each row's bytes across it.
void WidenRows(uint8_t* mask, int rows, int64_t baseBytes, int64_t rowBytes) {
    if (rowBytes <= baseBytes || baseBytes <= 0) return;
    for (int64_t r = rows - 1; r >= 0; --r) {
        uint8_t* row = mask + r * rowBytes;
        std::memmove(row, mask + r * baseBytes, static_cast<size_t>(baseBytes));
        for (int64_t i = baseBytes; i < rowBytes; ++i) row[i] = row[i - baseBytes];
    }
}

}  // namespace

void CSendData::DoubleMaskBits(int64_t count, uint8_t* out, const uint8_t* in) {
    std::memset(out, 0, static_cast<size_t>(2 * count));
    for (int64_t i = 0; i < count; ++i) {
        for (int k = 0; k < 8; ++k) {
            if (in[i] & (1 << k)) out[2 * i + k / 4] |= static_cast<uint8_t>(3 << (2 * (k % 4)));
        }
    }
}

void CSendData::SeedRandom() {
    const uint32_t seed =
        maskSeed_ ? *maskSeed_
                  : static_cast<uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
    random_.seed(seed);
}

std::string CSendData::PassTouchMaskFileName() const {
    if (passTouchLevel < 2) return "ostrane.non";
    char name[64];
    std::snprintf(name, sizeof name, "ostrane-%lld-%d.non",
                  static_cast<long long>(int64_t{interleave} * subSampling), passTouchLevel);
    return name;
}

void CSendData::BuildPassTouchMasks(uint8_t* maskA, uint8_t* maskB, int widthBits, int rows, int level,
                                    int bytesPerPixel, const uint8_t* fileData, int fileRowBytes,
                                    int fileRows) {
    passCount = 0;
    const int64_t w = std::max(widthBits, 0) / 8;
    const int doublings = Doublings(bytesPerPixel);
    const int64_t rowBytes = w * std::max(bytesPerPixel, 1);
    const int64_t maskSize = rowBytes * std::max(rows, 0);
    if (maskSize > 0) std::memset(maskA, 0, static_cast<size_t>(maskSize));
    if (level > 0 && doublings >= 0 && rowBytes > 0 && fileData && fileRowBytes > 0 && fileRows > 0) {
        // The source at the job's pixel depth: the file's bits doubled as often as it takes.
        std::vector<uint8_t> copy;
        const uint8_t* source = fileData;
        int64_t sourceBytes = int64_t{fileRowBytes} * fileRows;
        for (int k = 0; k < doublings; ++k) {
            std::vector<uint8_t> doubled(static_cast<size_t>(2 * sourceBytes));
            DoubleMaskBits(sourceBytes, doubled.data(), source);
            copy = std::move(doubled);
            source = copy.data();
            sourceBytes *= 2;
        }
        const int64_t sourceRows = sourceBytes / rowBytes;
        auto copyRow = [&](int64_t out, int64_t in) {
            in = std::clamp<int64_t>(in, 0, sourceRows - 1);
            std::memcpy(maskA + out * rowBytes, source + in * rowBytes, static_cast<size_t>(rowBytes));
        };
        if (sourceRows > 0 && fileRows >= rows) {
            for (int64_t i = 0; i < rows; ++i) copyRow(i, fileRows - rows + i);
        } else if (sourceRows > 0) {
            // Fewer file rows than mask rows: each file row is repeated q or q + 1 times.
            const int64_t q = rows / fileRows;
            const int64_t m = rows % fileRows;
            int64_t s = 0;
            for (int64_t i = 0; i < rows; ++i) {
                copyRow(i, s);
                s = s < m ? i / (q + 1) : (i - m) / q;
            }
        }
    }
    if (maskSize > 0) Complement(maskB, maskA, maskSize);
}

void CSendData::BuildDefaultPassTouchMasks(uint8_t* maskA, uint8_t* maskB, int widthBits, int rows, int level,
                                           int bytesPerPixel) {
    passCount = 0;
    const int64_t w = std::max(widthBits, 0) / 8;
    const int n = bytesPerPixel;
    const int doublings = Doublings(n);
    const int64_t r = std::max(rows, 0);
    const int64_t rowBytes = w * std::max(n, 1);
    const int64_t maskSize = rowBytes * r;
    if (maskSize > 0) std::memset(maskA, 0, static_cast<size_t>(maskSize));
    if (level > 0 && doublings >= 0 && maskSize > 0) {
        SeedRandom();
        const UnitTable scatter = Widen(kScatterBits, doublings);
        const UnitTable descending = Widen(kDescendingBits, doublings);
        const UnitTable ascending = Widen(kAscendingBits, doublings);
        auto unit = [&](int64_t row, int64_t x) { return maskA + row * rowBytes + x * n; };
        const int64_t h = r / 2;
        // The row table: a scattered single bit per row, drawn from a band of eight per row height. Below
        // eight rows every row is in band 0.
        std::vector<int> rowTable(static_cast<size_t>(r));
        for (int64_t l = 0; l < r; ++l) {
            const int64_t band = r >= 8 ? std::min<int64_t>(l / (r / 8), 7) : 0;
            rowTable[static_cast<size_t>(l)] = static_cast<int>((band + NextRandom() % 8) % 8);
        }
        if (level >= 2) {
            // A diagonal feather in the bottom half, the top half its mirror image complemented.
            for (int64_t j = 0; j < 8 * w; j += 2) {
                for (int64_t i = 0; i < h; ++i) {
                    const int64_t g = (i / 2) * (j + 2) + j;
                    if (g / 8 <= w - 1) {
                        uint8_t* to = unit(h + i, g / 8);
                        for (int k = 0; k < n; ++k) to[k] |= descending[g % 8][k];
                    }
                    const int64_t f = (i / 2) * (j + 2) - j;
                    if (f >= 0 && f / 8 < j / 8) {
                        // Unit -1 is the last unit of the row before.
                        const int64_t offset = (h + i) * rowBytes + (f / 8 - 1) * n;
                        if (offset >= 0) {
                            for (int k = 0; k < n; ++k) maskA[offset + k] |= ascending[f % 8][k];
                        }
                    }
                }
            }
            for (int64_t row = 0; row < h; ++row) {
                Complement(maskA + row * rowBytes, maskA + (r - 1 - row) * rowBytes, rowBytes);
            }
        } else {
            // Random halves: each unit of a top row has all but one bit, its mirror row just that bit.
            for (int64_t i = 0; i < h; ++i) {
                for (int64_t x = 0; x < w; ++x) {
                    const int64_t t = NextRandom() % static_cast<uint64_t>(r);
                    const auto& b = scatter[static_cast<size_t>(rowTable[static_cast<size_t>((i + t) % r)])];
                    uint8_t* top = unit(i, x);
                    uint8_t* bottom = unit(r - 1 - i, x);
                    for (int k = 0; k < n; ++k) {
                        top[k] = static_cast<uint8_t>(~b[k]);
                        bottom[k] = b[k];
                    }
                }
            }
        }
    }
    if (maskSize > 0) Complement(maskB, maskA, maskSize);
}

int CSendData::MakePassTouchMasks() {
    maskRows = PassTouchMaskRows(headType, passTouchRows);
    std::optional<MaskFile> file = ReadMaskFile(GetModuleDirFile(PassTouchMaskFileName()));
    if (file) {
        const int64_t rowBytes =
            PassTouchMaskRowBytes(headType, file->header.rowBytes * 8, bitsPerPixel, subSampling);
        if (int64_t{maskRows} * rowBytes > kMaxMaskBytes) {
            file.reset();  // rows that wide would pass the mask limit: the masks are made by rule
        } else {
            passTouchWidth = file->header.rowBytes * 8;
        }
    }
    maskRowBytes = PassTouchMaskRowBytes(headType, passTouchWidth, bitsPerPixel, subSampling);
    maskBytes = int64_t{maskRows} * maskRowBytes;
    const size_t size = static_cast<size_t>(std::max<int64_t>(maskBytes, 1));
    passTouchMaskA = platform::AllocatePages(size);
    passTouchMaskB = platform::AllocatePages(size);
    if (!passTouchMaskA || !passTouchMaskB) return 0;
    try {
        if (file) {
            BuildPassTouchMasks(passTouchMaskA.get(), passTouchMaskB.get(), passTouchWidth, maskRows,
                                passTouchLevel, bitsPerPixel, file->rows.data(), file->header.rowBytes,
                                file->header.rowCount);
        } else {
            BuildDefaultPassTouchMasks(passTouchMaskA.get(), passTouchMaskB.get(), passTouchWidth, maskRows,
                                       passTouchLevel, bitsPerPixel);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // A type whose mask rows span the sub-sampled line repeats each row's pattern across it.
    const int64_t baseBytes = int64_t{passTouchWidth / 8} * bitsPerPixel;
    WidenRows(passTouchMaskA.get(), maskRows, baseBytes, maskRowBytes);
    WidenRows(passTouchMaskB.get(), maskRows, baseBytes, maskRowBytes);
    return 1;
}

}  // namespace nexlio
