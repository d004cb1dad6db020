/*
 * Turns a job's head type, group mask, bit depth and head position into a plain description of the
 * head, from which the dot check can place each nozzle's ink. HeadOf picks the geometry and builds
 * the streams, copying constant bit layouts into them through small builder helpers. NozzlePitches
 * and Multiplier then work from the Head it returns, and Phase takes the multiplier to tell which
 * column offset a pass fires at. Nothing is kept between calls, so the functions can be called in
 * any order once a Head exists. A head and mask combination without a layout ends as a Head with
 * no streams.
 */
#include "support/media_heads.h"

#include <initializer_list>

namespace testing_support::media_heads {

namespace {

// Walks the three lists in step, with only `planes` bounding the loop, so `high` and `low` must be
// at least as long or the iterators run past their ends.
Layout Inks(std::initializer_list<int> planes, std::initializer_list<int> high,
            std::initializer_list<int> low) {
    Layout layout;
    auto h = high.begin();
    auto l = low.begin();
    for (int plane : planes) layout.push_back({plane, *h++, *l++});
    return layout;
}

// The low bit sits 16 places below the high bit in every layout except kM6, kN6 and kT26, where it
// sits 16 above. These tables are filled at program start, so HeadOf must not be called from
// another file's static initialiser, which might run first and copy empty layouts.
const Layout kS6 = Inks({0, 1, 2, 3, 4, 5}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});
const Layout kE6 = Inks({0, 1, 2, 3, 4, 5}, {26, 24, 22, 20, 18, 16}, {10, 8, 6, 4, 2, 0});
const Layout kO6 = Inks({0, 1, 2, 3, 4, 5}, {27, 25, 23, 21, 19, 17}, {11, 9, 7, 5, 3, 1});
// kP6a and kP6b feed two slots from the same words, so their bit positions must stay disjoint.
const Layout kP6a = Inks({0, 1, 2, 3, 4, 5}, {27, 26, 25, 24, 22, 20}, {11, 10, 9, 8, 6, 4});
const Layout kP6b = Inks({0, 1, 2, 3, 4, 5}, {31, 30, 29, 28, 23, 21}, {15, 14, 13, 12, 7, 5});
const Layout kQ0 = Inks({0, 1, 2, 3}, {27, 26, 25, 24}, {11, 10, 9, 8});
const Layout kQ1 = Inks({0, 1, 2, 3}, {31, 30, 29, 28}, {15, 14, 13, 12});
const Layout kQ2 = Inks({0, 1, 2, 3}, {23, 22, 21, 20}, {7, 6, 5, 4});
const Layout kQ3 = Inks({0, 1, 2, 3}, {19, 18, 17, 16}, {3, 2, 1, 0});
// The four layouts from here to kO4b share one word without overlap and together use all 32 bits.
const Layout kE4a = Inks({0, 1, 2, 3}, {26, 24, 22, 20}, {10, 8, 6, 4});
const Layout kO4a = Inks({0, 1, 2, 3}, {27, 25, 23, 21}, {11, 9, 7, 5});
const Layout kE4b = Inks({0, 1, 2, 3}, {30, 28, 18, 16}, {14, 12, 2, 0});
const Layout kO4b = Inks({0, 1, 2, 3}, {31, 29, 19, 17}, {15, 13, 3, 1});
// The four-ink layouts from here to kO4h start at plane 2, so a head built from them carries
// nothing on planes 0 and 1.
const Layout kE4 = Inks({2, 3, 4, 5}, {22, 20, 18, 16}, {6, 4, 2, 0});
const Layout kO4 = Inks({2, 3, 4, 5}, {23, 21, 19, 17}, {7, 5, 3, 1});
const Layout kR4 = Inks({2, 3, 4, 5}, {27, 26, 25, 24}, {11, 10, 9, 8});
const Layout kT4 = Inks({2, 3, 4, 5}, {31, 30, 29, 28}, {15, 14, 13, 12});
// kE4h and kO4h are kE4 and kO4 moved up by 8 bits; type 21 puts both sets in one word, one per
// slot.
const Layout kE4h = Inks({2, 3, 4, 5}, {30, 28, 26, 24}, {14, 12, 10, 8});
const Layout kO4h = Inks({2, 3, 4, 5}, {31, 29, 27, 25}, {15, 13, 11, 9});
const Layout kL6 = Inks({0, 1, 2, 3, 4, 5}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
const Layout kM6 = Inks({0, 1, 2, 3, 4, 5}, {13, 12, 11, 10, 9, 8}, {29, 28, 27, 26, 25, 24});
const Layout kN6 = Inks({0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {21, 20, 19, 18, 17, 16});
const Layout kT23 =
    Inks({0, 1, 2, 3, 4, 5, 6, 7}, {23, 22, 21, 20, 19, 18, 17, 16}, {7, 6, 5, 4, 3, 2, 1, 0});
const Layout kT23r =
    Inks({0, 1, 2, 3, 4, 5, 6, 7}, {31, 30, 29, 28, 27, 26, 25, 24}, {15, 14, 13, 12, 11, 10, 9, 8});
// The planes are listed in the order of falling bit positions, not in plane order: plane 6 has bit
// 21 and plane 7 has bit 16.
const Layout kT25 = Inks({6, 4, 2, 3, 5, 7}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
const Layout kT25r = Inks({6, 4, 2, 3, 5, 7}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});
const Layout kT26 = Inks({0, 2, 4, 1, 3, 5}, {13, 11, 9, 12, 10, 8}, {29, 27, 25, 28, 26, 24});
const Layout kT26r = Inks({0, 2, 4, 1, 3, 5}, {29, 27, 25, 28, 26, 24}, {13, 11, 9, 12, 10, 8});

// The defaults describe a pitch of 1/180 inch fed in two steps. Callers that pass a pitch of 1/360
// inch also pass a feed of 1, because half the pitch takes half the steps.
Head MakeHead(int blockBytes, int rows, int emptyFirst, int emptyLast, bool staggered = false,
              int dpiBase = 180, int feed = 2) {
    Head h;
    h.blockBytes = blockBytes;
    h.rows = rows;
    h.emptyFirst = emptyFirst;
    h.emptyLast = emptyLast;
    h.staggered = staggered;
    h.dpiBase = dpiBase;
    h.feed = feed;
    return h;
}

// Adds a stream for every pair given, without looking at the group count, so the caller must
// already have matched the list to the mask. Each layout is copied into its stream.
std::vector<Stream> Sub(std::initializer_list<std::pair<const Layout*, int>> layouts, int words,
                        int firstWord = 0, Carries carries = Carries::Dots) {
    std::vector<Stream> streams;
    for (const auto& [layout, slot] : layouts)
        streams.push_back({firstWord, words, *layout, slot, 0, carries});
    return streams;
}

// The streams of the general column: one per head, or two halves of one head.
std::vector<Stream> General(int type, int mask, int words) {
    // Only masks that are one run from group 0 have a case; any other gives no streams.
    switch (mask) {
        case 1:
            if (type == 0 || type == 1 || type == 2) return Sub({{&kS6, 0}}, words);
            // Both streams read the same words, at even and odd bit positions. A word holds two
            // nozzles per ink, so the second stream starts at row 2 * words: 256 for type 3 (128
            // words), 128 for type 6 (64 words).
            if (type == 3 || type == 6) {
                // One head in two halves.
                return {{0, words, kE6, 0, 0}, {0, words, kO6, 0, 2 * words}};
            }
            return Sub({{&kE6, 0}}, words);
        case 3:
            if (type == 3) {
                // Each word feeds both halves of both heads. With 128 words, rows 0 to 255 of a
                // slot come from its first layout and rows 256 to 511 from its second.
                return {{0, words, kE4a, 0, 0},
                        {0, words, kO4a, 0, 2 * words},
                        {0, words, kE4b, 1, 0},
                        {0, words, kO4b, 1, 2 * words}};
            }
            if (type == 4 || type == 5 || type == 8 || type == 9) return Sub({{&kE6, 0}, {&kO6, 1}}, words);
            return Sub({{&kP6a, 0}, {&kP6b, 1}}, words);
        case 7:
            return Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}}, words);
        case 15:
            return Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}, {&kQ3, 3}}, words);
        default:
            return {};
    }
}

