/*
 * Shows one integer from the model in a spin field, with buttons to save and reload it. The
 * constructor builds the controls before it loads the model, because ShowValue writes to them.
 * Saving runs the other way, from the field's text through ReadField into the model and then to
 * its Save.
 */
#include "ulvora/ui/bidirection_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>


namespace ulvora::ui {

BiDirectionPage::BiDirectionPage(QWidget* parent) : PageWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QString::fromUtf8(kBiDirectionCaption), this);
    auto* row = new QHBoxLayout(group);
    row->addWidget(
        MakeSpinField(group, this, kBiDirectionEdit, kBiDirectionSpin, kBiDirectionCaption,
                      BiDirectionPageModel::Step, &edit_));
    row->addStretch();
    // MakeSpinField hands back only the edit, so the spin is found by its object name; ShowValue
    // needs it to enable or disable both together.
    spin_ = group->findChild<QWidget*>(QString::number(kBiDirectionSpin));
    layout->addWidget(group);
    // The room that is left stays below the field, not inside its group.
    layout->addStretch();

    auto* buttons = new QHBoxLayout();
    save_ = new QPushButton(QStringLiteral("Save Param"), this);
    save_->setObjectName(QStringLiteral("1023"));
    auto* reset = new QPushButton(QStringLiteral("Reset Param"), this);
    reset->setObjectName(QStringLiteral("1024"));
    connect(save_, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    buttons->addWidget(save_);
    buttons->addWidget(reset);
    layout->addLayout(buttons);

    model_.Load();
    ShowValue();
}

int BiDirectionPage::Reset() {
    model_.Load();
    ShowValue();
    return 1;
}

void BiDirectionPage::ShowValue() {
    // A speed setting that addresses no key: nothing to show or edit.
    bool has = model_.HasKey();
    edit_->setText(has ? QString::number(model_.value()) : QString());
    for (QWidget* control : {static_cast<QWidget*>(edit_), spin_, static_cast<QWidget*>(save_)})
        control->setEnabled(has);
}

int BiDirectionPage::SaveValues(std::optional<FieldError>* error) {
    // Without a key the field is empty and ReadField would report it as wrong, so the model's own
    // result is returned.
    if (!model_.HasKey()) return model_.Save();
    std::optional<int32_t> value = ReadField(edit_, kBiDirectionCaption, error);
    // Text that is no integer leaves the model's value as it was.
    if (!value) return 0;
    model_.SetValue(*value);
    return model_.Save();
}

}  // namespace ulvora::ui
