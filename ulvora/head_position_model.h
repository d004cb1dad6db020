// The printhead position dialog: the position of every head on the carriage for six colour groups of
// four heads, forward and reverse, counted from head 4 of group 0. Positions are built from the head gaps
// and colour distances and turned back into them on save. Unlike the pages it keeps the file's resolution
// code, so it shows every distance times the page factor and stores it divided: the file holds positions
// in whole steps of that factor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ulvora/edit_field.h"
#include "ulvora/same_color_page_model.h"

namespace ulvora {

inline constexpr int kHeadsPerGroup = 4;

struct HeadPositionRow {
    SpinField forward;
    SpinField reverse;
};

// [group][head - 1].
extern const std::array<std::array<HeadPositionRow, kHeadsPerGroup>, kHeadGroups> kHeadPositionRows;
extern const std::array<int, kHeadGroups> kHeadPositionGroupBoxes;
inline constexpr const char* kHeadPositionTitle = "PrintHeader Position Adjust";

// [group][head - 1].
struct HeadPositions {
    std::array<std::array<int32_t, kHeadsPerGroup>, kHeadGroups> forward{};
    std::array<std::array<int32_t, kHeadsPerGroup>, kHeadGroups> reverse{};
};

class HeadPositionModel {
  public:
    // The group captions of the machine variant and the positions.
    void Load();

    HeadPositions& values() { return values_; }
    const HeadPositions& values() const { return values_; }
    const std::array<std::string_view, kHeadGroups>& captions() const { return captions_; }
    std::string FieldCaption(int group, int head, bool reverse) const;

    // The step of the positions as loaded: the page factor of the file's resolution code.
    int32_t step() const { return step_; }
    // Moves every position that is no whole step of the file's page factor to the nearest step (a half
    // step up). When any moved: the first of them, with the message that says so. Nothing is saved.
    std::optional<FieldError> MoveToSteps();

    // Stores the gaps and colour distances that the positions make, or nothing with the field in `error`:
    // one whose difference does not fit its key, or one that is no whole step. 1 saved, 0 not.
    int Save(std::optional<FieldError>* error = nullptr) const;

  private:
    HeadPositions values_;
    int32_t step_ = 1;
    std::array<std::string_view, kHeadGroups> captions_{"K", "Y", "M", "C", "LC", "LM"};
};

}  // namespace ulvora
