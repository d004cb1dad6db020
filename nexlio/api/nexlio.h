/* libnexlio: the printer's device-function library. Plain C functions with integer and pointer
 * arguments and an integer result (1 done, 0 failed, unless a function returns a value). No handle is
 * passed: every function works on the library's process-wide state, built when the library is loaded. */
#ifndef NEXLIO_API_NEXLIO_H
#define NEXLIO_API_NEXLIO_H

#if defined(__GNUC__)
#define NEXLIO_API __attribute__((visibility("default")))
#else
#define NEXLIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- State words and job globals ---------------------------------------------------------------- */

/* The printer's first state word (bit 0x1 not connected, 0x2 printing, ...). A job is accepted only
 * while it is 0. */
NEXLIO_API int GetCurrentFlag(void);
/* The second state word (parameter load and save, shut-down, cutter job). */
NEXLIO_API int GetCurrentExtraFlag(void);
NEXLIO_API int IsJobPaused(void);
NEXLIO_API int SetJobPaused(int paused);

/* ---- Print-job set-up, in the order a host calls them ------------------------------------------- */

/* Drop-size mode 1 to 3. */
NEXLIO_API int SetEpsonVsdMode(int mode);
/* Colour count 1 to 8 (0 counts as 4); 0 for any other count. */
NEXLIO_API int SetPrintColor(int colours);
/* Bits per pixel, 1 or 2 (0 counts as 1). */
NEXLIO_API int SetColorBits(int bits);
/* Horizontal and vertical resolution; 0 for a horizontal resolution the line split cannot take (one
 * that is not 180, 360, 720 or 1440 dpi, or 240 dpi, for the head type's planes). */
NEXLIO_API int SetPrintDpi(int xDpi, int yDpi);
/* Line width in pixels (padded to a multiple of 128) and page line count; 0 when the board cannot be
 * read or the width is out of range. */
NEXLIO_API int SetPageSize(int width, int lines);
/* Spot-colour channel modes (bits 0 and 1 of setting). */
NEXLIO_API int SetSpotColor1Setting(int setting);
NEXLIO_API int SetSpotColor2Setting(int setting);
NEXLIO_API int SetSpotColor3Setting(int setting);
NEXLIO_API int SetSpotColor4Setting(int setting);
/* The board print mode and pass mode. */
NEXLIO_API int SetEpsonPrintMode(int mode);
NEXLIO_API int SetPrint4PassMode(int mode, int value);
/* The bidirectional adjustment print. */
NEXLIO_API int SetShuangAdjustPrint(int on);
/* The vertical dpi divisor. */
NEXLIO_API int SetDpiDivisor(int divisor);
/* Does nothing. */
NEXLIO_API int AdjustPrintHeaderNum(int count);

/* ---- Print job ---------------------------------------------------------------------------------- */

/* Starts a job with the set-up values; pct1 to pct6 are the ink percentages of channels 5 down to 0.
 * 1 when the job started. */
NEXLIO_API int BeginPrint(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                          int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank);
/* One raster line: 8 channel rows of lineBytes / 8 bytes each. The caller keeps its buffer. 1 while the
 * job runs; 0 when it failed or was cancelled (the caller then ends it as cancelled). */
NEXLIO_API int SendALine(const unsigned char* line, int lineBytes, int ignored);
/* Ends the job (flushing its held lines unless noFlush), or as a cancel. 1 when it was ended or no job
 * ran. */
NEXLIO_API int EndPrint(int cancel, int noFlush);

/* ---- Host-stream job (network jobs and the library's own file prints) ----------------------------- */

/* As BeginPrint, for a job whose lines come as C colour rows: runs the media calibration when it is
 * configured, lays out the channel order and row delays of the head, and sends the cut-mark lines.
 * 0 when the job cannot be laid out (colour count outside 4 to 8, ink mode, ring size) or did not start. */
NEXLIO_API int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                                 int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank);
/* One line of C colour rows of lineBytes / C bytes (C of SetPrintColor). The rows of disabled channels
 * are zeroed in the caller's buffer. 1 while the job runs; 0 when it failed or was cancelled. */
NEXLIO_API int SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored);
/* Sends the delayed rows still held (unless cancel or noFlush), then ends the job as EndPrint does. */
NEXLIO_API int EndPrint_TAVRIS(int cancel, int noFlush);

/* ---- Pause, resume and cancel (the host's user-interface thread) ---------------------------------- */

/* Parks the carriage at the job's next band; 1 when paused, 0 without a job or when the park failed. */
NEXLIO_API int PausePrint(void);
/* Brings the carriage back and lets the job go on; 0 without a job or when the move back failed (the
 * job then stays paused). */
NEXLIO_API int ResumePrint(void);
/* Ends the running job as cancelled; 1 when a job was cancelled. */
NEXLIO_API int CancelPrint(int ignored);
/* Cancels the job when the printer's state word is not 0; always 1. */
NEXLIO_API int SetUsbDeviceNoReset(void);

/* ---- Thread timers ---------------------------------------------------------------------------------- */

/* The library arms timers (the heater poll) on the thread that calls it; they fire only when that thread
 * calls this from its event loop. Returns how many fired. */
NEXLIO_API int PumpLibraryTimers(void);
/* Milliseconds until the calling thread's next library timer is due, or -1 when it has none. */
NEXLIO_API int LibraryTimerDueMs(void);

#ifdef __cplusplus
}
#endif

#endif /* NEXLIO_API_NEXLIO_H */
