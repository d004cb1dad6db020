/*
 * Holds what the vertical-motor page shows: the datum names, the two list selections, the value of
 * one cell and the fixed move. Loading reads the record and derives the selections from it; each
 * later selection picks a cell, and Show reads its value. Saving checks the move text first, then
 * writes into a new CPrintParam, and the full save also writes the datum names. Stored numbers are
 * kept beside the shown ones, so what the lists or the text cannot represent is not lost.
 */
#include "ulvora/vert_motor_page_model.h"

#include <cctype>
#include <charconv>

#include "nexlio/param/print_param.h"

namespace ulvora {

using nexlio::CPrintParam;
using nexlio::ParamVariant;

namespace {

// QComboBox uses the same -1 for no selection, so the page passes it through unchanged.
constexpr int kNone = -1;
constexpr int kMaxPasses = CPrintParam::kVertColumns;
// The largest move whose ten-thousandths the unsigned key holds, in whole millimetres.
constexpr double kMaxVertMoveMm = 429496;

// Datums count from 0, passes from 1.
bool ValidCell(int datum, int64_t passes) {
    return datum >= 0 && datum < kDatumCount && passes >= 1 && passes <= kMaxPasses;
}

std::string_view Trimmed(std::string_view text) {
    // isspace is undefined for negative values, which a plain char can hold in UTF-8 text, hence
    // the cast.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Millimetres: digits with an optional fraction, nothing else.
std::optional<double> ParseMillimetres(std::string_view text) {
    text = Trimmed(text);
    size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    auto digits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // Either side of the point may be empty, but not both: "5." and ".5" pass, "." does not. The
    // digit check then refuses "-1", "1e5" and "1.2.3", of which from_chars would accept the first
    // two.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!digits(whole) || !digits(fraction)) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

// The key counts datums from 1: datum 0 with one pass looks up "PrintVertAdjust1Pass_JieZhi_1".
bool VertCellHasKey(VertCell cell) {
    if (!ValidCell(cell.datum, cell.passes)) return false;
    std::string key =
        "PrintVertAdjust" + std::to_string(cell.passes) + "Pass_JieZhi_" + std::to_string(cell.datum + 1);
    return CPrintParam::FindKey(key) >= 0;
}

void VertMotorPageModel::Load() {
    names_ = ReadDatumNames();
    LoadRecord();
}

void VertMotorPageModel::Reset() {
    LoadRecord();
}

void VertMotorPageModel::LoadRecord() {
    CPrintParam param(ParamVariant::Page);
    storedDatum_ = param.Get_step_motor_jiezhi();
    storedPasses_ = param.Get_VertAdjustUsePass();
    // A stored number that its list cannot show leaves that list without a selection, while the
    // stored number itself stays available. currentDatum_ falls back to 0 so that RenameDatum has
    // a valid entry to write to.
    datumSelection_ = storedDatum_ >= 0 && storedDatum_ < kDatumCount ? storedDatum_ : kNone;
    passSelection_ = storedPasses_ >= 1 && storedPasses_ <= kPassEntries ? storedPasses_ - 1 : kNone;
    currentDatum_ = datumSelection_ == kNone ? 0 : datumSelection_;
    if (ValidCell(storedDatum_, storedPasses_))
        Show(VertCell{storedDatum_, storedPasses_});
    else
        Show(std::nullopt);

    vertMove_ = param.Get_is_set_vert_once_move() != 0;
    storedVertMove_ = param.GetParamByIndex(nexlio::K_vert_once_move);
    // Whole millimetres only: a stored 12345 shows as "1". The raw number and this text are both
    // kept, so that StoreAndSave can write 12345 back if the text is left alone.
    loadedVertMoveText_ = std::to_string(static_cast<uint32_t>(storedVertMove_) / 10000);
    vertMoveText_ = loadedVertMoveText_;
}

// The value comes from a new CPrintParam, so a number typed for the previous cell but not saved is
// dropped when another is picked.
void VertMotorPageModel::Show(std::optional<VertCell> cell) {
    cell_ = cell;
    value_ = cell ? CPrintParam(ParamVariant::Page).GetVertAdjust(cell->datum, cell->passes) : 0;
}

void VertMotorPageModel::SelectPass(int position) {
    if (position < 0 || position >= kPassEntries) return;
    passSelection_ = position;
    // No datum is selected only when the stored one is out of range, so falling back to it fails
    // the check and clears the cell.
    int datum = datumSelection_ != kNone ? datumSelection_ : storedDatum_;
    if (ValidCell(datum, position + 1))
        Show(VertCell{datum, position + 1});
    else
        Show(std::nullopt);
}

void VertMotorPageModel::SelectDatum(int position) {
    if (position < 0 || position >= kDatumCount) return;
    datumSelection_ = position;
    currentDatum_ = position;
    // A stored pass count beyond the list's end can still be a valid column, so it is used until
    // the user picks a pass.
    int64_t passes = passSelection_ != kNone ? passSelection_ + 1 : storedPasses_;
    if (ValidCell(position, passes))
        Show(VertCell{position, static_cast<int>(passes)});
    else
        Show(std::nullopt);
}

// Changes the name in memory only; Save writes it to the file, SaveOk does not.
const std::string& VertMotorPageModel::RenameDatum(std::string_view text) {
    names_[static_cast<size_t>(currentDatum_)] = FitDatumName(text);
    // The entry is selected again; a list that had no selection now shows this datum's cell.
    if (datumSelection_ != currentDatum_) SelectDatum(currentDatum_);
    return names_[static_cast<size_t>(currentDatum_)];
}

std::optional<FieldError> VertMotorPageModel::Check() const {
    // Unchanged text passes without parsing, and blanks around it do not count as a change.
    if (Trimmed(vertMoveText_) == loadedVertMoveText_) return std::nullopt;
    std::optional<double> mm = ParseMillimetres(vertMoveText_);
    if (mm && *mm <= kMaxVertMoveMm) return std::nullopt;
    return FieldError{kVertMoveEdit,
                      std::string(kVertMoveCaption) + ": Please enter a number between 0 and 429496."};
}

int VertMotorPageModel::StoreAndSave(bool withSelectors, std::optional<FieldError>* error) const {
    // The check runs before any parameter is set, so a refused move leaves the file as it was. The
    // caller's error is cleared when nothing is wrong.
    std::optional<FieldError> wrong = Check();
    if (error) *error = wrong;
    if (wrong) return 0;
    CPrintParam param(ParamVariant::Page);
    if (withSelectors) {
        // A list without a selection must not overwrite the stored number, which may be one it
        // cannot show.
        if (passSelection_ != kNone) param.Set_VertAdjustUsePass(passSelection_ + 1);
        if (datumSelection_ != kNone) param.Set_step_motor_jiezhi(datumSelection_);
    }
    // Reading cell_ here relies on ValueEditable being true only while there is a cell.
    if (ValueEditable()) param.SetVertAdjust(cell_->datum, cell_->passes, value_);
    param.Set_is_set_vert_once_move(vertMove_ ? 1 : 0);
    if (Trimmed(vertMoveText_) == loadedVertMoveText_)
        param.SetParamByIndex(nexlio::K_vert_once_move, storedVertMove_);
    else
        param.Set_vert_once_move(*ParseMillimetres(vertMoveText_));
    return param.SaveConfig();
}

int VertMotorPageModel::Save(std::optional<FieldError>* error, bool* datumFileFailed) const {
    // The record goes first and the names follow only if it was saved. When the names then fail,
    // the result is 0 although the record is already written, and the flag tells the two cases
    // apart.
    int result = StoreAndSave(true, error);
    if (datumFileFailed) *datumFileFailed = false;
    if (result == 0) return 0;
    if (!WriteDatumNames(names_)) {
        if (datumFileFailed) *datumFileFailed = true;
        return 0;
    }
    return 1;
}

int VertMotorPageModel::SaveOk(std::optional<FieldError>* error) const {
    return StoreAndSave(false, error);
}

}  // namespace ulvora