// Position in the list is the slot number, and layouts from `groups` on are skipped. One list can
// therefore serve several masks: with three groups, a list of four gives slots 0 to 2.
std::vector<Stream> Family(std::initializer_list<const Layout*> bySlot, int groups, int words,
                           int firstWord = 0) {
    std::vector<Stream> streams;
    int slot = 0;
    for (const Layout* layout : bySlot) {
        if (slot < groups) streams.push_back({firstWord, words, *layout, slot, 0});
        ++slot;
    }
    return streams;
}

// The two halves of a 720-byte column (types 22 to 25): per half, one layout per slot.
std::vector<Stream> Halves(const std::vector<const Layout*>& bySlot, bool highHalfFirst) {
    std::vector<Stream> streams;
    for (int half = 0; half < 2; ++half) {
        // With highHalfFirst set, words 0 to 89 carry the high bits and words 90 to 179 the low
        // bits; without it the halves trade roles. Two nozzles a word make 180 rows a half, which
        // is the 184 rows less the 4 empty ones.
        const bool high = (half == 0) == highHalfFirst;
        for (size_t slot = 0; slot < bySlot.size(); ++slot)
            streams.push_back({90 * half, 90, *bySlot[slot], static_cast<int>(slot), 0,
                               high ? Carries::HighBits : Carries::LowBits, Walk::Half});
    }
    return streams;
}

}  // namespace

