/*
 * Connects the pass and datum lists, the value of the cell they pick and the fixed move to a
 * VertMotorPageModel. A choice or a typed datum name goes to the model at once, and the Show
 * methods then redraw from the model. The value and the fixed move wait in their controls until
 * TakeValues collects them for a save. Since redrawing the lists emits the same signals as a
 * user's choice, showing_ is set meanwhile and the handlers return early.
 */
#include "ulvora/ui/vert_motor_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ulvora/same_color_page_model.h"

namespace ulvora::ui {

VertMotorPage::VertMotorPage(QWidget* parent) : PageWidget(parent) {
    auto* layout = new QGridLayout(this);
    // The lists and fields keep their own widths; the last column takes what is left.
    constexpr int kColumns = 3;
    layout->setColumnStretch(kColumns - 1, 1);

    layout->addWidget(new QLabel(QStringLiteral("PassNum:"), this), 0, 0);
    passes_ = Named(new QComboBox(this), kPassList);
    // Entry k sits at position k - 1, so position 0 is one pass; the model's SelectPass counts on
    // this offset.
    for (int k = 1; k <= kPassEntries; ++k) passes_->addItem(QString::number(k));
    layout->addWidget(passes_, 0, 1);

    layout->addWidget(new QLabel(QStringLiteral("datum:"), this), 1, 0);
    datums_ = Named(new QComboBox(this), kDatumList);
    datums_->setEditable(true);
    // Typing renames the current entry; it never adds one or completes to another.
    datums_->setInsertPolicy(QComboBox::NoInsert);
    datums_->setCompleter(nullptr);
    // The edit field counts characters, the constant bytes, so a name with multi-byte characters
    // can pass here and still be too long. RenameDatum then decides what is kept.
    datums_->lineEdit()->setMaxLength(static_cast<int>(kMaxDatumNameBytes));
    // Room for a name of a few words; a longer one scrolls.
    datums_->setMinimumContentsLength(16);
    datums_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    layout->addWidget(datums_, 1, 1);

    auto* group = new QGroupBox(QString::fromUtf8(kVertValueCaption), this);
    auto* row = new QHBoxLayout(group);
    QWidget* field =
        MakeSpinField(group, this, kVertValueEdit, kVertValueSpin, kVertValueCaption, SpinStep, &value_);
    // The spin widget is found by its object name, the control id in digits. ShowValue uses spin_
    // without a null check, so the id here must be the one given to MakeSpinField.
    spin_ = field->findChild<QWidget*>(QString::number(kVertValueSpin));
    row->addWidget(field);
    row->addStretch();
    layout->addWidget(group, 2, 0, 1, kColumns);

    vertMove_ = Named(new QCheckBox(QString::fromUtf8(kVertMoveCaption), this), kVertMoveCheck);
    vertMoveEdit_ = Named(new QLineEdit(this), kVertMoveEdit);
    SizeIntegerField(vertMoveEdit_);
    connect(vertMove_, &QCheckBox::toggled, vertMoveEdit_, &QWidget::setEnabled);
    layout->addWidget(vertMove_, 3, 0);
    layout->addWidget(vertMoveEdit_, 3, 1);
    // The room that is left stays above the buttons.
    layout->setRowStretch(4, 1);

    auto* buttons = new QHBoxLayout();
    auto* save = Named(new QPushButton(QStringLiteral("Save Param"), this), kSaveParamButton);
    auto* reset = Named(new QPushButton(QStringLiteral("Reset Param"), this), kResetParamButton);
    connect(save, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    buttons->addWidget(save);
    buttons->addWidget(reset);
    layout->addLayout(buttons, 5, 0, 1, kColumns);

    connect(passes_, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (showing_) return;
        model_.SelectPass(position);
        ShowValue();
    });
    // A position the model refuses, such as -1, leaves its selection alone, and ShowLists then
    // sets the list back to it.
    connect(datums_, &QComboBox::currentIndexChanged, this, [this](int position) {
        if (showing_) return;
        model_.SelectDatum(position);
        ShowLists();
        ShowValue();
    });
    // textEdited comes from typing and not from setText, so correcting the text below does not
    // start this handler again. The value is redrawn too, because a rename can select a datum
    // where none was selected.
    connect(datums_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        std::string name = model_.RenameDatum(text.toStdString());
        ShowLists();
        ShowValue();
        QString kept = QString::fromStdString(name);
        // Line ends and a cut name are shown as kept; otherwise the caret stays where the user types.
        if (kept != text) datums_->lineEdit()->setText(kept);
    });

