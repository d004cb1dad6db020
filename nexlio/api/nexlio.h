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
 *   - Drop sizes on the heads that take two bits a nozzle (types 12, 21 and 22 to 26), which fire a large
 *     and a small drop: a two-bit pixel of 1 prints the small drop, 2 the large drop, 3 both (the
 *     largest), 0 nothing, in both directions of the carriage. The pixel's high bit (the large drop)
 *     goes to the first half of each column the board receives (bytes 0 to 359) on types 22 to 24 and to
 *     the second on type 25, to the even bit positions of each word on type 12 and to the odd ones on
 *     type 21; its low bit to the other. Type 26 takes two-bit pixels only and sends each nozzle its
 *     pixel whole, both bits in one word. A one-bit pixel on types 22 to 25 prints both drops at 180 dpi
 *     across and the small drop alone at 240 dpi and above.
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
 * and pass modes. A pass prints every column of the line (at xDpi) on all head types but 13 and 22 to 27;
 * these print each line in N passes, pass p taking its columns p, p + N, ...: N = xDpi / 180, or xDpi /
 * 360 while a board pass mode is in force and printer_print_mode_360 is on (head types 22 to 25 and 27
 * set pass mode 2 at 360, 720 and 1440 dpi with that key).
 * Refused when either resolution is 0 or negative, when yDpi is below the dpi base (the divisor would be
 * 0), when xDpi / 180 (integer division) is not 1, 2, 4, 8 or 16, and when a sub-sampled head type would
 * take more than 8 passes for a line (N must be 1, 2, 4 or 8). */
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
 * means all) keeps none of the job's C channels, when the head type has no columns for the job (Printer_type
 * 15 and 16 name no head, 27 has no packer, 26 packs two-bit pixels only, all but 12, 21 and 22 to 27
 * fire one bit a nozzle and take no two-bit job, and each packer serves its own group_heads_open values,
 * 24 four groups only), when pass_num is below 1, when the media edges must be
 * measured and cannot be, or when the job controller refuses the job (a page wider than the machine).
 * With PrintHeaderPosition 0 the heads of types 22 to 25 are not sent nozzle rows 0 to 7: the job leaves
 * them unused as if printhead_begin_not_use were at least 8 (16 on the pair of type 22), and a type 24 job
 * is refused. */
NEXLIO_API int BeginPrint(int filePrint, int vertTest, int setupArg, int reserved, int pct1, int pct2,
                          int pct3, int pct4, int pct5, int pct6, int mirror, int keepRightBlank);
/* One raster line: 8 rows of lineBytes / 8 bytes each; row r is output channel r, which the head prints
 * with the ink of its channel r (the line goes into the pass planes in reverse: row r into plane 7 - r).
 * The caller keeps its buffer, unchanged. 1 while the job runs; 0 when no job takes lines or the job
 * failed or was cancelled: the caller then ends it as cancelled. A line with ink for an output row that
 * the heads of Printer_type with group_heads_open never get is refused (the reason names the rows), and
 * the job's end then reports 0. The last argument is not read. */
NEXLIO_API int SendALine(const unsigned char* line, int lineBytes, int ignored);
/* Ends the job: unless noFlush, the lines still held are printed and fed out first; cancel = 1 ends it
 * as a cancel. 1 when it was ended or no job ran; 0 when the job controller could not end it. */
NEXLIO_API int EndPrint(int cancel, int noFlush);

/* ---- Host-stream job (network jobs and the library's own file prints) ----------------------------- */

/* As BeginPrint (same arguments), for a job whose lines come as C colour rows (C of SetPrintColor): runs
 * the media calibration run when Keziji_if_Release_Paper_Print is on (not for a file print), lays out the
 * channel order and the row delays of the head, and sends the cut-mark lines when marks are loaded.
 * Refused, before any move, for a colour count outside 1 to 8, an ink_mode_select outside 0 to 27, a
 * layout in which no input row that color_select_kcmylclm keeps reaches an output channel, a delay ring
 * too large, or a layout that fills any output row the heads of Printer_type with group_heads_open never
 * get (for example a four-colour job fills rows 0 to 3: head type 0 with one group carries rows 2 to 7,
 * type 22 rows 2 to 5, so their black and cyan would not print); then as BeginPrint. */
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