int Groups(int mask) {
    // Counts the set bits from bit 0 up to the first gap, then checks that nothing is left above
    // them. Mask 7 gives 3; mask 5 counts 1 but leaves bit 2 over, so it gives 0, as does an empty
    // mask.
    int n = 0;
    for (int m = mask & 15; m & 1; m >>= 1) ++n;
    return ((mask & 15) >> n) == 0 ? n : 0;  // only one run from group 0
}

// The geometry is filled in even when the mask or bit depth has no layout, so callers must look at
// `streams` to learn whether the head prints.
Head HeadOf(const MediaJob& job) {
    Head h;
    const int type = job.headType;
    const int mask = job.groupsMask & 15;
    const int groups = Groups(mask);
    const bool hp = job.headPosition != 0;
    const bool twoBit = job.colorBits == 2;
    switch (type) {
        case 0:
        case 1:
            // Type 1 differs from type 0 only in its empty end rows, which leave 126 used rows
            // instead of 128.
            h = MakeHead(256, 128, type == 1 ? 1 : 0, type == 1 ? 1 : 0);
            h.streams = General(type, mask, 64);
            break;
        case 2:
            h = MakeHead(1024, 512, 6, 6);
            h.streams = General(type, mask, 256);
            break;
        case 3:
            h = MakeHead(512, 512, 1, 1);
            h.streams = General(type, mask, 128);
            break;
        case 4:
        case 5:
            h = MakeHead(512, 256, 1, 1);
            h.streams = General(type, mask, 128);
            break;
        case 6:
            h = MakeHead(256, 256, 1, 1);
            h.dpiBase = 64;
            h.streams = General(type, mask, 64);
            break;
        case 7:
            // Slot 1's layouts have their high and low bits the other way round from slot 0's, in
            // step with the opposite walk. Head position swaps which bytes of the word each slot
            // reads, and the two slots never share a bit.
            h = MakeHead(512, 256, 0, 0, true, 360, 1);
            // The pair faces each other: slot 0 walks its nozzles from the last, slot 1 from the first.
            h.streams = {{0, 128, hp ? kL6 : kS6, 0, 0, Carries::Dots, Walk::Down},
                         {0, 128, hp ? kM6 : kN6, 1, 0, Carries::Dots, Walk::Up}};
            break;
        case 8:
            h = MakeHead(1024, 256, 1, 1);
            if (mask == 7)
                h.streams = Family({&kE4, &kO4, &kR4}, groups, 128, 128);
            else if (mask == 15)
                h.streams = Sub({{&kQ0, 0}, {&kQ1, 1}, {&kQ2, 2}, {&kQ3, 3}}, 128, 128);
            else
                h.streams = General(type, mask, 128);
            // The General streams start at word 0 and are moved here; those of the other two
            // branches already start at 128.
            for (Stream& s : h.streams) s.firstWord = 128;  // the column's first half stays blank
            break;
        case 9:
            h = MakeHead(1024, 512, 1, 1);
            if (mask == 7 || mask == 15)
                h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            else
                h.streams = General(type, mask, 256);
            break;
        case 10:
            h = MakeHead(1024, 256, 1, 1, true, 360, 1);
            if (mask == 1 || mask == 3) h.streams = Family({&kE6, &kO6}, groups, 128, 128);
            break;
        case 11:
        case 13:
            h = MakeHead(1024, 512, 1, 1, true, 360, 1);
            if (mask == 1 || mask == 3) h.streams = Family({&kE6, &kO6}, groups, 256);
            break;
        case 12:
            h = MakeHead(512, 256, 1, 1);
            h.dpiBase = 90;
            h.feed = 4;
            if (mask == 1 && !twoBit) h.streams = Family({&kE6}, 1, 128);
            // A drop of two bits: its high bit at the even positions.
            if (mask == 1 && twoBit) {
                // Both streams cover the same words and the same rows, and each drop is put
                // together from the two. For plane 0 the high bits are at 26 and 10, the low bits
                // at 27 and 11.
                h.streams = {{0, 128, kE6, 0, 0, Carries::HighBits}, {0, 128, kO6, 0, 0, Carries::LowBits}};
            }
            break;
        case 14:
            h = MakeHead(1024, 512, 1, 1, true, 360, 1);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 17:
            h = MakeHead(1024, 512, 6, 6);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 18:
            h = MakeHead(1024, 512, 6, 6);
            // Up to two groups carry six inks each; three or four groups carry four inks each,
            // planes 2 to 5.
            h.streams =
                mask <= 3 ? Family({&kE6, &kO6}, groups, 256) : Family({&kE4, &kO4, &kR4, &kT4}, groups, 256);
            break;
        case 19:
            h = MakeHead(768, 384, 1, 1);
            h.streams = Family({&kE4, &kO4, &kR4, &kT4}, groups, 192);
            break;
        case 20:
            h = MakeHead(768, 384, 1, 1);
            h.streams =
                mask <= 3 ? Family({&kE6, &kO6}, groups, 192) : Family({&kE4, &kO4, &kR4, &kT4}, groups, 192);
            break;
        case 21:
            h = MakeHead(512, 256, 1, 1, true, 180, 2);
            if (mask == 1 && !twoBit) h.streams = Family({&kE6}, 1, 128);
            if (mask == 3 && !twoBit) h.streams = Family({&kE4, &kE4h}, 2, 128);
            // A drop of two bits: its high bit at the odd positions.
            if (mask == 1 && twoBit) {
                h.streams = {{0, 128, kO6, 0, 0, Carries::HighBits}, {0, 128, kE6, 0, 0, Carries::LowBits}};
            }
            if (mask == 3 && twoBit) {
                h.streams = {{0, 128, kO4, 0, 0, Carries::HighBits},
                             {0, 128, kO4h, 1, 0, Carries::HighBits},
                             {0, 128, kE4, 0, 0, Carries::LowBits},
                             {0, 128, kE4h, 1, 0, Carries::LowBits}};
            }
            break;
        case 22:
            h = MakeHead(720, 184, 0, 4, true, 360, 1);
            if (mask == 3) h.streams = Halves({hp ? &kO4 : &kO4h, hp ? &kE4 : &kE4h}, true);
            break;
        case 23:
            h = MakeHead(720, 184, 0, 4);
            if (mask == 1) h.streams = Halves({hp ? &kT23 : &kT23r}, true);
            break;
        case 24:
            h = MakeHead(720, 184, 0, 4, true, 360, 1);
            if (mask == 15) {
                // Head position moves every slot to the other byte of each half word: slots 0 and
                // 1 trade layouts with slots 2 and 3.
                h.streams = Halves(
                    {hp ? &kO4 : &kO4h, hp ? &kE4 : &kE4h, hp ? &kO4h : &kO4, hp ? &kE4h : &kE4}, true);
            }
            break;
        case 25:
            h = MakeHead(720, 184, 0, 4);
            if (mask == 1) h.streams = Halves({hp ? &kT25 : &kT25r}, false);
            break;
        case 26:
            h = MakeHead(768, 192, 0, 0);
            // One nozzle a word makes 192 words feed 192 rows, where a stream of dots would feed
            // twice as many.
            h.dpiBase = 150;
            // One word a nozzle, its drop in two bits.
            if (mask == 1) h.streams = {{0, 192, hp ? kT26 : kT26r, 0, 0, Carries::Drops}};
            break;
        case 27:
            h = MakeHead(768, 192, 0, 0, true, 300, 1);  // no column layout: it sends nothing
            break;
        default:
            break;  // 15, 16: no head
    }
    // The channels of these heads are staggered: output channels 0, 2, 4 and 6 of types 23 and 26 stand a
    // pitch ahead of the others, channels 0, 1 and 5 of type 25 half a pitch (the host stream delays them
    // as much, to the whole line).
    if (type == 23 || type == 26) h.channelLead = {1, 0, 1, 0, 1, 0, 1, 0};
    // Channel c prints plane 7 - c, so the half pitch applies to planes 7, 6 and 2.
    if (type == 25) h.channelLead = {0.5, 0.5, 0, 0, 0, 0.5, 0, 0};
    h.fineWindow = type == 13 || (type >= 22 && type <= 27);
    h.subSampled = h.fineWindow;
    // Type 7 sets its streams without checking the mask, so a mask with a gap, or none, is turned
    // away here.
    if (groups == 0) h.streams.clear();
    return h;
}

