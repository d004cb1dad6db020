#include "ulvora/ui/qt_page_factory.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include "ulvora/ui/bidirection_page.h"
#include "ulvora/ui/diff_color_page.h"
#include "ulvora/ui/head_position_dialog.h"
#include "ulvora/ui/printer_page.h"
#include "ulvora/ui/same_color_page.h"
#include "ulvora/ui/vert_motor_page.h"

namespace ulvora::ui {

namespace {

bool OnApplicationThread() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

class WidgetPage : public Page {
  public:
    WidgetPage(PageKind kind, PageWidget* widget) : kind_(kind), widget_(widget) {}
    ~WidgetPage() override {
        // Without the application (a library unloaded after it) the window is left to the process's end.
        if (widget_ && OnApplicationThread()) delete widget_.data();
    }
    PageKind Kind() const override { return kind_; }
    void* Window() const override { return static_cast<QWidget*>(widget_.data()); }
    // A page the host has deleted has nothing left to save.
    int Save(bool sayWhy) override { return widget_ ? widget_->Save(sayWhy) : 1; }
    int Reset() override { return widget_ ? widget_->Reset() : 0; }
    void Refresh() override {
        if (widget_) widget_->Refresh();
    }

  private:
    PageKind kind_;
    QPointer<PageWidget> widget_;
};

PageWidget* MakeWidget(PageKind kind, QWidget* parent) {
    switch (kind) {
        case PageKind::Printer:
            return new PrinterPage(parent);
        case PageKind::Same:
            return new SameColorPage(parent);
        case PageKind::Different:
            return new DiffColorPage(parent);
        case PageKind::BiDirection:
            return new BiDirectionPage(parent);
        case PageKind::Vert:
            return new VertMotorPage(parent);
    }
    return nullptr;
}

}  // namespace

bool QtPageFactory::Ready() const {
    return OnApplicationThread();
}

std::unique_ptr<Page> QtPageFactory::Create(PageKind kind, void* parent) {
    if (!Ready()) return nullptr;
    PageWidget* widget = MakeWidget(kind, static_cast<QWidget*>(parent));
    if (!widget) return nullptr;
    // Shown only when the host shows it, even when the dialog itself is shown.
    widget->hide();
    return std::make_unique<WidgetPage>(kind, widget);
}

void QtPageFactory::RunHeadPositionDialog(const std::function<void()>& saved) {
    if (!Ready()) return;
    // No parent window is given: the dialog is a window of its own, modal to the application.
    HeadPositionDialog dialog(nullptr, saved);
    dialog.exec();
}

}  // namespace ulvora::ui
