// The program's own texts (its string table), used as they stand.
#pragma once

namespace zelvane::texts {

// Holds captions and messages as constant pointers to literals, so callers pass them on without
// freeing anything; the blank at the start of kTrayTip and those at the end of kPulseFormat belong
// to the texts.
inline constexpr const char* kTitle = "Zelvane";
inline constexpr const char* kTrayTip = " Ostrane";
inline constexpr const char* kCaptionError = "ERROR";
inline constexpr const char* kCaptionPromote = "Promote";                                  // 33009
// Needs exactly two int values, the sent pulses first and the feedback pulses second; swapped
// values would still compile and show under the wrong label.
inline constexpr const char* kPulseFormat = "Send Pulse: %d  Feedback Pulse: %d        ";  // 33010
inline constexpr const char* kAlreadyRunning =
    "The printing process in the directory is already running.";                             // 33043
inline constexpr const char* kPathFileFailed = "Create printer configuration file failed.";  // 33044
inline constexpr const char* kExitIdle =
    "After Close Software, the Printer Will not be Work, Are You Sure?";  // 33025
inline constexpr const char* kExitWorking =
    "Printer Working, Close Software, the Printer Will not be Work.";                                // 33026
inline constexpr const char* kResetIdle = "Are You Sure Reset Print Software?";                      // 33023
inline constexpr const char* kResetWorking = "Printer Working, Are You Sure Reset Print Software?";  // 33024

// 33008, after a parameter file was imported.
inline constexpr const char* kConfigChanged =
    "You Have Changed Config File, Software will be Close Automatical, Please Open Software Again";

}  // namespace zelvane::texts
