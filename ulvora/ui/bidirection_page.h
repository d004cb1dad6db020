// The bidirectional page's widget: edit 1006 with spin 1025, "Save Param" 1023 and "Reset Param" 1024.
#pragma once

#include "ulvora/bidirection_page_model.h"
#include "ulvora/ui/page_widget.h"

class QLineEdit;
class QPushButton;

namespace ulvora::ui {

class BiDirectionPage : public PageWidget {
  public:
    // Loads "config.ini".
    explicit BiDirectionPage(QWidget* parent);

    int Reset() override;

  protected:
    int SaveValues(std::optional<FieldError>* error) override;
    // "Save Param", then the page ends.
    int OkValues(std::optional<FieldError>* error) override { return SaveValues(error); }

  private:
    void ShowValue();

    BiDirectionPageModel model_;
    QLineEdit* edit_ = nullptr;
    QWidget* spin_ = nullptr;
    QPushButton* save_ = nullptr;
};

}  // namespace ulvora::ui
