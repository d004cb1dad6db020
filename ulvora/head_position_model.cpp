/*
 * Turns the head gaps and colour distances of a print record into absolute head positions and, on
 * save, back into differences between neighbouring heads. Load fills the forward and reverse
 * columns and the captions; the dialog edits them; Save builds a new record, writes the
 * differences into it and saves it. Both checks, MoveToSteps and the first pass of Save, walk the
 * positions through ForEachPosition, so they report the first field in the same order. Positions
 * must be whole steps of the file's page factor before Save accepts them.
 */
#include "ulvora/head_position_model.h"

#include <string>

#include "nexlio/param/print_param.h"
#include "ulvora/colour_labels.h"

namespace ulvora {

using nexlio::CPrintParam;
using nexlio::ParamVariant;

// Within a group the rows run from head 1 to head 4, with the forward pair before the reverse
// pair. The ids follow no formula: group 0 goes from 4083 for head 1 to 1082 for head 4. Code must
// therefore look them up as [group][head - 1], and the row order must not change.
const std::array<std::array<HeadPositionRow, kHeadsPerGroup>, kHeadGroups> kHeadPositionRows = {{
    {{{{4083, 4107}, {1019, 1027}},
      {{4084, 4108}, {1018, 1026}},
      {{4085, 4109}, {1006, 1025}},
      {{1082, 1083}, {1080, 1081}}}},
    {{{{4092, 4116}, {1017, 1036}},
      {{4093, 4117}, {1016, 1035}},
      {{4094, 4118}, {1015, 1034}},
      {{1094, 1095}, {1092, 1093}}}},
    {{{{4089, 4113}, {1014, 1033}},
      {{4090, 4114}, {1013, 1032}},
      {{4091, 4115}, {1009, 1031}},
      {{1090, 1091}, {1088, 1089}}}},
    {{{{4086, 4110}, {1008, 1030}},
      {{4087, 4111}, {1007, 1029}},
      {{4088, 4112}, {1021, 1028}},
      {{1086, 1087}, {1084, 1085}}}},
    {{{{4095, 4119}, {4098, 4122}},
      {{4096, 4120}, {4099, 4123}},
      {{4097, 4121}, {4100, 4124}},
      {{1098, 1099}, {1096, 1097}}}},
    {{{{4101, 4125}, {4104, 4128}},
      {{4102, 4126}, {4105, 4129}},
      {{4103, 4127}, {4106, 4130}},
      {{1102, 1103}, {1100, 1101}}}},
}};

const std::array<int, kHeadGroups> kHeadPositionGroupBoxes = {4055, 4056, 4057, 4058, 4059, 4060};

namespace {

using Column = std::array<std::array<int32_t, kHeadsPerGroup>, kHeadGroups>;

// Head h (1..4) of group c.
int32_t& At(Column& column, int c, int h) {
    return column[static_cast<size_t>(c)][static_cast<size_t>(h - 1)];
}
int32_t At(const Column& column, int c, int h) {
    return column[static_cast<size_t>(c)][static_cast<size_t>(h - 1)];
}

// One direction's reads and writes of the record.
struct Direction {
    // Chooses the accessors with the R suffix below; Save also uses it to pick the matching column
    // and field ids.
    bool reverse;
    int Gap(const CPrintParam& p, int c, int g) const {
        return reverse ? p.GetHeadGapR(c, g) : p.GetHeadGap(c, g);
    }
    int Distance(const CPrintParam& p, int t) const {
        return reverse ? p.GetColorDistanceR(t) : p.GetColorDistance(t);
    }
    // Used by Save alone, which takes this part off a colour distance before it calls SetDistance.
    int Extra(const CPrintParam& p, int t) const {
        return reverse ? p.GetColorExtraR(t) : p.GetColorExtra(t);
    }
    void SetGap(CPrintParam& p, int c, int g, int v) const {
        reverse ? p.SetHeadGapR(c, g, v) : p.SetHeadGap(c, g, v);
    }
    void SetDistance(CPrintParam& p, int t, int v) const {
        reverse ? p.SetColorDistanceR(t, v) : p.SetColorDistance(t, v);
    }
};

// Sums of keys of any value wrap rather than overflow.
int32_t Wrap(int64_t v) {
    // The sum of two 32-bit values always fits the 64-bit argument, and the detour through
    // unsigned drops the high bits: 2147483647 + 1 comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Walks the carriage as one chain from head 4 of group 0, the zero point: heads 4, 3, 2, 1 of a
// group, then over the colour distance to head 4 of the next. Each position needs the one before
// it, so the order of the statements matters. With gaps of 100 and a distance of 150, group 0 gets
// 0, 100, 200, 300 and head 4 of group 1 gets 450.
void LoadColumn(const CPrintParam& param, Direction d, Column& column) {
    At(column, 0, 4) = 0;
    for (int c = 0; c < kHeadGroups; ++c) {
        At(column, c, 3) = Wrap(int64_t{At(column, c, 4)} + d.Gap(param, c, 0));
        At(column, c, 2) = Wrap(int64_t{At(column, c, 3)} + d.Gap(param, c, 1));
        At(column, c, 1) = Wrap(int64_t{At(column, c, 2)} + d.Gap(param, c, 2));
        if (c + 1 < kHeadGroups)
            At(column, c + 1, 4) = Wrap(int64_t{At(column, c, 1)} + d.Distance(param, c + 1));
    }
}

std::string StepText(int32_t step, int32_t resolutionCode) {
    return "the file holds head positions in steps of " + std::to_string(step) + " (ConfigFreqNum " +
           std::to_string(resolutionCode) + ")";
}

// Calls `each` (group, head, reverse, position) for every position, in the order of the fields.
template <class Positions, class Each>
void ForEachPosition(Positions& positions, Each&& each) {
    // For a const Positions, as in Save, At yields copies; for the mutable values_ in MoveToSteps
    // it yields references, so the callback can change the position in place. The order is head 1
    // forward, head 1 reverse, head 2 forward and so on, group by group.
    for (int c = 0; c < kHeadGroups; ++c)
        for (int h = 1; h <= kHeadsPerGroup; ++h)
            for (bool reverse : {false, true})
                each(c, h, reverse, At(reverse ? positions.reverse : positions.forward, c, h));
}

int FieldId(int c, int h, bool reverse) {
    const HeadPositionRow& row = kHeadPositionRows[static_cast<size_t>(c)][static_cast<size_t>(h - 1)];
    return (reverse ? row.reverse : row.forward).edit;
}

}  // namespace

// Reads the factor from the file again instead of relying on the one Load found, and updates step_
// to match. All positions are moved, but only the first one moved is described in the result.
std::optional<FieldError> HeadPositionModel::MoveToSteps() {
    const CPrintParam param(ParamVariant::Page);
    const int32_t code = param.Get_ConfigFreqNum();
    step_ = param.HeadDistanceFactor();
    std::optional<FieldError> first;
    ForEachPosition(values_, [&](int c, int h, bool reverse, int32_t& position) {
        // With a step of 4, position 9 becomes 8 and position 10, half way, becomes 12.
        const int32_t moved = NearestStep(position, step_);
        if (moved == position) return;
        if (!first) {
            first = FieldError{FieldId(c, h, reverse),
                               FieldCaption(c, h, reverse) + ": " + StepText(step_, code) + ", so " +
                                   std::to_string(position) + " became " + std::to_string(moved) +
                                   ", the nearest it can hold. OK stores the positions shown."};
        }
        position = moved;
    });
    return first;
}

// Replaces both columns entirely, so edits not yet saved are lost. The captions are fetched here
// only; MoveToSteps and Save build their messages with the ones loaded last.
void HeadPositionModel::Load() {
    CPrintParam param(ParamVariant::Page);
    step_ = param.HeadDistanceFactor();
    captions_ = HeadPositionGroupCaptions(param.Get_MachineFactorySetting());
    LoadColumn(param, Direction{false}, values_.forward);
    LoadColumn(param, Direction{true}, values_.reverse);
}

std::string HeadPositionModel::FieldCaption(int group, int head, bool reverse) const {
    return std::string(captions_[static_cast<size_t>(group)]) + " " + std::to_string(head) + ": " +
           (reverse ? kReverseHeading : kForwardHeading);
}

// Works in two passes: first every position must be a whole step, then every difference must fit
// its key. Because `error` is cleared at the start, a result of 0 with `error` still empty means
// that SaveConfig itself failed.
int HeadPositionModel::Save(std::optional<FieldError>* error) const {
    if (error) error->reset();
    // A wrong field leaves the record unsaved: nothing reaches the file.
    CPrintParam param(ParamVariant::Page);
    const int32_t code = param.Get_ConfigFreqNum();
    // The factor comes from the record about to be written, not from step_, because that record's
    // resolution decides how the distances are divided.
    const int32_t step = param.HeadDistanceFactor();
    // Divided by the step, a position between two would be stored truncated, as another one.
    std::optional<FieldError> offStep;
    ForEachPosition(values_, [&](int c, int h, bool reverse, int32_t position) {
        // The remainder of a negative position is negative or zero, so comparing with zero covers
        // both signs: with a step of 4, -6 leaves -2 and is refused.
        if (!offStep && position % step != 0)
            offStep =
                FieldError{FieldId(c, h, reverse), FieldCaption(c, h, reverse) + ": " + StepText(step, code) +
                                                       ", and " + std::to_string(position) + " is not one."};
    });
    if (offStep) {
        if (error) *error = offStep;
        return 0;
    }
    for (Direction d : {Direction{false}, Direction{true}}) {
        const Column& column = d.reverse ? values_.reverse : values_.forward;
        // Subtracts in 64 bits and narrows only after CheckDifference has accepted the result. A
        // refusal is reported against head h of group c, the one farther along the chain, even if
        // the user changed its neighbour.
        auto difference = [&](int c, int h, int64_t subtrahend) -> std::optional<int32_t> {
            const HeadPositionRow& row =
                kHeadPositionRows[static_cast<size_t>(c)][static_cast<size_t>(h - 1)];
            const SpinField& field = d.reverse ? row.reverse : row.forward;
            std::optional<FieldError> wrong =
                CheckDifference(field.edit, FieldCaption(c, h, d.reverse), At(column, c, h), subtrahend);
            if (wrong) {
                if (error) *error = wrong;
                return std::nullopt;
            }
            return static_cast<int32_t>(At(column, c, h) - subtrahend);
        };
        for (int c = 0; c < kHeadGroups; ++c) {
            // Gap g lies between heads 4 - g and 3 - g.
            for (int g = 0; g < 3; ++g) {
                // For g = 0 this is head 3 less head 4, the inverse of the first sum in
                // LoadColumn. Since only differences are stored, moving all heads of a direction
                // by the same amount changes nothing in the file, and the next Load counts from 0
                // again.
                std::optional<int32_t> gap = difference(c, 3 - g, At(column, c, 4 - g));
                if (!gap) return 0;
                d.SetGap(param, c, g, *gap);
            }
        }
        // Runs from 1 because a colour distance belongs to the later of two groups. With head 1 of
        // group 0 at 300, head 4 of group 1 at 450 and an extra of 20, the stored base is 450 -
        // 320 = 130.
        for (int t = 1; t < kHeadGroups; ++t) {
            // The extra stays as stored; the base distance takes the rest.
            std::optional<int32_t> base = difference(t, 4, int64_t{At(column, t - 1, 1)} + d.Extra(param, t));
            if (!base) return 0;
            d.SetDistance(param, t, *base);
        }
    }
    return param.SaveConfig();
}

}  // namespace ulvora
