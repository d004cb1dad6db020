// How an export runs its work: on the attached library instance, with no exception let out. For the
// exports whose 0 means a refusal, the reason noted on the way goes to standard error in one line.
#pragma once

#include <string>

#include "nexlio/api/library.h"
#include "nexlio/api/refusal.h"

namespace nexlio {

// body(library) on the attached instance; `fallback` when there is none or the body throws.
template <class Body>
int CallExport(int fallback, Body&& body) noexcept {
    try {
        Library* library = Library::Current();
        return library ? body(*library) : fallback;
    } catch (...) {
        return fallback;
    }
}

// body(library) for an export that answers 1 or a value for done and 0 for refused: a 0 is reported
// with its reason under `name`.
template <class Body>
int CallRefusable(const char* name, Body&& body) noexcept {
    int result = 0;
    try {
        ClearRefusal();
        Library* library = Library::Current();
        if (!library) {
            NoteRefusal("the library state was not built");
        } else {
            result = body(*library);
        }
    } catch (...) {
        NoteRefusal("an internal error (out of memory?)");
        result = 0;
    }
    if (result == 0 && !RefusalExpected()) {
        try {
            ReportRefusal(name, NotedRefusal());
        } catch (...) {
            // Nothing left to report with.
        }
    }
    return result;
}

}  // namespace nexlio