/* ---- The printer's display: its menus, one function per key ------------------------------------------ */
/* Called by the host on its user-interface thread, one call per key of the printer. The key functions
 * of a menu do nothing while it is closed; all return 1. Values changed in a menu are stored in
 * "config.ini" (the whole record at once) as the menu stores them.
 * Main menu (0x4000; 0x8000 inside an item, 0x10000 the head adjustment print's confirmation): open not
 * 0 opens it at SHEET TYPE, 0 closes every level. SetEpsonTestPaperErrorCancel opens it on the SHEET TYPE
 * choice after a media error (the host clears 0x200000 first). */
NEXLIO_API int SetEpsonMenu(int open);
NEXLIO_API int SetEpsonMenuUp(void);
NEXLIO_API int SetEpsonMenuDown(void);
NEXLIO_API int SetEpsonMenuLeft(void);
NEXLIO_API int SetEpsonMenuRight(void);
NEXLIO_API int SetEpsonMenuEnter(void);
NEXLIO_API int SetEpsonTestPaperErrorCancel(void);
/* Print-quality menu (0x4000000): direction, eclosion, picture space, media and overwrite, stored at
 * Enter; SetEpsonPrintQuality(0) closes it without storing. */
NEXLIO_API int SetEpsonPrintQuality(int open);
NEXLIO_API int SetEpsonPrintQualityUp(void);
NEXLIO_API int SetEpsonPrintQualityDown(void);
NEXLIO_API int SetEpsonPrintQualityLeft(void);
NEXLIO_API int SetEpsonPrintQualityRight(void);
NEXLIO_API int SetEpsonPrintQualityEnter(void);
/* Cleaning menu (0x8000000): START, TEST PRINT, INKFILL (Enter starts and stops the fill) and the
 * automatic cleaning interval. While a cleaning (0x20000000) or an ink fill (0x40000000) runs only Enter
 * acts, and SetEpsonClearMenu(0) leaves the menu open during an ink fill (only its Enter stops it). */
NEXLIO_API int SetEpsonClearMenu(int open);
NEXLIO_API int SetEpsonClearMenuUp(void);
NEXLIO_API int SetEpsonClearMenuDown(void);
NEXLIO_API int SetEpsonClearMenuLeft(void);
NEXLIO_API int SetEpsonClearMenuRight(void);
NEXLIO_API int SetEpsonClearMenuEnter(void);
/* Print-time menu (0x10000000, only while a job prints): the running job's feed correction and the
 * heater set temperatures (25 to 70), sent to the device at once. */
NEXLIO_API int SetEpsonPrintMenu(int open);
NEXLIO_API int SetEpsonPrintMenuUp(void);
NEXLIO_API int SetEpsonPrintMenuDown(void);
NEXLIO_API int SetEpsonPrintMenuLeft(void);
NEXLIO_API int SetEpsonPrintMenuRight(void);
NEXLIO_API int SetEpsonPrintMenuEnter(void);
/* Close-machine question (second word 0x20): Left and Right swap NO and YES; Enter on YES parks the
 * carriage for shutting down (second word 0x40), the next Enter brings it home. */
NEXLIO_API int SetEpsonCloseMachineMenu(void);
NEXLIO_API int SetEpsonCloseMachineMenuLeft(void);
NEXLIO_API int SetEpsonCloseMachineMenuRight(void);
NEXLIO_API int SetEpsonCloseMachineMenuEnter(void);
/* While the heater text (second word 0x10) is shown: heater 1's set temperature down by 1 (at most 50;
 * below 25 off). */
NEXLIO_API int SetEpsonHearterMenuDown(void);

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

/* ---- Connection, head cleaning and the library's messages ---------------------------------------- */

/* 1 when the printer is connected and ready, else 0; the host polls it from its user-interface thread
 * and from nowhere else. On the first success after a disconnection it homes both axes, switches the
 * heaters (at the board's set points, or the saved ones when the board reads all three as 0) and the fan
 * on, and, when the carriage homing took over 100 s of printer time, starts a whole head cleaning with
 * its progress display: the result is then 0 until the progress timer, fired by PumpLibraryTimers on
 * this thread, has seen the cleaning end. While the printer is ready the state word's bit 0x1 is clear.
 * A board lost while idle gives 0 and bit 0x1, without a message; lost during a print or cutter job it
 * shows one message box and cancels the print job. While a job or a head cleaning holds the carriage, a
 * printer found again is not homed: the result stays 0 until it has ended. */
NEXLIO_API int AdjustUsbDeviceIn(void);

/* Head cleaning. Begin parks the carriage on the cleaning side (0 when it is parked already or the job
 * ends; during a print the job pauses at its next band), Over runs the cleaning sequence of the record's
 * QJ23_clean_mode, Return brings the carriage back (and resumes a paused print). The state word shows
 * 0x80 from Begin to Return. */
