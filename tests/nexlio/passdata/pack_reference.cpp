/*
 * Packs one transfer column: picks bits out of the channel planes and places them in 32-bit words.
 * Pack chooses the route by head type: Halves for 22 to 25, Type26 for 26, otherwise Heads first
 * and General for what Heads declines. A route starts with every word empty, settles the outcome
 * from width, group mask and settings, and only then fills words by ORing together the bits of its
 * sub-columns. An empty entry means the word is not written, which is different from a written 0,
 * so the early returns must leave entries untouched. The only state kept between calls is the
 * constant layout table.
 */
#include "pack_reference.h"

#include <map>
#include <string>

namespace reference {
namespace {

// Where one channel's dot lands in a word. The two bits of a dot are placed separately, so they
// need not be neighbours; in most named layouts the high bit sits 16 above the low bit, while M6
// and N6 have them the other way round.
struct Place {
    int channel;
    int high;  // bit positions for highToLow 0
    int low;
};
using Layout = std::vector<Place>;

// Zips three parallel lists into a layout. The length of channels drives the loop, so high and low
// must be at least as long or the indexing runs past their ends.
Layout Make(std::vector<int> channels, std::vector<int> high, std::vector<int> low) {
    Layout layout;
    for (size_t i = 0; i < channels.size(); ++i) layout.push_back({channels[i], high[i], low[i]});
    return layout;
}

// Built once, on the first call, and never changed afterwards, so callers may keep pointers to its
// entries. Lookups go through at(), which throws on a misspelt name instead of yielding an empty
// layout.
const std::map<std::string, Layout>& Layouts() {
    static const std::map<std::string, Layout> layouts = {
        {"S6", Make({0, 1, 2, 3, 4, 5}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8})},
        {"E6", Make({0, 1, 2, 3, 4, 5}, {26, 24, 22, 20, 18, 16}, {10, 8, 6, 4, 2, 0})},
        {"O6", Make({0, 1, 2, 3, 4, 5}, {27, 25, 23, 21, 19, 17}, {11, 9, 7, 5, 3, 1})},
        {"P6a", Make({0, 1, 2, 3, 4, 5}, {27, 26, 25, 24, 22, 20}, {11, 10, 9, 8, 6, 4})},
        {"P6b", Make({0, 1, 2, 3, 4, 5}, {31, 30, 29, 28, 23, 21}, {15, 14, 13, 12, 7, 5})},
        {"Q0", Make({0, 1, 2, 3}, {27, 26, 25, 24}, {11, 10, 9, 8})},
        {"Q1", Make({0, 1, 2, 3}, {31, 30, 29, 28}, {15, 14, 13, 12})},
        {"Q2", Make({0, 1, 2, 3}, {23, 22, 21, 20}, {7, 6, 5, 4})},
        {"Q3", Make({0, 1, 2, 3}, {19, 18, 17, 16}, {3, 2, 1, 0})},
        {"E4a", Make({0, 1, 2, 3}, {26, 24, 22, 20}, {10, 8, 6, 4})},
        {"O4a", Make({0, 1, 2, 3}, {27, 25, 23, 21}, {11, 9, 7, 5})},
        {"E4b", Make({0, 1, 2, 3}, {30, 28, 18, 16}, {14, 12, 2, 0})},
        {"O4b", Make({0, 1, 2, 3}, {31, 29, 19, 17}, {15, 13, 3, 1})},
        {"E4", Make({2, 3, 4, 5}, {22, 20, 18, 16}, {6, 4, 2, 0})},
        {"O4", Make({2, 3, 4, 5}, {23, 21, 19, 17}, {7, 5, 3, 1})},
        {"E4h", Make({2, 3, 4, 5}, {30, 28, 26, 24}, {14, 12, 10, 8})},
        {"R4", Make({2, 3, 4, 5}, {27, 26, 25, 24}, {11, 10, 9, 8})},
        {"T4", Make({2, 3, 4, 5}, {31, 30, 29, 28}, {15, 14, 13, 12})},
        {"L6", Make({0, 1, 2, 3, 4, 5}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0})},
        {"M6", Make({0, 1, 2, 3, 4, 5}, {13, 12, 11, 10, 9, 8}, {29, 28, 27, 26, 25, 24})},
        {"N6", Make({0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {21, 20, 19, 18, 17, 16})},
        {"O4h", Make({2, 3, 4, 5}, {31, 29, 27, 25}, {15, 13, 11, 9})},
        {"T23", Make({0, 1, 2, 3, 4, 5, 6, 7}, {23, 22, 21, 20, 19, 18, 17, 16}, {7, 6, 5, 4, 3, 2, 1, 0})},
        {"T23h",
         Make({0, 1, 2, 3, 4, 5, 6, 7}, {31, 30, 29, 28, 27, 26, 25, 24}, {15, 14, 13, 12, 11, 10, 9, 8})},
        {"T25", Make({6, 4, 2, 3, 5, 7}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0})},
        {"T25h", Make({6, 4, 2, 3, 5, 7}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8})},
        // Type 22, pack shift 1 (first and second sub-column; h = head position 0).
        {"S1a", Make({2, 3, 4, 5}, {19, 23, 17, 21}, {3, 7, 1, 5})},
        {"S1b", Make({2, 3, 4, 5}, {20, 16, 22, 18}, {4, 0, 6, 2})},
        {"S1ah", Make({2, 3, 4, 5}, {27, 31, 25, 29}, {11, 15, 9, 13})},
        {"S1bh", Make({2, 3, 4, 5}, {28, 24, 30, 26}, {12, 8, 14, 10})},
        // Shift 2: the head position 0 form is given; the head position 1 form is taken 8 bits lower.
        {"S2ah", Make({2, 3, 4, 5}, {27, 31, 25, 29}, {11, 15, 9, 13})},
        {"S2bh", Make({2, 3, 4, 5}, {24, 28, 26, 30}, {8, 12, 10, 14})},
        {"S2a", Make({2, 3, 4, 5}, {19, 23, 17, 21}, {3, 7, 1, 5})},
        {"S2b", Make({2, 3, 4, 5}, {16, 20, 18, 22}, {0, 4, 2, 6})},
    };
    return layouts;
}

