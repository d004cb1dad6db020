#include "nexlio/passdata/pass_row_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nexlio/param/print_param.h"
#include "nexlio/passdata/pack_settings.h"
#include "nexlio/passdata/trans_column.h"
#include "pack_test_support.h"

namespace {

using nexlio::CountOpenHeadGroups;
using nexlio::PackPassRow;
using nexlio::PackRefusal;
using nexlio::PackRequest;
using nexlio::PackSettings;
using nexlio::PackStatus;
using nexlio::RowPacker;
using pack_test::kGuard;
using pack_test::kGuardBytes;
using pack_test::TestPlanes;
using pack_test::WordAt;

// A destination column with guard bytes behind it.
struct Dest {
    std::vector<uint8_t> bytes;
    int blockBytes;
    explicit Dest(int block) : bytes(block + kGuardBytes, kGuard), blockBytes(block) {}
    uint8_t* data() { return bytes.data(); }
    uint32_t Word(int i) const { return WordAt(bytes.data(), i); }
    bool GuardIntact() const {
        for (size_t i = blockBytes; i < bytes.size(); ++i) {
            if (bytes[i] != kGuard) return false;
        }
        return true;
    }
    bool Untouched() const {
        for (auto b : bytes) {
            if (b != kGuard) return false;
        }
        return true;
    }
};

// Packs through PackPassRow with the given settings; the destination starts zeroed.
struct Packed {
    int result;
    std::vector<uint32_t> words;
};

Packed PackZeroed(const TestPlanes& p, int type, int width, int64_t offset, int mask, int hp, int htl,
                  PackSettings settings = {}, const uint8_t* densityRow = nullptr) {
    nexlio::ScopedPackSettings scoped(settings);
    int block = nexlio::TransferBlockBytes(type);
    std::vector<uint8_t> dest(block, 0);
    int result =
        PackPassRow(dest.data(), &p.table, width, offset, mask, hp, htl, type, 0xFFFFFFFF, densityRow);
    Packed packed{result, {}};
    for (int i = 0; i < block / 4; ++i) packed.words.push_back(WordAt(dest.data(), i));
    return packed;
}

int CountNonZero(const std::vector<uint32_t>& words) {
    int n = 0;
    for (auto w : words) n += w != 0;
    return n;
}

TEST(PassRowPackGolden, TypeZeroSingleDots) {
    TestPlanes p(64);
    p.planes.plane[0][0] = 0x80;
    Packed a = PackZeroed(p, 0, 32, 0, 1, 1, 0);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.words[0], 0x20000000u);
    EXPECT_EQ(CountNonZero(a.words), 1);

    p.planes.plane[0][0] = 0x40;
    Packed b = PackZeroed(p, 0, 32, 0, 1, 1, 0);
    EXPECT_EQ(b.words[0], 0x00002000u);
    EXPECT_EQ(CountNonZero(b.words), 1);

    p.planes.plane[0][0] = 0;
    p.planes.plane[5][15] = 0x03;
    Packed c = PackZeroed(p, 0, 32, 0, 1, 0, 0);
    EXPECT_EQ(c.words[0], 0x01000100u);
    EXPECT_EQ(CountNonZero(c.words), 1);
}

TEST(PassRowPackGolden, TypeZeroPairConstantWord) {
    TestPlanes p(64);
    Packed a = PackZeroed(p, 0, 32, 0, 3, 0, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a.words[i], i % 4 == 0 ? 0x00020002u : 0u) << i;
    // The other three combinations of head position and bit order carry dots in every word.
    for (int hp = 0; hp < 2; ++hp) {
        for (int htl = 0; htl < 2; ++htl) {
            if (hp == 0 && htl == 0) continue;
            EXPECT_EQ(CountNonZero(PackZeroed(p, 0, 32, 0, 3, hp, htl).words), 0);
        }
    }
}

TEST(PassRowPackGolden, Type25TwoBitWords0And90) {
    TestPlanes p(128);
    p.planes.plane[6][0] = 0xC0;
    Packed a = PackZeroed(p, 25, 92, 0, 1, 1, 0);
    EXPECT_EQ(a.words[0], 0x00200020u);
    EXPECT_EQ(CountNonZero(a.words), 1);
    p.planes.plane[6][0] = 0;
    p.planes.plane[6][23] = 0xC0;
    Packed b = PackZeroed(p, 25, 92, 0, 1, 1, 0);
    EXPECT_EQ(b.words[90], 0x00200020u);
    EXPECT_EQ(CountNonZero(b.words), 1);
}