// Rows are counted from the first used one, and the highest slot is on top. For type 2 with two
// groups, 500 rows are used: row 6 of slot 1 is at 0, its last used row 505 at 499, and row 6 of
// slot 0 follows at 500. `plane` must be 0 to 7, as it indexes channelLead.
double NozzlePitches(const Head& h, int groups, int slot, int row, int plane) {
    const int used = h.rows - h.emptyFirst - h.emptyLast;
    const int fromTop = groups - 1 - slot;
    const int r = row - h.emptyFirst;
    if (!h.staggered) return fromTop * used + r - h.channelLead[static_cast<size_t>(7 - plane)];
    // Pairs from the top; the first head of a pair is the odd slot (with one group, the lone slot 0
    // stands as a partner).
    const int pair = fromTop / 2;
    // Type 14 with four groups uses 510 rows a head. Row 1 of slot 3 is at 0 and row 1 of slot 2
    // at 1, then each head's rows go up by 2. The next pair starts at 1020, and a lone head starts
    // at 1.
    const bool first = fromTop % 2 == 0 && groups > 1;
    return pair * 2 * used + 2 * r + (first ? 0 : 1);
}

// At 720 dpi across, a sub-sampled head gives 4, or 2 in the 360 mode, which types 13 and 26
// ignore. Below 360 dpi every column is fired in one pass.
int Multiplier(const MediaJob& job, const Head& h) {
    if (!h.subSampled || job.xDpi < 360) return 1;
    if (job.mode360 == 1 && job.headType != 26 && job.headType != 13) return job.xDpi / 360;
    return job.xDpi / 180;
}

