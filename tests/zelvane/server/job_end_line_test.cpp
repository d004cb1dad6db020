/*
 * Checks the one-line report of how a connection ended and the cap on connections held at once,
 * with no server or socket started. Small builders fill a ConnectionEnd from shared defaults, then
 * overlay a cause, counts or flags. Each such value is paired in a table with the full text
 * expected from JobEndLine, so a change of wording, unit or order shows up as a mismatch. The
 * second test feeds descriptor limits to MostConnectionsHeld and compares plain numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/server/job_server.h"

namespace {

using zelvane::ConnectionEnd;

// The id, name and peer set here must agree with the prefix string `job` in the test below, or
// every row fails. Fields not set here keep the defaults of ConnectionEnd, so a case states only
// what makes it differ.
ConnectionEnd End(zelvane::JobFormat format, int error, bool complete, uint64_t bytes, int64_t lines) {
    ConnectionEnd end;
    end.id = 7;
    end.name = "20261218093000.prn";
    end.peer = "10.0.0.5:40312";
    end.format = format;
    end.error = error;
    end.complete = complete;
    end.bytes = bytes;
    end.lines = lines;
    return end;
}

// An end whose page was cut short by `cause` after `data` of its `declared` lines.
ConnectionEnd CutShort(ConnectionEnd end, zelvane::EndCause cause, int64_t silentMs, int64_t data, int64_t declared) {
    // Leaves `error` as End set it, so the caller has to pass an error that fits the cause, such
    // as JobErrorIdle with EndCause::Idle. Working on a copy lets the calls nest.
    end.cause = cause;
    // Milliseconds, while the text shows seconds: 30000 reads as "30 s". The Ended case passes 0
    // and its text mentions no silence.
    end.silentMs = silentMs;
    end.dataLines = data;
    end.declaredLines = declared;
    return end;
}

// An end whose data was refused (the job error says why).
ConnectionEnd Refused(ConnectionEnd end) {
    // The error set by End is kept and picks the reason shown. With JobErrorNone on a cutting job
    // the text falls back to a general reason about the cutting command.
    end.cause = zelvane::EndCause::Refused;
    return end;
}

TEST(JobEndLineTest, SaysWhichJobWhatCameAndHowItEnded) {
    using zelvane::EndCause;
    struct Case {
        ConnectionEnd end;
        std::string line;
    };
    // Takes the end by value and returns the changed copy, so a case that needs several fields set
    // can still be a const initialised in one expression.
    auto with = [](ConnectionEnd end, auto change) {
        change(end);
        return end;
    };
    const ConnectionEnd idle =
        CutShort(End(zelvane::JobFormatEscp, zelvane::JobErrorIdle, false, 5000, 40), EndCause::Idle, 30000, 40, 1000);
    // Same format, bytes and line counts as `dataEnded` below, so the two expected texts differ
    // only through the error, the cause and the quiet time.
    const ConnectionEnd stopped = CutShort(End(zelvane::JobFormatRaster, zelvane::JobErrorStopped, false, 900, 200),
                                           EndCause::StopQuiet, 5000, 200, 4194304);
    const ConnectionEnd dataEnded = CutShort(End(zelvane::JobFormatRaster, zelvane::JobErrorDataEnded, false, 900, 200),
                                             EndCause::Ended, 0, 200, 4194304);
    // Sets no line counts, and its text has no "after n of m lines" part; the 120000 ms limit
    // reads as "120 s".
    const ConnectionEnd outlasted =
        with(End(zelvane::JobFormatEscp, zelvane::JobErrorStopped, false, 90000, 300), [](ConnectionEnd& e) {
            e.cause = EndCause::StopLimit;
            e.stopLimitMs = 120000;
        });
    // No cause is set: the cancelled error together with `cancelledFrom` selects the words.
    const ConnectionEnd atPrinter = with(End(zelvane::JobFormatRaster, zelvane::JobErrorCancelled, false, 233472, 809),
                                         [](ConnectionEnd& e) { e.cancelledFrom = zelvane::CancelFrom::Printer; });
    const ConnectionEnd fromWindow = with(End(zelvane::JobFormatCutter, zelvane::JobErrorCancelled, false, 30, 0),
                                          [](ConnectionEnd& e) { e.cancelledFrom = zelvane::CancelFrom::Window; });
    // Idle for 30000 ms like `idle`, but the flag replaces the line counts with "before its job
    // kind was known".
    const ConnectionEnd unknownKind =
        with(End(zelvane::JobFormatNone, zelvane::JobErrorIdle, false, 1000, 0), [](ConnectionEnd& e) {
            e.cause = EndCause::Idle;
            e.silentMs = 30000;
            e.kindUnknown = true;
        });
    const ConnectionEnd endedEarly = with(End(zelvane::JobFormatNone, zelvane::JobErrorDataEnded, false, 2, 0),
                                          [](ConnectionEnd& e) { e.kindUnknown = true; });
    // Not complete, yet the text says "nothing to print" and not "cancelled", because the stream
    // ended in order without a page.
    const ConnectionEnd noPage = with(End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, false, 16400, 0),
                                      [](ConnectionEnd& e) { e.noPage = true; });
    const ConnectionEnd beforePage =
        with(End(zelvane::JobFormatEscp, zelvane::JobErrorIdle, false, 16400, 0), [](ConnectionEnd& e) {
            e.cause = EndCause::Idle;
            e.silentMs = 30000;
            e.beforePage = true;
        });
    // With no flag set, the cutting format alone leads to the words about the missing end command.
    const ConnectionEnd openCuts = End(zelvane::JobFormatCutter, zelvane::JobErrorDataEnded, false, 18, 0);
    const ConnectionEnd cut = with(End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, true, 16500, 10),
                                   [](ConnectionEnd& e) { e.paddingCut = true; });
    // 42900 ms is expected as "42 s": part seconds are dropped, where rounding would give 43.
    ConnectionEnd waited = End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, true, 16500, 10);
    waited.waitedMs = 42900;
    ConnectionEnd cuts = End(zelvane::JobFormatCutter, zelvane::JobErrorStreamEnded, true, 1300, 9);
    cuts.cuts = 5;
    // An unserved connection has its own short text, without kind, bytes or lines, though the time
    // waited is still added.
    ConnectionEnd unserved = End(zelvane::JobFormatNone, 0, false, 0, 0);
    unserved.served = false;
    unserved.waitedMs = 3000;
    ConnectionEnd tail = End(zelvane::JobFormatRaster, zelvane::JobErrorNone, true, 2000, 4);
    tail.tailIgnored = true;
    // Differs from `unknownKind` by its 0 bytes and unset flag: the text becomes "nothing
    // received", followed by the silence.
    ConnectionEnd silentAtOnce = End(zelvane::JobFormatNone, zelvane::JobErrorIdle, false, 0, 0);
    silentAtOnce.cause = EndCause::Idle;
    silentAtOnce.silentMs = 30000;
    const std::string job = "zelvane: job 20261218093000.prn (#7 from 10.0.0.5:40312): ";
    // Among the refused rows, the one with 3 lines already printed reads "cancelled", while those
    // with 0 lines read "refused".
    const Case cases[] = {
        {End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, true, 16500, 10),
         job + "ESC/P, 16500 bytes received, 10 lines printed: complete"},
        {waited, job + "ESC/P, 16500 bytes received, 10 lines printed: complete; waited 42 s for the printer"},
        {idle, job + "ESC/P, 5000 bytes received, 40 lines printed: cancelled: the sender went silent for 30 s "
                     "after 40 of 1000 lines"},
        {stopped, job + "raster, 900 bytes received, 200 lines printed: cancelled: the program stopped and the "
                        "sender sent nothing for 5 s after 200 of 4194304 lines"},
        {dataEnded, job + "raster, 900 bytes received, 200 lines printed: cancelled: the data ended after 200 of "
                          "4194304 lines"},
        {outlasted, job + "ESC/P, 90000 bytes received, 300 lines printed: cancelled: it did not end within 120 s "
                          "of the program's stop"},
        {atPrinter, job + "raster, 233472 bytes received, 809 lines printed: cancelled at the printer"},
        {fromWindow, job + "cutting, 30 bytes received, 0 lines printed: cancelled from the window"},
        {unknownKind, job + "no known kind, 1000 bytes received, 0 lines printed: cancelled: the sender went silent "
                            "for 30 s before its job kind was known"},
        {endedEarly, job + "no known kind, 2 bytes received, 0 lines printed: cancelled: the data ended before its "
                           "job kind was known"},
        {noPage, job + "ESC/P, 16400 bytes received, 0 lines printed: nothing to print: the ESC/P data held no page"},
        {beforePage, job + "ESC/P, 16400 bytes received, 0 lines printed: cancelled: the sender went silent for "
                           "30 s before a page began"},
        {openCuts, job + "cutting, 18 bytes received, 0 lines printed: cancelled: the data ended before the end "
                         "command !PG"},
        {cut, job + "ESC/P, 16500 bytes received, 10 lines printed: complete; the blank rest of its page was not "
                    "fed: the program stopped"},
        {Refused(End(zelvane::JobFormatNone, zelvane::JobErrorFileType, false, 1, 0)),
         job + "no known kind, 1 bytes received, 0 lines printed: refused: FILE TYPE ERROR: the first bytes are "
               "not an ESC/P, raster or cutting job"},
        {Refused(End(zelvane::JobFormatRaster, zelvane::JobErrorFileDpi, false, 48, 0)),
         job + "raster, 48 bytes received, 0 lines printed: refused: FILE DPI ERROR: the raster file's "
               "horizontal resolution is not 180, 240, 360, 720 or 1440 dpi"},
        {Refused(End(zelvane::JobFormatEscp, zelvane::JobErrorUnknownCommand, false, 20000, 3)),
         job + "ESC/P, 20000 bytes received, 3 lines printed: cancelled: FILE TYPE ERROR: bytes that no ESC/P "
               "command reads"},
        {Refused(End(zelvane::JobFormatCutter, zelvane::JobErrorNone, false, 12, 0)),
         job + "cutting, 12 bytes received, 0 lines printed: refused: a cutting command that the cutter does "
               "not take, or a number it cannot read"},
        {cuts, job + "cutting, 1300 bytes received, 9 lines printed, 5 cutting commands: complete"},
        {tail, job + "raster, 2000 bytes received, 4 lines printed: complete; the bytes behind the raster data "
                     "are not cutting commands and were not read"},
        {End(zelvane::JobFormatNone, zelvane::JobErrorStreamEnded, true, 0, 0),
         job + "no known kind, 0 bytes received, 0 lines printed: nothing received"},
        {silentAtOnce, job + "no known kind, 0 bytes received, 0 lines printed: nothing received: the sender "
                             "went silent for 30 s"},
        {unserved, job + "not served: the program stopped while it waited for the printer; waited 3 s for the "
                         "printer"},
    };
    // EXPECT_EQ goes on after a mismatch, so one run shows all the texts that differ.
    for (const Case& c : cases) EXPECT_EQ(zelvane::JobEndLine(c.end), c.line);
}

// The result stays between 1 and 256 for these limits. It is no plain quarter of the limit: that
// would fit 128 (32) and 1024 (256) but give 16 at 64, where 1 is expected.
TEST(JobEndLineTest, ConnectionsHeldStayWellBelowTheDescriptorLimit) {
    // Even a limit of 0 must leave one connection, since with none the server could take no job.
    EXPECT_EQ(zelvane::MostConnectionsHeld(0), 1u);
    EXPECT_EQ(zelvane::MostConnectionsHeld(64), 1u);
    EXPECT_EQ(zelvane::MostConnectionsHeld(128), 32u);
    EXPECT_EQ(zelvane::MostConnectionsHeld(1024), 256u);
    // A very large limit gives no more than 1024 does, which pins the upper cap.
    EXPECT_EQ(zelvane::MostConnectionsHeld(1048576), 256u);
}

}  // namespace
