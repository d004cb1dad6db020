// CTemperatureTable: maps a printhead temperature reading to a value per ink group, from
// "Temprature.ini" (the "config.ini" line format, its own 280 keys, no backup; saved by rename, so a
// saver's death never leaves it cut).
#pragma once

#include <cstdint>
#include <string>

namespace nexlio {

class CTemperatureTable {
  public:
    static constexpr int kEntryCount = 280;
    static constexpr int32_t kDefault = 200;

    // Loads the file; creates it with the defaults only when it does not exist.
    CTemperatureTable();

    // 1 when the file was read; every entry is first reset to its default.
    int LoadTempTable();
    int SaveTempTable();
    void ParseTempLine(const char* text, size_t length);
    void SetTempByIndex(int index, int32_t value);
    int32_t GetTempByIndex(int index) const;
    // The entry for a reading in tenths of a degree; a reading outside the table shows a message and gives
    // the default.
    int TempLookup(int reading) const;

    static std::string KeyName(int index);
    std::string FormatTable() const;

  private:
    int Load(bool createWhenMissing);

    int32_t entries_[kEntryCount];
};

}  // namespace nexlio