NEXLIO_API int PrintHeadClearBegin(void);
NEXLIO_API int PrintHeadClearOver(void);
NEXLIO_API int PrintHeadClearReturn(void);
/* A whole cleaning: Begin, Over and Return, counted in the job while one prints. 0, doing nothing, while
 * another whole cleaning runs: one at a time. */
NEXLIO_API int PrintHeadClearBeginOrReturn(void);
/* A timed whole cleaning: Begin, then Clear_suck_num x 4 times (at most 400) printhead_clear_time ms,
 * Over, printhead_clear_over_time ms (each at most 60000 ms), then Over and Return. 0 while another
 * cleaning runs. */
NEXLIO_API int PrintHeadClearBeginOrReturn2(void);
/* Arms the cleaning-progress timer on the calling thread (it fires through PumpLibraryTimers): the state
 * word shows 0x20000000 and the display the progress, up to 99 % after 100 s, until the cleaning reports
 * its end. 0 while a progress timer is armed: one at a time. */
NEXLIO_API int BeginClearProgress(void);
/* A whole cleaning on a thread of the library with its progress timer on the calling thread; 1 at once
 * when the progress is shown already; 0 while a cleaning runs, or when no thread could be started (the
 * progress is then taken down so the printer does not wait for it). */
NEXLIO_API int SetEpsonFlashBegin(void);
/* The record's wait_time_to_flash (minutes) in ticks of 100 ms, 0 to 2147483647. */
NEXLIO_API int GetWaitTimeToFlash(void);
/* Ink fill by QJ23_clean_mode: Begin shows 0x40000000, brings the carriage home and starts the pumps
 * (mode 0: pump code 0x22; modes 1 and 5: pump mode 2); always 1. End stops them (mode 0: codes 0x00,
 * 1 s, 0x11, 3 s, 0x00; modes 1 and 5: mode 3, 1 s), clears the bit and starts a whole cleaning as
 * SetEpsonFlashBegin does: 1, or 0 when that cleaning was refused. */
NEXLIO_API int PrintHeadInkFillBegin(void);
NEXLIO_API int PrintHeadInkFillEnd(void);

/* The host's presenter of the library's message boxes: callback(context, text, caption, buttons) returns
 * the answer. Texts are UTF-8. Buttons: 0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel;
 * answers: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No (an answer the buttons do not offer counts as the first
 * button). Install it from the thread that runs the host's event loop and calls PumpLibraryTimers: the
 * callback runs only there. A box raised on that thread calls it at once (its own event loop may call the
 * library again); a box raised on another thread of the library is queued, that thread goes on as if the
 * first button had been chosen, and the box is shown at the host thread's next PumpLibraryTimers (not
 * while a box of the library is open there). So no library thread ever waits for a host thread that may
 * be waiting for it. A null callback takes the presenter away: boxes then go to standard error, a Yes/No
 * answered Yes, as before one was installed. Always 1. */
typedef int (*NexlioMessageCallback)(void* context, const char* text, const char* caption, int buttons);
NEXLIO_API int SetLibraryMessageCallback(NexlioMessageCallback callback, void* context);

/* ---- Thread timers ---------------------------------------------------------------------------------- */

/* The library arms timers (the heater poll, the cleaning progress) on the thread that calls it; they fire
 * only when that thread calls this from its event loop, which also shows the message boxes that other
 * threads raised (SetLibraryMessageCallback). Returns how many timers fired and boxes were shown. */
NEXLIO_API int PumpLibraryTimers(void);
/* Milliseconds until the calling thread's next library timer is due (0 while boxes wait to be shown), or
 * -1 when it has none. */
NEXLIO_API int LibraryTimerDueMs(void);

/* ---- Jogs, homing and carriage moves ---------------------------------------------------------------- */
/* The jogs run only while no print job is open (with one open they move nothing and return 1). Each sets
 * its state-word bit; MotorMoveStop clears all four. Results are the job controller's (1 done). */

/* The carriage jog of the left key: with the record's MotorMoveDirection 0 the jog toward the far end,
 * with 1 the jog back to the print start. Sets 0x4; 0 without a jog for any other direction. */
NEXLIO_API int HorzMotorLeft(void);
/* The other carriage jog (back to the print start with MotorMoveDirection 0). Sets 0x8. */
NEXLIO_API int HorzMotorRight(void);
/* Media jog up (0x10) and down (0x20). */
NEXLIO_API int VertMotorUp(void);
NEXLIO_API int VertMotorDown(void);
/* Stops the jog that runs (the carriage stands where it is) and clears 0x4, 0x8, 0x10 and 0x20. */
NEXLIO_API int MotorMoveStop(void);
/* 1 while the carriage moves. */
NEXLIO_API int AdjustHorzOrVertMove(void);
/* Homes the carriage and the media (the argument is not read). Refused while a print or cutter job is
 * open. */
