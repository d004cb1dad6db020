/*
 * Hosts the job list, the menu bar, a status line and, where the system offers one, a tray icon,
 * and turns clicks into printer and program commands. A click passes through Command, which tests
 * availability and the keyword gate, then through Run, which acts or hands over to the installed
 * handler. Three timers check the device, poll it and pump the library's timers. Pause, resume and
 * cancel are posted to printerCommands_ so that the window need not wait for them. Exits and
 * restarts end in closeEvent, and Shutdown stops the server.
 */
#include "zelvane/ui/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <algorithm>

#include "platform/message_box.h"
#include "zelvane/app/frame_commands.h"
#include "zelvane/app/texts.h"
#include "zelvane/ui/job_list_view.h"
#include "zelvane/ui/param_dialog.h"
#include "zelvane/ui/qt_param_file_chooser.h"

namespace zelvane {

MainFrame::MainFrame(FrameModel& model, NexlioCalls& nexlio, JobListModel& rows,
                     std::function<void()> stopServer, const QString& title, FrameTiming timing,
                     QWidget* parent)
    : QMainWindow(parent),
      model_(model),
      nexlio_(nexlio),
      rows_(rows),
      stopServer_(std::move(stopServer)),
      timing_(timing),
      paramFileChooser_(std::make_unique<QtParamFileChooser>(this)) {
    setWindowTitle(title);
    setGeometry(0, 0, 600, 200);
    view_ = new JobListView(rows, this);
    setCentralWidget(view_);
    pulse_ = new QLabel(this);
    statusBar()->addWidget(pulse_, 1);
    BuildMenuBar();

    // Each handler starts its timer again after its work, so a slow device call delays the next
    // tick instead of letting ticks pile up.
    for (QTimer* timer : {&checkTimer_, &pollTimer_, &pumpTimer_}) timer->setSingleShot(true);
    connect(&checkTimer_, &QTimer::timeout, this, &MainFrame::OnDeviceCheck);
    connect(&pollTimer_, &QTimer::timeout, this, &MainFrame::OnPollTick);
    connect(&pumpTimer_, &QTimer::timeout, this, &MainFrame::OnPumpTimers);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
        tray_->setToolTip(texts::kTrayTip);
        trayMenu_ = new QMenu(this);
        connect(trayMenu_, &QMenu::aboutToShow, this, [this] { PrepareTrayMenu(); });
        tray_->setContextMenu(trayMenu_);
    }
}

MainFrame::~MainFrame() {
    Shutdown();
}

// Adds one action per table entry, with command 0 standing for a separator. The map allows
// duplicates because one command may appear in several places.
void MainFrame::FillMenu(QMenu* menu, const Menu& table, std::multimap<int, QAction*>* actions) {
    for (const MenuItem& item : table.items) {
        if (item.command == 0) {
            menu->addSeparator();
            continue;
        }
        QString text = QString::fromUtf8(item.text);
        const int tab = text.indexOf('\t');
        if (tab >= 0) text = text.left(tab);  // the accelerator column of the original menus
        QAction* action = menu->addAction(text);
        const int command = item.command;
        action->setEnabled(model_.Available(command));
        connect(action, &QAction::triggered, this, [this, command] { Command(command); });
        actions->emplace(command, action);
    }
}

void MainFrame::BuildMenuBar() {
    for (const Menu& table : MenuBar()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(table.title));
        FillMenu(menu, table, &barActions_);
        // Each item is judged again from fresh state words when its menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // barActions_ holds the items of all the bar's menus, so those of the menu being
            // opened are picked out here.
            for (auto& [command, action] : barActions_)
                if (menu->actions().contains(action)) action->setEnabled(model_.EnabledNow(command));
        });
    }
    // A checkable action starts unchecked, so it is ticked here to match a status bar that starts
    // out shown.
    for (QAction* action : MenuBarActions(kCmdStatusBar)) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    ApplyDeviceCheck();
}

