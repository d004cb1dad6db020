// The line format shared by "config.ini" and "Temprature.ini": "key = value" lines, written with the key
// padded to 25 columns, read with any spacing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nexlio {

// A data file of the libraries: `name` in the data folder.
std::string GetModuleDirFile(std::string_view name);

// Splits one line into key and value; false for a line that sets nothing (no "=", empty key, no value).
// Bytes whose signed value is at most 0x20 (controls, blanks and every byte of 0x80 or above) are trimmed
// around the line, the key and the value. The value is a decimal with an optional sign that stops at the
// first other character (no digits: 0); values beyond the 32-bit range saturate.
bool ParseSettingLine(std::string_view line, std::string_view* key, int32_t* value);

// Calls `each` for every non-empty line of a file's text.
void ForEachSettingLine(std::string_view text, const std::function<void(std::string_view)>& each);

// Appends "key<blanks to 25 columns> = value\n".
void AppendSettingLine(std::string* out, std::string_view key, int32_t value);

// A fixed list of key names with a case-sensitive look-up.
class SettingKeyTable {
  public:
    explicit SettingKeyTable(std::vector<std::string> names);
    int Find(std::string_view key) const;  // -1 when absent
    std::string_view Name(int index) const { return names_[static_cast<size_t>(index)]; }
    int size() const { return static_cast<int>(names_.size()); }

  private:
    std::vector<std::string> names_;
    std::unordered_map<std::string_view, int> index_;
};

}  // namespace nexlio