// Bits of dot `dot` of a byte: {high, low}.
void DotBits(uint8_t byte, int dot, int* high, int* low) {
    *high = (byte >> (7 - 2 * dot)) & 1;
    *low = (byte >> (6 - 2 * dot)) & 1;
}

// Sets the two bits of one dot; high and low must be 0 or 1, since they are shifted without
// masking. highToLow exchanges the two positions: for channel 0 of Q0 a dot with high 1 and low 0
// gives 0x08000000 (bit 27) normally and 0x00000800 (bit 11) with highToLow set.
uint32_t Place1(const Place& p, int high, int low, int highToLow) {
    int highBit = highToLow ? p.low : p.high;
    int lowBit = highToLow ? p.high : p.low;
    return (static_cast<uint32_t>(high) << highBit) | (static_cast<uint32_t>(low) << lowBit);
}

// The word of one dot of a sub-column: every channel of the layout at byte `index` (relative to base).
uint32_t DotWord(const Planes& planes, int64_t base, int index, int dot, const Layout& layout, int highToLow,
                 const uint8_t* densityRow) {
    uint32_t word = 0;
    for (const Place& p : layout) {
        // A position before or past the plane reads as 0, so a column that overhangs the data
        // packs as blank dots and needs no range check here.
        uint8_t byte = planes.At(p.channel, base + index);
        // The row holds 23 bytes, one for each byte of a sub-column; a cleared bit in it clears
        // that bit of the dot for every channel alike.
        if (densityRow != nullptr) byte &= densityRow[index % 23];
        int high, low;
        // Dot 0 is the top two bits of the byte and dot 3 the bottom two. Byte 0xB4 (10110100)
        // gives the dots 10, 11, 01 and 00 in that order.
        DotBits(byte, dot, &high, &low);
        word |= Place1(p, high, low, highToLow);
    }
    return word;
}

// A run of bytes, both ends included and counted from the column's base, with the key of its
// layout in Layouts(). Sub-columns of one column have equal lengths, because the callers take the
// word count from the first one.
struct Sub {
    int first;
    int last;
    const char* layout;
};

