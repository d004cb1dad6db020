/*
 * Edits the forward and reverse positions of the heads in a grid of group boxes. The constructor
 * loads the model, builds the fields and fills them. Ok works in stages, reading the fields,
 * moving positions to ones the file can hold and saving, and an error in one stage keeps the later
 * ones from running. Cancelling closes the dialog without reading the fields.
 */
#include "ulvora/ui/head_position_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ulvora/ui/fields.h"

namespace ulvora::ui {

namespace {

constexpr int kGroupColumns = 3;
// The group whose first row label has no colon.
constexpr int kPlainLabelGroup = 2;

QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

HeadPositionDialog::HeadPositionDialog(QWidget* parent, std::function<void()> saved)
    : QDialog(parent), saved_(std::move(saved)) {
    setWindowTitle(QString::fromUtf8(kHeadPositionTitle));
    model_.Load();
    // One click, one step of what the file holds.
    const StepRule step = [this](int32_t value, int delta) {
        // The step is asked of the model at each click, not fixed when the field is built.
        return SpinStepBy(value, delta, model_.step());
    };
    auto* layout = new QGridLayout(this);
    for (int c = 0; c < kHeadGroups; ++c) {
        auto* group = Named(new QGroupBox(Text(model_.captions()[c]), this), kHeadPositionGroupBoxes[c]);
        auto* grid = new QGridLayout(group);
        grid->addWidget(new QLabel(QString::fromUtf8(kForwardHeading), group), 0, 1);
        grid->addWidget(new QLabel(QString::fromUtf8(kReverseHeading), group), 0, 2);
        for (int h = 1; h <= kHeadsPerGroup; ++h) {
            // Heads count from 1, as their labels do, while the id and field arrays start at 0.
            const HeadPositionRow& ids = kHeadPositionRows[c][h - 1];
            QString label = QString::number(h) + (c == kPlainLabelGroup && h == 1 ? "" : ":");
            grid->addWidget(new QLabel(label, group), h, 0);
            grid->addWidget(MakeSpinField(group, this, ids.forward.edit, ids.forward.spin,
                                          model_.FieldCaption(c, h, false), step, &forward_[c][h - 1]),
                            h, 1);
            grid->addWidget(MakeSpinField(group, this, ids.reverse.edit, ids.reverse.spin,
                                          model_.FieldCaption(c, h, true), step, &reverse_[c][h - 1]),
                            h, 2);
        }
        // Six groups in three columns: group 4 goes to row 4 / 3 = 1, column 4 % 3 = 1, which
        // leaves row 2 free for the buttons.
        layout->addWidget(group, c / kGroupColumns, c % kGroupColumns);
    }
    ShowPositions();
    auto* buttons = new QHBoxLayout();
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    auto* cancel = Named(new QPushButton(QStringLiteral("CANCEL"), this), 2);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 2, 0, 1, kGroupColumns);
}

void HeadPositionDialog::ShowPositions() {
    for (int c = 0; c < kHeadGroups; ++c) {
        for (int h = 1; h <= kHeadsPerGroup; ++h) {
            forward_[c][h - 1]->setText(QString::number(model_.values().forward[c][h - 1]));
            reverse_[c][h - 1]->setText(QString::number(model_.values().reverse[c][h - 1]));
        }
    }
}

int HeadPositionDialog::Ok() {
    std::optional<FieldError> error;
    HeadPositions taken;
    // Both loops end at the first wrong field, so `taken` may be half filled; it is used only if
    // no error was set.
    for (int c = 0; c < kHeadGroups && !error; ++c) {
        for (int h = 1; h <= kHeadsPerGroup && !error; ++h) {
            std::optional<int32_t> forward =
                ReadField(forward_[c][h - 1], model_.FieldCaption(c, h, false), &error);
            // Skipped after a wrong forward field, so that its error is not replaced by one for
            // the reverse field.
            std::optional<int32_t> reverse =
                forward ? ReadField(reverse_[c][h - 1], model_.FieldCaption(c, h, true), &error)
                        : std::nullopt;
            if (forward && reverse) {
                taken.forward[c][h - 1] = *forward;
                taken.reverse[c][h - 1] = *reverse;
            }
        }
    }
    if (!error) {
        model_.values() = taken;
        // Positions the file cannot hold are shown moved to ones it can, and stored at the next OK.
        error = model_.MoveToSteps();
        // The moved positions must replace the typed text, because the next OK reads the fields
        // again and not the model.
        if (error) ShowPositions();
    }
    if (!error) {
        if (model_.Save(&error) == 1) {
            // The callback may be empty, and calling an empty std::function would throw.
            if (saved_) saved_();
            accept();
            return 1;
        }
    }
    // A save can fail without naming a field; the general message is shown then.
    if (error)
        ShowFieldError(this, *error);
    else
        OpenWarning(this, QString::fromUtf8(kConfigNotSavedText));
    return 0;
}

}  // namespace ulvora::ui
