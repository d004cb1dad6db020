// CDlgControlSetting, the "Param Setting" dialog: a tab per page of the page library. The library makes,
// fills, saves and destroys the pages; the dialog only puts them in its tabs. OK saves every page and
// stays open when a page could not save (the page shows why); OK, Cancel, Escape and the close box all
// end the page set. Enter in a page is that page's own OK, which may hide it: its tab shows it again.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QTabWidget;

namespace zelvane {

class CDlgControlSetting : public QDialog {
    Q_OBJECT
  public:
    explicit CDlgControlSetting(QWidget* parent = nullptr);
    ~CDlgControlSetting() override;

    QTabWidget* tabs() const { return tabs_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    void done(int result) override;

  private:
    void EndPages();

    QTabWidget* tabs_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    bool pagesOpen_ = false;
};

// The menu command: the dialog run modally; while it runs, a second command only brings it forward.
void OnAdjustParamSet();

}  // namespace zelvane
