// The modal "PrintHeader Position Adjust" dialog: 48 head positions with spin buttons that step by what
// the file holds, "OK" 1 and "CANCEL" 2. OK saves and closes; a wrong field, a position the file cannot
// hold or a file that cannot be written is said and the dialog stays open.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

#include "ulvora/head_position_model.h"

class QLineEdit;

namespace ulvora::ui {

class HeadPositionDialog : public QDialog {
  public:
    // Loads "config.ini". `saved` runs after a save, before the dialog closes.
    HeadPositionDialog(QWidget* parent, std::function<void()> saved);

    // OK: 1 saved and closed, 0 not (the dialog stays open and says why). Positions the file cannot
    // hold are first moved to the nearest it can, shown and said; the next OK stores them.
    int Ok();

  private:
    void ShowPositions();

    HeadPositionModel model_;
    std::function<void()> saved_;
    // [group][head - 1]
    std::array<std::array<QLineEdit*, kHeadsPerGroup>, kHeadGroups> forward_{};
    std::array<std::array<QLineEdit*, kHeadsPerGroup>, kHeadGroups> reverse_{};
};

}  // namespace ulvora::ui
