// What the device operation exports share: the rule that keeps the carriage, the media and the board's
// counters to a running job, and the conversion of the record's minute values into display ticks.
#pragma once

#include <cstdint>

#include "nexlio/api/refusal.h"

namespace nexlio {

class CPrintParam;
class Library;

// Why an operation that moves the carriage or the media, or restarts the board's counters, may not run
// now: a print job or a cutter job is open, whose passes and feeds it would disturb. Null when it may.
const char* JobBlocksDeviceOperation(Library& library);

// body() unless a job owns the carriage and the media; refused then (0, the reason noted).
template <class Body>
int UnlessJobOpen(Library& library, Body&& body) {
    if (const char* why = JobBlocksDeviceOperation(library)) {
        NoteRefusal(why);
        return 0;
    }
    return body();
}

// Saves the record to "config.ini"; 0, with the reason noted, when it could not be written.
int SaveRecord(CPrintParam& record);

// Minutes of a record key in ticks of 100 ms (x 600), in 64 bits and clamped to 0 .. INT32_MAX.
int MinutesToTicks(int64_t minutes);

// The bodies of exports that the connection and the cleaning run too.
// Heaters on at their set points: the board's, or the record's saved ones when the board reads all three 0.
int SwitchHeatersOn(Library& library);
// The fan on at the record's speed setting (the record is saved, as the export does).
int SwitchFanOn(Library& library);
// The carriage home, then both motors homed when that ran, unless a job owns the carriage.
int HomeCarriageAndMotors(Library& library);
// Ends an open cutting job as a cancel and takes its bits down; 0 without one.
int CancelCutterJob(Library& library);

}  // namespace nexlio
