/*
 * Turns a panel call into its export's spelling, generated from the shared list, or "?" outside
 * it.
 */
#include "zelvane/panel/panel_calls.h"

namespace zelvane {

const char* PanelCallName(PanelCall call) {
    switch (call) {
#define ZELVANE_PANEL_CALL_NAME(name) \
    case PanelCall::name:             \
        return #name;
        ZELVANE_PANEL_CALLS(ZELVANE_PANEL_CALL_NAME)
#undef ZELVANE_PANEL_CALL_NAME
    }
    return "?";
}

}  // namespace zelvane
