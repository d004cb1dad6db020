// JobRecord: "PrintFile.ini", the record of the library's own file print. It is written before the print
// starts, its pass counter follows every paper step (SavePrintPassCount) and it is marked done after an
// uncancelled end; one left in the printing state lets the next print of the same file continue.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace nexlio {

struct JobRecord {
    static constexpr int kPathBytes = 260;
    static constexpr int kValues = 7;
    static constexpr int kResumeValues = 14;
    static constexpr int32_t kPrinting = 1;
    static constexpr int32_t kFinished = 2;

    std::string path;  // below kPathBytes bytes
    int32_t state = kPrinting;
    int32_t passCounter = 0;
    // 1 distance_carriage_paper (mm, truncated), 2 the caller's job value, 3, 4 color_select_kcmylclm,
    // 5 paint_color_block_width (mm, truncated), 6 color_block_picture_distance (mm, truncated),
    // 7 group_heads_open.
    std::array<int32_t, kValues> values{};
    std::array<int32_t, kResumeValues> resume{};

    // The 352 bytes of the file.
    std::string ToBytes() const;
    // nullopt for fewer than 352 bytes.
    static std::optional<JobRecord> FromBytes(const std::string& bytes);
};

// The record file in the data folder.
std::string JobRecordPath();

// The whole record, or nullopt when it is missing, unreadable or too short to be one.
std::optional<JobRecord> LoadJobRecord();

// Replaces the record: written beside it and renamed over it, so a crash leaves the old or the new one.
// A path that does not fit the record's field writes none and removes the old one (it would otherwise
// offer to continue another print). False when nothing was written.
bool StoreJobRecord(const JobRecord& record);

// The values of the settings that a continuation must find unchanged, as the writer stores them.
struct JobRecordSettings {
    int32_t distanceCarriagePaper = 0;  // mm, truncated
    int32_t channelEnable = 0;
    int32_t colorBlockWidth = 0;     // mm, truncated
    int32_t colorBlockDistance = 0;  // mm, truncated
    int32_t groupHeadsOpen = 0;
};
// From the parameter record in "config.ini".
JobRecordSettings CurrentJobRecordSettings();

// Whether `record` describes an interrupted print of `path` with the job value `value` under `settings`.
bool JobRecordMatches(const JobRecord& record, const std::string& path, int32_t value,
                      const JobRecordSettings& settings);

// Marks the record finished (state 2, counter 0); nothing when there is none.
void MarkJobRecordFinished();

}  // namespace nexlio
