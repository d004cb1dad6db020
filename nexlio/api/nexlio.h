/* libnexlio: the printer's device-function library.
 *
 * Plain C functions with integer and pointer arguments and an integer result. No handle is passed: every
 * function works on the library's process-wide state, built when the library is loaded (the NEXLIO_
 * environment variables are read then, see README.md). Unless a function says otherwise it returns 1
 * when done and 0 when refused or failed; no C++ exception leaves it.
 *
 * Refusals: a function whose 0 means "refused" writes why as one line on standard error,
 *     nexlio: <function> refused: <reason>
 * (for example "nexlio: SetPrintDpi refused: 360 x 100 dpi: the vertical resolution is below the head
 * type's dpi base of 180"). The functions that return a value (GetCurrentFlag, IsJobPaused, the timer
 * functions) write nothing.
 *
 * Threads: the set-up, begin, line and end functions of one job come from one job thread; PausePrint,
 * ResumePrint, CancelPrint and SetUsbDeviceNoReset from the host's user-interface thread. A cancel makes
 * the job thread's next line call return 0; the job thread then ends the job (EndPrint(1, 1) or
 * EndPrint_TAVRIS(1, 1)), which finds nothing left to end and returns 1.
 *
 * Raster data (both line functions):
 *   - A colour row is the page's pixels left to right, most significant bit first: with 1 bit per pixel
 *     pixel 0 is bit 7 of byte 0; with 2 bits per pixel (drop sizes 0 to 3) pixel 0 is bits 7-6 of
 *     byte 0, four pixels a byte. A row holds W / 8 bytes, W the padded width of SetPageSize (for a
 *     two-bit job the host gives twice the pixel count); shorter rows are padded with blank pixels,
 *     longer ones are cut there.
 *   - Inks of the input rows, as the ESC/P interpreter fills them: row 0 black (K, ESC/P colour 0x00),
 *     1 cyan (C, 0x02), 2 magenta (M, 0x01), 3 yellow (Y, 0x04), 4 to 7 the further channels (the light
 *     colours and the white, varnish and spot channels of SetSpotColor1Setting to 4).
 *   - A printed line is all blank unless the record's MachineFactorySetting is 4 (the machines with
 *     image data); a line whose rows are all zero is fed as a blank line.
 */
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

/* The printer's first state word: 0x1 not connected, 0x2 job printing, 0x4 / 0x8 carriage moving left /
 * right, 0x10 / 0x20 media moving up / down, 0x40 job paused, 0x80 head cleaning, 0x100 media guide,
 * 0x200 cutting paper, 0x400 front cover open, 0x800 push-paper lever open; the higher bits are the
 * front-panel menus and errors. 1 right after load. A host starts a job only while it is 0. */
NEXLIO_API int GetCurrentFlag(void);
/* The second state word (parameter load and save, shut-down, cutter job); 0 after load. */
NEXLIO_API int GetCurrentExtraFlag(void);
/* 1 while the print or cutter job is paused. */
NEXLIO_API int IsJobPaused(void);
/* Stores the paused flag that IsJobPaused returns; always 1. */
NEXLIO_API int SetJobPaused(int paused);

/* ---- Print-job set-up, in the order a host calls them ------------------------------------------- */
/* Each value stays until it is set again; the next BeginPrint or BeginPrint_TAVRIS takes them. A refused
 * set-up call changes nothing (SetPrintColor excepted: it stores the count all the same). */

/* Drop-size mode 1 to 3 (head type 25 always takes 2). Always 1. */
NEXLIO_API int SetEpsonVsdMode(int mode);
/* Colour count C, the rows of a host-stream line (SendALine_TAVRIS): 1 to 8, 0 taken as 4. Any other
 * count is refused (it is stored all the same and the next begin refuses the job). */
NEXLIO_API int SetPrintColor(int colours);
/* Bits per pixel, 1 or 2 (0 taken as 1); any other value is refused. */
NEXLIO_API int SetColorBits(int bits);
/* Horizontal resolution xDpi and vertical resolution yDpi. The vertical divisor of the job is yDpi divided
 * by the head type's dpi base (64 for head type 6; 90 for 12; 150 for 26; 300 for 27; 360 for 7, 10, 11,
 * 13, 14, 22 and 24; 180 for the others); for head types 22 to 27 the call also sends the board's print
 * and pass modes. Refused when either resolution is 0 or negative, when yDpi is below the dpi base (the
 * divisor would be 0), and when a line cannot be split into the planes of xDpi: xDpi / 180 (integer
 * division) must be 1, 2, 4 or 8 (head types 22 to 27 print 240 dpi as one plane, and with
 * printer_print_mode_360 on take xDpi / 360 planes at 360, 720 and 1440 dpi). */
