// Whether the dialog can be shown to someone: drvsetup is a dialog and nothing else, so without a desktop
// session it ends at once with one line that says so, in place of the toolkit's abort.
#pragma once

#include <optional>
#include <string>

namespace drvsetup {

// The status of a start without a desktop session.
inline constexpr int kNoDesktopStatus = 1;

// Why no one could see the dialog, from the settings that choose the display (QT_QPA_PLATFORM, DISPLAY,
// WAYLAND_DISPLAY; null when unset); nothing when a display is named, which may still fail to open.
std::optional<std::string> NoDesktopReason(const char* platform, const char* display, const char* wayland);

// Why a display that is named could not be opened.
std::string UnopenedDisplayReason(const char* display, const char* wayland);

// The one line for standard error.
std::string NoDesktopLine(const std::string& reason);

}  // namespace drvsetup
