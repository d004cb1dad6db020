/* libulvora: the pages of the printer's parameter dialog. Plain C functions with integer and pointer
 * arguments. The library makes one set of page widgets at a time as children of the host's window; the
 * host only places, shows and hides them. A window is a QWidget* passed as void*; captions are UTF-8.
 * Every value lives in "config.ini" in the data folder: each call reads the file afresh.
 * The page functions are called on the thread of the QApplication; without one they fail (0 or null).
 * The cleaning getters and setters need no QApplication. */
#ifndef ULVORA_ULVORA_H
#define ULVORA_ULVORA_H

#if defined(__GNUC__)
#define ULVORA_API __attribute__((visibility("default")))
#else
#define ULVORA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The page set ------------------------------------------------------------------------------- */

/* Makes the page set as hidden children of `parent` (a QWidget*, or null for windows of their own),
 * ending a set that still exists first. 1 done; 0 when no page could be made (no QApplication, another
 * thread), and then no set exists. */
ULVORA_API int InitPropertyPage(void* parent);
ULVORA_API int InitPropertyPage_HWND(void* parent);
/* 4 or 5 by the head type read at InitPropertyPage; 0 without a set. */
ULVORA_API int GetPropertyPageCount(void);
/* The QWidget* of page `index`; null outside 0..count-1 or once the host has deleted the page. */
ULVORA_API void* GetPropertyPage(int index);
/* The caption of page `index`, in a buffer that the next call overwrites; "" outside 0..count-1. */
ULVORA_API const char* GetPropertyCaption(int index);
/* Saves every page of the set in tab order, each on its own. 1 when all saved (or no set exists); 0 when
 * any page failed: the first page that failed shows why (a field it cannot take, or "config.ini" that
 * cannot be written), and the host keeps its dialog open. */
ULVORA_API int SaveAllSettingParam(void);
/* Destroys the pages that still exist and ends the set; 1 (also without a set). */
ULVORA_API int DestroyPropertyPage(void);
/* Reload the vertical-motor and the bidirectional page from the file; 0 without a set. */
ULVORA_API int ResetBujinParam(void);
ULVORA_API int ResetShuangXiangParam(void);

/* ---- The printhead position dialog ---------------------------------------------------------------- */

/* Runs the modal "PrintHeader Position Adjust" dialog and returns when it closes. Its OK saves the head
 * gaps and colour distances and makes the same-colour and different-colour pages of an open set show
 * them. Needs no page set; without a QApplication on this thread it returns at once. */
ULVORA_API void GetNewAdjustDlg(void);

/* ---- Cleaning and protection settings: each reads "config.ini"; a setter saves it, 1 saved, 0 when
 *      the file cannot be written. ---------------------------------------------------------------- */

ULVORA_API int GetUnAutoClearKDistance(void);
ULVORA_API int SetUnAutoClearKDistance(int value);
ULVORA_API int GetUnAutoClearCDistance(void);
ULVORA_API int SetUnAutoClearCDistance(int value);
ULVORA_API int GetUnAutoClearMDistance(void);
ULVORA_API int SetUnAutoClearMDistance(int value);
ULVORA_API int GetUnAutoClearYDistance(void);
ULVORA_API int SetUnAutoClearYDistance(int value);
ULVORA_API int GetUnAutoClearLCDistance(void);
ULVORA_API int SetUnAutoClearLCDistance(int value);
ULVORA_API int GetUnAutoClearLMDistance(void);
ULVORA_API int SetUnAutoClearLMDistance(int value);
ULVORA_API int GetUnAutoClearPumpDistance(void);
ULVORA_API int SetUnAutoClearPumpDistance(int value);
ULVORA_API int GetUnAutoClearTime(void);
ULVORA_API int SetUnAutoClearTime(int value);
ULVORA_API int GetUnAutoClearOverTime(void);
ULVORA_API int SetUnAutoClearOverTime(int value);
ULVORA_API int GetProtectPrintheadDistance(void);
ULVORA_API int SetProtectPrintheadDistance(int value);

#ifdef __cplusplus
}
#endif

#endif