NEXLIO_API int SetPrintDpi(int xDpi, int yDpi);
/* Page width in pixels (twice that for a two-bit job; padded to a multiple of 128: W) and page line
 * count (0 when not known; it sizes the calibration run of BeginPrint_TAVRIS). Refused for a width of 0
 * or less or above 4194304, a negative line count, or when the board's switches cannot be read. */
NEXLIO_API int SetPageSize(int width, int lines);
/* Spot-colour channel modes 1 to 4 (bits 0 and 1 of setting; other bits are ignored). The fourth call
 * also stores the record's 8color_printer_uv_mode: 1 when any channel has mode 1, else 2 when any has
 * mode 2, else 0. Always 1. */
NEXLIO_API int SetSpotColor1Setting(int setting);
NEXLIO_API int SetSpotColor2Setting(int setting);
NEXLIO_API int SetSpotColor3Setting(int setting);
NEXLIO_API int SetSpotColor4Setting(int setting);
/* The board's print mode (drop size, 1 to 3). Always 1. */
NEXLIO_API int SetEpsonPrintMode(int mode);
/* The board's pass mode (0 to 2) and its zero flag. Always 1. */
NEXLIO_API int SetPrint4PassMode(int mode, int value);
/* on = 1: the bidirectional adjustment print (the second direction's adjustment steps by band). */
NEXLIO_API int SetShuangAdjustPrint(int on);
/* The vertical dpi divisor, as SetPrintDpi sets it. Always 1. */
NEXLIO_API int SetDpiDivisor(int divisor);
/* Does nothing; always 1. */
NEXLIO_API int AdjustPrintHeaderNum(int count);

/* ---- Print job ---------------------------------------------------------------------------------- */

/* Starts a job with the set-up values; 1 when it started, 0 when refused (the reason on standard error;
 * the state word keeps no printing bit).
 *   filePrint       1 for a print of a file of the library's own (adjustment pictures, test prints): the
 *                   pass count is the record's pass_num, one pass a band, no row delays unless vertTest,
 *                   no calibration run, no cut marks; 0 for a host's job.
 *   vertTest        1 for a vertical adjustment print: VertAdjustUsePass passes, and with filePrint the
 *                   row delays of the head are kept.
 *   setupArg        handed to the print-pass engine's job set-up unchanged.
 *   reserved        not read.
 *   pct1 .. pct6    ink percentages of channels 5 down to 0 (pct6 is channel 0) for the pass builders'
 *                   ink thinning; 0 and 100 thin nothing. Channels 6 and 7 are never thinned.
 *   mirror          1 prints the page mirrored left to right (the right blank of each line is kept).
 *   keepRightBlank  1 keeps the blank at the right of each line instead of trimming it, so every pass
 *                   travels the page's whole width.
 * Refused while a job prints, without a page width, when the record's channel-enable mask
 * color_select_kcmylclm (bit c keeps input row c: bits 0 to 3 K, C, M, Y, 4 to 7 the spot channels; 0
 * means all) keeps none of the job's C channels, when pass_num is below 1, when the media edges must be
 * measured and cannot be, or when the job controller refuses the job (a page wider than the machine). */
NEXLIO_API int BeginPrint(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                          int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank);
/* One raster line: 8 rows of lineBytes / 8 bytes each; row r is output channel r, which the head prints
 * with the ink of its channel r (the line goes into the pass planes in reverse: row r into plane 7 - r).
 * The caller keeps its buffer, unchanged. 1 while the job runs; 0 when no job takes lines or the job
 * failed or was cancelled: the caller then ends it as cancelled. The last argument is not read. */
NEXLIO_API int SendALine(const unsigned char* line, int lineBytes, int ignored);
/* Ends the job: unless noFlush, the lines still held are printed and fed out first; cancel = 1 ends it
 * as a cancel. 1 when it was ended or no job ran; 0 when the job controller could not end it. */
NEXLIO_API int EndPrint(int cancel, int noFlush);

/* ---- Host-stream job (network jobs and the library's own file prints) ----------------------------- */

/* As BeginPrint (same arguments), for a job whose lines come as C colour rows (C of SetPrintColor): runs
 * the media calibration run when Keziji_if_Release_Paper_Print is on (not for a file print), lays out the
 * channel order and the row delays of the head, and sends the cut-mark lines when marks are loaded.
 * Refused, before any move, for a colour count outside 1 to 8, an ink_mode_select outside 0 to 27, a
 * layout in which no input row that color_select_kcmylclm keeps reaches an output channel, or a delay
 * ring too large; then as BeginPrint. */