std::vector<QAction*> MainFrame::MenuBarActions(int command) const {
    std::vector<QAction*> actions;
    auto [first, last] = barActions_.equal_range(command);
    for (auto it = first; it != last; ++it) actions.push_back(it->second);
    return actions;
}

// Rebuilds the tray menu only when the menu mode has changed, and judges its items afresh at each
// call. Clearing the menu deletes the actions it owns, so trayActions_ must be emptied with it or
// it would keep dangling pointers. Without a tray icon the menu is created here on first use.
QMenu* MainFrame::PrepareTrayMenu() {
    if (!trayMenu_) trayMenu_ = new QMenu(this);
    if (trayMenuMode_ != model_.menuMode()) {
        trayMenu_->clear();
        trayActions_.clear();
        trayMenuMode_ = model_.menuMode();
        FillMenu(trayMenu_, trayMenuMode_ == 1 ? EngineerTrayMenu() : UserTrayMenu(), &trayActions_);
    }
    for (auto& [command, action] : trayActions_) action->setEnabled(model_.EnabledNow(command));
    return trayMenu_;
}

QString MainFrame::pulseText() const {
    return pulse_->text();
}

bool MainFrame::trayShown() const {
    return tray_ && tray_->isVisible();
}

void MainFrame::Start() {
    if (tray_) {
        tray_->show();
    } else {
        // No notification area: the frame is the only way in.
        show();
    }
    checkTimer_.start(timing_.checkMs);
    pollTimer_.start(timing_.pollMs);
}

// Where the model gives no state for a command, its item keeps the state it had.
void MainFrame::ApplyDeviceCheck() {
    for (auto& [command, action] : barActions_) {
        const auto state = model_.MenuBarState(command);
        if (state) action->setEnabled(*state);
    }
}

void MainFrame::OnDeviceCheck() {
    if (closed_) return;
    if (model_.CheckDevice()) pulse_->setText(QString::fromStdString(model_.PulseText()));
    const uint32_t F = model_.lastFlag();
    // Both bits are needed: a paused flag without the printing flag does not mark the row as
    // paused.
    rows_.ShowPaused((F & kFlagPrinting) && (F & kFlagPaused));
    ApplyDeviceCheck();
    ArmPump();
    checkTimer_.start(timing_.checkMs);
}

void MainFrame::OnPollTick() {
    if (closed_) return;
    model_.PollDevice();
    if (pollHook_) pollHook_();
    ArmPump();
    pollTimer_.start(timing_.pollMs);
}

void MainFrame::OnPumpTimers() {
    if (closed_) return;
    nexlio_.PumpLibraryTimers();
    ArmPump();
}

void MainFrame::ArmPump() {
    // The library arms its timers (the heater poll, the cleaning progress) on this thread while it is
    // called; they fire only when pumped.
    const int due = nexlio_.LibraryTimerDueMs();
    if (due < 0) {
        pumpTimer_.stop();
        return;
    }
    // With a longest wait of 200, a timer due in 5000 ms gives a wait of 200 and one due in 50 ms
    // gives 50. The due time is thus asked for again at least that often while a timer is pending.
    const int wait = std::min(due, timing_.longestPumpWaitMs);
    // A running pump is only ever brought forward: with 30 ms left it stays for a wait of 50, with
    // 120 left it starts again at 50.
    if (!pumpTimer_.isActive() || pumpTimer_.remainingTime() > wait) pumpTimer_.start(wait);
}

// The gate comes last because asking it may open a dialog. Only commands from the window are asked
// for the keyword, and with no gate installed those that need it are refused.
void MainFrame::Command(int command, CommandSource source) {
    if (closed_ || !model_.Available(command)) return;
    if (source == CommandSource::Window && model_.NeedsKeyword(command) && !(keywordGate_ && keywordGate_()))
        return;
    Run(command, source);
}