NEXLIO_API int ResetMotorToZero(int ignored);
/* Makes where the media stands the media axis's zero (restarts the vertical counters). Refused while a
 * print or cutter job is open. */
NEXLIO_API int ResetVertMotorToZero(void);
/* Carriage home by jog, then both motors homed (not while a job is open); the jog's result. */
NEXLIO_API int SetEpsonMotorToZero(void);
/* Carriage to the pump position Clear_End_Pump; 1. Refused while a print or cutter job is open. */
NEXLIO_API int HorzMotorMoveToPump(void);
/* Carriage to protect_printhead_distance (at most MachineTotalSteps beyond where it stands), slowly when
 * that is 0 or less; 1. Refused while a print or cutter job is open. */
NEXLIO_API int ProtectPrintheadMove(void);
/* Carriage to the second cleaning position (the argument is not read). */
NEXLIO_API int MoveMotorToClear2Pos(int which);
/* Motor hold on and off: nothing on this board; 1. */
NEXLIO_API int SetXYMotorHold(void);
NEXLIO_API int SetXYMotorNotHold(void);

/* ---- State, counters, switches and sensors ---------------------------------------------------------- */

/* Raster lines sent in the current job. */
NEXLIO_API int GetSendLine(void);
/* The front-panel key pressed (read and cleared on the board), for MachineFactorySetting 0, 3 and 4 with
 * a board connected; else 0. */
NEXLIO_API int GetKeyDown(void);
/* The carriage's encoder pulse counter and step counter (0 when the read failed). */
NEXLIO_API int GetMulseCount(void);
NEXLIO_API int GetStepsCount(void);
/* Ink state: always 0 on this board (result 1). ResetInkState: 1. */
NEXLIO_API int GetInkState(int* state);
NEXLIO_API int ResetInkState(void);
/* The record's Printer_type and MachineTotalSteps; SetPrinterLength stores and saves the carriage
 * travel and returns the value stored. */
NEXLIO_API int GetPrinterType(void);
NEXLIO_API int GetPrinterLength(void);
NEXLIO_API int SetPrinterLength(int steps);
/* Board switches: machine-length code (bits 2-3), picture begin/end change, machine version (bits 5-7).
 * 1 when read; a null pointer is refused. */
NEXLIO_API int GetBoardMachineLength(unsigned char* code);
/* The machine length of the switches' code: 0 -> 10.0, 1 -> 2.2, 2 -> 3.3, 3 -> 5.0; 1.0 for any other
 * code or a failed read. */
NEXLIO_API double GetBoardMachineMode2Length(void);
NEXLIO_API int GetBoardPicBeginPicEndChange(unsigned char* value);
NEXLIO_API int GetBoardMachineVersion(unsigned char* version);
/* Cover down, push-paper lever, front and back paper sensors into *value; 1 when read. */
NEXLIO_API int GetEpsonCoverDown(int* value);
NEXLIO_API int GetEpsonPushPaperDown(int* value);
NEXLIO_API int GetEpsonBeforePaperDown(int* value);
NEXLIO_API int GetEpsonAfterPaperDown(int* value);

/* ---- Media edges ------------------------------------------------------------------------------------ */

/* With the record's AutoAdjustPaperDown on: runs the carriage out over the media and back and takes the
 * carriage positions where the media switch leaves the media, read from the encoder in carriage units
 * (dots of 1/180 inch, the units of MachineTotalSteps): *right on the way out, *left on the way back.
 * Found (right >= left + 100): saves them (test_paper_finish_flag 1, test_paper_begin_pos and
 * test_paper_end_pos), homes the motors, returns 1. Not found: state-word bit 0x200000 (LOAD PAPER
 * ERROR), test_paper_finish_flag 0, returns 0. With AutoAdjustPaperDown off: 1 at once. Refused (0,
 * nothing changed) while a print or cutter job is open or another detection runs; each sweep is bounded
 * in time. */
NEXLIO_API int GetAdjustPaperDown(int* left, int* right);

/* ---- Forwarders to the job controller ---------------------------------------------------------------- */

