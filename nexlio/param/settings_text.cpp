/*
 * Turns settings text into key and value pairs and back. A reader passes the file's text to the
 * line splitter, parses each line, and looks the key up in a table to get its index. Keys come
 * back as views into the caller's text, so that text must outlive them.
 */
#include "nexlio/param/settings_text.h"

#include <limits>

#include "platform/data_folder.h"

namespace nexlio {

std::string GetModuleDirFile(std::string_view name) {
    return platform::DataFile(name);
}

namespace {

bool IsBlank(char c) {
    return static_cast<signed char>(c) <= 0x20;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

int32_t ParseDecimal(std::string_view s) {
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t magnitude = 0;
    // The limit is 2147483648, the magnitude of the lowest int32_t. Clamping at each digit keeps a
    // long run of digits from overflowing the 64-bit sum; a positive "2147483648" is lowered to
    // 2147483647 below.
    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > limit) magnitude = limit;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

}  // namespace

bool ParseSettingLine(std::string_view line, std::string_view* key, int32_t* value) {
    line = Trim(line);
    // The first "=" splits the line: "a = 5=6" gives key "a" and value 5.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    std::string_view name = Trim(line.substr(0, equals));
    if (name.empty()) return false;
    std::string_view text = Trim(line.substr(equals + 1));
    // Both outputs stay untouched on failure.
    if (text.empty()) return false;
    *key = name;
    *value = ParseDecimal(text);
    return true;
}

void ForEachSettingLine(std::string_view text, const std::function<void(std::string_view)>& each) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) each(text.substr(start, end - start));
        start = end + 1;
    }
}

void AppendSettingLine(std::string* out, std::string_view key, int32_t value) {
    out->append(key);
    if (key.size() < 25) out->append(25 - key.size(), ' ');
    out->append(" = ");
    out->append(std::to_string(value));
    out->push_back('\n');
}

// The index holds views into names_, so the names must not change afterwards. For a duplicate
// name, emplace keeps the first index.
SettingKeyTable::SettingKeyTable(std::vector<std::string> names) : names_(std::move(names)) {
    for (size_t i = 0; i < names_.size(); ++i) index_.emplace(names_[i], static_cast<int>(i));
}

int SettingKeyTable::Find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? -1 : it->second;
}

}  // namespace nexlio