// Type 26 sends one word a nozzle, its drop's two bits at each channel's high and low positions. The
// pass column holds the drops as two 24-byte blocks of one bit a nozzle, the low bits and then the high
// ones (exchanged by the pack reverse flag). It sent them as two halves of two rows a word, which put
// each bit of a drop on another nozzle, and before that read its odd channels from the next column.
TEST(PassRowPackGolden, Type26WordsCarryOneNozzlesDrop) {
    TestPlanes p(192);
    p.planes.plane[0][0] = 0x80;   // channel 0, nozzle 0's low bit
    p.planes.plane[1][0] = 0x40;   // channel 1, nozzle 1's low bit
    p.planes.plane[1][24] = 0xC0;  // channel 1, the high bits of nozzles 0 and 1
    p.planes.plane[1][48] = 0xFF;  // the next pass column
    Packed a = PackZeroed(p, 26, 96, 0, 1, 1, 0);
    EXPECT_EQ(a.words[0], 0x20001000u);
    EXPECT_EQ(a.words[1], 0x10001000u);
    EXPECT_EQ(CountNonZero(a.words), 2);
    Packed b = PackZeroed(p, 26, 96, 0, 1, 1, 0, PackSettings{1, 0, 0, 0});
    EXPECT_EQ(b.words[0], 0x10002000u);
    EXPECT_EQ(b.words[1], 0x10001000u);
    EXPECT_EQ(CountNonZero(b.words), 2);
    Packed h = PackZeroed(p, 26, 96, 0, 1, 1, 1);  // high and low positions exchanged
    EXPECT_EQ(h.words[0], 0x10002000u);
    EXPECT_EQ(h.words[1], 0x10001000u);
    EXPECT_EQ(CountNonZero(h.words), 2);
    // The head mounted the other way: the last nozzle first.
    TestPlanes q(192);
    q.planes.plane[3][47] = 0x03;  // channel 3, the high bits of nozzles 190 and 191
    Packed c = PackZeroed(q, 26, 96, 0, 1, 0, 0);
    EXPECT_EQ(c.words[0], 0x04000000u);
    EXPECT_EQ(c.words[1], 0x04000000u);
    EXPECT_EQ(CountNonZero(c.words), 2);
}

TEST(PassRowPackGolden, Type23TwoBitHalfTwoCarriesFirstBlock) {
    TestPlanes p(128);
    p.planes.plane[0][0] = 0x80;
    Packed a = PackZeroed(p, 23, 92, 0, 1, 1, 0);
    EXPECT_EQ(a.words[90], 0x00800000u);
    EXPECT_EQ(CountNonZero(a.words), 1);
    // Pack reverse exchanges the blocks of the two halves.
    Packed b = PackZeroed(p, 23, 92, 0, 1, 1, 0, PackSettings{1, 0, 0, 0});
    EXPECT_EQ(b.words[0], 0x00800000u);
    EXPECT_EQ(CountNonZero(b.words), 1);
}

TEST(PassRowPackCases, RefusedAndBlankCases) {
    TestPlanes p(256);
    p.Randomise(7, 8);
    struct Case {
        const char* what;
        int type, width, mask;
        PackSettings settings;
        int result;
    };
    const Case cases[] = {
        {"general width 48", 0, 48, 1, {}, 0},
        {"general width 64 on a 256-byte column", 0, 64, 1, {}, 0},
        {"type 27", 27, 48, 1, {}, 1},
        {"type 26 one-bit", 26, 48, 1, {}, 0},
        {"type 26 two groups", 26, 96, 3, {}, 1},
        {"type 22 shift 3", 22, 46, 3, {0, 0, 3, 0}, 1},
        {"type 22 one group", 22, 46, 1, {}, 1},
        {"type 25 mask 3", 25, 46, 3, {}, 1},
        {"type 23 width 50", 23, 50, 1, {}, 0},
        {"type 10 mask 7", 10, 128, 7, {}, 1},
        {"type 11 mask 15", 11, 128, 15, {}, 1},
        {"type 12 two groups", 12, 64, 3, {}, 1},
        {"type 21 three groups", 21, 64, 7, {}, 1},
        {"type 17 width 80", 17, 80, 1, {}, 0},
        {"type 7 width 48", 7, 48, 1, {}, 0},
        {"type 19 width 40", 19, 40, 1, {}, 0},
        {"type 12 width 96", 12, 96, 1, {}, 0},
        {"type 21 width 32", 21, 32, 1, {}, 0},
        {"type 14 width 0", 14, 0, 15, {}, 0},
        {"type 3 three groups: the column cannot carry them", 3, 64, 7, {}, 1},
        {"type 6 two groups: the column cannot carry them", 6, 32, 3, {}, 1},
        {"general mask 5", 0, 32, 5, {}, 1},
    };
    for (const Case& c : cases) {
        nexlio::ScopedPackSettings scoped(c.settings);
        Dest d(1024);
        EXPECT_EQ(PackPassRow(d.data(), &p.table, c.width, 0, c.mask, 1, 0, c.type, 0x3333, nullptr),
                  c.result)
            << c.what;
        EXPECT_TRUE(d.Untouched()) << c.what;
    }
}

