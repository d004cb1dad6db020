#include "zelvane/app/crash_hook.h"

#include <signal.h>
#include <unistd.h>

#include "platform/process_start.h"
#include "zelvane/app/startup.h"

namespace zelvane {

namespace {

platform::PreparedCommand* g_crashCommand = nullptr;

void OnFatalSignal(int signal) {
    if (g_crashCommand) g_crashCommand->Start();
    // The handler was reset as it ran: the fault ends the process as it would have without it.
    ::raise(signal);
}

}  // namespace

std::vector<std::string> CrashHelperCommand(const std::string& programFolder,
                                            const std::string& programPath) {
    const std::string helper = programFolder + "/" + kCrashHelperName;
    if (programFolder.empty() || ::access(helper.c_str(), X_OK) != 0) return {};
    return {helper, programPath};
}

bool InstallCrashHook(const std::string& programFolder, const std::string& programPath) {
    auto command = CrashHelperCommand(programFolder, programPath);
    if (command.empty() || g_crashCommand) return false;
    // Lives to the end of the process: the handler may run at any moment.
    g_crashCommand = new platform::PreparedCommand(std::move(command));
    struct sigaction action {};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(signal, &action, nullptr);
    return true;
}

bool RestartProgram(const std::string& programFolder, const std::string& programPath,
                    const std::vector<std::string>& argv, std::string* error) {
    const auto helper = CrashHelperCommand(programFolder, programPath);
    if (!helper.empty() && platform::StartProgram(helper, error)) return true;
    platform::ExecuteAgain(programPath, argv, error);
    return false;
}

}  // namespace zelvane
