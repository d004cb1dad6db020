// The pass counter of "PrintFile.ini", the record of a file print that the print-pass engine keeps up to
// date after every paper step so that an interrupted print can resume where it stopped.
#pragma once

#include <cstdint>

namespace nexlio {

inline constexpr const char* kJobRecordFileName = "PrintFile.ini";
inline constexpr int64_t kJobRecordBytes = 352;
inline constexpr int64_t kJobRecordPassCounterOffset = 264;

enum class PassCountResult { Written, NoRecord, BadRecord, WriteFailed, NotOwned };

// Whether a file print of the library owns the record now. Only then does the counter follow the passes:
// a network job after an interrupted file print must not move the counter its resume relies on.
void SetJobRecordOwned(bool owned);
bool JobRecordOwned();

// Owns the record for the lifetime of the object.
class ScopedJobRecordOwner {
  public:
    ScopedJobRecordOwner() { SetJobRecordOwned(true); }
    ~ScopedJobRecordOwner() { SetJobRecordOwned(false); }
    ScopedJobRecordOwner(const ScopedJobRecordOwner&) = delete;
    ScopedJobRecordOwner& operator=(const ScopedJobRecordOwner&) = delete;
};

// Writes `count` (little-endian) into the pass counter of the record in the data folder, in place.
// Nothing is written while no file print owns the record, nothing is created when the file is missing, and a
// file too short to be a record is left as it is.
PassCountResult SavePrintPassCount(int32_t count);

}  // namespace nexlio