NEXLIO_API int SetStepMotorAddStep(int steps); /* media steps added to each feed; 1 */
NEXLIO_API int SetPump3(int on);               /* nothing on this board; 1 */
NEXLIO_API int SetPrintVertAddParam(int change);
NEXLIO_API int SetPrintHorzAddParam(int change);
/* Measures the carriage travel and stores it: MachineTotalSteps, in carriage units as the encoder reads
 * them (the far end less 30), and step_to_mulse, the board steps over the units the encoder counted on a
 * move over it. 0 when stored, 10000 when the travel was too short (nothing stored). */
NEXLIO_API int TestPrinterLength(void);
/* Carriage self-test, a move over MachineTotalSteps and back; 1 when the encoder went that travel and the
 * steps a unit agree with step_to_mulse. *code says what failed: 5 the travel, 14 the steps a unit, 4 or 8
 * the way back (the second argument is not read). */
NEXLIO_API int TestHorzMotorMove(int* code, int value);
NEXLIO_API int TestPumpWork(void);
NEXLIO_API int TestCleanWork(void);
/* The serial clearing is not used on this printer: both return 0. */
NEXLIO_API int SetSerialClearFunc(int value);
NEXLIO_API int NexlioSerialPrintClear(int a, int b, int c);
/* The printhead temperature check. */
NEXLIO_API int SetPrintHeadPressure_126(void);
/* Each sends the head parameters again; the block argument is not read. */
NEXLIO_API int SetPrintHeadParam(const void* block);
NEXLIO_API int GetPrintHeadParam(const void* block);
NEXLIO_API int GetPrintHeadPressure(const void* block);
NEXLIO_API int GetPrintHeadTempreture(const void* block);
NEXLIO_API int SetPrintHeadTempreture(const void* block);
NEXLIO_API int SetUVLightDistance(const void* block);
NEXLIO_API int SetUVLightNum(const void* block);

/* ---- Parameters in board memory ---------------------------------------------------------------------- */

/* The basic-parameter block (15 bytes; the Seiko variant 16) from or to its five copies in board
 * memory; size is not read. A null block is refused. */
NEXLIO_API int GetUsbBasicParam(void* block, int size);
NEXLIO_API int SetUsbBasicParam(const void* block, int size);
NEXLIO_API int GetUsbBasicParamSeiko(void* block, int size);
NEXLIO_API int SetUsbBasicParamSeiko(const void* block, int size);
/* Copies keys 0 to 276 of "config.ini" into board memory: word 0 = 277, word k + 1 = key k (byte address
 * 4 x word). 0 at the first failed write. */
NEXLIO_API int SaveConfigToBoard(void);
/* Reads the copy back: word 0 = n (1 to 277, else refused), then keys 0 to n - 1; the other keys keep
 * their values. "config.ini" is saved only when every word was read. */
NEXLIO_API int LoadConfigToBoard(void);

/* ---- Power and port ---------------------------------------------------------------------------------- */

/* Fan power level (0 off); CloseFanPower: level 0; OpenFanPower: the record's fan speed setting. */
NEXLIO_API int SetFanPower(int level);
NEXLIO_API int CloseFanPower(void);
NEXLIO_API int OpenFanPower(void);
/* FanCloseTime in ticks of 100 ms (minutes x 600, at most INT32_MAX). */
NEXLIO_API int GetFanCloseTime(void);
/* Heaters off: the three set points are kept in "config.ini" (unless they already read 0, 0, 0) and set
 * to 0. 0 when the heaters cannot be read (nothing changed). */
NEXLIO_API int CloseHeatPower(void);
/* Heaters on: the set points they hold, or the kept ones when those read 0, 0, 0. */
NEXLIO_API int OpenHeatPower(void);
/* The job port the display shows; returns it. */
NEXLIO_API int SetPrinterServerPort(int port);

/* ---- Vertical calibration (feed encoder) -------------------------------------------------------------- */
/* The measuring ones are refused while a print or cutter job is open, and save nothing when the
 * measurement gives no usable figure. */

/* Restarts both vertical counters (outputs 0x10 and 0x20; the knife output 0x10 is switched off again). */
NEXLIO_API int ResetVertMotorSystem(void);
/* The vertical step counter and the feed encoder counter. */
NEXLIO_API int GetVertMotorSystemData(int* steps, int* counts);
/* Restarts the counters, feeds 40000 steps forward and gives the encoder counts; 0 when the encoder
 * counted fewer than 1000. */
NEXLIO_API int VertDpiTestBegin(int* counts);
/* Stores the encoder resolution counts / distanceMm x 25.4; refused for a distance or count of 0 or
 * less (nothing saved). */
