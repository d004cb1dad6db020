// The printer and paper page's widget: its controls carry their control ids as object names.
#pragma once

#include <array>

#include "ulvora/printer_page_model.h"
#include "ulvora/ui/page_widget.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace ulvora::ui {

class PrinterPage : public PageWidget {
  public:
    // Loads "config.ini".
    explicit PrinterPage(QWidget* parent);

    int Reset() override;

  protected:
    int SaveValues(std::optional<FieldError>* error) override;
    // Its OK is its save button; the page stays shown.
    int OkValues(std::optional<FieldError>* error) override { return SaveValues(error); }
    bool OkHidesPage() const override { return false; }

  private:
    void ShowValues();
    // The values of the controls; nullopt with `error` when a field holds no integer.
    std::optional<PrinterPageValues> TakeValues(std::optional<FieldError>* error) const;
    void SetColourMode(bool six);

    PrinterPageModel model_;
    std::array<QLineEdit*, kPrinterEditCount> edits_{};
    std::array<QComboBox*, kPrinterListCount> lists_{};
    std::array<QCheckBox*, 4> lamps_{};
    std::array<QCheckBox*, 8> colours_{};
    QRadioButton* fourColourMode_ = nullptr;
    QRadioButton* sixColourMode_ = nullptr;
    QLineEdit* address_ = nullptr;
};

}  // namespace ulvora::ui