// The members of types 7 to 21 take any width that is a multiple of 32 bytes (16 for types 19 and 20):
// their sub-columns and the words they fill are their own, so the column is the one the stream's width
// gives. (Types 12 and 21, whose two widths lay out different columns, take those two only.)
TEST(PassRowPackCases, MembersTakeEveryWidthOfTheirUnit) {
    TestPlanes p(1024);
    p.Randomise(11, 8);
    struct Case {
        int type, mask, width, streamWidth;
    };
    const Case cases[] = {
        {17, 1, 64, 128},  {17, 15, 96, 128}, {14, 15, 256, 128}, {11, 1, 64, 128}, {13, 3, 32, 128},
        {10, 3, 192, 128}, {7, 1, 32, 64},    {7, 1, 128, 64},    {19, 7, 48, 96},  {20, 1, 16, 96},
        {8, 7, 64, 128},   {9, 15, 64, 128},  {18, 3, 160, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " width " + std::to_string(c.width));
        const Packed stream = PackZeroed(p, c.type, c.streamWidth, 64, c.mask, 1, 0);
        const Packed other = PackZeroed(p, c.type, c.width, 64, c.mask, 1, 0);
        ASSERT_EQ(stream.result, 1);
        EXPECT_GT(CountNonZero(stream.words), 0);
        EXPECT_EQ(other.result, 1);
        EXPECT_EQ(other.words, stream.words);
    }
}

TEST(PassRowPackCases, Type23BlankColumnsWritesZeros) {
    TestPlanes p(64);
    p.Randomise(3, 8);
    Dest d(720);
    nexlio::ScopedPackSettings scoped(PackSettings{0, 0, 0, 1});
    ASSERT_EQ(PackPassRow(d.data(), &p.table, 46, 0, 1, 1, 0, 23, 0x3333, nullptr), 1);
    for (int i = 0; i < 180; ++i) EXPECT_EQ(d.Word(i), 0u) << i;
    EXPECT_TRUE(d.GuardIntact());
}

TEST(PassRowPackCases, DpiModeTwoWritesOneHalf) {
    TestPlanes p(64);
    p.Randomise(5, 8);
    for (int type : {22, 23, 24, 25}) {
        int mask = type == 22 ? 3 : type == 24 ? 15 : 1;
        Dest d(720);
        nexlio::ScopedPackSettings scoped(PackSettings{0, 2, 0, 0});
        ASSERT_EQ(PackPassRow(d.data(), &p.table, 46, 0, mask, 1, 0, type, 0x3333, nullptr), 1);
        int blankHalf = type == 25 ? 1 : 0;
        for (int i = 0; i < 90; ++i) {
            EXPECT_EQ(d.Word(90 * blankHalf + i), 0xA5A5A5A5u) << type << " " << i;
            EXPECT_NE(d.Word(90 * (1 - blankHalf) + i), 0xA5A5A5A5u) << type << " " << i;
        }
    }
}

TEST(PassRowPackCases, Type25OneBitHalvesAreEqualAndEndWithByte22) {
    TestPlanes p(64);
    p.Randomise(11, 4);
    Packed a = PackZeroed(p, 25, 46, 0, 1, 1, 0);
    for (int i = 0; i < 90; ++i) EXPECT_EQ(a.words[i], a.words[90 + i]) << i;
    // Only byte 22 of channel 6, dot 0 high and dot 1 low: words 88 and 89.
    TestPlanes q(64);
    q.planes.plane[6][22] = 0x90;
    Packed b = PackZeroed(q, 25, 46, 0, 1, 1, 0);
    EXPECT_EQ(b.words[88], 1u << 21);
    EXPECT_EQ(b.words[89], 1u << 5);
    EXPECT_EQ(CountNonZero(b.words), 4);  // both halves
    // Dots 2 and 3 of byte 22 are not sent.
    q.planes.plane[6][22] = 0x0F;
    EXPECT_EQ(CountNonZero(PackZeroed(q, 25, 46, 0, 1, 1, 0).words), 0);
}

