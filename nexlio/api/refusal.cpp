/*
 * Keeps one refusal reason per thread in a fixed buffer, so concurrent exports don't mix theirs.
 * Without a ClearRefusal between exports, a stale reason would block the next one. The reporting
 * functions take the reason as an argument and leave that state untouched.
 */
#include "nexlio/api/refusal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nexlio {

namespace {

// Plain bytes, not a std::string: a thread-local object with a destructor would keep the shared library
// from unloading.
constexpr size_t kNoteBytes = 256;
thread_local char noted[kNoteBytes];
thread_local bool hasNote = false;
thread_local bool expected = false;

}  // namespace

void NoteRefusal(const std::string& why) {
    if (hasNote) return;
    // A 300-byte reason is cut to 255, leaving room for the terminator.
    const size_t length = std::min(why.size(), kNoteBytes - 1);
    std::memcpy(noted, why.data(), length);
    noted[length] = '\0';
    hasNote = true;
}

void NoteExpectedRefusal(const std::string& why) {
    // Set here because NoteRefusal returns early once a reason is stored.
    expected = true;
    NoteRefusal(why);
}

bool RefusalExpected() {
    return hasNote && expected;
}

void ClearRefusal() {
    // NotedRefusal reads the buffer without checking hasNote.
    noted[0] = '\0';
    hasNote = false;
    expected = false;
}

std::string NotedRefusal() {
    return noted;
}

std::string RefusalLine(const char* exportName, const std::string& why) {
    std::string line = "nexlio: ";
    line += exportName ? exportName : "?";
    line += " refused: ";
    line += why.empty() ? "no reason was given" : why;
    // Runs before the final newline is added, which must survive.
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    return line;
}

void ReportRefusal(const char* exportName, const std::string& why) {
    const std::string line = RefusalLine(exportName, why);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace nexlio