// The general packer's layout table, cell by cell, as the byte ranges stand for the stream's widths;
// each group's sub-column where the pass column holds that group's rows. Empty where the transfer
// column cannot carry every open group (type 3 with three or four groups, type 6 with two or more).
std::vector<Sub> GeneralCell(int type, int mask) {
    // These types share type 0's cells; General applies the same mapping to the block size and the
    // width, and the three must agree.
    if (type == 15 || type == 16 || type > 27) type = 0;
    int n = 32;  // bytes of a sub-column
    if (type == 0 || type == 1 || type == 6) n = 16;
    if (type == 2) n = 64;
    std::vector<Sub> quads;
    const char* names[4] = {"Q0", "Q1", "Q2", "Q3"};
    // One quarter layout per group, laid end to end. With type 0 and mask 7 this gives bytes 0-15
    // as Q0, 16-31 as Q1 and 32-47 as Q2. The list is used only for masks 7 and 15.
    for (int g = 0; g < (mask == 15 ? 4 : 3); ++g) quads.push_back({g * n, g * n + n - 1, names[g]});
    switch (type) {
        case 0:
        case 1:
            if (mask == 1) return {{0, 15, "S6"}};
            if (mask == 3) return {{0, 15, "P6a"}, {16, 31, "P6b"}};
            break;
        case 2:
            if (mask == 1) return {{0, 63, "S6"}};
            if (mask == 3) return {{0, 63, "P6a"}, {64, 127, "P6b"}};
            break;
        case 3:
            if (mask == 1) return {{0, 31, "E6"}, {32, 63, "O6"}};
            if (mask == 3) return {{0, 31, "E4a"}, {32, 63, "O4a"}, {64, 95, "E4b"}, {96, 127, "O4b"}};
            return {};
        case 4:
        case 5:
            if (mask == 1) return {{0, 31, "E6"}};
            if (mask == 3) return {{0, 31, "E6"}, {32, 63, "O6"}};
            break;
        case 6:
            if (mask == 1) return {{0, 15, "E6"}, {16, 31, "O6"}};
            return {};
        case 8:
            if (mask == 1) return {{0, 31, "E6"}};
            if (mask == 3) return {{0, 31, "E6"}, {32, 63, "O6"}};
            if (mask == 15) return quads;
            return {};
        case 9:
            if (mask == 1) return {{0, 63, "E6"}};
            if (mask == 3) return {{0, 63, "E6"}, {64, 127, "O6"}};
            return {};
    }
    // Cases that break out of the switch end here. A mask that is not 1, 3, 7 or 15, such as 5,
    // gets no sub-columns, which General reports as NothingWritten.
    if (mask == 7 || mask == 15) return quads;
    return {};
}

Column General(const Request& r, const Planes& planes, int64_t offset) {
    Column column;
    int type = r.headType;
    column.words.assign(BlockBytes(type == 15 || type == 16 || type > 27 ? 0 : type) / 4, std::nullopt);
    int asType = (type == 15 || type == 16 || type > 27) ? 0 : type;
    // Checked before the group mask, so a wrong width stays Refused, the default outcome, even
    // when the mask would have written nothing.
    if (r.width != StreamWidth(asType, 1)) return column;
    std::vector<Sub> subs = GeneralCell(type, r.groupsMask);
    if (subs.empty()) {
        column.outcome = Outcome::NothingWritten;
        return column;
    }
    column.outcome = Outcome::Packed;
    int64_t base = offset;
    // The offset is scaled by how many bytes a group takes for the passed width. With mask 1, most
    // types here read half the width (type 4: 32 bytes for 64), types 3 and 6 read all of it, and
    // type 8 a quarter (32 for 128). Offset 128 therefore becomes base 256 for types 3 and 6 and
    // base 64 for type 8.
    if (asType == 3 || asType == 6) base = offset * 2;
    if (asType == 8) base = offset / 2;
    // Type 8 has 256 words but fills only the upper 128; words 0 to 127 stay empty.
    const int firstWord = asType == 8 ? 128 : 0;
    const bool constant = (asType == 0 || asType == 1 || asType == 2 || asType == 6) && r.groupsMask == 3 &&
                          r.headPosition == 0 && r.highToLow == 0;
    const int n = subs[0].last - subs[0].first + 1;
    std::vector<const Layout*> layouts;
    for (const Sub& s : subs) layouts.push_back(&Layouts().at(s.layout));
    // Four dots a byte give four words a byte. Head position 1 walks up from the first byte's dot
    // 0, head position 0 down from the last byte's dot 3. For bytes 0-15 and head position 0, word
    // 0 is byte 15 dot 3 and word 5 is byte 14 dot 2.
    for (int k = 0; k < 4 * n; ++k) {
        uint32_t word = 0;
        for (size_t i = 0; i < subs.size(); ++i) {
            const Sub& s = subs[i];
            int index = r.headPosition ? s.first + k / 4 : s.last - k / 4;
            int dot = r.headPosition ? k % 4 : 3 - k % 4;
            word |= DotWord(planes, base, index, dot, *layouts[i], r.highToLow, nullptr);
        }
        // Here the dots just gathered are thrown away: every fourth word, the one for dot 3 of its
        // byte, carries this fixed value whatever the planes hold.
        if (constant && k % 4 == 0) word = 0x00020002;
        column.words[firstWord + k] = word;
    }
    return column;
}

