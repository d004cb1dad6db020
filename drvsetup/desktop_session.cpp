/*
 * Decides from the display settings alone whether a dialog could be seen, and words the reasons
 * when it could not. Nothing is opened here.
 */
#include "drvsetup/desktop_session.h"

#include <string_view>

namespace drvsetup {

namespace {

// A variable set to an empty string counts the same as one that is not set.
bool Set(const char* value) {
    return value && *value;
}

}  // namespace

std::optional<std::string> NoDesktopReason(const char* platform, const char* display, const char* wayland) {
    // A named platform settles the answer: with "xcb", for example, the two display settings are
    // not looked at, even when both are empty.
    if (Set(platform)) {
        // The platform's name comes before its options ("offscreen:size=...").
        const std::string_view setting(platform);
        const std::string_view name = setting.substr(0, setting.find(':'));
        if (name == "offscreen" || name == "minimal" || name == "minimalegl")
            return "QT_QPA_PLATFORM=" + std::string(name) + " shows windows to no one";
        return std::nullopt;
    }
    if (!Set(display) && !Set(wayland)) return "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    return std::nullopt;
}

std::string UnopenedDisplayReason(const char* display, const char* wayland) {
    if (Set(display)) return "the display " + std::string(display) + " cannot be opened";
    if (Set(wayland)) return "the Wayland display " + std::string(wayland) + " cannot be opened";
    return "no display can be opened";
}

std::string NoDesktopLine(const std::string& reason) {
    return "drvsetup: it needs a desktop session to show its dialog: " + reason;
}

}  // namespace drvsetup
