/*
 * Stacks two arrow buttons in a widget of fixed size and passes each click to the caller's
 * function as -1 or +1; held down, a button keeps repeating its click.
 */
#include "ulvora/ui/spin_buttons.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ulvora::ui {

SpinButtons::SpinButtons(QWidget* parent, int height, std::function<void(int delta)> onDelta)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // As wide as a spin box's arrows are.
    const int width = height * 3 / 4;
    // The down button takes the rest, so an odd height is not lost: 25 splits into 12 and 13.
    const int upHeight = height / 2;
    for (auto [name, arrow, delta, buttonHeight] : {std::tuple{"up", Qt::UpArrow, -1, upHeight},
                                                    std::tuple{"down", Qt::DownArrow, 1, height - upHeight}}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromUtf8(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFixedSize(width, buttonHeight);
        connect(button, &QToolButton::clicked, this, [onDelta, delta = delta] { onDelta(delta); });
        layout->addWidget(button);
    }
    setFixedSize(width, height);
}

}  // namespace ulvora::ui