// Types 7 to 21 (and 8 and 9 with their own masks): the sub-columns of each member by group mask.
// Nothing when the member has no packer for the request (the general packer's); `width` is the column's
// as the stream passes it.
bool HeadMember(const Request& r, std::vector<Sub>& subs, int& firstWord, int& width, bool& halve,
                bool& none) {
    const int t = r.headType, mask = r.groupsMask;
    const bool swap = r.settings.reverse != 0;
    firstWord = 0;
    halve = false;
    none = false;
    // Lays the named layouts end to end, n bytes each: 32 with E4, O4 and R4 gives bytes 0-31,
    // 32-63 and 64-95. An empty list leaves subs empty.
    auto run = [&](int n, std::vector<const char*> names) {
        subs.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            const int first = static_cast<int>(i) * n;
            subs.push_back({first, first + n - 1, names[i]});
        }
    };
    // Turns the mask into a group count and takes that many layouts. Six-channel layouts exist
    // here for two groups only, so with three or four groups even the six variant falls back to
    // four channels. Because of that test the resize only ever shortens the list; growing it would
    // add null names. Any other mask counts as 0 and sets none.
    auto groups = [&](int n, bool six) {
        const int count = mask == 1 ? 1 : mask == 3 ? 2 : mask == 7 ? 3 : mask == 15 ? 4 : 0;
        std::vector<const char*> names = six && count <= 2 ? std::vector<const char*>{"E6", "O6"}
                                                           : std::vector<const char*>{"E4", "O4", "R4", "T4"};
        names.resize(static_cast<size_t>(count));
        run(n, names);
        none = count == 0;
    };
    switch (t) {
        // Only the masks named here are handled for types 8 and 9; returning false sends the
        // others to General, which has their cells.
        case 8:
            if (mask != 7) return false;
            width = 128, firstWord = 128, halve = true;
            run(32, {"E4", "O4", "R4"});
            return true;
        case 9:
            if (mask != 7 && mask != 15) return false;
            width = 128;
            run(64, mask == 7 ? std::vector<const char*>{"E4", "O4", "R4"}
                              : std::vector<const char*>{"E4", "O4", "R4", "T4"});
            return true;
        case 10:
            width = 128, firstWord = 128, halve = true;
            if (mask == 1)
                run(32, {"E6"});
            else if (mask == 3)
                run(32, {"E6", "O6"});
            else
                none = true;
            return true;
        case 11:
        case 13:
            width = 128;
            if (mask == 1)
                run(64, {"E6"});
            else if (mask == 3)
                run(64, {"E6", "O6"});
            else
                none = true;
            return true;
        case 12:
            // At width 128 the two 32-byte blocks go to the odd and even bits of the same words:
            // the first block is odd, or even when reverse is set. At width 64 there is one block,
            // on the even bits, and reverse has no effect.
            width = r.width == 128 ? 128 : 64;
            if (mask != 1)
                none = true;
            else if (width == 64)
                run(32, {"E6"});
            else
                run(32, swap ? std::vector<const char*>{"E6", "O6"} : std::vector<const char*>{"O6", "E6"});
            return true;
        case 14:
            width = 128;
            // The group mask is not looked at: all four sub-columns are packed each time.
            run(64, {"E4", "O4", "R4", "T4"});
            return true;
        case 17:
        case 18:
            width = 128;
            groups(64, t == 18);
            return true;
        case 19:
        case 20:
            width = 96;
            groups(48, t == 20);
            return true;
        case 21:
            width = r.width == 128 ? 128 : 64;
            // With two groups at width 64 each group has one 32-byte block. At width 128 each has
            // two, stored as both groups' even blocks and then both groups' odd blocks; reverse
            // exchanges even and odd.
            if (width == 64) {
                if (mask == 1)
                    run(32, {"E6"});
                else if (mask == 3)
                    run(32, {"E4", "E4h"});
                else
                    none = true;
            } else {
                if (mask == 1)
                    run(32,
                        swap ? std::vector<const char*>{"O6", "E6"} : std::vector<const char*>{"E6", "O6"});
                else if (mask == 3)
                    run(32, swap ? std::vector<const char*>{"O4", "O4h", "E4", "E4h"}
                                 : std::vector<const char*>{"E4", "E4h", "O4", "O4h"});
                else
                    none = true;
            }
            return true;
    }
    return false;
}

