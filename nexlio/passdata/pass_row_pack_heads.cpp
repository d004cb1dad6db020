// The packers of head types 7 to 14 and 17 to 21, and of types 8 and 9 with the group masks that the
// general packer leaves to them. Each walks its source sub-columns together, one word per dot, and
// differs from the others only in which sub-columns it takes, where their channels sit in the word, the
// group masks it serves and the words of the column it fills.
#include "nexlio/passdata/pass_row_pack_plan.h"

namespace nexlio::pack_detail {
namespace {

constexpr Layout kR4 = MakeLayout({2, 3, 4, 5}, {27, 26, 25, 24}, {11, 10, 9, 8});
constexpr Layout kT4 = MakeLayout({2, 3, 4, 5}, {31, 30, 29, 28}, {15, 14, 13, 12});
constexpr Layout kL6 = MakeLayout({0, 1, 2, 3, 4, 5}, {21, 20, 19, 18, 17, 16}, {5, 4, 3, 2, 1, 0});
constexpr Layout kM6 = MakeLayout({0, 1, 2, 3, 4, 5}, {13, 12, 11, 10, 9, 8}, {29, 28, 27, 26, 25, 24});
constexpr Layout kN6 = MakeLayout({0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {21, 20, 19, 18, 17, 16});

// The member of one request: the width of its column as the stream passes it (0: the request is the
// general packer's), where its words start, the length of its sub-columns and their
// layouts in source order (one sub-column length apart); none when it serves the mask by writing nothing.
struct Member {
    int width = 0;
    int wordStart = 0;
    int length = 0;
    bool halveOffset = false;
    int count = 0;
    const Layout* sub[4] = {};
};

// Four groups of a 64-byte head column: types 14, 17, 18 and 9 with four groups.
constexpr const Layout* kQuads[4] = {&kE4, &kO4, &kR4, &kT4};

// Types 17 to 20: channels 2 to 5 of each group (types 18 and 20 all six channels of one or two groups).
Member Groups(int width, int length, int mask, bool sixChannels) {
    Member m{width, 0, length, false, 0, {}};
    const int groups = mask == 1 ? 1 : mask == 3 ? 2 : mask == 7 ? 3 : mask == 15 ? 4 : 0;
    if (sixChannels && groups <= 2) {
        m.sub[0] = &kE6;
        m.sub[1] = &kO6;
    } else {
        for (int i = 0; i < 4; ++i) m.sub[i] = kQuads[i];
    }
    m.count = groups;
    return m;
}

// The member for a request; width 0 when the request is the general packer's.
Member Find(const PackRequest& r) {
    const int mask = r.groupsMask;
    const bool swap = r.settings.reverse != 0;
    switch (r.headType) {
        case 8:
            // Three 32-byte heads in columns that the stream addresses as 64-byte ones: every other
            // column would be skipped unless the offset is halved, as the general packer does.
            if (mask == 7) return Member{128, 128, 32, true, 3, {&kE4, &kO4, &kR4}};
            return {};
        case 9:
            if (mask == 7) return Member{128, 0, 64, false, 3, {&kE4, &kO4, &kR4}};
            if (mask == 15) return Member{128, 0, 64, false, 4, {&kE4, &kO4, &kR4, &kT4}};
            return {};
        case 10:
            // A pair of 32-byte heads addressed as 64-byte ones: the offset is halved, as for type 8.
            if (mask == 1) return Member{128, 128, 32, true, 1, {&kE6}};
            if (mask == 3) return Member{128, 128, 32, true, 2, {&kE6, &kO6}};
            return Member{128, 128, 32, true, 0, {}};
        case 11:
        case 13:
            if (mask == 1) return Member{128, 0, 64, false, 1, {&kE6}};
            if (mask == 3) return Member{128, 0, 64, false, 2, {&kE6, &kO6}};
            return Member{128, 0, 64, false, 0, {}};
        case 12:
            // Two-bit columns hold two pass columns; the pack reverse setting exchanges their places.
            if (mask != 1) return Member{r.width == 128 ? 128 : 64, 0, 32, false, 0, {}};
            if (r.width == 128) {
                return swap ? Member{128, 0, 32, false, 2, {&kE6, &kO6}}
                            : Member{128, 0, 32, false, 2, {&kO6, &kE6}};
            }
            return Member{64, 0, 32, false, 1, {&kE6}};
        case 14:
            return Member{128, 0, 64, false, 4, {&kE4, &kO4, &kR4, &kT4}};
        case 17:
        case 18:
            return Groups(128, 64, mask, r.headType == 18);
        case 19:
        case 20:
            return Groups(96, 48, mask, r.headType == 20);
        case 21:
            if (r.width == 128) {
                if (mask == 1) {
                    return swap ? Member{128, 0, 32, false, 2, {&kO6, &kE6}}
                                : Member{128, 0, 32, false, 2, {&kE6, &kO6}};
                }
                if (mask == 3) {
                    return swap ? Member{128, 0, 32, false, 4, {&kO4, &kO4h, &kE4, &kE4h}}
                                : Member{128, 0, 32, false, 4, {&kE4, &kE4h, &kO4, &kO4h}};
                }
                return Member{128, 0, 32, false, 0, {}};
            }
            if (mask == 1) return Member{64, 0, 32, false, 1, {&kE6}};
            if (mask == 3) return Member{64, 0, 32, false, 2, {&kE4, &kE4h}};
            return Member{64, 0, 32, false, 0, {}};
        default:
            return {};
    }
}

// The width check of the members: a multiple of 32 bytes (of 16 for types 19 and 20). The sub-columns
// and the words they fill are the member's own, whatever the width; only types 12 and 21 lay out their
// one- and two-bit columns differently, so they take those two widths alone.
bool WidthAccepted(const PackRequest& r) {
    if (r.width <= 0) return false;
    if (r.headType == 12 || r.headType == 21) return r.width == 64 || r.width == 128;
    return r.width % (r.headType == 19 || r.headType == 20 ? 16 : 32) == 0;
}

}  // namespace

bool PlanHeadPacker(RowPackerBuilder& builder) {
    const PackRequest& request = builder.request();
    if (request.headType == 7) {
        if (!WidthAccepted(request)) {
            builder.SetStatus(PackStatus::RefusedWidth);
            return true;
        }
        // The two heads are walked in opposite directions whatever the head position; the head position
        // picks the bit positions instead.
        const bool first = request.headPosition != 0;
        builder.BeginRun(0, 32, 0);
        builder.AddWalk(31, -1, true, first ? kL6 : kS6);
        builder.AddWalk(32, 1, false, first ? kM6 : kN6);
        builder.SetStatus(PackStatus::Packed);
        return true;
    }
    const Member m = Find(request);
    if (m.width == 0) return false;
    if (!WidthAccepted(request)) {
        builder.SetStatus(PackStatus::RefusedWidth);
        return true;
    }
    if (m.count == 0) {
        builder.SetStatus(PackStatus::NothingWritten);
        return true;
    }
    if (m.halveOffset) builder.SetOffsetScale(1, 2);
    builder.BeginRun(m.wordStart, m.length, 0);
    for (int i = 0; i < m.count; ++i) builder.AddSubColumn(i * m.length, m.length, *m.sub[i]);
    builder.SetStatus(PackStatus::Packed);
    return true;
}

}  // namespace nexlio::pack_detail