NEXLIO_API int BeginPrint_TAVRIS(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                                 int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank);
/* One line of C colour rows of lineBytes / C bytes, input row c first at byte c x lineBytes / C. The rows
 * of channels that color_select_kcmylclm disables are zeroed in the caller's buffer. The line becomes the
 * 8 output rows of SendALine:
 *   - output rows 0 to 3 take the input rows of the channel order chosen by ink_mode_select; an order
 *     entry at or beyond C gives a blank row (a one-colour job prints on output 0 under modes 0 and 1):
 *       mode:  0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27
 *       row 0: 0 0 0 0 0 0 1 1 1 1 1  1  2  2  2  2  2  2  3  3  3  3  3  3  2  3  0  0
 *       row 1: 1 1 2 2 3 3 0 0 2 2 3  3  0  0  1  1  3  3  0  0  1  1  2  2  2  3  1  1
 *       row 2: 3 2 1 3 1 2 2 3 0 3 0  2  1  3  0  3  0  1  1  2  0  2  0  1  3  2  2  2
 *       row 3: 2 3 3 1 2 1 3 2 3 0 2  0  3  1  3  0  1  0  2  1  2  0  1  0  3  2  3  3
 *     (a file print takes modes 24 and 25 as 0);
 *   - with 5 or more colours, output rows 4 to 7 take, by 8color_printer_color_mode, the input rows named
 *     by the four pingban_print_white_* keys (mode 0), or input rows 4, 5, white key 1 + 2 and white key
 *     2 + 2 (mode 1); a key naming no input row gives a blank row;
 *   - each output row is delayed by its head's row offset (head types 23, 25 and 26), so a line reaches
 *     SendALine in step with the rows printed beside it.
 * 1 while the job runs; 0 when no job takes lines or the job failed or was cancelled. */
NEXLIO_API int SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored);
/* Sends the delayed rows still held (unless cancel or noFlush), then ends the job as EndPrint does; a
 * refused delayed row ends it without a flush. Result as EndPrint. */
NEXLIO_API int EndPrint_TAVRIS(int cancel, int noFlush);

/* ---- The printer's display: errors, covers, sensors, paper lever and origin key ------------------- */
/* The display shows a text chosen from the state words (GetCurrentFlag, GetCurrentExtraFlag); each call
 * below changes bits and sends the display the text they select, unless it shows it already (or the
 * state selects none: the display then keeps its text). All return 1 unless said otherwise. */

/* Sets bits of the state words: 0x200000 LOAD PAPER ERROR, 0x400000 FILE TYPE ERROR, 0x800000 FILE DPI
 * ERROR, 0x1000000 FILE COLOR ERROR, 0x2000000 PRINT OVER PAPER; any bits pass, with bit 31 those of the
 * second word. DelEpsonFileError clears them. */
NEXLIO_API int AddEpsonFileError(int bits);
NEXLIO_API int DelEpsonFileError(int bits);
/* open not 0 shows the front cover, the front paper sensor or the back paper sensor open (0x400, 0x1000,
 * 0x2000); 0 clears it. */
NEXLIO_API int SetEpsonCoverDownFlag(int open);
NEXLIO_API int SetEpsonBeforePaperDownFlag(int open);
NEXLIO_API int SetEpsonAfterPaperDownFlag(int open);
/* The push-paper lever (0x800): opening a closed lever switches the heaters off with their set points
 * kept (a repeated open changes nothing more); open 0 switches them back on and clears the bit. */
NEXLIO_API int SetEpsonPushPaperDownFlag(int open);
/* The origin key was pressed: takes the "press the origin key" prompt (second word 0x100) away. */
NEXLIO_API int SetMarviskEpsonBeginKey(void);
/* The origin key's print start position: from the carriage position, stores the colour-block distance
 * and the vertical start (vert_begin_length) in the record, shows both positions in mm on the idle
 * display and clears "not connected" (0x1). 0, changing nothing, when AutoAdjustPaperDown is on and the
 * paper switch reads no paper, when a board read fails, or when the record cannot be saved. */
NEXLIO_API int SetEpsonBeginPrintPos(void);

/* ---- Pause, resume and cancel (the host's user-interface thread) ---------------------------------- */

/* Parks the carriage at the job's next band and sets the state word's 0x40; 1 when paused, 0 without a
 * job or when the park failed (the job then goes on). */
NEXLIO_API int PausePrint(void);
/* Brings the carriage back and lets the job go on; 0 without a job or when the move back failed (the job
 * then stays paused and can be resumed again). Clears the pause bit whenever no job is paused. */
NEXLIO_API int ResumePrint(void);
/* Ends the running job as cancelled; 1 when a job was cancelled, 0 without a job. */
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