// Each row of the table holds every phase below its multiplier once, so multiplier * divisor
// passes in a row cover all columns. The row for 16 is not a plain bit reversal (index 10 gives 7,
// not 5), so it cannot be replaced by a formula of that kind.
int Phase(int multiplier, int divisor, int pass) {
    static const std::vector<std::vector<int>> kOrder = {
        {0},
        {0, 1},
        {0, 1, 2, 3},
        {0, 4, 2, 6, 1, 5, 3, 7},
        {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 7, 15, 3, 11, 5, 13}};
    int index = 0;
    switch (multiplier) {
        case 2:
            index = 1;
            break;
        case 4:
            index = 2;
            break;
        case 8:
            index = 3;
            break;
        case 16:
            index = 4;
            break;
        default:
            // Multipliers outside the table, 1 among them, fire at phase 0, and `divisor` is not
            // used for them.
            return 0;
    }
    // With multiplier 8 and divisor 2, pass 5 gives 5 % 16 / 2 = 2, which is phase 2, and pass 6
    // moves on to phase 6. `divisor` must be above zero and `pass` not negative, or the division
    // or the index fails.
    return kOrder[static_cast<size_t>(index)][static_cast<size_t>((pass % (multiplier * divisor)) / divisor)];
}

}  // namespace testing_support::media_heads
