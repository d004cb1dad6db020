// The same-colour page: the three gaps between the four heads of each of six colour groups, forward and
// reverse, edited unscaled (the record's resolution code is set to 0, and a save stores that too).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvora {

inline constexpr int kHeadGroups = 6;
inline constexpr int kGapsPerGroup = 3;

struct SpinField {
    int edit;
    int spin;
};

// A row of a group box: the reverse value on the left, the forward value on the right.
struct SameColorRow {
    SpinField reverse;
    SpinField forward;
};

// [group][row], rows from the top: "1-2:" holds gap 2, "2-3:" gap 1, "3-4:" gap 0.
extern const std::array<std::array<SameColorRow, kGapsPerGroup>, kHeadGroups> kSameColorRows;
extern const std::array<int, kHeadGroups> kSameColorGroupBoxes;
inline constexpr std::array<const char*, kGapsPerGroup> kSameColorRowLabels = {"1-2:", "2-3:", "3-4:"};
// Over the reverse and the forward column.
inline constexpr const char* kReverseHeading = "--->";
inline constexpr const char* kForwardHeading = "<---";
inline constexpr int kSaveParamButton = 1023;
inline constexpr int kResetParamButton = 1024;

constexpr int GapOfRow(int row) {
    return kGapsPerGroup - 1 - row;
}

// [group][gap].
struct HeadGapValues {
    std::array<std::array<int32_t, kGapsPerGroup>, kHeadGroups> forward{};
    std::array<std::array<int32_t, kGapsPerGroup>, kHeadGroups> reverse{};
};

class SameColorPageModel {
  public:
    // The group captions of the machine variant and the gaps.
    void Load();
    // The gaps alone; the captions stay.
    void LoadValues();

    HeadGapValues& values() { return values_; }
    const HeadGapValues& values() const { return values_; }
    const std::array<std::string_view, kHeadGroups>& captions() const { return captions_; }
    // The name of a field in a message: its group's caption, its row and its column.
    std::string FieldCaption(int group, int row, bool reverse) const;

    // "Save Param": every gap. 1 saved, 0 not.
    int Save() const;
    // The page's OK: the gaps of groups 0 to 3; groups 4 and 5 keep the file's values.
    int SaveOk() const;

  private:
    int Store(int groups) const;

    HeadGapValues values_;
    std::array<std::string_view, kHeadGroups> captions_{"K", "Y", "M", "C", "LC", "LM"};
};

}  // namespace ulvora
