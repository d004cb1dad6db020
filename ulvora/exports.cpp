// The exported functions of ulvora.h: the page set works on the current library instance; the settings
// read and write "config.ini" directly. No exception leaves an export.
#include "ulvora/cleaning_settings.h"
#include "ulvora/library.h"
#include "ulvora/ulvora.h"

namespace {

using ulvora::Library;

// Runs the body on the current library instance. With no instance, or when the lookup or the body
// throws, the caller gets the fallback, so a C caller cannot tell these cases apart. The
// fallback's type fixes the return type unless it is given explicitly.
template <class Result, class Body>
Result Call(Result fallback, Body&& body) noexcept {
    try {
        Library* library = Library::Current();
        return library ? body(*library) : fallback;
    } catch (...) {
        return fallback;
    }
}

// Like Call, but needs no library instance, so the settings work without one. Failure gives 0,
// which matches the setters' "not saved"; from a getter it looks the same as a stored 0.
template <class Body>
int Guard(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

int Get(nexlio::ParamKey key) {
    return Guard([key] { return ulvora::GetSetting(key); });
}

int Set(nexlio::ParamKey key, int value) {
    return Guard([key, value] { return ulvora::SetSetting(key, value); });
}

}  // namespace

extern "C" {

ULVORA_API int InitPropertyPage(void* parent) {
    return Call(0, [parent](Library& l) { return l.InitPropertyPage(parent); });
}

ULVORA_API int InitPropertyPage_HWND(void* parent) {
    // Same behaviour under a second exported name; parent is passed on as it came.
    return InitPropertyPage(parent);
}

ULVORA_API int GetPropertyPageCount(void) {
    return Call(0, [](Library& l) { return l.GetPropertyPageCount(); });
}

ULVORA_API void* GetPropertyPage(int index) {
    // The type is spelled out because nullptr alone would deduce std::nullptr_t, which cannot hold
    // a page pointer.
    return Call<void*>(nullptr, [index](Library& l) { return l.GetPropertyPage(index); });
}

ULVORA_API const char* GetPropertyCaption(int index) {
    // The fallback is an empty string, not null, so a caller that prints the caption at once still
    // gets a valid C string.
    return Call<const char*>("", [index](Library& l) { return l.GetPropertyCaption(index); });
}

ULVORA_API int SaveAllSettingParam(void) {
    return Call(0, [](Library& l) { return l.SaveAllSettingParam(); });
}

ULVORA_API int DestroyPropertyPage(void) {
    return Call(0, [](Library& l) { return l.DestroyPropertyPage(); });
}

ULVORA_API void GetNewAdjustDlg(void) {
    // The 0 only gives Call a result type to work with; it is dropped, so the caller learns
    // nothing of a missing instance or an exception.
    Call(0, [](Library& l) {
        l.GetNewAdjustDlg();
        return 0;
    });
}

ULVORA_API int ResetBujinParam(void) {
    return Call(0, [](Library& l) { return l.ResetBujinParam(); });
}

ULVORA_API int ResetShuangXiangParam(void) {
    return Call(0, [](Library& l) { return l.ResetShuangXiangParam(); });
}

// clang-format off
ULVORA_API int GetUnAutoClearKDistance(void) { return Get(nexlio::K_Clear_K_C); }
// Each setter opens and saves the file on its own, so a run of them is not one unit: if a later
// one returns 0, the earlier values stay stored.
ULVORA_API int SetUnAutoClearKDistance(int value) { return Set(nexlio::K_Clear_K_C, value); }
ULVORA_API int GetUnAutoClearCDistance(void) { return Get(nexlio::K_Clear_C_M); }
ULVORA_API int SetUnAutoClearCDistance(int value) { return Set(nexlio::K_Clear_C_M, value); }
ULVORA_API int GetUnAutoClearMDistance(void) { return Get(nexlio::K_Clear_M_Y); }
ULVORA_API int SetUnAutoClearMDistance(int value) { return Set(nexlio::K_Clear_M_Y, value); }
ULVORA_API int GetUnAutoClearYDistance(void) { return Get(nexlio::K_Clear_Y_END); }
// The key names do not follow one pattern. K, C, M and Y use the key that begins with their own
// letter, so Y takes K_Clear_Y_END, while K_Clear_Y_LC belongs to LC.
ULVORA_API int SetUnAutoClearYDistance(int value) { return Set(nexlio::K_Clear_Y_END, value); }
ULVORA_API int GetUnAutoClearLCDistance(void) { return Get(nexlio::K_Clear_Y_LC); }
ULVORA_API int SetUnAutoClearLCDistance(int value) { return Set(nexlio::K_Clear_Y_LC, value); }
ULVORA_API int GetUnAutoClearLMDistance(void) { return Get(nexlio::K_Clear_LC_LM); }
// LC and LM use the key that ends with their name.
ULVORA_API int SetUnAutoClearLMDistance(int value) { return Set(nexlio::K_Clear_LC_LM, value); }
ULVORA_API int GetUnAutoClearPumpDistance(void) { return Get(nexlio::K_Clear_End_Pump); }
ULVORA_API int SetUnAutoClearPumpDistance(int value) { return Set(nexlio::K_Clear_End_Pump, value); }
ULVORA_API int GetUnAutoClearTime(void) { return Get(nexlio::K_printhead_clear_time); }
ULVORA_API int SetUnAutoClearTime(int value) { return Set(nexlio::K_printhead_clear_time, value); }
ULVORA_API int GetUnAutoClearOverTime(void) { return Get(nexlio::K_printhead_clear_over_time); }
ULVORA_API int SetUnAutoClearOverTime(int value) { return Set(nexlio::K_printhead_clear_over_time, value); }
ULVORA_API int GetProtectPrintheadDistance(void) { return Get(nexlio::K_protect_printhead_distance); }
// The value goes in without a range check, as with the other setters here; a caller that needs
// limits must apply them first.
ULVORA_API int SetProtectPrintheadDistance(int value) { return Set(nexlio::K_protect_printhead_distance, value); }
// clang-format on

}  // extern "C"
