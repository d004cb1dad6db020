// The same-colour page's widget: six group boxes of three rows, each row a reverse and a forward gap with
// spin buttons; "Save Param" 1023 and "Reset Param" 1024. Enter in a field is the page's OK.
#pragma once

#include <array>

#include "ulvora/same_color_page_model.h"
#include "ulvora/ui/page_widget.h"

class QGroupBox;
class QLineEdit;

namespace ulvora::ui {

class SameColorPage : public PageWidget {
  public:
    // Loads "config.ini".
    explicit SameColorPage(QWidget* parent);

    int Reset() override;
    // Captions and gaps from the file.
    void Refresh() override;

  protected:
    int SaveValues(std::optional<FieldError>* error) override;
    int OkValues(std::optional<FieldError>* error) override;

  private:
    void ShowValues();
    bool TakeValues(std::optional<FieldError>* error);

    SameColorPageModel model_;
    std::array<QGroupBox*, kHeadGroups> groups_{};
    // [group][gap]
    std::array<std::array<QLineEdit*, kGapsPerGroup>, kHeadGroups> forward_{};
    std::array<std::array<QLineEdit*, kGapsPerGroup>, kHeadGroups> reverse_{};
};

}  // namespace ulvora::ui
