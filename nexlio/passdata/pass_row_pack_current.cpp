// The packers of head types 22 to 27 (heads of 180 and 192 nozzle rows).
//
// Types 22 to 25: a column of two halves of 90 words; each half is filled from one 23-byte source block
// per sub-column (92 dots, of which 90 are sent). Type 26: 192 words, one a nozzle, from its column's
// two 24-byte blocks of the drops' low and high bits.
// Type 27 packs nothing.
#include "nexlio/passdata/pass_row_pack_plan.h"
#include "nexlio/passdata/trans_column.h"

namespace nexlio::pack_detail {
namespace {

constexpr int kBlockBytes = 23;
constexpr int kHalfWords = 90;

// Type 22 with pack shift 1 and 2; the head position 0 forms lie 8 bits above the head position 1 forms.
constexpr Layout kShift1First = MakeLayout({2, 3, 4, 5}, {19, 23, 17, 21}, {3, 7, 1, 5});
constexpr Layout kShift1Second = MakeLayout({2, 3, 4, 5}, {20, 16, 22, 18}, {4, 0, 6, 2});
constexpr Layout kShift1FirstH = MakeLayout({2, 3, 4, 5}, {27, 31, 25, 29}, {11, 15, 9, 13});
constexpr Layout kShift1SecondH = MakeLayout({2, 3, 4, 5}, {28, 24, 30, 26}, {12, 8, 14, 10});
constexpr Layout kShift2SecondH = MakeLayout({2, 3, 4, 5}, {24, 28, 26, 30}, {8, 12, 10, 14});
// Shift 2 with head position 1 is given only for head position 0; this is that arrangement 8 bits
// lower, as with shift 1, so that no two channels share a bit.
constexpr Layout kShift2Second = MakeLayout({2, 3, 4, 5}, {16, 20, 18, 22}, {0, 4, 2, 6});

constexpr Layout kT23 =
    MakeLayout({0, 1, 2, 3, 4, 5, 6, 7}, {23, 22, 21, 20, 19, 18, 17, 16}, {7, 6, 5, 4, 3, 2, 1, 0});
constexpr Layout kT23h =
    MakeLayout({0, 1, 2, 3, 4, 5, 6, 7}, {31, 30, 29, 28, 27, 26, 25, 24}, {15, 14, 13, 12, 11, 10, 9, 8});
constexpr Layout kT25 = MakeLayout({6, 4, 2, 3, 5, 7}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
constexpr Layout kT25h = MakeLayout({6, 4, 2, 3, 5, 7}, {29, 28, 27, 26, 25, 24}, {13, 12, 11, 10, 9, 8});

constexpr int kT26BlockBytes = 24;
constexpr Layout kT26Even = MakeLayout({0, 2, 4}, {13, 11, 9}, {29, 27, 25});
constexpr Layout kT26Odd = MakeLayout({1, 3, 5}, {12, 10, 8}, {28, 26, 24});
constexpr Layout kT26EvenH = MakeLayout({0, 2, 4}, {29, 27, 25}, {13, 11, 9});
constexpr Layout kT26OddH = MakeLayout({1, 3, 5}, {28, 26, 24}, {12, 10, 8});

// One sub-column of types 22 to 25: its layout for each head position and its source blocks.
struct HalfSub {
    const Layout* forward;   // head position 1
    const Layout* backward;  // head position 0
    int oneBitBlock;
    int twoBitBlocks[2];  // half 1, half 2 with pack reverse 0
};

struct HalfMember {
    int groupsMask;
    int subCount;
    HalfSub sub[4];
    int dpiModeHalf;  // the one half written with one-bit pixels and dpi mode 2
};

const HalfMember* Member(int type) {
    static constexpr HalfMember k22{3, 2, {{&kO4, &kO4h, 0, {2, 0}}, {&kE4, &kE4h, 1, {3, 1}}}, 1};
    static constexpr HalfMember k23{1, 1, {{&kT23, &kT23h, 0, {1, 0}}}, 1};
    static constexpr HalfMember k24{15,
                                    4,
                                    {{&kO4, &kO4h, 0, {4, 0}},
                                     {&kE4, &kE4h, 1, {5, 1}},
                                     {&kO4h, &kO4, 2, {6, 2}},
                                     {&kE4h, &kE4, 3, {7, 3}}},
                                    1};
    static constexpr HalfMember k25{1, 1, {{&kT25, &kT25h, 0, {0, 1}}}, 0};
    switch (type) {
        case 22:
            return &k22;
        case 23:
            return &k23;
        case 24:
            return &k24;
        case 25:
            return &k25;
        default:
            return nullptr;
    }
}

// Type 22's layout of sub-column `sub` for a pack shift; null for shifts that pack nothing.
const Layout* Type22Layout(int shift, int sub, bool forward) {
    switch (shift) {
        case 0:
            return sub == 0 ? (forward ? &kO4 : &kO4h) : (forward ? &kE4 : &kE4h);
        case 1:
            return sub == 0 ? (forward ? &kShift1First : &kShift1FirstH)
                            : (forward ? &kShift1Second : &kShift1SecondH);
        case 2:
            return sub == 0 ? (forward ? &kShift1First : &kShift1FirstH)
                            : (forward ? &kShift2Second : &kShift2SecondH);
        default:
            return nullptr;
    }
}

void PlanHalves(RowPackerBuilder& builder, const HalfMember& member) {
    const PackRequest& request = builder.request();
    const int type = request.headType;
    const PackSettings& settings = request.settings;
    if (request.groupsMask != member.groupsMask) {
        builder.SetStatus(PackStatus::NothingWritten);
        return;
    }
    bool twoBit;
    if (request.width == 2 * kBlockBytes) {
        twoBit = false;
    } else if (request.width == 4 * kBlockBytes) {
        twoBit = true;
    } else {
        builder.SetStatus(PackStatus::RefusedWidth);
        return;
    }
    if (type == 22 && Type22Layout(settings.shift, 0, true) == nullptr) {
        builder.SetStatus(PackStatus::NothingWritten);
        return;
    }
    if (DensityRowHeads(type) > 0) builder.UseDensityRow();
    if (type == 23 && settings.blankColumns == 1) builder.BlankSource();

    const bool forward = builder.headPositionForward();
    for (int half = 0; half < 2; ++half) {
        if (!twoBit && settings.dpiMode == 2 && half != member.dpiModeHalf) continue;
        // Head position 1 sends bytes 0 to 21 and the first two dots of byte 22; head position 0
        // bytes 22 down to 1, leaving the half's last two words as they were.
        builder.BeginRun(kHalfWords * half, kBlockBytes - 1, forward ? 2 : 0);
        for (int s = 0; s < member.subCount; ++s) {
            const HalfSub& sub = member.sub[s];
            int block = sub.oneBitBlock;
            if (twoBit) block = sub.twoBitBlocks[settings.reverse != 0 ? 1 - half : half];
            const Layout* layout = forward ? sub.forward : sub.backward;
            if (type == 22) layout = Type22Layout(settings.shift, s, forward);
            builder.AddSubColumn(kBlockBytes * block, kBlockBytes, *layout);
        }
    }
    builder.SetStatus(PackStatus::Packed);
}

void PlanType26(RowPackerBuilder& builder) {
    const PackRequest& request = builder.request();
    if (request.groupsMask != 1) {
        builder.SetStatus(PackStatus::NothingWritten);
        return;
    }
    // Two-bit pixels only: one-bit columns (width 48) are refused.
    if (request.width != 96) {
        builder.SetStatus(PackStatus::RefusedWidth);
        return;
    }
    // The head takes one word a nozzle, its drop in that word's two bits for each channel. A two-bit
    // pixel column of the pass is two blocks of 24 bytes, one bit a nozzle; the second carries the high
    // bits (the large drop) and the first the low ones, exchanged by the pack reverse flag, as on types
    // 22 to 25. They are made into one drop a nozzle, walked from the first nozzle or the last.
    const int highBlock = request.settings.reverse != 0 ? 0 : 1;
    if (!builder.InterleaveBitBlocks(kT26BlockBytes * highBlock, kT26BlockBytes * (1 - highBlock),
                                     kT26BlockBytes)) {
        builder.SetStatus(PackStatus::NoPacker);
        return;
    }
    const bool forward = builder.headPositionForward();
    builder.BeginRun(0, 2 * kT26BlockBytes, 0);
    builder.AddSubColumn(0, 2 * kT26BlockBytes, forward ? kT26Even : kT26EvenH);
    builder.AddSubColumn(0, 2 * kT26BlockBytes, forward ? kT26Odd : kT26OddH);
    builder.SetStatus(PackStatus::Packed);
}

}  // namespace

void PlanCurrentHeadPacker(RowPackerBuilder& builder) {
    const int type = builder.request().headType;
    if (const HalfMember* member = Member(type)) {
        PlanHalves(builder, *member);
    } else if (type == 26) {
        PlanType26(builder);
    } else {
        builder.SetStatus(PackStatus::NothingWritten);  // type 27: the column stays blank
    }
}

}  // namespace nexlio::pack_detail
