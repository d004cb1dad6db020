/*
 * Turns environment variables into settings and carries the program from there to the point where
 * a window may open. SettingsFromEnvironment shows no message itself: an unreadable value becomes
 * -1 or an empty optional, which StartUp refuses in a box. StartUp then claims a slot, derives the
 * port from its index, looks for the outside libraries and writes the path file, leaving run false
 * at the first refusal.
 */
#include "zelvane/app/startup.h"

#include <cstdlib>
#include <string_view>

#include "platform/data_folder.h"
#include "platform/exclusive_file.h"
#include "platform/message_box.h"
#include "platform/process_start.h"
#include "zelvane/app/texts.h"

namespace zelvane {

namespace {

constexpr const char* kPavloraFile = "libPavlora.so";
constexpr const char* kUpdateFile = "libupdate.so";
// The caller turns the seconds into milliseconds, so the largest setting gives 1,000,000,000,
// which still fits a 32-bit number.
constexpr int64_t kLongestIdleSeconds = 1000000;

void ShowError(const std::string& text) {
    platform::ShowMessage(text, texts::kCaptionError, platform::MessageButtons::Ok);
}

// A port base from the environment: a whole number that leaves room for the slots' ports.
int PortBase() {
    const char* text = std::getenv("ZELVANE_PORT_BASE");
    if (!text || !*text) return 9100;
    char* end = nullptr;
    const long base = std::strtol(text, &end, 10);
    // Text behind the digits is refused, so "9100x" gives -1; a number too large for a long is
    // clamped by strtol and then fails the range check.
    if (*end != '\0' || base < 1 || base > 65535 - platform::InstanceSlot::kMaxSlots) return -1;
    return static_cast<int>(base);
}

// Seconds of silence a sender is allowed: a whole number from 1 to a million.
int64_t IdleSeconds() {
    const char* text = std::getenv("ZELVANE_IDLE_SECONDS");
    if (!text || !*text) return 30;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    if (*end != '\0' || seconds < 1 || seconds > kLongestIdleSeconds) return -1;
    return seconds;
}

std::optional<platform::ListenAddress> ListenSetting() {
    const char* text = std::getenv("ZELVANE_LISTEN");
    // Unset and empty both mean every address, while text that cannot be parsed gives nothing, so
    // a mistyped address stops the start-up instead of opening every address.
    if (!text || !*text) return platform::ListenAddress::Any();
    return platform::ParseListenAddress(text);
}

}  // namespace

StartupSettings SettingsFromEnvironment() {
    StartupSettings settings;
    settings.programPath = platform::ProgramPath();
    settings.programFolder = platform::ProgramFolder();
    settings.runtimeFolder = platform::InstanceRuntimeFolder("zelvane");
    settings.dataFolder = platform::DataFolder();
    settings.portBase = PortBase();
    settings.listen = ListenSetting();
    settings.idleSeconds = IdleSeconds();
    return settings;
}

bool WritePathFile(const std::string& dataFolder) {
    // For the root folder the slash is dropped because the joins below add one: "/" gives
    // "/config.ini", not "//config.ini".
    const std::string folder = dataFolder == "/" ? std::string() : dataFolder;
    return platform::WriteFileReplacing(folder + "/" + kPathFileName, folder + "/config.ini");
}

Startup StartUp(const StartupSettings& settings) {
    Startup startup;
    if (settings.portBase < 0) {
        ShowError("ZELVANE_PORT_BASE is not a port number from 1 to " +
                  std::to_string(65535 - platform::InstanceSlot::kMaxSlots) + ".");
        return startup;
    }
    if (!settings.listen) {
        ShowError("ZELVANE_LISTEN is neither \"loopback\" nor an IPv4 address such as 127.0.0.1.");
        return startup;
    }
    if (settings.idleSeconds < 1) {
        ShowError("ZELVANE_IDLE_SECONDS is not a whole number of seconds from 1 to " +
                  std::to_string(kLongestIdleSeconds) + ".");
        return startup;
    }
    // Claimed after the settings have passed but before the libraries and the path file, so a copy
    // refused here has touched neither.
    startup.slot = platform::InstanceSlot::Claim(settings.runtimeFolder, settings.programPath);
    switch (startup.slot.status()) {
        case platform::InstanceSlot::Status::Claimed:
            break;
        case platform::InstanceSlot::Status::SameCopyRunning:
            ShowError(texts::kAlreadyRunning);
            return startup;
        case platform::InstanceSlot::Status::NoSlot:
            ShowError("All " + std::to_string(platform::InstanceSlot::kMaxSlots) +
                      " instance slots are taken by running copies.");
            return startup;
        case platform::InstanceSlot::Status::Failed:
            ShowError("The instance slots cannot be used: " + startup.slot.error());
            return startup;
    }
    startup.instanceIndex = startup.slot.index();
    // With base 9100, slot index 2 gives port 9102.
    startup.port = settings.portBase + startup.instanceIndex;

    startup.pavlora = platform::OptionalLibrary(settings.programFolder, kPavloraFile);
    // When no StartPavlora is found the call is skipped and the start-up goes on; the result of a
    // call is not looked at.
    if (auto start = reinterpret_cast<int (*)()>(startup.pavlora.Find("StartPavlora"))) start();
    startup.update = platform::OptionalLibrary(settings.programFolder, kUpdateFile);
    // Looked up and never called.
    (void)startup.update.Find("IsUpdate");
    (void)startup.update.Find("OpenUpdateManger");

    // Unlike an absent library, a path file that cannot be written ends the start-up.
    if (!WritePathFile(settings.dataFolder)) {
        ShowError(texts::kPathFileFailed);
        return startup;
    }
    startup.run = true;
    return startup;
}

}  // namespace zelvane
