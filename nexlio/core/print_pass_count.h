// The pass counter of "PrintFile.ini", the record of a file print that the print-pass engine keeps up to
// date after every paper step so that an interrupted print can resume where it stopped.
#pragma once

#include <cstdint>

namespace nexlio {

inline constexpr const char* kJobRecordFileName = "PrintFile.ini";
inline constexpr int64_t kJobRecordBytes = 352;
inline constexpr int64_t kJobRecordPassCounterOffset = 264;

enum class PassCountResult { Written, NoRecord, BadRecord, WriteFailed };

// Writes `count` (little-endian) into the pass counter of the record in the data folder, in place.
// Nothing is created when the file is missing, and a file too short to be a record is left as it is.
PassCountResult SavePrintPassCount(int32_t count);

}  // namespace nexlio