// Part of the members' common steps: a multiple of 32 bytes, of 16 for types 19 and 20; types 12 and 21
// have layouts for widths 64 and 128 only.
bool HeadWidthAccepted(const Request& r) {
    // Needed because 0 would pass the remainder test below.
    if (r.width <= 0) return false;
    if (r.headType == 12 || r.headType == 21) return r.width == 64 || r.width == 128;
    // The finer step lets types 19 and 20 take widths such as 48, which is not a multiple of 32.
    return r.width % (r.headType == 19 || r.headType == 20 ? 16 : 32) == 0;
}

Column Heads(const Request& r, const Planes& planes, int64_t offset, bool& handled) {
    Column column;
    handled = true;
    column.words.assign(BlockBytes(r.headType) / 4, std::nullopt);
    if (r.headType == 7) {
        if (!HeadWidthAccepted(r)) return column;
        column.outcome = Outcome::Packed;
        // Bytes 0-31 from byte 31 dot 3 down, bytes 32-63 from byte 32 dot 0 up, whatever the head
        // position; it picks the layouts.
        const Layout& a = Layouts().at(r.headPosition ? "L6" : "S6");
        const Layout& b = Layouts().at(r.headPosition ? "M6" : "N6");
        // Each word joins one dot from either side of the middle: word 0 takes byte 31 dot 3 and
        // byte 32 dot 0, word 127 takes byte 0 dot 0 and byte 63 dot 3. The paired layouts, S6
        // with N6 and L6 with M6, share no bit, so the OR loses nothing.
        for (int k = 0; k < 128; ++k) {
            column.words[static_cast<size_t>(k)] =
                DotWord(planes, offset, 31 - k / 4, 3 - k % 4, a, r.highToLow, nullptr) |
                DotWord(planes, offset, 32 + k / 4, k % 4, b, r.highToLow, nullptr);
        }
        return column;
    }
    std::vector<Sub> subs;
    int firstWord, width;
    bool halve, none;
    if (!HeadMember(r, subs, firstWord, width, halve, none)) {
        handled = false;
        return column;
    }
    if (!HeadWidthAccepted(r)) return column;
    // Must come before subs[0] is read below, since subs is empty in this case.
    if (none) {
        column.outcome = Outcome::NothingWritten;
        return column;
    }
    column.outcome = Outcome::Packed;
    const int64_t base = halve ? offset / 2 : offset;
    const int n = subs[0].last - subs[0].first + 1;
    for (int k = 0; k < 4 * n; ++k) {
        uint32_t word = 0;
        for (const Sub& s : subs) {
            const int index = r.headPosition ? s.first + k / 4 : s.last - k / 4;
            const int dot = r.headPosition ? k % 4 : 3 - k % 4;
            word |= DotWord(planes, base, index, dot, Layouts().at(s.layout), r.highToLow, nullptr);
        }
        column.words[static_cast<size_t>(firstWord + k)] = word;
    }
    return column;
}

// One group's source blocks, numbered in steps of 23 bytes from the offset. One-bit pixels use
// oneBitBlock for both halves of the column; two-bit pixels use a different block for each half.
struct HalfSub {
    const char* layout1;  // head position 1
    const char* layout0;  // head position 0
    int oneBitBlock;
    int twoBitHalf1;
    int twoBitHalf2;
};

