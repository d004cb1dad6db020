#include "ulvora/ui/spin_buttons.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace ulvora::ui {

SpinButtons::SpinButtons(QWidget* parent, std::function<void(int delta)> onDelta) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [name, arrow, delta] :
         {std::tuple{"up", Qt::UpArrow, -1}, std::tuple{"down", Qt::DownArrow, 1}}) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromUtf8(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [onDelta, delta = delta] { onDelta(delta); });
        layout->addWidget(button);
    }
}

}  // namespace ulvora::ui
