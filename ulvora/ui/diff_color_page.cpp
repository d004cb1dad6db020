/*
 * Builds three tables side by side over one model: standard distances for display, extras and
 * vertical offsets for editing. ShowValues copies the model into the fields, and TakeValues copies
 * the editable ones back before either save, so typed text reaches the model only when all of them
 * parse. The standard table's controls are collected in standardControls_ while they are built,
 * and ShowStandardTable shows or hides them from that list.
 */
#include "ulvora/ui/diff_color_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ulvora::ui {

namespace {

QLabel* Label(const char* text, QWidget* parent) {
    return new QLabel(QString::fromUtf8(text), parent);
}

// A string_view need not end in a null character, so its length is passed along.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

DiffColorPage::DiffColorPage(QWidget* parent) : PageWidget(parent) {
    // Loaded before any control is built, because the extra fields take their captions from the
    // model as they are made.
    model_.Load();
    auto* layout = new QGridLayout(this);

    // The standard table: it only displays what the extras leave of each distance.
    auto* standard = Named(new QGroupBox(QString::fromUtf8(kStandardGroupCaption), this), kStandardGroupBox);
    auto* standardGrid = new QGridLayout(standard);
    standardControls_.push_back(standard);
    for (int i = 0; i < 4; ++i) {
        // Two arrows head the columns and two repeat them below the rows: i = 0 lands in row 0,
        // column 1, and i = 3 in row kColourRows + 1, column 2.
        QLabel* arrow =
            Named(Label(i % 2 == 0 ? kReverseHeading : kForwardHeading, standard), kStandardArrows[i]);
        standardGrid->addWidget(arrow, i < 2 ? 0 : kColourRows + 1, 1 + i % 2);
        standardControls_.push_back(arrow);
    }
    auto* extraGroup = new QGroupBox(QString::fromUtf8(kExtraGroupCaption), this);
    auto* extraGrid = new QGridLayout(extraGroup);
    extraGrid->addWidget(Label(kReverseHeading, extraGroup), 0, 1);
    extraGrid->addWidget(Label(kForwardHeading, extraGroup), 0, 2);

    for (int r = 0; r < kColourRows; ++r) {
        const DiffColorRow& ids = kDiffColorRows[r];
        standardLabels_[r] = Named(new QLabel(standard), kDiffStandardLabels[r]);
        standardGrid->addWidget(standardLabels_[r], r + 1, 0);
        QWidget* reverse = MakeSpinField(standard, this, ids.standardReverse.edit, ids.standardReverse.spin,
                                         "", SpinStep, &standardR_[r]);
        QWidget* forward = MakeSpinField(standard, this, ids.standardForward.edit, ids.standardForward.spin,
                                         "", SpinStep, &standard_[r]);
        standardGrid->addWidget(reverse, r + 1, 1);
        standardGrid->addWidget(forward, r + 1, 2);
        // Disabling the row widget also disables the edit and the spin inside it. Those direct
        // children go into the list, so they are what the check box shows and hides, while the row
        // widget around them is left alone.
        for (QWidget* row : {reverse, forward}) {
            row->setEnabled(false);
            for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                standardControls_.push_back(child);
        }
        standardControls_.push_back(standardLabels_[r]);

        extraLabels_[r] = Named(new QLabel(extraGroup), kDiffExtraLabels[r]);
        extraGrid->addWidget(extraLabels_[r], r + 1, 0);
        // The caption is copied into the field's step handler, which names the field by it when a
        // click finds no integer there.
        extraGrid->addWidget(MakeSpinField(extraGroup, this, ids.extraReverse.edit, ids.extraReverse.spin,
                                           model_.ExtraCaption(r, true), SpinStep, &extraR_[r]),
                             r + 1, 1);
        extraGrid->addWidget(MakeSpinField(extraGroup, this, ids.extraForward.edit, ids.extraForward.spin,
                                           model_.ExtraCaption(r, false), SpinStep, &extra_[r]),
                             r + 1, 2);
    }

    auto* vertGroup = new QGroupBox(QString::fromUtf8(kVertGroupCaption), this);
    auto* vertGrid = new QGridLayout(vertGroup);
    for (int i = 0; i < kColourRows; ++i) {
        vertGrid->addWidget(Label(kDiffVertOffsets[i].label, vertGroup), i, 0);
        // An offset has no spin beside it: it is typed, and first checked when the page is saved.
        vert_[i] = Named(new QLineEdit(vertGroup), kDiffVertOffsets[i].edit);
        SizeIntegerField(vert_[i]);
        vertGrid->addWidget(vert_[i], i, 1);
    }

    // Each table lists its rows from the top; room to spare stays below them and beside the fields.
    standardGrid->setRowStretch(kColourRows + 2, 1);
    extraGrid->setRowStretch(kColourRows + 1, 1);
    vertGrid->setRowStretch(kColourRows, 1);
    vertGrid->setColumnStretch(2, 1);

    displayStandard_ =
        Named(new QCheckBox(QStringLiteral("Display Standard Param"), this), kDisplayStandardCheck);
    connect(displayStandard_, &QCheckBox::toggled, this, [this](bool on) { ShowStandardTable(on); });

    auto* buttons = new QHBoxLayout();
    auto* save = Named(new QPushButton(QStringLiteral("Save Param"), this), kSaveParamButton);
    auto* reset = Named(new QPushButton(QStringLiteral("Reset Param"), this), kResetParamButton);
    connect(save, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    buttons->addWidget(displayStandard_);
    buttons->addWidget(save);
    buttons->addWidget(reset);

    layout->addWidget(standard, 0, 0);
    layout->addWidget(extraGroup, 0, 1);
    layout->addWidget(vertGroup, 0, 2);
    layout->addLayout(buttons, 1, 0, 1, 3);

    // The check box starts unchecked and emits no toggled signal for that, so the table has to be
    // hidden here explicitly.
    ShowStandardTable(false);
    ShowValues();
}

int DiffColorPage::Reset() {
    // Unlike Refresh, this goes through LoadValues and leaves the standard table shown or hidden
    // as the user has it.
    model_.LoadValues();
    ShowValues();
    return 1;
}

void DiffColorPage::Refresh() {
    model_.Load();
    ShowStandardTable(false);
    ShowValues();
}

void DiffColorPage::ShowStandardTable(bool shown) {
    for (QWidget* control : standardControls_) control->setVisible(shown);
}

void DiffColorPage::ShowValues() {
    const DiffColorValues& v = model_.values();
    for (int r = 0; r < kColourRows; ++r) {
        // Captions are set along with the values because Refresh loads them again as well.
        standardLabels_[r]->setText(Text(model_.rowCaptions()[r]));
        extraLabels_[r]->setText(Text(model_.rowCaptions()[r]));
        standard_[r]->setText(QString::number(v.standard[r]));
        standardR_[r]->setText(QString::number(v.standardR[r]));
        extra_[r]->setText(QString::number(v.extra[r]));
        extraR_[r]->setText(QString::number(v.extraR[r]));
        vert_[r]->setText(QString::number(v.vert[r]));
    }
}

bool DiffColorPage::TakeValues(std::optional<FieldError>* error) {
    // The standard table cannot be edited: the values it shows are the loaded ones.
    DiffColorValues taken = model_.values();
    // Fields are read row by row, reverse before forward, and the offsets last. Reading stops at
    // the first wrong one, so that is the field the message names.
    for (int r = 0; r < kColourRows; ++r) {
        std::optional<int32_t> reverse = ReadField(extraR_[r], model_.ExtraCaption(r, true), error);
        if (!reverse) return false;
        std::optional<int32_t> forward = ReadField(extra_[r], model_.ExtraCaption(r, false), error);
        if (!forward) return false;
        taken.extraR[r] = *reverse;
        taken.extra[r] = *forward;
    }
    for (int i = 0; i < kColourRows; ++i) {
        std::optional<int32_t> offset = ReadField(vert_[i], DiffColorPageModel::VertCaption(i), error);
        if (!offset) return false;
        taken.vert[i] = *offset;
    }
    // Reached only after all the fields have parsed, so a wrong one leaves the model as it was.
    model_.values() = taken;
    return true;
}

int DiffColorPage::SaveValues(std::optional<FieldError>* error) {
    // The model's Save gets `error` too, so it can name a field even after the text has parsed. A
    // 0 without an error makes the base class show SaveFailureText().
    return TakeValues(error) ? model_.Save(error) : 0;
}

int DiffColorPage::OkValues(std::optional<FieldError>* error) {
    // SaveOk takes no `error`, so its failure is told with the general text and not by field.
    return TakeValues(error) ? model_.SaveOk() : 0;
}

}  // namespace ulvora::ui
