// Zelvane: start-up, the job server, the frame in the notification area, and the end (or the restart).
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/message_box.h"
#include "platform/termination_signal.h"
#include "zelvane/app/autostart_entry.h"
#include "zelvane/app/crash_hook.h"
#include "zelvane/app/descriptor_limit.h"
#include "zelvane/app/frame_model.h"
#include "zelvane/app/startup.h"
#include "zelvane/app/texts.h"
#include "zelvane/cutter/cutter_command_parser.h"
#include "zelvane/engineer/engineer_functions.h"
#include "zelvane/engineer/engineer_keyword.h"
#include "zelvane/escp/escp_interpreter.h"
#include "zelvane/nexlio_calls/library_nexlio_calls.h"
#include "zelvane/panel/library_panel_calls.h"
#include "zelvane/panel/panel_keys.h"
#include "zelvane/raster/raster_file_reader.h"
#include "zelvane/server/job_server.h"
#include "zelvane/ui/engineer_ui.h"
#include "zelvane/ui/main_frame.h"
#include "zelvane/ui/qt_message_presenter.h"

namespace {

// How long the end of the program waits for an engineer action (a head cleaning runs its course).
constexpr int64_t kWorkerEndMs = 120000;

// A worker still inside the library must not meet its teardown: the process then ends without it.
int Leave(int status, bool workersEnded) {
    if (!workersEnded) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() == 2 && arguments[1] == "--engineer-keyword")
        return zelvane::ChangeEngineerKeywordFromInput(std::cin, platform::DataFolder(), std::cerr);
    // Asked for before any window: a request during start-up is then handled once the loop runs.
    const int terminationFd = platform::TerminationSignalFd();
    // Each waiting sender holds a descriptor: as many as the system allows, and the connections held are
    // kept well below that, so that no thread of the program finds none.
    const uint64_t descriptorLimit = zelvane::RaiseDescriptorLimit();

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::SetMessagePresenter(std::make_shared<zelvane::QtMessagePresenter>());

    // A termination request ends the program at any point: the frame exits once it runs; before that it
    // closes a box that the start-up shows, which would otherwise wait for a click.
    zelvane::MainFrame* runningFrame = nullptr;
    bool terminated = false;
    std::unique_ptr<QSocketNotifier> termination;
    if (terminationFd >= 0) {
        termination = std::make_unique<QSocketNotifier>(terminationFd, QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, [&runningFrame, &terminated] {
            if (platform::TakeTerminationSignal() == 0) return;
            terminated = true;
            if (runningFrame)
                runningFrame->ConfirmedExit();
            else
                QCoreApplication::exit(1);
        });
    }

    const zelvane::StartupSettings settings = zelvane::SettingsFromEnvironment();
    zelvane::Startup startup = zelvane::StartUp(settings);
    if (!startup.run) return 1;
    zelvane::InstallCrashHook(settings.programFolder, settings.programPath);

    zelvane::LibraryNexlioCalls nexlio;
    nexlio.SetLibraryMessageCallback(zelvane::LibraryMessageCallback, nullptr);
    zelvane::JobListModel rows;
    zelvane::CEscpInterpreter escp(nexlio);
    zelvane::CRasterFileReader raster(nexlio);
    zelvane::CCutterCommandParser cutter(nexlio);
    zelvane::JobServerSettings serverSettings;
    serverSettings.address = *settings.listen;
    serverSettings.idleLimitMs = settings.idleSeconds * 1000;
    serverSettings.mostHeld = zelvane::MostConnectionsHeld(descriptorLimit);
    zelvane::JobServer server(nexlio, rows, escp, raster, cutter, serverSettings);
    zelvane::EngineerFunctions engineer(nexlio, rows);
    zelvane::EngineerKeyword keyword(settings.dataFolder);
    // A network job and an engineer action (or a head cleaning) keep each other out.
    server.SetPrinterClaim([&engineer] { return engineer.ClaimForNetworkJob(); },
                           [&engineer] { engineer.Release(); });
    const std::string listenText = serverSettings.address.Text() + " port " + std::to_string(startup.port);
    std::string listenError;
    if (server.StartJobServer(startup.port, &listenError)) {
        std::fprintf(stderr, "zelvane: listening for jobs on %s%s\n", listenText.c_str(),
                     serverSettings.address == platform::ListenAddress::Any() ? " (every address)" : "");
    } else {
        std::fprintf(stderr, "zelvane: no jobs can be received: %s: %s\n", listenText.c_str(),
                     listenError.c_str());
        platform::ShowMessage("No jobs can be received: " + listenText +
                                  " cannot be listened on (another program uses it?).",
                              zelvane::texts::kCaptionError);
    }

    zelvane::FrameModel model(nexlio);
    bool restart = false;
    {
        zelvane::MainFrame frame(
            model, nexlio, rows,
            [&server, &engineer] {
                if (engineer.ActionRunning())
                    std::fprintf(stderr, "zelvane: stopping: an engineer action or a head cleaning ends first\n");
                server.StopJobServer();
            },
            QString::fromStdString(settings.programPath));
        frame.SetCancelNotice([&server](zelvane::CommandSource source) {
            server.NoteCancel(source == zelvane::CommandSource::Printer ? zelvane::CancelFrom::Printer
                                                                         : zelvane::CancelFrom::Window);
        });
        zelvane::LibraryPanelCalls panelCalls;
        zelvane::FunctionPanelFrame panelFrame([&frame](int command) { frame.KeyCommand(command); },
                                               [&model] { model.StopJogs(); });
        zelvane::PanelKeys keys(panelCalls, panelFrame);
        frame.SetPollHook([&keys, &model] { keys.Poll(model.devicePresent()); });
        zelvane::EngineerUi engineerUi(frame, model, nexlio, engineer, keyword);
        zelvane::SetAutostart(settings.programPath, arguments);  // without it the program runs on all the same
        // Asked to end during the start-up: the window never opens.
        if (!terminated) {
            runningFrame = &frame;
            frame.Start();
            app.exec();
            runningFrame = nullptr;
        }
        restart = frame.restartRequested();
    }
    const bool serverEnded = server.StopJobServer();
    // No worker may still call the library while it is taken down.
    const bool workersEnded = engineer.Shutdown(kWorkerEndMs) && serverEnded;
    if (!workersEnded)
        std::fprintf(stderr, "zelvane: %s did not end; leaving without it\n",
                     serverEnded ? "an engineer action" : "the job server");
    nexlio.SetLibraryMessageCallback(nullptr, nullptr);
    platform::SetMessagePresenter(nullptr);

    if (restart) {
        startup.slot.Release();
        std::string error;
        if (zelvane::RestartProgram(settings.programFolder, settings.programPath, arguments, &error))
            return Leave(0, workersEnded);
        std::fprintf(stderr, "zelvane: the program could not be started again: %s\n", error.c_str());
        return Leave(1, workersEnded);
    }
    return Leave(0, workersEnded);
}
