/*
 * Maps a head type to its page kinds and to the captions of those pages. Both functions branch on
 * WithoutSamePage, so position i in the kinds and in the caption table means the same page; a
 * change to one list needs the same change in the other.
 */
#include "ulvora/page_captions.h"

#include <array>

namespace ulvora {

namespace {

bool WithoutSamePage(int printerType) {
    return printerType >= 3 && printerType <= 5;
}

constexpr std::array<std::string_view, 4> kFourPages = {"Printer", "Different", "Double Direction", "Vert"};
constexpr std::array<std::string_view, 5> kType22Pages = {"Printer", "Uni-color", "Head Adjustment",
                                                          "Bi-Direction", "Step"};
constexpr std::array<std::string_view, 5> kFivePages = {"Printer", "Same", "Different", "Double Direction",
                                                        "Vert"};

template <size_t N>
std::string_view Entry(const std::array<std::string_view, N>& table, int index) {
    // The sign is tested before the cast, since a negative index would turn into a huge size_t.
    return index >= 0 && static_cast<size_t>(index) < N ? table[static_cast<size_t>(index)]
                                                        : std::string_view();
}

}  // namespace

std::vector<PageKind> PageKindsFor(int printerType) {
    if (WithoutSamePage(printerType))
        return {PageKind::Printer, PageKind::Different, PageKind::BiDirection, PageKind::Vert};
    return {PageKind::Printer, PageKind::Same, PageKind::Different, PageKind::BiDirection, PageKind::Vert};
}

std::string_view PageCaption(int printerType, int index) {
    if (WithoutSamePage(printerType)) return Entry(kFourPages, index);
    // Type 22 has the usual five kinds under other names: index 1 is still PageKind::Same but
    // reads "Uni-color".
    if (printerType == 22) return Entry(kType22Pages, index);
    return Entry(kFivePages, index);
}

}  // namespace ulvora
