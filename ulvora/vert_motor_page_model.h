// The vertical-motor page: one cell of the vertical adjustment table (datum, pass count) shown and
// edited at a time, the datum and pass count in use, the fixed vertical move and the datum names. The
// page keeps the cell it shows, and every save writes that cell and no other.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ulvora/datum_names.h"
#include "ulvora/edit_field.h"

namespace ulvora {

inline constexpr int kPassEntries = 16;
inline constexpr int kVertValueEdit = 1006;
inline constexpr int kVertValueSpin = 1025;
inline constexpr int kPassList = 4007;
inline constexpr int kDatumList = 4023;
inline constexpr int kVertMoveCheck = 4046;
inline constexpr int kVertMoveEdit = 4045;
inline constexpr const char* kVertValueCaption = "Vert Motor Adjust";
inline constexpr const char* kVertMoveCaption = "Vert Mover Distance(mm)";

// A cell of the table: datum 0..5, pass count 1..64.
struct VertCell {
    int datum;
    int passes;
    bool operator==(const VertCell&) const = default;
};

// True when the cell is a key of "config.ini": only those survive a save.
bool VertCellHasKey(VertCell cell);

class VertMotorPageModel {
  public:
    // The datum names from "datum.ini", then everything from "config.ini".
    void Load();
    // "Reset Param": everything from "config.ini" again; the datum names stay as typed.
    void Reset();

    const DatumNames& datumNames() const { return names_; }
    // List positions, or kNoSelection (-1) when the stored selector has no entry.
    int datumSelection() const { return datumSelection_; }
    int passSelection() const { return passSelection_; }
    // The datum entry that the list's edit field renames.
    int currentDatum() const { return currentDatum_; }

    // A new pass entry (0..15): shows the cell of that pass count for the datum in use.
    void SelectPass(int position);
    // A new datum entry (0..5): shows its cell for the pass count in use.
    void SelectDatum(int position);
    // Text typed into the datum list's edit field renames the current entry and selects it. Returns the
    // name as kept.
    const std::string& RenameDatum(std::string_view text);

    // The cell shown, none when the stored selectors address no cell.
    std::optional<VertCell> shownCell() const { return cell_; }
    // The value can be edited only for a cell that has a key.
    bool ValueEditable() const { return cell_ && VertCellHasKey(*cell_); }
    int32_t value() const { return value_; }
    void SetValue(int32_t value) { value_ = value; }

    bool vertMove() const { return vertMove_; }
    void SetVertMove(bool on) { vertMove_ = on; }
    const std::string& vertMoveText() const { return vertMoveText_; }
    void SetVertMoveText(std::string text) { vertMoveText_ = std::move(text); }

    // The fixed move in the edit field cannot be stored.
    std::optional<FieldError> Check() const;
    // "Save Param": the shown cell, the two selectors (a list without a selection keeps the stored one),
    // the fixed move and "datum.ini". 1 all saved; 0 with the wrong field in `error`, or when a file
    // could not be written (`datumFileFailed` tells which).
    int Save(std::optional<FieldError>* error = nullptr, bool* datumFileFailed = nullptr) const;
    // The page's OK: the shown cell and the fixed move only.
    int SaveOk(std::optional<FieldError>* error = nullptr) const;

  private:
    void LoadRecord();
    void Show(std::optional<VertCell> cell);
    int StoreAndSave(bool withSelectors, std::optional<FieldError>* error) const;

    DatumNames names_;
    int datumSelection_ = -1;
    int passSelection_ = -1;
    int currentDatum_ = 0;
    // The selectors in the file at the last load.
    int32_t storedDatum_ = 0;
    int32_t storedPasses_ = 1;
    std::optional<VertCell> cell_;
    int32_t value_ = 0;
    bool vertMove_ = false;
    std::string vertMoveText_;
    // The move as stored and as first shown: shown text left as it was writes back the stored value.
    int32_t storedVertMove_ = 0;
    std::string loadedVertMoveText_;
};

}  // namespace ulvora
