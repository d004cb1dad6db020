// The vertical-motor page's widget: the pass list 4007, the datum list 4023 whose edit field renames the
// current datum, the value 1006 with spin 1025, the fixed move 4046/4045, "Save Param" 1023 and
// "Reset Param" 1024. Enter in a field is the page's OK.
#pragma once

#include "ulvora/ui/page_widget.h"
#include "ulvora/vert_motor_page_model.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace ulvora::ui {

class VertMotorPage : public PageWidget {
  public:
    // Loads "datum.ini" and "config.ini".
    explicit VertMotorPage(QWidget* parent);

    int Reset() override;

  protected:
    int SaveValues(std::optional<FieldError>* error) override;
    int OkValues(std::optional<FieldError>* error) override;
    std::string SaveFailureText() const override;

  private:
    void ShowLists();
    void ShowValue();
    void ShowVertMove();
    bool TakeValues(std::optional<FieldError>* error);

    VertMotorPageModel model_;
    QComboBox* passes_ = nullptr;
    QComboBox* datums_ = nullptr;
    QLineEdit* value_ = nullptr;
    QWidget* spin_ = nullptr;
    QCheckBox* vertMove_ = nullptr;
    QLineEdit* vertMoveEdit_ = nullptr;
    // Set while the page itself changes the lists, whose signals then are not the user's.
    bool showing_ = false;
    bool datumFileFailed_ = false;
};

}  // namespace ulvora::ui
