/*
 * Converts between the per-colour distances in the record and the running sums the page shows.
 * Load fetches the captions and calls LoadValues, which adds up from the last colour; the page
 * then edits values(), and a save subtracts neighbouring rows to recover each colour's share. Base
 * distances wrap on overflow, while the edited extras are checked first and refused if they do not
 * fit. Save writes everything, SaveOk only the first base distances.
 */
#include "ulvora/diff_color_page_model.h"

#include "nexlio/param/print_param.h"
#include "ulvora/colour_labels.h"

namespace ulvora {

using namespace nexlio;

// Each row lists standard reverse, standard forward, extra reverse, extra forward, as in
// DiffColorRow: reverse comes before forward, so swapped pairs would still compile but address the
// wrong fields.
const std::array<DiffColorRow, kColourRows> kDiffColorRows = {{
    {{1007, 1028}, {1006, 1025}, {1009, 1043}, {1008, 1038}},
    {{1020, 1029}, {1018, 1026}, {1041, 1044}, {1032, 1039}},
    {{1021, 1030}, {1019, 1027}, {1042, 1045}, {1036, 1040}},
    {{4017, 4035}, {1022, 1031}, {4019, 1048}, {1046, 1047}},
    {{4018, 4036}, {1034, 1035}, {4020, 1051}, {1049, 1050}},
}};

const std::array<int, kColourRows> kDiffStandardLabels = {32783, 32784, 32785, 32786, 32787};
const std::array<int, kColourRows> kDiffExtraLabels = {32788, 32789, 32790, 32791, 32792};

const std::array<VertOffsetField, kColourRows> kDiffVertOffsets = {{
    {4012, "C:"},
    {4013, "M:"},
    {4014, "Y:"},
    {4015, "LC"},
    {4016, "LM"},
}};

namespace {

// Paired by index with kDiffVertOffsets: entry i here is the key behind label i there.
constexpr int kVertKeys[kColourRows] = {K_Distance_vert_colors1, K_Distance_vert_colors2,
                                        K_Distance_vert_colors3, K_Distance_vert_colors4,
                                        K_Distance_vert_colors5};

// The base distances only display and go back as they came: their sums and differences wrap, so that a
// file of any values is written back unchanged.
int32_t Wrap(int64_t v) {
    // Keeps the low 32 bits, so a later subtraction undoes an overflowing sum: 2147483647 + 1
    // becomes -2147483648, and taking 1 off again wraps back to 2147483647.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

CPrintParam UnscaledRecord() {
    CPrintParam param(ParamVariant::Page);
    param.Set_ConfigFreqNum(0);
    return param;
}

// Row r of a table holds the sum over colours r + 1 to 5; colour t takes row t - 1 less row t.
int64_t Below(const std::array<int32_t, kColourRows>& rows, int t) {
    // The last colour has no row below it, so its row is its own value.
    return t < kColourRows ? rows[static_cast<size_t>(t)] : 0;
}

void StoreBases(CPrintParam& param, const DiffColorValues& v, int lastColour) {
    for (int t = 1; t <= lastColour; ++t) {
        param.SetColorDistance(t, Wrap(v.standard[t - 1] - Below(v.standard, t)));
        param.SetColorDistanceR(t, Wrap(v.standardR[t - 1] - Below(v.standardR, t)));
    }
}

// Colours 1 to 3: what the page's OK stores.
constexpr int kOkColours = 3;

}  // namespace

void DiffColorPageModel::Load() {
    rowCaptions_ = DiffColorRowCaptions(CPrintParam(ParamVariant::Page).Get_MachineFactorySetting());
    LoadValues();
}

void DiffColorPageModel::LoadValues() {
    CPrintParam param = UnscaledRecord();
    int64_t standard = 0, standardR = 0, extra = 0, extraR = 0;
    // Runs from the last colour down because each row includes all later ones: extras 1, 2, 3, 4,
    // 5 give rows 15, 14, 12, 9, 5, and a save gets colour 1 back as 15 - 14.
    for (int t = kColourRows; t >= 1; --t) {
        // The extra is taken off the distance read, so this table shows the base alone: distance
        // 100 with extra 5 adds 95.
        standard += int64_t{param.GetColorDistance(t)} - param.GetColorExtra(t);
        standardR += int64_t{param.GetColorDistanceR(t)} - param.GetColorExtraR(t);
        extra += param.GetColorExtra(t);
        extraR += param.GetColorExtraR(t);
        values_.standard[t - 1] = Wrap(standard);
        values_.standardR[t - 1] = Wrap(standardR);
        values_.extra[t - 1] = Wrap(extra);
        values_.extraR[t - 1] = Wrap(extraR);
    }
    for (int i = 0; i < kColourRows; ++i) values_.vert[i] = param.GetParamByIndex(kVertKeys[i]);
}

std::string DiffColorPageModel::ExtraCaption(int row, bool reverse) const {
    return std::string(rowCaptions_[static_cast<size_t>(row)]) + " " +
           (reverse ? kReverseHeading : kForwardHeading);
}

std::string DiffColorPageModel::VertCaption(int i) {
    return std::string(kVertGroupCaption) + " " + kDiffVertOffsets[static_cast<size_t>(i)].label;
}

// Goes row by row, forward before reverse, and reports the first misfit only. Changing one row
// alters two stored differences, its own and that of the row above, so the field named may not be
// the one last edited.
std::optional<FieldError> DiffColorPageModel::Check() const {
    for (int t = 1; t <= kColourRows; ++t) {
        const DiffColorRow& row = kDiffColorRows[t - 1];
        if (auto e = CheckDifference(row.extraForward.edit, ExtraCaption(t - 1, false), values_.extra[t - 1],
                                     Below(values_.extra, t)))
            return e;
        if (auto e = CheckDifference(row.extraReverse.edit, ExtraCaption(t - 1, true), values_.extraR[t - 1],
                                     Below(values_.extraR, t)))
            return e;
    }
    return std::nullopt;
}

int DiffColorPageModel::Save(std::optional<FieldError>* error) const {
    std::optional<FieldError> wrong = Check();
    // Also clears the caller's error when the check passes. A return of 0 with no error set
    // therefore means that the file was not saved.
    if (error) *error = wrong;
    if (wrong) return 0;
    CPrintParam param = UnscaledRecord();
    StoreBases(param, values_, kColourRows);
    for (int t = 1; t <= kColourRows; ++t) {
        // The plain cast loses nothing, since Check has already shown that this difference fits.
        param.SetColorExtra(t, static_cast<int32_t>(values_.extra[t - 1] - Below(values_.extra, t)));
        param.SetColorExtraR(t, static_cast<int32_t>(values_.extraR[t - 1] - Below(values_.extraR, t)));
    }
    for (int i = 0; i < kColourRows; ++i) param.SetParamByIndex(kVertKeys[i], values_.vert[i]);
    return param.SaveConfig();
}

int DiffColorPageModel::SaveOk() const {
    CPrintParam param = UnscaledRecord();
    // Needs no Check because base differences wrap. Colour 3 still subtracts row 4, so the later
    // rows must be loaded although they are not stored.
    StoreBases(param, values_, kOkColours);
    return param.SaveConfig();
}

}  // namespace ulvora
