// The codes a network job ends with, shared by the job server and its interpreters, and the printer
// display error that some of them raise.
#pragma once

namespace zelvane {

enum JobError : int {
    JobErrorNone = 0,
    JobErrorTooShort = 1,      // too few bytes for a cutting job; an ESC/P raster line of an unknown colour
    JobErrorIncomplete = 2,    // not a cutting job; an ESC/P command waits for more bytes
    JobErrorFileType = 3,      // no known format, or an ESC/P stream that ended before any job started
    JobErrorFileDpi = 4,       // raster file: horizontal resolution refused
    JobErrorFileColour = 7,    // raster file: colour count refused
    JobErrorStartRefused = 9,  // Nexlio refused to start the ESC/P job
    JobErrorLineRefused = 10,  // Nexlio refused a raster line
    JobErrorAdvanceRefused = 11,  // Nexlio refused a blank line or a vertical advance
    JobErrorStreamEnded = 12,     // the peer closed the connection or the socket failed
    JobErrorIdle = 13,            // the peer went quiet before the job's data was whole: cancelled
    JobErrorUnknownCommand = 14,  // ESC/P bytes that no command of the table and no framing reads
    JobErrorBadValue = 15,        // an ESC/P command value the job cannot take (divisor 0, page out of
                                  // bounds, negative offset, several rows, a row beyond its slot)
    JobErrorStopped = 16,         // the program stopped before the job's data was whole: cancelled
    JobErrorDataEnded = 17,       // the data ended before the job did (its page or its cutting commands)
    JobErrorCancelled = 18,       // the operator cancelled the job at the printer or from the window
    JobErrorEndRefused = 19,      // Nexlio refused the end of the job: it did not print whole
    JobErrorOutsideJob = 20,      // cutting commands behind a job's end command, outside any job
};

// Panel flags of the display errors.
inline constexpr int kPanelFileTypeError = 0x400000;
inline constexpr int kPanelFileDpiError = 0x800000;
inline constexpr int kPanelFileColourError = 0x1000000;
inline constexpr int kPanelPrintOverPaper = 0x2000000;

// The display error a code raises through AddEpsonFileError, 0 for none.
inline int JobErrorPanelFlag(int code) {
    switch (code) {
        case JobErrorFileType:
        case JobErrorUnknownCommand:
        case JobErrorBadValue:
            return kPanelFileTypeError;
        case JobErrorFileDpi:
            return kPanelFileDpiError;
        case JobErrorFileColour:
            return kPanelFileColourError;
        case JobErrorStartRefused:
            return kPanelPrintOverPaper;
        default:
            return 0;
    }
}

}  // namespace zelvane
