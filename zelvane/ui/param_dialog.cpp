#include "zelvane/ui/param_dialog.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ulvora/ulvora.h"

namespace zelvane {

CDlgControlSetting::CDlgControlSetting(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Param Setting"));
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("1000"));
    layout->addWidget(tabs_);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    pagesOpen_ = InitPropertyPage(tabs_) != 0;
    const int count = pagesOpen_ ? GetPropertyPageCount() : 0;
    for (int i = 0; i < count; ++i) {
        auto* page = static_cast<QWidget*>(GetPropertyPage(i));
        // The caption buffer is reused by the next call: the tab takes a copy.
        const QString caption = QString::fromUtf8(GetPropertyCaption(i));
        if (page) tabs_->addTab(page, caption);
    }
    if (tabs_->count() > 0) tabs_->setCurrentIndex(0);
    // A page's own OK (Enter in it) hides the page; its tab shows it again.
    auto showPage = [this](int index) {
        if (QWidget* page = tabs_->widget(index)) page->show();
    };
    connect(tabs_, &QTabWidget::tabBarClicked, this, showPage);
    connect(tabs_, &QTabWidget::currentChanged, this, showPage);
}

CDlgControlSetting::~CDlgControlSetting() {
    // A dialog deleted without being closed still ends the set, before its tabs take the pages with them.
    EndPages();
}

void CDlgControlSetting::done(int result) {
    if (result == QDialog::Accepted && pagesOpen_ && SaveAllSettingParam() == 0) return;
    EndPages();
    QDialog::done(result);
}

void CDlgControlSetting::EndPages() {
    if (!pagesOpen_) return;
    pagesOpen_ = false;
    DestroyPropertyPage();
}

void OnAdjustParamSet() {
    // The library keeps one page set: a second dialog would end the pages of the first under it (the
    // notification-area menu stays reachable while the dialog runs).
    static QPointer<CDlgControlSetting> running;
    if (running) {
        running->raise();
        running->activateWindow();
        return;
    }
    CDlgControlSetting dialog;
    running = &dialog;
    dialog.exec();
}

}  // namespace zelvane
