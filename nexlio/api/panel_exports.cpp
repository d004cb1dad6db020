// The exports that set and clear single bits of the state words for the printer's display (file errors,
// cover, paper sensors, the paper lever, the origin key) and the origin key's print start position.
// Each works on the attached library instance and lets no exception out.
#include "nexlio/api/export_call.h"
#include "nexlio/api/nexlio.h"
#include "nexlio/api/panel_flags.h"

namespace {

using nexlio::CallRefusable;
using nexlio::Library;

// Sets `bit` while `open` is not 0, else clears it.
int ShowOpen(const char* name, uint32_t bit, int open) {
    return CallRefusable(name, [=](Library& l) {
        if (open)
            l.SetPanelFlags(bit);
        else
            l.ClearPanelFlags(bit);
        return 1;
    });
}

}  // namespace

extern "C" {

NEXLIO_API int AddEpsonFileError(int bits) {
    return CallRefusable("AddEpsonFileError", [=](Library& l) {
        l.SetPanelFlags(static_cast<uint32_t>(bits));
        return 1;
    });
}

NEXLIO_API int DelEpsonFileError(int bits) {
    return CallRefusable("DelEpsonFileError", [=](Library& l) {
        l.ClearPanelFlags(static_cast<uint32_t>(bits));
        return 1;
    });
}

NEXLIO_API int SetEpsonCoverDownFlag(int open) {
    return ShowOpen("SetEpsonCoverDownFlag", nexlio::FlagCoverOpen, open);
}

NEXLIO_API int SetEpsonBeforePaperDownFlag(int open) {
    return ShowOpen("SetEpsonBeforePaperDownFlag", nexlio::FlagFrontPaperOpen, open);
}

NEXLIO_API int SetEpsonAfterPaperDownFlag(int open) {
    return ShowOpen("SetEpsonAfterPaperDownFlag", nexlio::FlagBackPaperOpen, open);
}

NEXLIO_API int SetEpsonPushPaperDownFlag(int open) {
    return CallRefusable("SetEpsonPushPaperDownFlag",
                         [=](Library& l) { return nexlio::SetPushPaperLever(l, open); });
}

NEXLIO_API int SetMarviskEpsonBeginKey(void) {
    return CallRefusable("SetMarviskEpsonBeginKey", [](Library& l) {
        l.ClearPanelFlags(nexlio::StateWords::kExtraBit | nexlio::ExtraOriginKey);
        return 1;
    });
}

NEXLIO_API int SetEpsonBeginPrintPos(void) {
    return CallRefusable("SetEpsonBeginPrintPos",
                         [](Library& l) { return nexlio::SetBeginPrintPosition(l); });
}

}  // extern "C"
