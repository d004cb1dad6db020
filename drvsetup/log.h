// The installer's diagnostics: the real reasons behind the dialog's one failure message, on standard error.
#pragma once

#include <errno.h>
#include <string.h>

#include <iostream>
#include <string>

namespace drvsetup {

inline void LogError(const std::string& text) {
    std::cerr << "drvsetup: " << text << '\n';
}

// `what` followed by the text of the current errno.
inline void LogErrno(const std::string& what) {
    LogError(what + ": " + strerror(errno));
}

}  // namespace drvsetup
