/*
 * Carries the head gaps between the print parameter record and the page's in-memory values.
 * Loading fills both directions from a record first set to code 0, and both save paths go through
 * Store, differing only in the number of groups they write. Edits made through values() reach the
 * file only when one of the saves runs.
 */
#include "ulvora/same_color_page_model.h"

#include "nexlio/param/print_param.h"
#include "ulvora/colour_labels.h"

namespace ulvora {

using nexlio::CPrintParam;
using nexlio::ParamVariant;

// Rows run opposite to gap numbers: group 0, row 0 is edit 1022 for reverse and 1019 for forward,
// and GapOfRow(0) = 3 - 1 - 0 makes both of them gap 2.
const std::array<std::array<SameColorRow, kGapsPerGroup>, kHeadGroups> kSameColorRows = {{
    {{{{1022, 1039}, {1019, 1027}}, {{1020, 1038}, {1018, 1026}}, {{1010, 1037}, {1006, 1025}}}},
    {{{{1052, 1055}, {1008, 1030}}, {{1012, 1054}, {1007, 1029}}, {{1051, 1053}, {1021, 1028}}}},
    {{{{1041, 1044}, {1014, 1033}}, {{1040, 1043}, {1013, 1032}}, {{1011, 1042}, {1009, 1031}}}},
    {{{{1047, 1050}, {1017, 1036}}, {{1046, 1049}, {1016, 1035}}, {{1045, 1048}, {1015, 1034}}}},
    {{{{1064, 1067}, {1058, 1061}}, {{1063, 1066}, {1057, 1060}}, {{1062, 1065}, {1056, 1059}}}},
    {{{{1076, 1079}, {1070, 1073}}, {{1075, 1078}, {1069, 1072}}, {{1074, 1077}, {1068, 1071}}}},
}};

const std::array<int, kHeadGroups> kSameColorGroupBoxes = {32787, 32788, 32789, 32790, 32791, 32792};

namespace {

// The page edits unscaled gaps.
CPrintParam UnscaledRecord() {
    CPrintParam param(ParamVariant::Page);
    // Set before any gap is read or written, so that loads and saves work in the same scale.
    param.Set_ConfigFreqNum(0);
    return param;
}

// Groups 0 to 3: what the page's OK stores.
constexpr int kOkGroups = 4;

}  // namespace

void SameColorPageModel::Load() {
    captions_ = SameColorGroupCaptions(CPrintParam(ParamVariant::Page).Get_MachineFactorySetting());
    LoadValues();
}

void SameColorPageModel::LoadValues() {
    CPrintParam param = UnscaledRecord();
    for (int c = 0; c < kHeadGroups; ++c) {
        for (int g = 0; g < kGapsPerGroup; ++g) {
            values_.forward[c][g] = param.GetHeadGap(c, g);
            values_.reverse[c][g] = param.GetHeadGapR(c, g);
        }
    }
}

std::string SameColorPageModel::FieldCaption(int group, int row, bool reverse) const {
    // With the initial captions, group 0, row 0, reverse gives "K 1-2: --->". The second index is
    // a row, not a gap.
    return std::string(captions_[static_cast<size_t>(group)]) + " " + kSameColorRowLabels[row] + " " +
           (reverse ? kReverseHeading : kForwardHeading);
}

int SameColorPageModel::Save() const {
    return Store(kHeadGroups);
}

int SameColorPageModel::SaveOk() const {
    return Store(kOkGroups);
}

int SameColorPageModel::Store(int groups) const {
    CPrintParam param = UnscaledRecord();
    for (int c = 0; c < groups; ++c) {
        for (int g = 0; g < kGapsPerGroup; ++g) {
            param.SetHeadGap(c, g, values_.forward[c][g]);
            param.SetHeadGapR(c, g, values_.reverse[c][g]);
        }
    }
    return param.SaveConfig();
}

}  // namespace ulvora
