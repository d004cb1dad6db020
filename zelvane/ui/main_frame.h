// The main frame: hidden behind its notification-area icon (shown where no notification area exists),
// with the menu bar, the status pane, the job list, the device check every 500 ms, the poll tick every
// 100 ms and the pump of the library's timers. Every decision is the frame model's; this class draws and
// forwards clicks.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "zelvane/app/frame_commands.h"
#include "zelvane/app/frame_model.h"
#include "zelvane/app/printer_command_queue.h"
#include "zelvane/nexlio_calls/nexlio_calls.h"
#include "zelvane/params/param_file_commands.h"
#include "zelvane/server/job_list_model.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace zelvane {

class JobListView;

struct FrameTiming {
    int checkMs = 500;
    int pollMs = 100;
    int longestPumpWaitMs = 100;
};

class MainFrame : public QMainWindow {
    Q_OBJECT
  public:
    // `stopServer` stops the job server; it runs once, when the frame closes.
    MainFrame(FrameModel& model, NexlioCalls& nexlio, JobListModel& rows, std::function<void()> stopServer,
              const QString& title, FrameTiming timing = {}, QWidget* parent = nullptr);
    ~MainFrame() override;

    // Starts the timers and shows the icon (or the frame when there is no notification area).
    void Start();
    // Carries out a command as its menu item does, or as the printer's key that gives it: what a key does
    // at the printer needs no keyword.
    void Command(int command, CommandSource source = CommandSource::Window);
    // A command from the printer's keys.
    void KeyCommand(int command) { Command(command, CommandSource::Printer); }
    // An exit that was asked for outside the menus (a termination signal): no question.
    void ConfirmedExit();
    // The file dialogs of the parameter-file commands (the Qt ones unless replaced).
    void SetParamFileChooser(std::unique_ptr<ParamFileChooser> chooser) {
        paramFileChooser_ = std::move(chooser);
    }
    // Runs on every poll tick after the device check (the panel keys).
    void SetPollHook(std::function<void()> hook) { pollHook_ = std::move(hook); }
    // Ends the program to start it again (a calibration that asks for it).
    void RequestRestart();
    // Carries out the commands that the frame model's offered ones name (the engineer's).
    void SetCommandHandler(std::function<void(int)> handler) { commandHandler_ = std::move(handler); }
    // Asks for the engineer keyword before an engineer's command in user mode (the menu bar offers them
    // where there is no notification area); true when it was given. Without a gate they stay shut.
    void SetKeywordGate(std::function<bool()> gate) { keywordGate_ = std::move(gate); }
    // Told of a cancel before it is made, with where it was given (the job server's end line says so).
    void SetCancelNotice(std::function<void(CommandSource)> notice) { cancelNotice_ = std::move(notice); }
    // Waits until the pause, resume and cancel commands given so far have been carried out (tests).
    bool DrainPrinterCommands(int64_t timeoutMs) { return printerCommands_.Drain(timeoutMs); }

    bool restartRequested() const { return restartRequested_; }
    bool closed() const { return closed_; }
    // The menu bar's items of `command` (a command may stand in several places).
    std::vector<QAction*> MenuBarActions(int command) const;
    // The notification-area menu of the present mode, its items enabled as when it is shown.
    QMenu* PrepareTrayMenu();
    QString pulseText() const;
    bool trayShown() const;

  public slots:
    void OnDeviceCheck();
    void OnPollTick();
    void OnPumpTimers();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildMenuBar();
    void FillMenu(QMenu* menu, const Menu& table, std::multimap<int, QAction*>* actions);
    void ApplyDeviceCheck();
    void ArmPump();
    void Shutdown();
    void Run(int command, CommandSource source);

    FrameModel& model_;
    NexlioCalls& nexlio_;
    JobListModel& rows_;
    std::function<void()> stopServer_;
    std::function<void(int)> commandHandler_;
    FrameTiming timing_;
    JobListView* view_ = nullptr;
    QLabel* pulse_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    int trayMenuMode_ = -1;
    std::multimap<int, QAction*> barActions_;
    std::multimap<int, QAction*> trayActions_;
    QTimer checkTimer_;
    QTimer pollTimer_;
    QTimer pumpTimer_;
    std::unique_ptr<ParamFileChooser> paramFileChooser_;
    bool closeConfirmed_ = false;
    bool restartRequested_ = false;
    bool closed_ = false;
    std::function<void()> pollHook_;
    std::function<bool()> keywordGate_;
    std::function<void(CommandSource)> cancelNotice_;
    // Last, so that its thread ends first.
    PrinterCommandQueue printerCommands_;
};

}  // namespace zelvane
