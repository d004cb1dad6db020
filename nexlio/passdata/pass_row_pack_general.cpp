// The general packer: types 0 to 6, and 8 and 9 with the group masks that have no packer of their own.
#include "nexlio/passdata/pass_row_pack_plan.h"

namespace nexlio::pack_detail {
namespace {

constexpr Layout kP6a = MakeLayout({0, 1, 2, 3, 4, 5}, {27, 26, 25, 24, 22, 20}, {11, 10, 9, 8, 6, 4});
constexpr Layout kP6b = MakeLayout({0, 1, 2, 3, 4, 5}, {31, 30, 29, 28, 23, 21}, {15, 14, 13, 12, 7, 5});
constexpr Layout kQ0 = MakeLayout({0, 1, 2, 3}, {27, 26, 25, 24}, {11, 10, 9, 8});
constexpr Layout kQ1 = MakeLayout({0, 1, 2, 3}, {31, 30, 29, 28}, {15, 14, 13, 12});
constexpr Layout kQ2 = MakeLayout({0, 1, 2, 3}, {23, 22, 21, 20}, {7, 6, 5, 4});
constexpr Layout kQ3 = MakeLayout({0, 1, 2, 3}, {19, 18, 17, 16}, {3, 2, 1, 0});
constexpr Layout kE4a = MakeLayout({0, 1, 2, 3}, {26, 24, 22, 20}, {10, 8, 6, 4});
constexpr Layout kO4a = MakeLayout({0, 1, 2, 3}, {27, 25, 23, 21}, {11, 9, 7, 5});
constexpr Layout kE4b = MakeLayout({0, 1, 2, 3}, {30, 28, 18, 16}, {14, 12, 2, 0});
constexpr Layout kO4b = MakeLayout({0, 1, 2, 3}, {31, 29, 19, 17}, {15, 13, 3, 1});

struct SubColumn {
    int start;  // in sub-column lengths
    const Layout* layout;
};

// The sub-columns of one cell of the layout table. Each open group's sub-column lies where the pass
// column holds that group's rows, one sub-column length after the last (16 bytes on types 0 and 1).
struct Cell {
    int count = 0;
    SubColumn sub[4] = {};
};

// The cell for a type (0 to 6, 8, 9) and mask; count 0 when the mask has no layout, and also where the
// transfer column cannot carry every open group's rows: type 3 with three or four groups (192 and 256
// bytes of four channels for 128 words of four-channel layouts), type 6 with two or more (64 bytes of
// six channels for 64 words of six-channel layouts). Sending part of the groups would leave their rows
// blank while the job looks printed.
Cell LayoutCell(int type, int mask) {
    if (mask == 7 || mask == 15) {
        if (type == 3 || type == 6) return Cell{};
        Cell cell{3, {{0, &kQ0}, {1, &kQ1}, {2, &kQ2}, {3, &kQ3}}};
        if (mask == 15) cell.count = 4;
        return cell;
    }
    if (mask == 1) {
        switch (type) {
            case 3:
            case 6:
                // The head's two halves: the first in the even positions of each word, the second in
                // the odd ones.
                return Cell{2, {{0, &kE6}, {1, &kO6}}};
            case 4:
            case 5:
            case 8:
            case 9:
                return Cell{1, {{0, &kE6}}};
            default:
                return Cell{1, {{0, &kS6}}};
        }
    }
    if (mask == 3) {
        switch (type) {
            case 3:
                return Cell{4, {{0, &kE4a}, {1, &kO4a}, {2, &kE4b}, {3, &kO4b}}};
            case 4:
            case 5:
            case 8:
            case 9:
                return Cell{2, {{0, &kE6}, {1, &kO6}}};
            case 6:
                return Cell{};
            default:
                return Cell{2, {{0, &kP6a}, {1, &kP6b}}};
        }
    }
    return Cell{};
}

// The width that makes the head type's column: 2 x its head column bytes.
int ColumnWidth(int type) {
    switch (type) {
        case 3:
        case 4:
        case 5:
            return 64;
        case 2:
        case 8:
        case 9:
            return 128;
        default:
            return 32;
    }
}

}  // namespace

void PlanGeneralPacker(RowPackerBuilder& builder) {
    const PackRequest& request = builder.request();
    int type = request.headType;
    const int mask = request.groupsMask;
    if (type < 0 || type > 27 || type == 15 || type == 16) type = 0;  // these codes pack as type 0
    // Wider columns would not fit the transfer column; narrower ones leave part of it unmade.
    if (request.width != ColumnWidth(type)) {
        builder.SetStatus(PackStatus::RefusedWidth);
        return;
    }
    Cell cell = LayoutCell(type, mask);
    if (cell.count == 0) {
        builder.SetStatus(PackStatus::NothingWritten);
        return;
    }
    int width = request.width;
    int wordStart = 0;
    if (type == 3 || type == 6) builder.SetOffsetScale(2, 1);
    if (type == 8) {
        builder.SetOffsetScale(1, 2);
        width /= 2;
        wordStart = 128;
    }
    const int length = width / 2;
    const bool pairType = type == 0 || type == 1 || type == 2 || type == 6;
    const bool constantDot3 = pairType && mask == 3 && request.headPosition == 0 && request.highToLow == 0;
    builder.BeginRun(wordStart, length, 0, constantDot3);
    for (int i = 0; i < cell.count; ++i) {
        builder.AddSubColumn(length * cell.sub[i].start, length, *cell.sub[i].layout);
    }
    builder.SetStatus(PackStatus::Packed);
}

}  // namespace nexlio::pack_detail