NEXLIO_API int CountVertDpi(double distanceMm, int counts);
/* With Is_Adjust_Vert_Motor_Move on and a calibrated resolution (not 1000.0): a 40000-step test feed
 * gives the feed step length and keziji_x_step_to_mulse, saved; 0 when the encoder did not move. */
NEXLIO_API int AutoAdjustVertOneStepLength(void);

/* ---- Exports that do nothing and return 1 ------------------------------------------------------------ */

NEXLIO_API int AdjustCInkIsEmpty(void);
NEXLIO_API int AdjustKInkIsEmpty(void);
NEXLIO_API int AdjustLCInkIsEmpty(void);
NEXLIO_API int AdjustLKORInkIsEmpty(void);
NEXLIO_API int AdjustLLKGRInkIsEmpty(void);
NEXLIO_API int AdjustLMInkIsEmpty(void);
NEXLIO_API int AdjustMInkIsEmpty(void);
NEXLIO_API int AdjustYInkIsEmpty(void);
NEXLIO_API int AutoAdjustPrintHead(void);
NEXLIO_API int GetPrinterState(void);
NEXLIO_API int GetR7kKeyboardReadCommand(void);
NEXLIO_API int GetR7kKeyboardReadData(void);
NEXLIO_API int GetR7kKeyboardWriteFinish(void);
NEXLIO_API int PrintHeadClearC(void);
NEXLIO_API int PrintHeadClearK(void);
NEXLIO_API int PrintHeadClearLC(void);
NEXLIO_API int PrintHeadClearLM(void);
NEXLIO_API int PrintHeadClearM(void);
NEXLIO_API int PrintHeadClearPump(void);
NEXLIO_API int PrintHeadClearY(void);
NEXLIO_API int SetEpsonHearterMenu(void);
NEXLIO_API int SetEpsonHearterMenuEnter(void);
NEXLIO_API int SetEpsonHearterMenuLeft(void);
NEXLIO_API int SetEpsonHearterMenuRight(void);
NEXLIO_API int SetEpsonHearterMenuUp(void);
NEXLIO_API int SetVorekPrinterClean(void);
NEXLIO_API int SetVorekPrinterOff(void);
NEXLIO_API int SetVertAdjustUsePassNum(void);
NEXLIO_API int SetR7KBackPaperError(void);
NEXLIO_API int SetR7KBackPaperNoError(void);
NEXLIO_API int SetR7KBoardToPcIfCanPrint(void);
NEXLIO_API int SetR7KBoardToPcTongBuEnd(void);
NEXLIO_API int SetR7KPrintParam(void);
NEXLIO_API int SetR7KTongBuBegin(void);
NEXLIO_API int SetR7kKeyboardReadFinish(void);
NEXLIO_API int SetR7kKeyboardWriteCommand(void);
NEXLIO_API int SetR7kKeyboardWriteData(void);

/* ---- Print files -------------------------------------------------------------------------------- */
/* A print file is a raster file (a 48-byte header of twelve 32-bit little-endian words: magic, x dpi,
 * y dpi, bytes per colour row, line count, width, unused, colours, bits, unit, dot-size mode, spot
 * colours; then the lines) or an ESC/P2 stream (16384 bytes of 0x11, then commands). The record these
 * functions fill is that 48-byte header. While a print job is open the page, resolution, colour and bit
 * settings that a stream carries are not applied (they would change the running job). */

/* 2 for a stream, 1 for a raster file (magic 0x5555 or 0x1111), 0 for neither or a file that does not
 * read. */
NEXLIO_API int AdjustPrnFileType(const char* path);
/* type 1: the file's first 48 bytes into record; 1 when its magic is 0x5555 or 0x11111111, 0 otherwise,
 * and 0 with a zeroed record for a file shorter than 48 bytes or one that does not open. type 2: scans
 * the stream for its page parameters into record and sets the job up with them (SetPageSize,
 * SetPrintDpi, SetPrintColor, SetColorBits); 1 when all four were found. Other types: 0. */
NEXLIO_API int GetPrnFileParam(int type, const char* path, unsigned char* record);
/* Opens the one file the _2 functions read; 0 when a file is open already or it does not open. */
NEXLIO_API int OpenPrnFile(const char* path);
/* The open file's kind, as AdjustPrnFileType; a stream's leader is passed over. */
NEXLIO_API int AdjustPrnFileType_2(void);
/* type 1: the next 48 bytes as the record; type 2: the stream's parameters up to its first line (set up
 * as GetPrnFileParam type 2 does). 1 when read, 0 otherwise. */
