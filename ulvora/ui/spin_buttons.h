// An up-down control beside an edit field: a click reports a delta as the platform's spin control does
// (the up arrow -1, the down arrow +1); the page applies it to its field.
#pragma once

#include <QWidget>
#include <functional>

namespace ulvora::ui {

class SpinButtons : public QWidget {
  public:
    // The two arrows stacked without a gap, `height` pixels together: the height of the field they step.
    SpinButtons(QWidget* parent, int height, std::function<void(int delta)> onDelta);
};

}  // namespace ulvora::ui
