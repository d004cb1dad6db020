/*
 * Turns the state of a file print into a fixed-size byte image and back, and decides whether a
 * stored print can be continued. Storing serialises the struct and replaces the file; loading
 * reads and parses it, and gives nullopt if either step fails. Nothing is cached between calls, so
 * the file is the only state they share.
 */
#include "nexlio/api/job_record.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "nexlio/core/print_pass_count.h"
#include "nexlio/core/raster_file_header.h"
#include "nexlio/param/print_param.h"
#include "platform/data_folder.h"
#include "platform/exclusive_file.h"

namespace nexlio {

namespace {

// The fields abut: seven values of 4 bytes fill 268 to 295, and fourteen resume words run from 296
// to 351. A larger kValues must move kResumeOffset too, or the arrays overlap.
constexpr size_t kStateOffset = 260;
constexpr size_t kValuesOffset = 268;
constexpr size_t kResumeOffset = 296;

// The writer stores millimetres truncated to an integer; the match compares the same way, so a setting
// with a fraction (156.6333 mm by default) still finds its record.
int32_t TruncatedMm(double mm) {
    if (!std::isfinite(mm)) return 0;
    const double t = std::trunc(mm);
    // Casting a double outside the int32_t range is undefined, so the limits are returned before
    // the cast.
    if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(t);
}

// Checks no bounds: offset + 4 must stay within bytes, which FromBytes ensures by testing the
// length first.
int32_t Word(const std::string& bytes, size_t offset) {
    return static_cast<int32_t>(LoadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset));
}

void PutWord(std::string& bytes, size_t offset, int32_t value) {
    StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()) + offset, static_cast<uint32_t>(value));
}

}  // namespace

std::string JobRecord::ToBytes() const {
    std::string bytes(static_cast<size_t>(kJobRecordBytes), '\0');
    // Overwrites as many bytes as it copies, so the string keeps its length. At most 259 go in,
    // which leaves byte 259 zero to end the path.
    bytes.replace(0, std::min(path.size(), size_t{kPathBytes - 1}), path, 0, kPathBytes - 1);
    PutWord(bytes, kStateOffset, state);
    PutWord(bytes, static_cast<size_t>(kJobRecordPassCounterOffset), passCounter);
    for (int i = 0; i < kValues; ++i) PutWord(bytes, kValuesOffset + 4 * i, values[i]);
    for (int i = 0; i < kResumeValues; ++i) PutWord(bytes, kResumeOffset + 4 * i, resume[i]);
    return bytes;
}

std::optional<JobRecord> JobRecord::FromBytes(const std::string& bytes) {
    if (bytes.size() < static_cast<size_t>(kJobRecordBytes)) return std::nullopt;
    JobRecord record;
    // With no zero byte, or the first one in a later field, the min below cuts the path at 260
    // bytes.
    const size_t end = bytes.find('\0');
    record.path = bytes.substr(0, std::min(end, size_t{kPathBytes}));
    record.state = Word(bytes, kStateOffset);
    record.passCounter = Word(bytes, static_cast<size_t>(kJobRecordPassCounterOffset));
    for (int i = 0; i < kValues; ++i) record.values[i] = Word(bytes, kValuesOffset + 4 * i);
    for (int i = 0; i < kResumeValues; ++i) record.resume[i] = Word(bytes, kResumeOffset + 4 * i);
    return record;
}

std::string JobRecordPath() {
    return platform::DataFile(kJobRecordFileName);
}

std::optional<JobRecord> LoadJobRecord() {
    std::string bytes;
    if (platform::ReadWholeFile(JobRecordPath(), &bytes) != platform::OpenStatus::Opened) return std::nullopt;
    return JobRecord::FromBytes(bytes);
}

bool StoreJobRecord(const JobRecord& record) {
    const std::string path = JobRecordPath();
    if (record.path.size() >= static_cast<size_t>(JobRecord::kPathBytes)) {
        std::remove(path.c_str());
        return false;
    }
    return platform::WriteFileReplacing(path, record.ToBytes());
}

JobRecordSettings CurrentJobRecordSettings() {
    CPrintParam param;
    JobRecordSettings s;
    s.distanceCarriagePaper = TruncatedMm(param.Get_distance_carriage_paper());
    s.channelEnable = param.GetParamByIndex(K_color_select_kcmylclm);
    s.colorBlockWidth = TruncatedMm(param.Get_paint_color_block_width());
    s.colorBlockDistance = TruncatedMm(param.Get_color_block_picture_distance());
    s.groupHeadsOpen = param.GetParamByIndex(K_group_heads_open);
    return s;
}

bool JobRecordMatches(const JobRecord& record, const std::string& path, int32_t value,
                      const JobRecordSettings& settings) {
    // Neither values[2] nor resume is compared, so a difference there does not prevent a match. A
    // counter of 0 fails even in the printing state.
    return record.state == JobRecord::kPrinting && record.path == path &&
           record.values[0] == settings.distanceCarriagePaper && record.values[1] == value &&
           record.values[3] == settings.channelEnable && record.values[4] == settings.colorBlockWidth &&
           record.values[5] == settings.colorBlockDistance && record.values[6] == settings.groupHeadsOpen &&
           record.passCounter > 0;
}

void MarkJobRecordFinished() {
    std::optional<JobRecord> record = LoadJobRecord();
    if (!record) return;
    // Either of these two changes alone makes JobRecordMatches fail; path, values and resume go
    // back as loaded.
    record->state = JobRecord::kFinished;
    record->passCounter = 0;
    StoreJobRecord(*record);
}

}  // namespace nexlio