TEST(PassRowPackCases, Type22DensityRow) {
    TestPlanes p(64);
    p.Randomise(13, 8);
    std::vector<uint8_t> zeros(23, 0), ones(23, 0xFF);
    Packed blank = PackZeroed(p, 22, 46, 0, 3, 1, 0, {}, zeros.data());
    EXPECT_EQ(blank.result, 1);
    EXPECT_EQ(CountNonZero(blank.words), 0);
    Packed full = PackZeroed(p, 22, 46, 0, 3, 1, 0, {}, ones.data());
    Packed none = PackZeroed(p, 22, 46, 0, 3, 1, 0, {}, nullptr);
    EXPECT_EQ(full.words, none.words);
    EXPECT_GT(CountNonZero(none.words), 0);
    // Types 23 and 25 take it too (the new print mode thins their single heads alike); type 24, whose
    // four heads one row of flags cannot serve, ignores it.
    for (const int type : {23, 25}) {
        EXPECT_EQ(CountNonZero(PackZeroed(p, type, 46, 0, 1, 1, 0, {}, zeros.data()).words), 0) << type;
        EXPECT_EQ(PackZeroed(p, type, 46, 0, 1, 1, 0, {}, ones.data()).words,
                  PackZeroed(p, type, 46, 0, 1, 1, 0).words)
            << type;
    }
    Packed t24 = PackZeroed(p, 24, 46, 0, 15, 1, 0, {}, zeros.data());
    EXPECT_GT(CountNonZero(t24.words), 0);
    EXPECT_EQ(t24.words, PackZeroed(p, 24, 46, 0, 15, 1, 0).words);
}

TEST(PassRowPackCases, Type8MaskOneLeavesFirstHalfUntouched) {
    TestPlanes p(256);
    p.Randomise(17, 8);
    Dest d(1024);
    ASSERT_EQ(PackPassRow(d.data(), &p.table, 128, 0, 1, 1, 0, 8, 0x3333, nullptr), 1);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(d.bytes[i], kGuard) << i;
    bool any = false;
    for (int i = 128; i < 256; ++i) any |= d.Word(i) != 0xA5A5A5A5u;
    EXPECT_TRUE(any);
    EXPECT_TRUE(d.GuardIntact());
}

// Every packer against the reference, dot for dot: random sources, every head position and bit order,
// the settings that matter, offsets at the start, the middle and the last column of the planes (where the
// multi-group layouts read past the column and past the plane), with guard bytes around the column.
struct DiffCase {
    int type;
    int colorBits;
    std::vector<int> masks;
};

void CompareWithReference(const PackRequest& request, const TestPlanes& p, int64_t offset,
                          const uint8_t* densityRow, int* packedCount) {
    SCOPED_TRACE(pack_test::Describe(request, offset));
    RowPacker packer(request);
    reference::Column expected =
        reference::Pack(pack_test::ToReference(request), p.planes, offset, densityRow);
    int block = nexlio::TransferBlockBytes(request.headType);
    if (block == 0) block = 256;
    Dest d(block);
    PackStatus status = packer.Pack(d.data(), p.table, offset, densityRow);
    switch (expected.outcome) {
        case reference::Outcome::Packed:
            ASSERT_EQ(status, PackStatus::Packed);
            ++*packedCount;
            break;
        case reference::Outcome::NothingWritten:
            ASSERT_EQ(status, PackStatus::NothingWritten);
            break;
        case reference::Outcome::Refused:
            ASSERT_TRUE(status == PackStatus::RefusedWidth || status == PackStatus::NoPacker);
            break;
    }
    ASSERT_EQ(static_cast<int>(expected.words.size()), block / 4);
    for (int i = 0; i < block / 4; ++i) {
        uint32_t want = expected.words[i].value_or(0xA5A5A5A5u);
        ASSERT_EQ(d.Word(i), want) << "word " << i;
    }
    ASSERT_TRUE(d.GuardIntact());
}