    // The handlers are already connected here, and filling the datum list changes its current
    // index; ShowLists keeps them quiet through showing_.
    model_.Load();
    ShowLists();
    ShowValue();
    ShowVertMove();
}

// The model's Reset reads the record again but not the datum names, so a rename that was not saved
// outlives it.
int VertMotorPage::Reset() {
    model_.Reset();
    ShowLists();
    ShowValue();
    ShowVertMove();
    return 1;
}

void VertMotorPage::ShowLists() {
    showing_ = true;
    const DatumNames& names = model_.datumNames();
    // The list is filled only once. Later calls change just the entries that differ, so a
    // keystroke does not rebuild the list under the user's caret.
    if (datums_->count() != kDatumCount) {
        datums_->clear();
        for (const std::string& name : names) datums_->addItem(QString::fromStdString(name));
    } else {
        for (int d = 0; d < kDatumCount; ++d) {
            QString name = QString::fromStdString(names[d]);
            if (datums_->itemText(d) != name) datums_->setItemText(d, name);
        }
    }
    // Filling an empty list selects its first entry by itself, so the model's selection is put
    // back here; -1 means no selection to both sides.
    if (datums_->currentIndex() != model_.datumSelection()) datums_->setCurrentIndex(model_.datumSelection());
    if (passes_->currentIndex() != model_.passSelection()) passes_->setCurrentIndex(model_.passSelection());
    showing_ = false;
}

void VertMotorPage::ShowValue() {
    // A cell without a key would not survive a save: nothing to show or edit.
    bool editable = model_.ValueEditable();
    value_->setText(editable ? QString::number(model_.value()) : QString());
    value_->setEnabled(editable);
    spin_->setEnabled(editable);
}

void VertMotorPage::ShowVertMove() {
    vertMove_->setChecked(model_.vertMove());
    // Set directly as well, because toggled is not emitted when the box already has the state it
    // is given; a new box told to be unchecked would leave the field enabled.
    vertMoveEdit_->setEnabled(model_.vertMove());
    vertMoveEdit_->setText(QString::fromStdString(model_.vertMoveText()));
}

bool VertMotorPage::TakeValues(std::optional<FieldError>* error) {
    // Without an editable cell the field is empty and would fail as an integer, so it is skipped
    // and the rest of the page can still be saved.
    if (model_.ValueEditable()) {
        std::optional<int32_t> value = ReadField(value_, kVertValueCaption, error);
        if (!value) return false;
        model_.SetValue(*value);
    }
    // The move is handed over as plain text; the model judges it when it saves, so true here does
    // not yet mean that it is valid.
    model_.SetVertMove(vertMove_->isChecked());
    model_.SetVertMoveText(vertMoveEdit_->text().toStdString());
    return true;
}

int VertMotorPage::SaveValues(std::optional<FieldError>* error) {
    // Cleared first, because a field that cannot be read ends the save before the model sets the
    // flag, and SaveFailureText would still blame the datum file.
    datumFileFailed_ = false;
    return TakeValues(error) ? model_.Save(error, &datumFileFailed_) : 0;
}

int VertMotorPage::OkValues(std::optional<FieldError>* error) {
    datumFileFailed_ = false;
    return TakeValues(error) ? model_.SaveOk(error) : 0;
}

std::string VertMotorPage::SaveFailureText() const {
    if (datumFileFailed_) return "The datum names could not be saved to \"datum.ini\".";
    return PageWidget::SaveFailureText();
}

}  // namespace ulvora::ui
