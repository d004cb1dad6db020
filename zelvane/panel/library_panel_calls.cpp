/*
 * Forwards the panel's state queries one to one and sends the key exports through a switch
 * generated from the shared export list.
 */
#include "zelvane/panel/library_panel_calls.h"

#include "nexlio/api/nexlio.h"

namespace zelvane {

namespace {

// The two overloads let one macro line serve exports with and without an argument; the export's
// own signature picks the form.
int Invoke(int (*function)(int), int arg) {
    return function(arg);
}
int Invoke(int (*function)(void), int /*arg*/) {
    return function();
}

}  // namespace

int LibraryPanelCalls::GetCurrentFlag() {
    // The leading :: reaches the library's function; without it the name would find this member
    // and recurse endlessly.
    return ::GetCurrentFlag();
}
int LibraryPanelCalls::GetCurrentExtraFlag() {
    return ::GetCurrentExtraFlag();
}
int LibraryPanelCalls::GetKeyDown() {
    return ::GetKeyDown();
}
int LibraryPanelCalls::GetStepsCount() {
    return ::GetStepsCount();
}
int LibraryPanelCalls::GetWaitTimeToFlash() {
    return ::GetWaitTimeToFlash();
}
int LibraryPanelCalls::GetFanCloseTime() {
    return ::GetFanCloseTime();
}

int LibraryPanelCalls::Call(PanelCall call, int arg) {
    switch (call) {
#define ZELVANE_PANEL_CALL_INVOKE(name) \
    case PanelCall::name:               \
        return Invoke(::name, arg);
        ZELVANE_PANEL_CALLS(ZELVANE_PANEL_CALL_INVOKE)
#undef ZELVANE_PANEL_CALL_INVOKE
    }
    // Reached only for a value outside the export list.
    return 0;
}

}  // namespace zelvane