NEXLIO_API int GetPrnFileParam_2(int type, unsigned char* record);
/* The next line into buffer[0, bytes): type 1 the next bytes of the file, type 2 the next line of the
 * stream (colour plane k at k x bytes per colour row). 1 when a line was delivered, 0 at the end or on
 * an error. */
NEXLIO_API int GetPrnOneLineBuf_2(int type, unsigned char* buffer, int bytes);
/* Closes the open file; always 1. */
NEXLIO_API int ClosePrnFile(void);

/* ---- Adjustment pictures, whole-file test prints and the interrupted-file record ------------------- */
/* The pictures are raster files in the data folder: <head-type folder>/<colour folder>/<name>.vkw, the
 * head-type folder by Printer_type ("128", "Ostrane/180", none for 6, 15 and 16), the colour folder by
 * group_heads_open (1 "4", 3 "8", 7 "12", 15 "16"). Each picture export sets a few keys of "config.ini"
 * to test values for its print (the white-line keys 4 to 7, no pass-touch or print clearing, no 360 mode,
 * pass_num 1, and per picture OneSizePrint, print_adjust_pos_mode or the head gaps) and writes the
 * previous values back after it; the previous values are kept in "PictureSettings.ini" until then, and
 * one left by a crash is restored at the next picture or when the library loads. The picture is printed
 * as one job of the host-stream exports, on the calling thread. Every one returns 1, also when the
 * picture was missing or refused (at most one line on standard output says why) and when another
 * picture export was running (nothing is done then). */
/* headn.vkw: nozzle state. */
NEXLIO_API int ParamStateAdjustPicture(void);
/* HeadVert.vkw, then the carriage to the flash point; HeadVert2.vkw likewise. */
NEXLIO_API int ParamPrintHeaderVertAdjustPicture(void);
NEXLIO_API int ParamPrintHeaderVert2AdjustPicture(void);
/* vert<VertAdjustUsePass>.vkw, with the pass_num set. */
NEXLIO_API int ParamVertAdjustPicture(void);
/* Shuang.vkw, the bidirectional adjustment print; mode is the board's print mode (1 to 4). */
NEXLIO_API int ParamHorzAdjustPicture(int mode);
/* Shuang_L.vkw, GeVert.vkw and Tong.vkw. */
NEXLIO_API int ParamHorz_Little_AdjustPicture(void);
NEXLIO_API int ParamPrintGeHeadAdjustPicture(void);
NEXLIO_API int ParamPrintTongHeadAdjustPicture(void);
/* Kezi_Adjust.vkw with the print-and-cut flag on, then the cutter cuts its registration cross (also when
 * the picture was not printed). */
NEXLIO_API int ParamPrintKeziAdjustPicture(void);
/* The nozzle-state picture (ParamStateAdjustPicture). */
NEXLIO_API int SetAutoCutPaper(void);

/* Prints a whole raster file (TestPrint) or any print file (TestPrintRtl) as one job of BeginPrint,
 * SendALine and EndPrint, on the calling thread, after any running job has ended.
 *   passCount        above 0: stored as pass_num first.
 *   reserved         handed on unread.
 *   window           not 0: only bytes [xStart, xEnd) of each colour row (xEnd 0: the row) and lines
 *                    [startLine, endLine) (endLine 0: all); refused (0) when it is not inside the file.
 *                    Byte positions are of the stored rows (doubled for two-bit files).
 *   reverse          with the window, TestPrint reads the lines last first.
 *   rightAlign       with the window, the byte window moves to the end of the row.
 *   pct1 .. pct6     ink percentages, as BeginPrint takes them.
 *   resume           not 0: continues the print that "PrintFile.ini" records, skipping the passes it
 *                    printed (see AdjustFileIsContinue).
 *   copies, spacing  copies side by side (below 1: 1), spacing mm apart (below 0: 0).
 * Each sent line holds 8 channel rows; colour k of a 4- to 7-colour file goes to channel k (other
 * colour counts print blank lines), delayed by its head's rows. A file whose lines stop short goes on
 * in "<its folder>/1.prn", "2.prn" and so on (TestPrint): the job pauses while a part is missing and a
 * cancel ends the wait. Without resume the record is written first (a path of 260 bytes or more writes
 * none and removes the old one); it is marked done after an uncancelled end. 1 when the job was begun, 0
 * when the set-up failed (one line on standard output says why). */
NEXLIO_API int TestPrint(const char* path, int passCount, int reserved, int window, int reverse,
                         int rightAlign, int xStart, int startLine, int xEnd, int endLine, int pct1, int pct2,
                         int pct3, int pct4, int pct5, int pct6, int resume, int copies, int spacing);
