/*
 * Shows the gaps of each head group as rows of reverse and forward fields and carries them to and
 * from a SameColorPageModel. Data flows from the model to the fields in ShowValues, after the
 * constructor, Reset or Refresh has loaded it, and back in TakeValues, which both ways of saving
 * run first. Rows are numbered as they appear on the page, while the field arrays and the model
 * are indexed by gap; GapOfRow translates between the two.
 */
#include "ulvora/ui/same_color_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace ulvora::ui {

namespace {

// Group boxes in two rows of three.
constexpr int kGroupColumns = 3;

}  // namespace

SameColorPage::SameColorPage(QWidget* parent) : PageWidget(parent) {
    model_.Load();
    auto* layout = new QGridLayout(this);
    for (int c = 0; c < kHeadGroups; ++c) {
        groups_[c] = Named(new QGroupBox(this), kSameColorGroupBoxes[c]);
        auto* grid = new QGridLayout(groups_[c]);
        // Only the first two groups get the headings, but row 0 is kept for them in the others
        // too, as the gap rows start at 1.
        if (c < 2) {
            grid->addWidget(new QLabel(QString::fromUtf8(kReverseHeading), groups_[c]), 0, 1);
            grid->addWidget(new QLabel(QString::fromUtf8(kForwardHeading), groups_[c]), 0, 2);
        }
        for (int row = 0; row < kGapsPerGroup; ++row) {
            const SameColorRow& ids = kSameColorRows[c][row];
            // GapOfRow has to map the rows one to one onto the gaps: ShowValues dereferences the
            // fields by gap number, and a gap that no row filled would still be null.
            int g = GapOfRow(row);
            grid->addWidget(new QLabel(QString::fromUtf8(kSameColorRowLabels[row]), groups_[c]), row + 1, 0);
            grid->addWidget(MakeSpinField(groups_[c], this, ids.reverse.edit, ids.reverse.spin,
                                          model_.FieldCaption(c, row, true), SpinStep, &reverse_[c][g]),
                            row + 1, 1);
            grid->addWidget(MakeSpinField(groups_[c], this, ids.forward.edit, ids.forward.spin,
                                          model_.FieldCaption(c, row, false), SpinStep, &forward_[c][g]),
                            row + 1, 2);
        }
        // Every group lists its rows from the top at the same pitch; room to spare stays below them.
        grid->setRowStretch(kGapsPerGroup + 1, 1);
        grid->setColumnStretch(3, 1);
        // Group 4 gives 4 / 3 = 1 and 4 % 3 = 1, the middle of the second row; the buttons then go
        // in row 2.
        layout->addWidget(groups_[c], c / kGroupColumns, c % kGroupColumns);
    }

    auto* buttons = new QHBoxLayout();
    auto* save = Named(new QPushButton(QStringLiteral("Save Param"), this), kSaveParamButton);
    auto* reset = Named(new QPushButton(QStringLiteral("Reset Param"), this), kResetParamButton);
    connect(save, &QPushButton::clicked, this, [this] { SaveClicked(); });
    connect(reset, &QPushButton::clicked, this, [this] { Reset(); });
    buttons->addWidget(save);
    buttons->addWidget(reset);
    layout->addLayout(buttons, 2, 0, 1, kGroupColumns);

    ShowValues();
}

int SameColorPage::Reset() {
    // Uses LoadValues where Refresh uses Load; the titles are still set again, from the captions
    // the model holds.
    model_.LoadValues();
    ShowValues();
    return 1;
}

void SameColorPage::Refresh() {
    model_.Load();
    ShowValues();
}

void SameColorPage::ShowValues() {
    for (int c = 0; c < kHeadGroups; ++c) {
        groups_[c]->setTitle(QString::fromUtf8(model_.captions()[c].data(), model_.captions()[c].size()));
        for (int g = 0; g < kGapsPerGroup; ++g) {
            forward_[c][g]->setText(QString::number(model_.values().forward[c][g]));
            reverse_[c][g]->setText(QString::number(model_.values().reverse[c][g]));
        }
    }
}

// All or nothing: the values collect in a local set, and the first field that cannot be read ends
// the walk with the model unchanged.
bool SameColorPage::TakeValues(std::optional<FieldError>* error) {
    HeadGapValues taken;
    // In the order of the page, group by group, row by row from the top.
    for (int c = 0; c < kHeadGroups; ++c) {
        for (int row = 0; row < kGapsPerGroup; ++row) {
            int g = GapOfRow(row);
            std::optional<int32_t> reverse =
                ReadField(reverse_[c][g], model_.FieldCaption(c, row, true), error);
            if (!reverse) return false;
            std::optional<int32_t> forward =
                ReadField(forward_[c][g], model_.FieldCaption(c, row, false), error);
            if (!forward) return false;
            taken.reverse[c][g] = *reverse;
            taken.forward[c][g] = *forward;
        }
    }
    model_.values() = taken;
    return true;
}

// A field that cannot be read gives 0 before anything is saved. OkValues differs only in calling
// SaveOk.
int SameColorPage::SaveValues(std::optional<FieldError>* error) {
    return TakeValues(error) ? model_.Save() : 0;
}

int SameColorPage::OkValues(std::optional<FieldError>* error) {
    return TakeValues(error) ? model_.SaveOk() : 0;
}

}  // namespace ulvora::ui
