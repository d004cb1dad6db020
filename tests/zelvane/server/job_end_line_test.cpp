#include <gtest/gtest.h>

#include <string>

#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/server/job_server.h"

namespace {

using zelvane::ConnectionEnd;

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

TEST(JobEndLineTest, SaysWhichJobWhatCameAndHowItEnded) {
    struct Case {
        ConnectionEnd end;
        std::string line;
    };
    ConnectionEnd idle = End(zelvane::JobFormatEscp, zelvane::JobErrorIdle, false, 5000, 40);
    idle.idle = true;
    ConnectionEnd stopped = End(zelvane::JobFormatRaster, zelvane::JobErrorStopped, false, 900, 200);
    stopped.stopped = true;
    ConnectionEnd waited = End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, true, 16500, 10);
    waited.waitedMs = 42900;
    ConnectionEnd cuts = End(zelvane::JobFormatCutter, zelvane::JobErrorStreamEnded, true, 1300, 9);
    cuts.cuts = 5;
    ConnectionEnd unserved = End(zelvane::JobFormatNone, 0, false, 0, 0);
    unserved.served = false;
    unserved.waitedMs = 3000;
    ConnectionEnd tail = End(zelvane::JobFormatRaster, zelvane::JobErrorNone, true, 2000, 4);
    tail.tailIgnored = true;
    const std::string job = "zelvane: job 20261218093000.prn (#7 from 10.0.0.5:40312): ";
    const Case cases[] = {
        {End(zelvane::JobFormatEscp, zelvane::JobErrorStreamEnded, true, 16500, 10),
         job + "ESC/P, 16500 bytes received, 10 lines printed: complete"},
        {waited, job + "ESC/P, 16500 bytes received, 10 lines printed: complete; waited 42 s for the printer"},
        {idle, job + "ESC/P, 5000 bytes received, 40 lines printed: cancelled: the sender went silent for 30 s"},
        {stopped, job + "raster, 900 bytes received, 200 lines printed: cancelled: the program stopped before "
                        "all of the job's data had arrived"},
        {End(zelvane::JobFormatNone, zelvane::JobErrorFileType, false, 1, 0),
         job + "no known kind, 1 bytes received, 0 lines printed: refused: FILE TYPE ERROR: the first bytes are "
               "not an ESC/P, raster or cutting job"},
        {End(zelvane::JobFormatRaster, zelvane::JobErrorFileDpi, false, 48, 0),
         job + "raster, 48 bytes received, 0 lines printed: refused: FILE DPI ERROR: the raster file's "
               "horizontal resolution is not 180, 240, 360, 720 or 1440 dpi"},
        {End(zelvane::JobFormatEscp, zelvane::JobErrorUnknownCommand, false, 20000, 3),
         job + "ESC/P, 20000 bytes received, 3 lines printed: cancelled: FILE TYPE ERROR: bytes that no ESC/P "
               "command reads"},
        {End(zelvane::JobFormatCutter, zelvane::JobErrorNone, false, 12, 0),
         job + "cutting, 12 bytes received, 0 lines printed: refused: a cutting command that the cutter does "
               "not take, or a number it cannot read"},
        {cuts, job + "cutting, 1300 bytes received, 9 lines printed, 5 cutting commands: complete"},
        {tail, job + "raster, 2000 bytes received, 4 lines printed: complete; the bytes behind the raster data "
                     "are not cutting commands and were not read"},
        {End(zelvane::JobFormatNone, zelvane::JobErrorStreamEnded, true, 0, 0),
         job + "no known kind, 0 bytes received, 0 lines printed: nothing received"},
        {unserved, job + "not served: the program stopped while it waited for the printer; waited 3 s for the "
                         "printer"},
    };
    for (const Case& c : cases) EXPECT_EQ(zelvane::JobEndLine(c.end, 30000), c.line);
}

}  // namespace
