/*
 * Answers questions about a printer head from one compile-time table, with a row per head-type
 * code. MakeIndex turns the table into an array of row pointers indexed by code, and every public
 * function reaches its row through FindHeadType. A code without a row gets a neutral answer
 * instead of an error: no rows or bytes, feed 1, resolution base 180, or false. Nothing here
 * changes at run time; only UsableHeadRows also reads the job's parameters.
 */
#include "nexlio/passdata/head_types.h"

#include <algorithm>
#include <array>

#include "nexlio/param/print_param.h"

namespace nexlio {

namespace {

// Short names for the table below. Its rows are positional, so values must stay in the field order
// of HeadType: swapping two neighbouring ints or bools still compiles.
constexpr auto NS = UnusedRowsRule::NotSubtracted;
constexpr auto ONCE = UnusedRowsRule::Once;
constexpr auto PER = UnusedRowsRule::PerGroup;
constexpr auto LVL = UnusedRowsRule::OverlapByLevel;
constexpr auto RN = PassRowsRounding::None;
constexpr auto RA = PassRowsRounding::A;
constexpr auto RB = PassRowsRounding::B;
constexpr auto RC = PassRowsRounding::C;
constexpr auto SOLID = ColorBlockKind::Solid;
constexpr auto HATCH = ColorBlockKind::HatchedOneGroup;
constexpr auto EMPTY = ColorBlockKind::EmptyOneGroup;

// clang-format off
// code, rows, half rows, not-use, step rows, half step, feed, dpi base, spray, temperature,
// column bytes, unused rule, rounding, block rows, block kind, groups served, groups required, sub-sampled
// columns, even touch rows,
// min touch rows, mask rows per touch row, fixed mask rows, mask row x sub-sampling, half builders,
// mirror turns direction
constexpr HeadType kHeadTypes[] = {
    { 0, 128, 128, false, 128, 128, 2, 180, false, false, 16, NS,   RN, 128, SOLID, 4, 1, false, false, 0, 1,  0, false, false, true},
    { 1, 126, 126, false, 128, 128, 2, 180, true,  true,  16, NS,   RN,   0, SOLID, 4, 1, false, false, 0, 1,  0, false, false, true},
    { 2, 500, 500, false, 500, 500, 2, 180, false, false, 64, NS,   RN,   0, EMPTY, 2, 1, false, false, 0, 1,  0, false, false, true},
    { 3, 510, 510, true,  510, 510, 2, 180, true,  false, 64, ONCE, RA, 511, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    { 4, 254, 254, true,  254, 254, 2, 180, true,  false, 32, ONCE, RA, 255, HATCH, 3, 1, false, false, 1, 1,  0, false, false, true},
    { 5, 254, 254, true,  254, 254, 2, 180, true,  false, 32, ONCE, RA, 255, HATCH, 3, 1, false, false, 1, 1,  0, false, false, true},
    { 6, 254, 254, true,  254, 254, 2,  64, false, false, 32, PER,  RB, 255, HATCH, 2, 1, false, false, 0, 1,  0, false, false, false},
    { 7, 256, 256, true,  256, 256, 1, 360, true,  false, 32, ONCE, RA, 255, HATCH, 2, 2, false, false, 1, 1,  0, false, false, true},
    { 8, 254, 254, true,  254, 254, 2, 180, true,  false, 32, ONCE, RA, 255, HATCH, 3, 1, false, false, 1, 1,  0, false, false, true},
    { 9, 510, 510, true,  510, 510, 2, 180, true,  false, 64, ONCE, RA, 511, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    {10, 254, 254, true,  254, 254, 1, 360, true,  false, 32, ONCE, RA, 255, HATCH, 2, 2, false, true,  1, 1,  0, false, false, true},
    {11, 510, 510, true,  510, 510, 1, 360, true,  false, 64, ONCE, RA, 511, HATCH, 2, 2, false, true,  1, 1,  0, false, false, true},
    {12, 254, 254, true,  255, 255, 4,  90, true,  false, 32, ONCE, RA, 255, HATCH, 2, 1, false, false, 1, 1,  0, false, false, true},
    {13, 510, 510, true,  510, 510, 1, 360, true,  false, 64, ONCE, RA, 511, HATCH, 2, 2, true,  true,  1, 1,  0, false, false, true},
    {14, 510, 510, true,  510, 510, 1, 360, true,  false, 64, ONCE, RA, 511, HATCH, 4, 4, false, true,  1, 1,  0, false, false, true},
    {17, 500, 500, true,  500, 500, 2, 180, false, false, 64, ONCE, RA, 500, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    {18, 500, 500, true,  500, 500, 2, 180, false, false, 64, ONCE, RA, 500, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    {19, 382, 382, true,  382, 382, 2, 180, false, false, 48, ONCE, RA, 382, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    {20, 382, 382, true,  382, 382, 2, 180, false, false, 48, ONCE, RA, 382, HATCH, 4, 1, false, false, 1, 1,  0, false, false, true},
    {21, 254, 254, true,  255, 255, 2, 180, true,  false, 32, ONCE, RA, 255, HATCH, 2, 2, false, false, 1, 1,  0, false, false, true},
    {22, 180, 180, true,  180, 180, 1, 360, true,  false, 23, LVL,  RC, 180, EMPTY, 2, 1, true,  true,  1, 1,  0, false, false, true},
    {23, 180,  90, true,  180,  90, 2, 180, true,  false, 23, LVL,  RA, 180, SOLID, 1, 1, true,  false, 1, 1,  0, false, true,  true},
    {24, 180, 180, true,  180, 180, 1, 360, true,  false, 23, LVL,  RC, 180, EMPTY, 4, 1, true,  true,  1, 1,  0, true,  false, true},
    {25, 180,  90, true,  180,  90, 2, 180, true,  false, 23, LVL,  RA, 180, SOLID, 1, 1, true,  false, 1, 1,  0, false, true,  true},
    {26, 192,  96, true,  192,  96, 2, 150, true,  false, 24, LVL,  RA, 192, SOLID, 1, 1, true,  false, 1, 1,  0, false, true,  true},
    {27, 192, 192, true,  180, 180, 1, 300, true,  false, 24, LVL,  RC, 192, EMPTY, 2, 1, true,  true,  1, 1,  0, false, false, true},
};
// clang-format on

constexpr std::array<const HeadType*, 28> MakeIndex() {
    // Starts with every pointer null, so codes that no row claims (15 and 16) stay null. A code
    // above 27 in the table would index past the array and stop the constant evaluation, so a new
    // type there needs a larger index. Two rows with the same code would compile, and the later
    // one would win.
    std::array<const HeadType*, 28> index{};
    for (const HeadType& row : kHeadTypes) index[static_cast<size_t>(row.code)] = &row;
    return index;
}
constexpr std::array<const HeadType*, 28> kIndex = MakeIndex();

}  // namespace

const HeadType* FindHeadType(int code) {
    // The range is checked before the cast, since a negative code would turn into a huge index.
    // Codes 15 and 16 pass the check and give the null entry.
    return code >= 0 && code < static_cast<int>(kIndex.size()) ? kIndex[static_cast<size_t>(code)] : nullptr;
}

int HeadRows(int code, int halfHeadMode) {
    const HeadType* type = FindHeadType(code);
    if (!type) return 0;
    // Any nonzero mode counts as half-head. Only types 23, 25 and 26 have a different half value;
    // type 23 gives 90 instead of 180.
    return halfHeadMode != 0 ? type->headRowsHalf : type->headRows;
}

int UsableHeadRows(const CPrintParam& param) {
    const int code = param.Get_Printer_type();
    const HeadType* type = FindHeadType(code);
    if (!type) return 0;
    // Held in 64 bits so that extreme parameter values cannot overflow the subtractions; the
    // result is clamped to int at the end.
    int64_t rows = HeadRows(code, param.Get_8color_printer_uv_mode());
    // Types 0, 1 and 2 keep all their rows. For type 3, 10 unused rows at the start and 5 at the
    // end leave 510 - 15 = 495. The result goes negative when the unused rows exceed the head, so
    // 0 is not its lower bound.
    if (type->notUseSubtracted) {
        rows -= param.Get_printhead_begin_not_use();
        rows -= param.Get_printhead_end_not_use();
    }
    return static_cast<int>(std::clamp<int64_t>(rows, INT32_MIN, INT32_MAX));
}

// Spreads the rows of all open groups over the passes, rounding down. The check on passes also
// guards the divisions below.
int NozzleRowsPerStep(int code, int halfHeadMode, int openGroups, int passes) {
    const HeadType* type = FindHeadType(code);
    if (!type || openGroups < 1 || passes < 1) return 0;
    const int64_t stepRows = halfHeadMode != 0 ? type->stepRowsHalf : type->stepRows;
    // Type 10 keeps its odd step; every other type steps an even number of rows.
    if (code == 10) return static_cast<int>(254 * int64_t{openGroups} / passes);
    // Dividing by twice the passes and then doubling rounds down to an even count, so the order of
    // operations matters. Type 4 with 3 groups and 4 passes: 762 / 8 = 95, doubled is 190. Type 10
    // with 2 groups and 4 passes returns 508 / 4 = 127 above, where this formula would give 126.
    return static_cast<int>(stepRows * openGroups / (2 * int64_t{passes}) * 2);
}

int PassFeedMultiplier(int code) {
    const HeadType* type = FindHeadType(code);
    // 1 leaves a product unchanged when the code has no row.
    return type ? type->feed : 1;
}

int VerticalDpiBase(int code) {
    const HeadType* type = FindHeadType(code);
    return type ? type->dpiBase : 180;
}

bool ReloadsSprayParams(int code) {
    const HeadType* type = FindHeadType(code);
    // The null test comes first, so an unknown code yields false without reading a row.
    return type && type->sprayReload;
}

bool ChecksTemperatures(int code) {
    const HeadType* type = FindHeadType(code);
    return type && type->temperatureCheck;
}

int PassTouchMaskRows(int code, int passTouchRows) {
    const HeadType* type = FindHeadType(code);
    // A minimum of 0 marks the types that use no masks: 0, 1, 2 and 6.
    if (!type || type->minPassTouchRows == 0 || passTouchRows < 1) return 0;
    // A fixed count takes precedence over the overlap; every row of the table has 0 here, so the
    // product below decides.
    if (type->maskRowsFixed > 0) return type->maskRowsFixed;
    // Multiplied in 64 bits and capped at the int maximum. With one mask row per overlap row, 12
    // overlap rows give 12.
    return static_cast<int>(std::min<int64_t>(int64_t{passTouchRows} * type->maskRowsPerTouchRow, INT32_MAX));
}

int64_t PassTouchMaskRowBytes(int code, int passTouchWidthBits, int bitsPerPixel, int subSampling) {
    const HeadType* type = FindHeadType(code);
    if (!type || passTouchWidthBits < 8 || bitsPerPixel < 1 || subSampling < 1) return 0;
    // Whole bytes of the width are taken before multiplying: 100 bits at 2 bits per pixel give 12
    // * 2 = 24 bytes, not 25. Only type 24 then multiplies by the sub-sampling, so a factor of 4
    // makes it 96.
    const int64_t unit = int64_t{passTouchWidthBits / 8} * bitsPerPixel;
    return type->maskRowTimesSubSampling ? unit * subSampling : unit;
}

}  // namespace nexlio
