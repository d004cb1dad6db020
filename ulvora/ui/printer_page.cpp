/*
 * Builds the printer page's controls in a three-column grid and moves their values between the
 * widgets and a PrinterPageModel. The constructor and Reset load the model and push it to the
 * controls through ShowValues; a save goes the other way, TakeValues gathering a full set that
 * SaveValues hands to the model. The widget arrays run parallel to the control tables and to the
 * arrays in the values, so one index means the same item in all three. The colour mode also
 * reaches the model on a click, since it decides which spot lists are enabled.
 */
#include "ulvora/ui/printer_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ulvora::ui {

namespace {

// The content arrives with the page as its parent; adding it to the group's layout moves it under
// the group, which then owns it.
QGroupBox* Group(const char* caption, QWidget* parent, QWidget* content) {
    auto* group = new QGroupBox(QString::fromUtf8(caption), parent);
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(content);
    // A number keeps its field's width; a list takes the group's.
    if (auto* edit = qobject_cast<QLineEdit*>(content)) {
        SizeIntegerField(edit);
        layout->addStretch();
    }
    return group;
}

constexpr int kColumns = 3;

}  // namespace

PrinterPage::PrinterPage(QWidget* parent) : PageWidget(parent) {
    auto* grid = new QGridLayout(this);
    int cell = 0;
    // Fills the grid row by row: the fourth widget placed finds cell at 3 and lands in row 1,
    // column 0. The order of the place calls is therefore the order on the page.
    auto place = [&](QWidget* widget) {
        grid->addWidget(widget, cell / kColumns, cell % kColumns);
        ++cell;
    };

    for (size_t i = 0; i < kPrinterEdits.size(); ++i) {
        const PageControl& field = kPrinterEdits[i];
        edits_[i] = Named(new QLineEdit(this), field.controlId);
        // A hidden edit takes no grid cell but is filled and read like the others, so it too must
        // hold an integer for a save to go through.
        if (field.hidden)
            edits_[i]->hide();
        else
            place(Group(field.caption, this, edits_[i]));
    }

    auto* spotGroup = new QGroupBox(QStringLiteral("Spot Color Select"), this);
    auto* spotLayout = new QHBoxLayout(spotGroup);
    for (size_t i = 0; i < kPrinterLists.size(); ++i) {
        const PageControl& field = kPrinterLists[i];
        lists_[i] = Named(new QComboBox(this), field.controlId);
        for (const std::string& entry : PrinterListEntries(PrinterList(i)))
            lists_[i]->addItem(QString::fromStdString(entry));
        // Lists from kSpotList12 on share one group, which takes its cell only after the loop,
        // behind the single lists.
        if (i >= kSpotList12)
            spotLayout->addWidget(lists_[i]);
        else
            place(Group(field.caption, this, lists_[i]));
    }
    place(spotGroup);

    for (const char* direction : {"Right To Left", "Left To Right"}) {
        auto* group = new QGroupBox(QString::fromUtf8(direction), this);
        auto* layout = new QHBoxLayout(group);
        // The right-to-left group gets lamps 0 and 1, the other one 2 and 3, so the entries of
        // kLampChecks have to stay in that order.
        size_t first = direction[0] == 'R' ? 0 : 2;
        for (size_t i = first; i < first + 2; ++i) {
            lamps_[i] = Named(new QCheckBox(QString::fromUtf8(kLampChecks[i].caption), group),
                              kLampChecks[i].controlId);
            layout->addWidget(lamps_[i]);
        }
        place(group);
    }

    auto* colourGroup = new QGroupBox(QStringLiteral("Print Color Select"), this);
    auto* colourLayout = new QGridLayout(colourGroup);
    for (size_t bit = 0; bit < kColourChecks.size(); ++bit) {
        colours_[bit] = Named(new QCheckBox(QString::fromUtf8(kColourChecks[bit].caption), colourGroup),
                              kColourChecks[bit].controlId);
        // Four boxes to a row: bit 5 goes to row 1, column 1. The eight boxes fill rows 0 and 1,
        // which leaves row 2 to the radio buttons.
        colourLayout->addWidget(colours_[bit], static_cast<int>(bit / 4), static_cast<int>(bit % 4));
    }
    fourColourMode_ = Named(new QRadioButton(QString::fromUtf8(k4ColorModeRadio.caption), colourGroup),
                            k4ColorModeRadio.controlId);
    sixColourMode_ = Named(new QRadioButton(QString::fromUtf8(k6ColorModeRadio.caption), colourGroup),
                           k6ColorModeRadio.controlId);
    colourLayout->addWidget(fourColourMode_, 2, 0, 1, 2);
    colourLayout->addWidget(sixColourMode_, 2, 2, 1, 2);
    // setChecked does not emit clicked, so ShowValues has to call SetColourMode itself after
    // loading.
    connect(fourColourMode_, &QRadioButton::clicked, this, [this] { SetColourMode(false); });
    connect(sixColourMode_, &QRadioButton::clicked, this, [this] { SetColourMode(true); });
    place(colourGroup);

    // The server address rides along hidden, so that a save writes back what it read.
    address_ = Named(new QLineEdit(this), 1005);
    address_->setReadOnly(true);
    address_->hide();

    // Shown, but carries nothing.
    auto* paper = Named(new QGroupBox(QStringLiteral("Adjust Paper"), this), 4019);
    auto* paperLayout = new QHBoxLayout(paper);
    paperLayout->addWidget(Named(new QLabel(QStringLiteral("PaperToPic:"), paper), 4020));
    auto* paperField = Named(new QLineEdit(paper), 4011);
    SizeIntegerField(paperField);
    paperLayout->addWidget(paperField);
    paperLayout->addStretch();
    place(paper);

    auto* save = Named(new QPushButton(QStringLiteral("SAVE (&S)"), this), 1);
    connect(save, &QPushButton::clicked, this, [this] { SaveClicked(); });
    place(save);

    // Comes last because ShowValues uses the controls made above without null checks.
    model_.Load();
    ShowValues();
}

