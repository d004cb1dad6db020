// The different-colour page's widget: the standard table (read only, shown by check box 4034), the extra
// table, the vertical offsets, "Save Param" 1023 and "Reset Param" 1024. Enter in a field is the page's OK.
#pragma once

#include <array>
#include <vector>

#include "ulvora/diff_color_page_model.h"
#include "ulvora/ui/page_widget.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ulvora::ui {

class DiffColorPage : public PageWidget {
  public:
    // Loads "config.ini"; the standard table starts hidden.
    explicit DiffColorPage(QWidget* parent);

    int Reset() override;
    // Captions and values from the file; the standard table is hidden again, the check box stays.
    void Refresh() override;

  protected:
    int SaveValues(std::optional<FieldError>* error) override;
    int OkValues(std::optional<FieldError>* error) override;

  private:
    void ShowValues();
    void ShowStandardTable(bool shown);
    bool TakeValues(std::optional<FieldError>* error);

    DiffColorPageModel model_;
    std::array<QLineEdit*, kColourRows> standard_{}, standardR_{}, extra_{}, extraR_{}, vert_{};
    std::array<QLabel*, kColourRows> standardLabels_{}, extraLabels_{};
    // Every control of the standard table, switched together.
    std::vector<QWidget*> standardControls_;
    QCheckBox* displayStandard_ = nullptr;
};

}  // namespace ulvora::ui
