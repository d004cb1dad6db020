/*
 * Builds the keyword prompt and the encoder measurement window as widgets that pass input to a
 * model and show what it answers. The keyword prompt closes as accepted only when its model takes
 * the text. The measurement window sends button clicks to its model, rereads two result texts on a
 * repeating timer, and lets one model flag enable the distance box and the count button. Both
 * dialogs hold their model by reference, so it must outlive them.
 */
#include "zelvane/ui/engineer_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "zelvane/engineer/engineer_texts.h"

namespace zelvane {

namespace {

// A line edit wide enough for `chars` of its password mask: its size hint holds 17 'x' besides its frame
// and margins, and the caret takes one pixel more.
int MaskedWidth(const QLineEdit* edit, int chars) {
    // The style chooses the mask character, so its width has to be measured in the edit's own
    // font.
    const QChar mask(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit));
    const QFontMetrics metrics = edit->fontMetrics();
    // With a size hint of 150, an 'x' 7 wide and a mask 9 wide, 24 characters need 150 - 119 + 216
    // + 1 = 248 pixels.
    return edit->sizeHint().width() - 17 * metrics.horizontalAdvance(QLatin1Char('x')) +
           metrics.horizontalAdvance(QString(chars, mask)) + 1;
}

}  // namespace

KeywordDialog::KeywordDialog(KeywordDialogModel& model, QWidget* parent) : QDialog(parent), model_(model) {
    setWindowTitle(texts::kEngineerModeTitle);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(texts::kInputKeyword, this));
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMinimumWidth(MaskedWidth(edit_, kKeywordShownChars));
    row->addWidget(edit_);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &KeywordDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &KeywordDialog::reject);
    layout->addWidget(buttons);
}

// Overrides the slot that OK triggers: when the model refuses the keyword the base accept() is not
// called, so the dialog stays open for another try.
void KeywordDialog::accept() {
    if (model_.Ok(edit_->text().toStdString())) QDialog::accept();
}

VertDpiDialog::VertDpiDialog(VertDpiDialogModel& model, int refreshMs, QWidget* parent)
    : QDialog(parent), model_(model) {
    setWindowTitle(kVertDpiTitle);
    auto* layout = new QVBoxLayout(this);
    test_ = new QPushButton(texts::kTestBegin, this);
    layout->addWidget(test_);
    auto* form = new QFormLayout;
    distance_ = new QLineEdit("0", this);
    form->addRow(texts::kVertDistanceLabel, distance_);
    steps_ = new QLabel("0", this);
    counts_ = new QLabel("0", this);
    form->addRow("Vert steps", steps_);
    form->addRow("Vert encoder counts", counts_);
    layout->addLayout(form);
    count_ = new QPushButton(texts::kCount, this);
    layout->addWidget(count_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);

    connect(test_, &QPushButton::clicked, this, &VertDpiDialog::OnTestBegin);
    connect(count_, &QPushButton::clicked, this, &VertDpiDialog::OnCount);
    connect(&refresh_, &QTimer::timeout, this, &VertDpiDialog::OnRefresh);
    // The timer repeats until the dialog is destroyed, since it is a member and nothing here stops
    // it.
    refresh_.start(refreshMs);
    ShowEnabled();
}

// The timer does not call this, so whatever changes countEnabled() in the model must be followed
// by a call here, as OnTestBegin does.
void VertDpiDialog::ShowEnabled() {
    distance_->setEnabled(model_.countEnabled());
    count_->setEnabled(model_.countEnabled());
}

void VertDpiDialog::OnTestBegin() {
    model_.TestBegin();
    ShowEnabled();
}

void VertDpiDialog::OnCount() {
    model_.Count(distance_->text().toStdString());
}

// The model refreshes before either text is read, so both labels show the same refresh.
void VertDpiDialog::OnRefresh() {
    model_.Refresh();
    steps_->setText(QString::fromStdString(model_.stepsText()));
    counts_->setText(QString::fromStdString(model_.countsText()));
}

QString VertDpiDialog::stepsText() const {
    return steps_->text();
}

QString VertDpiDialog::countsText() const {
    return counts_->text();
}

}  // namespace zelvane