int PrinterPage::Reset() {
    model_.Load();
    ShowValues();
    return 1;
}

void PrinterPage::ShowValues() {
    const PrinterPageValues& v = model_.values();
    for (size_t i = 0; i < edits_.size(); ++i) edits_[i]->setText(QString::number(v.edits[i]));
    for (size_t i = 0; i < lists_.size(); ++i) lists_[i]->setCurrentIndex(v.lists[i]);
    for (size_t i = 0; i < lamps_.size(); ++i) lamps_[i]->setChecked(v.lamps[i]);
    for (size_t i = 0; i < colours_.size(); ++i) colours_[i]->setChecked(v.colours[i]);
    (v.sixColourMode ? sixColourMode_ : fourColourMode_)->setChecked(true);
    SetColourMode(v.sixColourMode);
    // The bytes become one text with dots between them, in the model's order. TakeValues does not
    // read this text back.
    QStringList bytes;
    for (int32_t byte : model_.addressBytes()) bytes << QString::number(byte);
    address_->setText(bytes.join('.'));
}

// The mode goes into the model first, because SpotListEnabled is given only the list's number, 0
// to 3, and can learn the mode only from there.
void PrinterPage::SetColourMode(bool six) {
    model_.values().sixColourMode = six;
    for (int i = 0; i < 4; ++i) lists_[kSpotList12 + i]->setEnabled(model_.SpotListEnabled(i));
}

std::optional<PrinterPageValues> PrinterPage::TakeValues(std::optional<FieldError>* error) const {
    // Starting from a copy of the model's values keeps whatever no control overwrites below. The
    // model itself is not touched, so a field that cannot be read leaves it as it was.
    PrinterPageValues v = model_.values();
    for (size_t i = 0; i < edits_.size(); ++i) {
        std::optional<int32_t> value = ReadField(edits_[i], kPrinterEdits[i].caption, error);
        if (!value) return std::nullopt;
        v.edits[i] = *value;
    }
    for (size_t i = 0; i < lists_.size(); ++i) v.lists[i] = lists_[i]->currentIndex();
    for (size_t i = 0; i < lamps_.size(); ++i) v.lamps[i] = lamps_[i]->isChecked();
    for (size_t i = 0; i < colours_.size(); ++i) v.colours[i] = colours_[i]->isChecked();
    // Six colours needs its own button checked and the other one clear; with neither checked the
    // result is four.
    v.sixColourMode = !fourColourMode_->isChecked() && sixColourMode_->isChecked();
    return v;
}

int PrinterPage::SaveValues(std::optional<FieldError>* error) {
    std::optional<PrinterPageValues> taken = TakeValues(error);
    if (!taken) return 0;
    model_.values() = *taken;
    return model_.Save(error);
}

}  // namespace ulvora::ui