NEXLIO_API int TestPrintRtl(const char* path, int passCount, int reserved, int window, int reverse,
                            int rightAlign, int xStart, int startLine, int xEnd, int endLine, int pct1,
                            int pct2, int pct3, int pct4, int pct5, int pct6, int resume, int copies,
                            int spacing);

/* "PrintFile.ini" (352 bytes): the path (below 260 bytes), state 1 printing or 2 finished, the pass
 * counter (passes printed or skipped; kept up to date only while a test print owns the record), seven
 * values (1 distance_carriage_paper in whole mm, 2 the caller's job value, 3, 4 color_select_kcmylclm,
 * 5 paint_color_block_width and 6 color_block_picture_distance in whole mm, 7 group_heads_open) and
 * fourteen resume values. */
/* Replaces the record (state 1, counter 0) with path, the seven values and the fourteen values of resume.
 * Always 0. When nothing was written (a path of 260 bytes or more, which also removes the old record, or a
 * file that cannot be written) it says why on standard error; ReadJobRecord tells whether a record is
 * there. */
NEXLIO_API int WriteJobRecord(const char* path, int value1, int value2, int value3, int value4, int value5,
                              int value6, int value7, const int* resume);
/* 1 and the pass counter; 0 when there is no record. */
NEXLIO_API int ReadJobRecord(int* counter);
/* When the record is an interrupted print (state 1, counter above 0) of path with the job value value
 * under the settings in "config.ini" now, asks "prn file stop because some reason, is continue print? "
 * (Yes/No); Yes returns 1 with the fourteen resume values in resume (entries 1 and 3, the window's end
 * byte and end line, only when above 0). Otherwise 0. */
NEXLIO_API int AdjustFileIsContinue(const char* path, int value, int* resume);
/* State 2 and counter 0; nothing when there is no record. Always 1. */
NEXLIO_API int MarkJobRecordDone(void);

/* ---- Cutting plotter ------------------------------------------------------------------------------- */
/* A cutting job: SendCPPrintAndCutFlag (optional), SendCpInit, then one SendCPCutUp or SendCPCutDown per
 * point (absolute, in plotter units of 1/1016 inch, from where the job's origin move ends), then
 * SendCpEnd; all on the job thread. SendCpPause, SendCpResume and SendCpCancel come from the
 * user-interface thread at any time. While the job is open the second state word has 0x80 (0x200 too
 * while paused). The environment variable NEXLIO_CUTTER_TRACE, when it names a file, receives a line per
 * move sent while the feed correction (Is_Adjust_Vert_Motor_Move) is on. */

/* Starts the job: the knife to its origin. 0 when a cutting or print job is open, a setting cannot move
 * the knife (steps per unit not above 0) or the printer did not answer; the state word then keeps only
 * the job that was open. */
NEXLIO_API int SendCpInit(int ignoredA, int ignoredB);
/* The knife up (or down) to (x, y): a cut with the knife down runs straight, a slanted one in steps of
 * Keziji_UseLine_Steps. 0 without a job, after a cancel, for a point beyond the printer's step counts, or
 * when the printer was lost or took no move for 120 s while not paused. */
NEXLIO_API int SendCPCutUp(int x, int y);
NEXLIO_API int SendCPCutDown(int x, int y);
/* Waits for the moves sent, returns the knife to where the job began and ends the job; 0 without a job
 * or when the printer failed (the job is ended all the same). */
NEXLIO_API int SendCpEnd(int x, int y);
/* Holds the knife where it is; 1 when paused, 0 without a job or when the printer did not answer. */
NEXLIO_API int SendCpPause(void);
/* Lets a paused job go on; 0 without a paused job. Always clears the paused bit of the state word. */
NEXLIO_API int SendCpResume(void);
/* Stops the knife at once (the moves not yet made are dropped), also while paused, and ends the job
 * without the return; 1 when a job was cancelled, 0 without a job. Waits at most 5 s for the job thread
 * to leave its move; the job thread then ends the job itself. A job thread that has left its move and
 * ends the job is waited for. */
NEXLIO_API int SendCpCancel(void);
/* Do nothing; always 1. */
NEXLIO_API int SendCpBegin(void);
NEXLIO_API int SendCPMotorMove(int ignoredA, int ignoredB);
/* 1: the next SendCpInit feeds the media back by the length fed since the last print job began, so the
 * cut meets the print; SendCpEnd feeds it forward again. Always 1. */
NEXLIO_API int SendCPPrintAndCutFlag(int on);

#ifdef __cplusplus
}
#endif

#endif /* NEXLIO_API_NEXLIO_H */