Column Halves(const Request& r, const Planes& planes, int64_t offset, const uint8_t* densityRow) {
    Column column;
    // Two halves of 90 words each, matching the 720 bytes BlockBytes gives for types 22 to 25.
    column.words.assign(180, std::nullopt);
    int mask = 0;
    int dpiHalf = 1;  // half written with one-bit pixels and dpi mode 2 (0 = half 1, 1 = half 2)
    std::vector<HalfSub> subs;
    switch (r.headType) {
        case 22: {
            mask = 3;
            const char* a1 = "O4";
            const char* a0 = "O4h";
            const char* b1 = "E4";
            const char* b0 = "E4h";
            if (r.settings.shift == 1) a1 = "S1a", a0 = "S1ah", b1 = "S1b", b0 = "S1bh";
            if (r.settings.shift == 2) a1 = "S2a", a0 = "S2ah", b1 = "S2b", b0 = "S2bh";
            subs = {{a1, a0, 0, 2, 0}, {b1, b0, 1, 3, 1}};
            break;
        }
        case 23:
            mask = 1;
            subs = {{"T23", "T23h", 0, 1, 0}};
            break;
        case 24:
            mask = 15;
            // The third and fourth groups use the layouts of the opposite head position, which
            // puts them in the byte of each half-word that the first two leave free.
            subs = {{"O4", "O4h", 0, 4, 0},
                    {"E4", "E4h", 1, 5, 1},
                    {"O4h", "O4", 2, 6, 2},
                    {"E4h", "E4", 3, 7, 3}};
            break;
        case 25:
            mask = 1;
            dpiHalf = 0;
            subs = {{"T25", "T25h", 0, 0, 1}};
            break;
    }
    // Unlike in General and Heads, the mask is tested before the width, so a wrong mask gives
    // NothingWritten even with a bad width.
    if (r.groupsMask != mask) {
        column.outcome = Outcome::NothingWritten;
        return column;
    }
    if (r.width != 46 && r.width != 92) return column;
    if (r.headType == 22 && (r.settings.shift < 0 || r.settings.shift > 2)) {
        column.outcome = Outcome::NothingWritten;
        return column;
    }
    column.outcome = Outcome::Packed;
    const bool twoBit = r.width == 92;
    // The density rows thin the single heads of types 23 and 25 as they do type 22's pair.
    const uint8_t* row = r.headType == 22 || r.headType == 23 || r.headType == 25 ? densityRow : nullptr;
    std::vector<const Layout*> layouts;
    for (const HalfSub& s : subs) layouts.push_back(&Layouts().at(r.headPosition ? s.layout1 : s.layout0));
    for (int half = 0; half < 2; ++half) {
        // The skipped half stays empty rather than zero. Type 25 keeps words 0-89 in this mode,
        // the other types words 90-179.
        if (!twoBit && r.settings.dpiMode == 2 && half != dpiHalf) continue;
        // 90 words are 22 whole bytes and two dots. Head position 1 ends with dots 0 and 1 of byte
        // 22. Head position 0 starts at byte 22 dot 3 and reaches byte 1 dot 0 at word 87.
        for (int w = 0; w < 90; ++w) {
            int index;
            int dot;
            if (r.headPosition) {
                index = w < 88 ? w / 4 : 22;
                dot = w < 88 ? w % 4 : w - 88;
            } else {
                if (w >= 88) continue;  // left as it was
                index = 22 - w / 4;
                dot = 3 - w % 4;
            }
            uint32_t word = 0;
            for (size_t i = 0; i < subs.size(); ++i) {
                const HalfSub& s = subs[i];
                int block = s.oneBitBlock;
                if (twoBit) {
                    // Reverse exchanges the blocks of the two halves. For the first group of type
                    // 24, half 0 reads block 4 (92 bytes past the offset) and half 1 block 0; with
                    // reverse set it is the other way round.
                    bool second = (half == 1) != (r.settings.reverse != 0);
                    block = second ? s.twoBitHalf2 : s.twoBitHalf1;
                }
                word |= DotWord(planes, offset + 23 * block, index, dot, *layouts[i], r.highToLow, row);
            }
            // Blanked words are still written, as zeros, so the column counts as Packed.
            if (r.headType == 23 && r.settings.blankColumns == 1) word = 0;
            column.words[90 * half + w] = word;
        }
    }
    return column;
}

