// Zelvane: start-up, the job server, the frame in the notification area, and the end (or the restart).
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/data_folder.h"
#include "platform/message_box.h"
#include "platform/termination_signal.h"
#include "zelvane/app/autostart_entry.h"
#include "zelvane/app/crash_hook.h"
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

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    platform::SetMessagePresenter(std::make_shared<zelvane::QtMessagePresenter>());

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
            model, nexlio, rows, [&server] { server.StopJobServer(); },
            QString::fromStdString(settings.programPath));
        zelvane::LibraryPanelCalls panelCalls;
        zelvane::FunctionPanelFrame panelFrame([&frame](int command) { frame.Command(command); },
                                               [&model] { model.StopJogs(); });
        zelvane::PanelKeys keys(panelCalls, panelFrame);
        frame.SetPollHook([&keys, &model] { keys.Poll(model.devicePresent()); });
        zelvane::EngineerUi engineerUi(frame, model, nexlio, engineer, keyword);
        zelvane::SetAutostart(settings.programPath, arguments);  // without it the program runs on all the same
        QSocketNotifier* termination = nullptr;
        if (terminationFd >= 0) {
            termination = new QSocketNotifier(terminationFd, QSocketNotifier::Read, &frame);
            QObject::connect(termination, &QSocketNotifier::activated, &frame, [&frame] {
                if (platform::TakeTerminationSignal() != 0) frame.ConfirmedExit();
            });
        }
        frame.Start();
        app.exec();
        restart = frame.restartRequested();
    }
    const bool serverEnded = server.StopJobServer();
    // No worker may still call the library while it is taken down.
    const bool workersEnded = engineer.Shutdown(kWorkerEndMs) && serverEnded;
    if (!workersEnded) std::fprintf(stderr, "zelvane: an engineer action did not end; leaving without it\n");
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
