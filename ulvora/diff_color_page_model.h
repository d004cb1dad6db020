// The different-colour page: the horizontal distances between colours 1 to 5 as running sums from the
// last colour, base distances (shown on request, read only) and extras (edited) in both directions, and
// the vertical offsets of five colours from colour 0. Edited unscaled: the record's resolution code is
// set to 0, and a save stores that too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ulvora/edit_field.h"
#include "ulvora/same_color_page_model.h"

namespace ulvora {

inline constexpr int kColourRows = 5;

struct DiffColorRow {
    SpinField standardReverse;
    SpinField standardForward;
    SpinField extraReverse;
    SpinField extraForward;
};

extern const std::array<DiffColorRow, kColourRows> kDiffColorRows;
extern const std::array<int, kColourRows> kDiffStandardLabels;
extern const std::array<int, kColourRows> kDiffExtraLabels;

struct VertOffsetField {
    int edit;
    const char* label;
};
// Distance_vert_colors1 to Distance_vert_colors5.
extern const std::array<VertOffsetField, kColourRows> kDiffVertOffsets;

inline constexpr int kDisplayStandardCheck = 4034;
inline constexpr int kStandardGroupBox = 4039;
inline constexpr std::array<int, 4> kStandardArrows = {4037, 4038, 4040, 4041};
inline constexpr const char* kStandardGroupCaption = "Diff Color Param Setting";
inline constexpr const char* kExtraGroupCaption = "DiffColor Param Setting";
inline constexpr const char* kVertGroupCaption = "Diff Color Vert(K Is standard)";

// Row r (0-based) of each table.
struct DiffColorValues {
    std::array<int32_t, kColourRows> standard{};
    std::array<int32_t, kColourRows> standardR{};
    std::array<int32_t, kColourRows> extra{};
    std::array<int32_t, kColourRows> extraR{};
    std::array<int32_t, kColourRows> vert{};
};

class DiffColorPageModel {
  public:
    // The row captions of the machine variant and the values.
    void Load();
    // The values alone; the captions stay.
    void LoadValues();

    DiffColorValues& values() { return values_; }
    const DiffColorValues& values() const { return values_; }
    const std::array<std::string_view, kColourRows>& rowCaptions() const { return rowCaptions_; }
    std::string ExtraCaption(int row, bool reverse) const;
    static std::string VertCaption(int i);

    // An extra whose difference to the row below does not fit its key.
    std::optional<FieldError> Check() const;
    // "Save Param": every distance, extra and offset, or nothing with the wrong field in `error`.
    int Save(std::optional<FieldError>* error = nullptr) const;
    // The page's OK: the base distances of colours 1 to 3 in both directions.
    int SaveOk() const;

  private:
    DiffColorValues values_;
    std::array<std::string_view, kColourRows> rowCaptions_{"K-Y:", "Y-M:", "M-C:", "C-LC:", "LC-LM:"};
};

}  // namespace ulvora
