// The printer and paper page: origins, print positions and lengths, return speed, flash position, printhead
// code, one-colour head use, ink order, one-size direction, colour selection, UV lamps and spot colours.
// Loads from and saves to "config.ini"; the widget only shows these values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nexlio/param/print_param.h"
#include "ulvora/edit_field.h"

namespace ulvora {

// The position of a list that has no selection.
inline constexpr int kNoSelection = -1;

enum PrinterEdit {
    kHorzOrigin,
    kVertOrigin,
    kHorzPrintPos,  // dots from the origin; kept in the file as millimetres past the flash position
    kVertPrintPos,
    kHorzLength,
    kVertLength,
    kReturnSpeed,
    kFlashPos,
    kLocateHorz,
    kLocateVert,
    kCutPaperLength,  // hidden
    kServerPort,      // hidden
    kPrinterEditCount
};

enum PrinterList {
    kOneColorHeadList,
    kHeadCodeList,
    kInkOrderList,
    kDirectionList,
    kFinishPosList,
    kSpotList12,
    kSpotList34,
    kSpotList56,
    kSpotList78,
    kPrinterListCount
};

struct PageControl {
    int controlId;
    const char* caption;  // of the control or of its group
    int key;              // -1: none of its own
    bool hidden = false;
};

extern const std::array<PageControl, kPrinterEditCount> kPrinterEdits;
extern const std::array<PageControl, kPrinterListCount> kPrinterLists;
// "Left"/"Right" under "Right To Left", then under "Left To Right".
extern const std::array<PageControl, 4> kLampChecks;
// Bits 0 to 7 of color_select_kcmylclm.
extern const std::array<PageControl, 8> kColourChecks;
extern const PageControl k4ColorModeRadio;
extern const PageControl k6ColorModeRadio;

// The entries of a list, in list order.
const std::vector<std::string>& PrinterListEntries(PrinterList list);

struct PrinterPageValues {
    std::array<int32_t, kPrinterEditCount> edits{};
    std::array<int, kPrinterListCount> lists{};  // positions, or kNoSelection
    std::array<bool, 4> lamps{};
    std::array<bool, 8> colours{};
    bool sixColourMode = false;
};

class PrinterPageModel {
  public:
    PrinterPageModel();

    // Reads "config.ini" (the page defaults where it holds nothing).
    void Load();
    void Load(const nexlio::CPrintParam& param);

    PrinterPageValues& values() { return values_; }
    const PrinterPageValues& values() const { return values_; }
    // The server address as read; the page has no control to change it.
    const std::array<int32_t, 4>& addressBytes() const { return addressBytes_; }

    // Spot-colour list i (0..3) takes a choice: all four in four-colour mode, the first two in six.
    bool SpotListEnabled(int i) const { return !values_.sixColourMode || i < 2; }

    // The first value the file cannot hold, if any; a print position left where it was loaded is kept.
    std::optional<FieldError> Check() const;
    // Writes every value of the page into `param`; a list without a selection writes back what it loaded.
    void Store(nexlio::CPrintParam& param) const;
    // Checks, then stores into a fresh record and saves it: 1 saved; 0 with nothing written, and the wrong
    // field in `error` when a value was the cause.
    int Save(std::optional<FieldError>* error = nullptr) const;

  private:
    // The horizontal print position less the flash position, in dots.
    int64_t PrintOffset() const;

    PrinterPageValues values_;
    // The print distance as stored and the offset it showed as.
    int32_t loadedPrintDistance_ = 0;
    int64_t loadedPrintOffset_ = 0;
    // The keys of the lists as loaded.
    std::array<int32_t, kPrinterListCount> loadedListKeys_{};
    // The hidden server address, written back as read.
    std::array<int32_t, 4> addressBytes_{};
};

}  // namespace ulvora