TEST(PassRowPackReference, GeneralPackerMatchesReference) {
    int packed = 0;
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9, 15, 16, 28}) {
        int asType = type > 27 || type == 15 || type == 16 ? 0 : type;
        int hcb = nexlio::TransferHeadColumnBytes(asType, 1);
        for (int mask : {1, 2, 3, 5, 7, 15}) {
            int groups = nexlio::CountOpenHeadGroups(mask);
            int columnBytes = (groups ? groups : 1) * hcb * (asType == 3 || asType == 6 ? 2 : 1);
            if (asType == 8) columnBytes /= 2;
            const int columns = 5;
            TestPlanes p(static_cast<size_t>(columnBytes) * columns);
            p.Randomise(static_cast<uint32_t>(type * 100 + mask), 3);
            for (int width : {2 * hcb, 48}) {
                for (int hp = 0; hp < 2; ++hp) {
                    for (int htl = 0; htl < 2; ++htl) {
                        PackRequest r;
                        r.headType = type;
                        r.width = width;
                        r.groupsMask = mask;
                        r.headPosition = hp;
                        r.highToLow = htl;
                        for (int col : {0, 2, columns - 1}) {
                            int64_t offset = int64_t{groups ? groups : 1} * col * hcb;
                            CompareWithReference(r, p, offset, nullptr, &packed);
                            if (HasFatalFailure()) return;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(packed, 200);
}

TEST(PassRowPackReference, HeadPackersOfTypes7To21MatchReference) {
    int packed = 0;
    for (int type : {7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21}) {
        for (int colorBits : {1, 2}) {
            const int hcb = nexlio::TransferHeadColumnBytes(type, colorBits);
            for (int mask : {1, 2, 3, 7, 15}) {
                const int groups = std::max(nexlio::CountOpenHeadGroups(mask), 1);
                const int columns = 5;
                TestPlanes p(static_cast<size_t>(groups) * hcb * columns);
                p.Randomise(static_cast<uint32_t>(type * 100 + colorBits * 10 + mask), 3);
                for (int width : {2 * hcb, 2 * hcb + 32}) {
                    for (int hp = 0; hp < 2; ++hp) {
                        for (int htl = 0; htl < 2; ++htl) {
                            for (int reverse = 0; reverse < 2; ++reverse) {
                                PackRequest r;
                                r.headType = type;
                                r.width = width;
                                r.groupsMask = mask;
                                r.headPosition = hp;
                                r.highToLow = htl;
                                r.settings.reverse = reverse;
                                for (int col : {0, 2, columns - 1}) {
                                    const int64_t offset = int64_t{groups} * col * hcb;
                                    CompareWithReference(r, p, offset, nullptr, &packed);
                                    if (HasFatalFailure()) return;
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(packed, 800);
}

TEST(PassRowPackCases, WordsOfTheHeadPackersEdgeCases) {
    // Type 17, mask 1, head position 1, bit order 0: byte 0 of channel 2 = 0x80 gives word 0 =
    // 0x00400000; channel 0 is not carried.
    TestPlanes p(512);
    p.planes.plane[2][0] = 0x80;
    p.planes.plane[0][0] = 0xFF;
    Packed a = PackZeroed(p, 17, 128, 0, 1, 1, 0);
    EXPECT_EQ(a.words[0], 0x00400000u);
    EXPECT_EQ(CountNonZero(a.words), 1);
    // Type 7, head position 1, bit order 0: byte 31 = 0x03 and byte 32 = 0xC0 of channel 0 meet in word 0
    // at bits 29, 21, 13 and 5.
    TestPlanes q(64);
    q.planes.plane[0][31] = 0x03;
    q.planes.plane[0][32] = 0xC0;
    Packed b = PackZeroed(q, 7, 64, 0, 1, 1, 0);
    EXPECT_EQ(b.words[0], (1u << 29) | (1u << 21) | (1u << 13) | (1u << 5));
    EXPECT_EQ(CountNonZero(b.words), 1);
    // Head position 0: the same walk; the high bit of byte 31's last dot moves from bit 21 to bit 29.
    q.planes.plane[0][31] = 0x02;
    q.planes.plane[0][32] = 0;
    EXPECT_EQ(PackZeroed(q, 7, 64, 0, 3, 1, 0).words[0], 1u << 21);
    Packed c = PackZeroed(q, 7, 64, 0, 3, 0, 0);
    EXPECT_EQ(c.words[0], 1u << 29);
    EXPECT_EQ(CountNonZero(c.words), 1);
    // Type 10 with three groups: nothing written, the column stays blank.
    Packed d = PackZeroed(p, 10, 128, 0, 7, 1, 0);
    EXPECT_EQ(CountNonZero(d.words), 0);
}

TEST(PassRowPackReference, CurrentHeadPackersMatchReference) {
    int packed = 0;
    std::vector<uint8_t> densityRow(23);
    std::mt19937 rng(99);
    for (auto& b : densityRow) b = static_cast<uint8_t>(rng());
    for (int type = 22; type <= 27; ++type) {
        for (int colorBits : {1, 2}) {
            int hcb = nexlio::TransferHeadColumnBytes(type, colorBits);
            for (int mask : {1, 3, 15}) {
                int groups = nexlio::CountOpenHeadGroups(mask);
                const int columns = 4;
                TestPlanes p(static_cast<size_t>(groups) * hcb * columns);
                p.Randomise(static_cast<uint32_t>(type * 1000 + colorBits * 10 + mask), 4);
                for (int hp = 0; hp < 2; ++hp) {
                    for (int htl = 0; htl < 2; ++htl) {
                        for (int reverse = 0; reverse < 2; ++reverse) {
                            for (int dpi : {0, 2}) {
                                for (int variant = 0; variant < 4; ++variant) {
                                    PackRequest r;
                                    r.headType = type;
                                    r.width = 2 * hcb;
                                    r.groupsMask = mask;
                                    r.headPosition = hp;
                                    r.highToLow = htl;
                                    r.settings = {reverse, dpi, type == 22 ? variant : 0,
                                                  type == 23 ? variant % 2 : 0};
                                    if (type != 22 && type != 23 && variant > 0) continue;
                                    if (type == 23 && variant > 1) continue;
                                    for (int col : {0, columns - 1}) {
                                        int64_t offset = int64_t{groups} * col * hcb;
                                        CompareWithReference(r, p, offset, nullptr, &packed);
                                        if (type == 22)
                                            CompareWithReference(r, p, offset, densityRow.data(), &packed);
                                        if (HasFatalFailure()) return;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(packed, 300);
}

// Properties that hold for every layout.
TEST(PassRowPackProperties, HighToLowRotatesEveryWordBy16) {
    for (int type :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}) {
        for (int colorBits : {1, 2}) {
            int hcb = nexlio::TransferHeadColumnBytes(type, colorBits);
            for (int mask : {1, 3, 7, 15}) {
                if (nexlio::CheckPackerServes(type, mask, colorBits, {}) != PackRefusal::None) continue;
                TestPlanes p(static_cast<size_t>(4) * 4 * 64);
                p.Randomise(static_cast<uint32_t>(type + mask), 4);
                for (int hp = 0; hp < 2; ++hp) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " bits " << colorBits << " mask "
                                                    << mask << " hp " << hp);
                    bool constantWord =
                        type <= 6 && type != 3 && type != 4 && type != 5 && mask == 3 && hp == 0;
                    if (constantWord) continue;  // bit order 0 sends 0x00020002 in place of dot 3
                    Packed low = PackZeroed(p, type, 2 * hcb, 0, mask, hp, 0);
                    Packed high = PackZeroed(p, type, 2 * hcb, 0, mask, hp, 1);
                    ASSERT_EQ(low.words.size(), high.words.size());
                    for (size_t i = 0; i < low.words.size(); ++i) {
                        uint32_t w = low.words[i];
                        ASSERT_EQ(high.words[i], (w << 16) | (w >> 16)) << i;
                    }
                }
            }
        }
    }
}

TEST(PassRowPackProperties, HeadPositionReversesTheDotsOfTheGeneralPacker) {
    // Also the packers of types 8 to 21, all but type 7, whose walk the head position does not change.
    for (int type : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21}) {
        int hcb = nexlio::TransferHeadColumnBytes(type, 1);
        for (int mask : {1, 3, 7, 15}) {
            if (nexlio::CheckPackerServes(type, mask, 1, {}) != PackRefusal::None) continue;
            TestPlanes p(512);
            p.Randomise(static_cast<uint32_t>(type * 7 + mask), 4);
            // Bit order 1: the pair layouts with head position 0 and bit order 0 send a constant word.
            Packed forward = PackZeroed(p, type, 2 * hcb, 0, mask, 1, 1);
            Packed backward = PackZeroed(p, type, 2 * hcb, 0, mask, 0, 1);
            int first = type == 8 || type == 10 ? 128 : 0;
            int n = static_cast<int>(forward.words.size()) - first;
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(backward.words[first + i], forward.words[first + n - 1 - i])
                    << "type " << type << " mask " << mask << " word " << i;
            }
        }
    }
}

TEST(PassRowPackProperties, NoTwoSourceBitsShareAWordBit) {
    // Each source bit alone: the word bits it reaches must belong to it only. A one-bit column of types
    // 22 to 25 reaches one bit in each half; the general layouts whose sub-columns start 16 bytes apart
    // and overlap send a byte in up to four words. Bit order 1: with 0 some pair layouts send a constant.
    struct Config {
        int type, mask, colorBits, shift;
    };
    std::vector<Config> configs;
    for (int type :
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}) {
        for (int mask : {1, 3, 7, 15}) {
            for (int colorBits : {1, 2}) {
                for (int shift = 0; shift < (type == 22 ? 3 : 1); ++shift) {
                    PackSettings settings{0, 0, shift, 0};
                    if (nexlio::CheckPackerServes(type, mask, colorBits, settings) != PackRefusal::None)
                        continue;
                    // The same columns as one-bit, but for types 12 and 21.
                    if (type < 22 && type != 12 && type != 21 && colorBits == 2) continue;
                    configs.push_back({type, mask, colorBits, shift});
                }
            }
        }
    }
    for (const Config& c : configs) {
        // The general packer's head position 0 is its head position 1 reversed (tested above).
        for (int hp = c.type < 22 ? 1 : 0; hp < 2; ++hp) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " mask " << c.mask << " bits "
                                            << c.colorBits << " shift " << c.shift << " hp " << hp);
            PackRequest r;
            r.headType = c.type;
            r.width = 2 * nexlio::TransferHeadColumnBytes(c.type, c.colorBits);
            r.groupsMask = c.mask;
            r.headPosition = hp;
            r.highToLow = 1;
            r.settings.shift = c.shift;
            RowPacker packer(r);
            ASSERT_EQ(packer.status(), PackStatus::Packed);
            // The channels and source bytes a packer of the type can read at offset 0.
            int firstChannel = c.type == 22 || c.type == 24 || c.type == 25 ? 2 : 0;
            int endChannel = c.type == 23 || c.type == 25 ? 8 : 6;
            int sourceBytes = c.type == 9 || c.type == 14 ? 256
                              : c.type < 22               ? 128
                              : c.type == 26              ? 96
                                                          : 23 * CountOpenHeadGroups(c.mask) * c.colorBits;
            int block = nexlio::TransferBlockBytes(c.type);
            std::vector<int> owner(block * 8, -1);
            TestPlanes p(256);
            std::vector<uint8_t> dest(block);
            int landed = 0;
            for (int ch = firstChannel; ch < endChannel; ++ch) {
                for (int byte = 0; byte < sourceBytes; ++byte) {
                    for (int bit = 0; bit < 8; ++bit) {
                        p.planes.plane[ch][byte] = static_cast<uint8_t>(1u << bit);
                        std::fill(dest.begin(), dest.end(), 0);
                        packer.Pack(dest.data(), p.table, 0, nullptr);
                        p.planes.plane[ch][byte] = 0;
                        int source = (ch * 256 + byte) * 8 + bit;
                        int hits = 0;
                        for (int i = 0; i < block; ++i) {
                            for (uint8_t v = dest[i]; v; v &= v - 1) {
                                int at = i * 8 + __builtin_ctz(v);
                                ASSERT_EQ(owner[at], -1) << "word bit " << at;
                                owner[at] = source;
                                ++hits;
                            }
                        }
                        int most = c.type < 22 ? 4 : c.type <= 25 && c.colorBits == 1 ? 2 : 1;
                        ASSERT_LE(hits, most);
                        landed += hits > 0;
                    }
                }
            }
            EXPECT_GT(landed, 0);
        }
    }
}

TEST(PackerValidation, RefusesWhatCannotBePacked) {
    struct Case {
        int type, mask, colorBits;
        PackSettings settings;
        PackRefusal refusal;
    };
    const Case cases[] = {
        {23, 1, 1, {}, PackRefusal::None},
        {23, 1, 2, {}, PackRefusal::None},
        {22, 3, 2, {0, 0, 2, 0}, PackRefusal::None},
        {22, 3, 1, {0, 0, 3, 0}, PackRefusal::NothingPacked},
        {22, 1, 1, {}, PackRefusal::NothingPacked},
        {24, 15, 1, {}, PackRefusal::None},
        {24, 3, 1, {}, PackRefusal::NothingPacked},
        {25, 1, 2, {}, PackRefusal::None},
        {26, 1, 2, {}, PackRefusal::None},
        {26, 1, 1, {}, PackRefusal::NothingPacked},
        {27, 1, 2, {}, PackRefusal::NothingPacked},
        {0, 15, 1, {}, PackRefusal::None},
        {0, 6, 1, {}, PackRefusal::NothingPacked},
        {8, 7, 1, {}, PackRefusal::None},
        {8, 15, 1, {}, PackRefusal::None},
        {9, 3, 1, {}, PackRefusal::None},
        {9, 15, 1, {}, PackRefusal::None},
        {7, 3, 1, {}, PackRefusal::None},
        {12, 1, 2, {}, PackRefusal::None},
        {12, 3, 1, {}, PackRefusal::NothingPacked},
        {21, 3, 2, {}, PackRefusal::None},
        {10, 7, 1, {}, PackRefusal::NothingPacked},
        {14, 15, 1, {}, PackRefusal::None},
        {19, 15, 1, {}, PackRefusal::None},
        {3, 3, 1, {}, PackRefusal::None},
        {3, 7, 1, {}, PackRefusal::NothingPacked},  // 192 bytes of four channels do not fit 128 words
        {6, 1, 1, {}, PackRefusal::None},
        {6, 3, 1, {}, PackRefusal::NothingPacked},
        {15, 1, 1, {}, PackRefusal::NoTransferColumn},
        {28, 1, 1, {}, PackRefusal::NoTransferColumn},
        {-1, 1, 1, {}, PackRefusal::NoTransferColumn},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nexlio::CheckPackerServes(c.type, c.mask, c.colorBits, c.settings), c.refusal)
            << "type " << c.type << " mask " << c.mask << " bits " << c.colorBits;
    }
}

}  // namespace

// The planes a job's columns carry to the heads, as the layouts list their channels (plane c is output
// row 7 - c): a job that fills none of them would print blank passes.
TEST(PackerValidation, PackedPlanesFollowTheLayoutsChannels) {
    struct Case {
        int type, mask, colorBits;
        PackSettings settings;
        uint8_t planes;
    };
    const Case cases[] = {
        {0, 1, 1, {}, 0x3F},                        // S6: channels 0 to 5
        {0, 3, 1, {}, 0x3F},                        // P6a, P6b
        {0, 15, 1, {}, 0x0F},                       // Q0 to Q3: channels 0 to 3
        {1, 7, 1, {}, 0x0F},  {3, 1, 1, {}, 0x3F},  // E6, O6
        {3, 3, 1, {}, 0x0F},                        // E4a to O4b
        {17, 1, 1, {}, 0x3C},                       // E4: channels 2 to 5
        {18, 3, 1, {}, 0x3F},                       // E6, O6
        {0, 6, 1, {}, 0x00},                        // no layout: nothing packed
        {27, 1, 2, {}, 0x00}, {15, 1, 1, {}, 0x00},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nexlio::PackedPlanes(c.type, c.mask, c.colorBits, c.settings), c.planes)
            << "type " << c.type << " mask " << c.mask << " bits " << c.colorBits;
    }
}

namespace {

// The two bit blocks of type 26 made into dots, by the fast form and the portable one, against each
// nozzle's two bits read one by one: every block length the packer may meet, and no byte written past
// the dots.
TEST(InterleaveBitsTest, EveryFormGivesEachNozzleItsTwoBits) {
    uint32_t x = 0x2545F491u;
    for (const int bytes : {8, 16, 24, 40, 48}) {
        std::vector<uint8_t> high(bytes), low(bytes);
        for (int i = 0; i < bytes; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            high[i] = static_cast<uint8_t>(x);
            low[i] = static_cast<uint8_t>(x >> 8);
        }
        for (const bool portable : {true, false}) {
            SCOPED_TRACE(std::to_string(bytes) + (portable ? " bytes, portable" : " bytes, fast"));
            std::vector<uint8_t> dots(2 * bytes + 1, 0xA5);
            nexlio::pack_detail::InterleaveBits(dots.data(), high.data(), low.data(), bytes, portable);
            for (int n = 0; n < 8 * bytes; ++n) {
                const int h = high[n / 8] >> (7 - n % 8) & 1;
                const int l = low[n / 8] >> (7 - n % 8) & 1;
                ASSERT_EQ(dots[n / 4] >> (6 - 2 * (n % 4)) & 3, h << 1 | l) << "nozzle " << n;
            }
            EXPECT_EQ(dots[2 * bytes], 0xA5);
        }
    }
}

}  // namespace
