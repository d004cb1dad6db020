#include "nexlio/param/temperature_table.h"

#include <cstdio>
#include <vector>

#include "nexlio/param/settings_text.h"
#include "platform/exclusive_file.h"
#include "platform/message_box.h"

namespace nexlio {

namespace {

const SettingKeyTable& TempKeys() {
    static const SettingKeyTable table = [] {
        static const char* const kGroups[4] = {"", "C_", "M_", "Y_"};
        std::vector<std::string> names;
        for (const char* group : kGroups)
            for (int degree = 1; degree <= 70; ++degree)
                names.push_back(std::string(group) + std::to_string(degree) + " degree");
        return SettingKeyTable(std::move(names));
    }();
    return table;
}

std::string TempFilePath() {
    return GetModuleDirFile("Temprature.ini");
}

// Saves replace the file by rename, so the lock is on a file of its own.
platform::ExclusiveFile LockTempFile(platform::OpenStatus* status) {
    return platform::LockFile(GetModuleDirFile("Temprature.lock"), status);
}

}  // namespace

CTemperatureTable::CTemperatureTable() {
    Load(true);
}

std::string CTemperatureTable::KeyName(int index) {
    if (index < 0 || index >= kEntryCount) return {};
    return std::string(TempKeys().Name(index));
}

int CTemperatureTable::LoadTempTable() {
    return Load(false);
}

int CTemperatureTable::Load(bool createWhenMissing) {
    for (int32_t& entry : entries_) entry = kDefault;
    platform::OpenStatus lockStatus;
    platform::ExclusiveFile lock = LockTempFile(&lockStatus);
    // Held past the bound: the file may well exist, so it is neither read nor created.
    if (lockStatus == platform::OpenStatus::Busy || lockStatus == platform::OpenStatus::Failed) return 0;
    if (lock.IsOpen()) platform::FileReplacement::RemoveLeftover(TempFilePath());
    std::string text;
    platform::OpenStatus status = platform::ReadWholeFile(TempFilePath(), &text);
    if (status != platform::OpenStatus::Opened) {
        // Created under the same lock, so a save of another holder in between is never overwritten; a file
        // that exists but cannot be read keeps what it holds.
        if (status == platform::OpenStatus::Missing && createWhenMissing && lock.IsOpen())
            platform::WriteFileReplacing(TempFilePath(), FormatTable());
        return 0;
    }
    ForEachSettingLine(text, [this](std::string_view line) { ParseTempLine(line.data(), line.size()); });
    return 1;
}

std::string CTemperatureTable::FormatTable() const {
    std::string text;
    for (int i = 0; i < kEntryCount; ++i) AppendSettingLine(&text, TempKeys().Name(i), entries_[i]);
    return text;
}

int CTemperatureTable::SaveTempTable() {
    platform::OpenStatus status;
    platform::ExclusiveFile lock = LockTempFile(&status);
    if (!lock.IsOpen()) return 0;
    return platform::WriteFileReplacing(TempFilePath(), FormatTable()) ? 1 : 0;
}

void CTemperatureTable::ParseTempLine(const char* text, size_t length) {
    std::string_view key;
    int32_t value;
    if (!ParseSettingLine(std::string_view(text, length), &key, &value)) return;
    int index = TempKeys().Find(key);
    if (index >= 0) entries_[index] = value;
}

void CTemperatureTable::SetTempByIndex(int index, int32_t value) {
    if (index >= 0 && index < kEntryCount) entries_[index] = value;
}

int32_t CTemperatureTable::GetTempByIndex(int index) const {
    return index >= 0 && index < kEntryCount ? entries_[index] : index;
}

int CTemperatureTable::TempLookup(int reading) const {
    int q = reading / 10;
    // 70.0 to 70.9 degrees is the top of the first group's range, not the next group's first entry.
    if (q == 70) q = 69;
    if (q >= 0 && q < 70) return entries_[q];
    char text[64];
    std::snprintf(text, sizeof text, "超过温度范围%d", q);
    platform::ShowMessage(text, "ERROR");
    return kDefault;
}

}  // namespace nexlio