void MainFrame::Run(int command, CommandSource source) {
    switch (command) {
        case kCmdCancelPrint:
            // The job's row says so at once, although the cancel may wait for the pass being printed.
            if (model_.EnabledNow(command)) {
                rows_.ShowCancelled();
                // The notice goes out before the cancel is posted, so that the job's end can be
                // put down to whoever cancelled it.
                if (cancelNotice_) cancelNotice_(source);
            }
            // The cancel is posted even when the row was not marked, since the state test above
            // guards only the display.
            [[fallthrough]];
        case kCmdPausePrint:
        case kCmdResumePrint:
            // A pause waits for the pass being printed: the window goes on answering meanwhile.
            printerCommands_.Post([this, command] {
                model_.PauseResumeCancel(command);
                // The flag is read again after the command, so the row follows at once and not at
                // the next device check.
                const auto F = static_cast<uint32_t>(nexlio_.GetCurrentFlag());
                rows_.ShowPaused((F & kFlagPrinting) && (F & kFlagPaused));
            });
            break;
        case kCmdMotorLeft:
        case kCmdMotorRight:
        case kCmdMotorUp:
        case kCmdMotorDown:
            model_.Jog(command);
            break;
        case kCmdResetMotorToZero:
            model_.ResetMotorToZero();
            break;
        case kCmdExit:
            if (model_.ConfirmExit()) ConfirmedExit();
            break;
        case kCmdResetPrinterSoftware:
            if (model_.ConfirmRestart()) {
                restartRequested_ = true;
                ConfirmedExit();
            }
            break;
        case kCmdUserMode:
            model_.SetUserMode();
            break;
        case kCmdDisplay:
            showNormal();
            raise();
            break;
        case kCmdAdjustParamSet:
            OnAdjustParamSet();
            break;
        case kCmdExportConfig:
            ParamFileCommands(*paramFileChooser_).OnExportConfigFile();
            break;
        case kCmdImportConfig:
            // Nexlio reads the new file at the next start.
            if (ParamFileCommands(*paramFileChooser_).OnImportConfigFile()) ConfirmedExit();
            break;
        case kCmdStatusBar:
            statusBar()->setVisible(!statusBar()->isVisible());
            break;
        case kCmdAbout:
            platform::ShowMessage(std::string(texts::kTitle) + "\nVersion 1.0",
                                  "About " + std::string(texts::kTitle));
            break;
        default:
            // The handler may close the frame, as a calibration's restart does, so closed_ is
            // tested again before the pump is armed.
            if (commandHandler_) {
                commandHandler_(command);
                // A command may have armed a library timer (the cleaning progress).
                if (!closed_) ArmPump();
            }
            break;
    }
}

// Asks nothing of the user; the flag is set before closing because the close already ends the
// event loop.
void MainFrame::RequestRestart() {
    restartRequested_ = true;
    ConfirmedExit();
}

// close() runs closeEvent before it returns, so the flag must be set first or the user would be
// asked a second time.
void MainFrame::ConfirmedExit() {
    closeConfirmed_ = true;
    close();
}

void MainFrame::closeEvent(QCloseEvent* event) {
    // The window's own close button asks as the exit item does.
    if (!closeConfirmed_ && !closed_ && !model_.ConfirmExit()) {
        event->ignore();
        return;
    }
    Shutdown();
    event->accept();
    // The frame may be hidden behind its icon, so the event loop is ended outright and does not
    // depend on a last visible window closing.
    QApplication::quit();
}

void MainFrame::changeEvent(QEvent* event) {
    // Minimised, the frame goes back behind its icon.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && tray_)
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    QMainWindow::changeEvent(event);
}

// Runs once, from closeEvent or else from the destructor. closed_ is set before the server is
// stopped, so a timer handler or command that arrives meanwhile returns at once.
void MainFrame::Shutdown() {
    if (closed_) return;
    closed_ = true;
    checkTimer_.stop();
    pollTimer_.stop();
    pumpTimer_.stop();
    if (stopServer_) stopServer_();
    if (tray_) tray_->hide();
}

}  // namespace zelvane
