// The one line on standard error that says how a connection ended: which job, what came and what was
// printed, and the result with its reason.
#include <string>

#include "zelvane/nexlio_calls/job_error.h"
#include "zelvane/server/job_server.h"

namespace zelvane {

namespace {

// JobFormatNone has no case of its own and falls to the default, as does a format added later
// without a text here.
const char* KindText(JobFormat format) {
    switch (format) {
        case JobFormatEscp:
            return "ESC/P";
        case JobFormatRaster:
            return "raster";
        case JobFormatCutter:
            return "cutting";
        default:
            return "no known kind";
    }
}

// Why a job was refused or cut short, by its code; "" for the codes that are no fault.
std::string FaultText(int error) {
    switch (error) {
        case JobErrorTooShort:
            return "an ESC/P raster line of an unknown colour";
        case JobErrorIncomplete:
            return "an ESC/P command that never ended";
        case JobErrorFileType:
            return "FILE TYPE ERROR: the first bytes are not an ESC/P, raster or cutting job";
        case JobErrorFileDpi:
            return "FILE DPI ERROR: the raster file's horizontal resolution is not 180, 240, 360, 720 or "
                   "1440 dpi";
        case JobErrorFileColour:
            return "FILE COLOR ERROR: the raster file's colour count is not 1 to 8";
        case JobErrorStartRefused:
            return "PRINT OVER PAPER: the printer refused to start the job";
        case JobErrorLineRefused:
            return "the printer refused a line";
        case JobErrorAdvanceRefused:
            return "the printer refused a blank line or a vertical advance";
        case JobErrorEndRefused:
            return "the printer did not print it whole (its passes were lost, with the printer's connection?)";
        case JobErrorUnknownCommand:
            return "FILE TYPE ERROR: bytes that no ESC/P command reads";
        case JobErrorBadValue:
            return "FILE TYPE ERROR: an ESC/P command value that the job cannot take";
        case JobErrorOutsideJob:
            return "cutting commands behind the end command !PG, outside any job, were not carried out";
        default:
            return "";
    }
}

// Integer division drops the part of a second: 30999 ms gives "30 s" and 999 ms gives "0 s".
std::string Seconds(int64_t ms) {
    return std::to_string(ms / 1000) + " s";
}

// What ended the reading before the job did: "the data ended", "the sender went silent for 30 s", ...
std::string WhyCut(const ConnectionEnd& end) {
    // Only the two silence causes read silentMs; each other cause, including one that is no plain
    // end of data, gets the default words, so ResultText has to sort out such causes first where
    // the words would not fit.
    switch (end.cause) {
        case EndCause::Idle:
            return "the sender went silent for " + Seconds(end.silentMs);
        case EndCause::StopQuiet:
            return "the program stopped and the sender sent nothing for " + Seconds(end.silentMs);
        default:
            return "the data ended";
    }
}

// The first test that holds decides the text, so the order is a ranking. A connection that was not
// served has no other result, and a cancel outranks the cause and the complete flag. Moving a test
// changes what is reported when several flags are set together.
std::string ResultText(const ConnectionEnd& end) {
    if (!end.served) return "not served: the program stopped while it waited for the printer";
    if (end.cancelledFrom == CancelFrom::Printer) return "cancelled at the printer";
    if (end.cancelledFrom == CancelFrom::Window) return "cancelled from the window";
    if (end.cancelledFrom == CancelFrom::Stop) return "cancelled: it was paused when the program stopped";
    if (end.cause == EndCause::StopLimit)
        return "cancelled: it did not end within " + Seconds(end.stopLimitMs) + " of the program's stop";
    // A plain end without a byte needs no reason; with EndCause::Idle and silentMs 30000 the text
    // is "nothing received: the sender went silent for 30 s".
    if (end.format == JobFormatNone && end.bytes == 0)
        return end.cause == EndCause::Ended ? "nothing received" : "nothing received: " + WhyCut(end);
    if (end.kindUnknown) return "cancelled: " + WhyCut(end) + " before its job kind was known";
    // Tested ahead of complete, so a job that ran to its end without a page is not reported as
    // "complete".
    if (end.noPage) return "nothing to print: the ESC/P data held no page";
    // The two remarks are independent and may both follow "complete", in this order.
    if (end.complete) {
        std::string text = "complete";
        if (end.tailIgnored) text += "; the bytes behind the raster data are not cutting commands and were not read";
        if (end.paddingCut) text += "; the blank rest of its page was not fed: the program stopped";
        return text;
    }
    // The job was still open when reading stopped. The most exact measure of progress comes first:
    // with dataLines 120 and declaredLines 500 the text is "cancelled: the data ended after 120 of
    // 500 lines". Without a declared count it falls back to the page, then to the cutter's end
    // command, then to the bare cause.
    if (end.cause != EndCause::Refused) {
        if (end.declaredLines > 0)
            return "cancelled: " + WhyCut(end) + " after " + std::to_string(end.dataLines) + " of " +
                   std::to_string(end.declaredLines) + " lines";
        if (end.beforePage) return "cancelled: " + WhyCut(end) + " before a page began";
        if (end.format == JobFormatCutter) return "cancelled: " + WhyCut(end) + " before the end command !PG";
        return "cancelled: " + WhyCut(end);
    }
    // Nothing printed or cut: the job was refused; else it was cut short.
    const std::string verb = end.lines == 0 && end.cuts == 0 ? "refused" : "cancelled";
    // An empty text is the sign that the code has no wording of its own. A cutting job then gets a
    // general reason, while other formats show the verb alone, without a colon.
    std::string fault = FaultText(end.error);
    if (fault.empty() && end.format == JobFormatCutter)
        fault = "a cutting command that the cutter does not take, or a number it cannot read";
    return fault.empty() ? verb : verb + ": " + fault;
}

}  // namespace

// Builds the line from left to right, each part bringing its own separator. A served raster job
// named A with id 7, no peer, 4096 bytes and 12 lines gives "zelvane: job A (#7): raster, 4096
// bytes received, 12 lines printed: complete".
std::string JobEndLine(const ConnectionEnd& end) {
    std::string line = "zelvane: job " + end.name + " (#" + std::to_string(end.id);
    if (!end.peer.empty()) line += " from " + end.peer;
    line += "): ";
    // A connection that was not served skips the kind and the counts, so its result follows the
    // name directly.
    if (end.served) {
        line += std::string(KindText(end.format)) + ", " + std::to_string(end.bytes) + " bytes received, " +
                std::to_string(end.lines) + " lines printed";
        if (end.cuts > 0) line += ", " + std::to_string(end.cuts) + " cutting commands";
        line += ": ";
    }
    line += ResultText(end);
    // Waits under a second are left out, as they would read "0 s"; 2500 ms reads "2 s".
    if (end.waitedMs >= 1000) line += "; waited " + std::to_string(end.waitedMs / 1000) + " s for the printer";
    return line;
}

}  // namespace zelvane