Column Type26(const Request& r, const Planes& planes, int64_t offset) {
    Column column;
    column.words.assign(192, std::nullopt);
    if (r.groupsMask != 1) {
        column.outcome = Outcome::NothingWritten;
        return column;
    }
    if (r.width != 96) return column;
    column.outcome = Outcome::Packed;
    // Split by even and odd channels; together the two for head position 1 hold the same places as
    // M6, and the two for head position 0 those of S6.
    const Layout even1 = Make({0, 2, 4}, {13, 11, 9}, {29, 27, 25});
    const Layout odd1 = Make({1, 3, 5}, {12, 10, 8}, {28, 26, 24});
    const Layout even0 = Make({0, 2, 4}, {29, 27, 25}, {13, 11, 9});
    const Layout odd0 = Make({1, 3, 5}, {28, 26, 24}, {12, 10, 8});
    // One word a nozzle (the first, or with head position 0 the last, first); its drop's high bit is
    // the nozzle's bit in block 1 (24 bytes, most significant bit first), its low bit in block 0, the
    // blocks exchanged with pack reverse.
    const int highBlock = r.settings.reverse != 0 ? 0 : 1;
    for (int w = 0; w < 192; ++w) {
        // With head position 0, word 0 is nozzle 191, found in byte 23 of each block at the lowest
        // bit. Nozzle 10 is byte 1, shifted right by 5.
        const int nozzle = r.headPosition ? w : 191 - w;
        uint32_t word = 0;
        for (const Layout* layout : {r.headPosition ? &even1 : &even0, r.headPosition ? &odd1 : &odd0}) {
            for (const Place& p : *layout) {
                const auto bit = [&](int block) {
                    return (planes.At(p.channel, offset + 24 * block + nozzle / 8) >> (7 - nozzle % 8)) & 1;
                };
                word |= Place1(p, bit(highBlock), bit(1 - highBlock), r.highToLow);
            }
        }
        column.words[w] = word;
    }
    return column;
}

}  // namespace

// Gives 0 for types without a column of their own; General maps 15, 16 and those above 27 to type
// 0 before asking. The routes size their word lists as a quarter of this, so a changed size must
// also fit the words they fill.
int BlockBytes(int t) {
    if (t == 0 || t == 1 || t == 6) return 256;
    if (t == 3 || t == 4 || t == 5 || t == 7 || t == 12 || t == 21) return 512;
    if (t == 2 || t == 8 || t == 9 || t == 10 || t == 11 || t == 13 || t == 14 || t == 17 || t == 18)
        return 1024;
    if (t == 19 || t == 20 || t == 26 || t == 27) return 768;
    if (t >= 22 && t <= 25) return 720;
    return 0;
}

int StreamWidth(int t, int colorBits) {
    int bytes = 16;
    if (t == 3 || t == 4 || t == 5 || t == 7 || t == 12 || t == 21) bytes = 32;
    if (t == 2 || t == 8 || t == 9 || t == 10 || t == 11 || t == 13 || t == 14 || t == 17 || t == 18)
        bytes = 64;
    if (t == 19 || t == 20) bytes = 48;
    if (t >= 22 && t <= 25) bytes = 23;
    if (t == 26 || t == 27) bytes = 24;
    // Only these types widen with two-bit pixels. Type 22 goes from 46 to 92, the two widths
    // Halves accepts; type 26 goes from 48 to 96, and Type26 accepts only 96. Type 2 stays at 128
    // for either depth.
    bool doubled = colorBits == 2 && (t == 12 || t == 21 || (t >= 22 && t <= 27));
    return 2 * (doubled ? 2 * bytes : bytes);
}

Column Pack(const Request& r, const Planes& planes, int64_t offset, const uint8_t* densityRow) {
    if (r.headType >= 22 && r.headType <= 25) return Halves(r, planes, offset, densityRow);
    if (r.headType == 26) return Type26(r, planes, offset);
    // Answered before mask or width is considered: 192 empty words, in line with the 768 bytes of
    // BlockBytes.
    if (r.headType == 27) {
        Column column;
        column.outcome = Outcome::NothingWritten;
        column.words.assign(192, std::nullopt);
        return column;
    }
    // When Heads clears this flag its column is only a placeholder and must be dropped in favour
    // of General's. When the flag stays set, the result stands even if it is Refused.
    bool handled = false;
    Column column = Heads(r, planes, offset, handled);
    if (handled) return column;
    return General(r, planes, offset);
}

}  // namespace reference
