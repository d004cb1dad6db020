/*
 * Reads a small text file of bracketed sections with key=value lines and answers lookups from it,
 * ignoring ASCII case in names. LoadFile reads the file under a size limit, passes the text to
 * FromText and then puts the read status over the parser's. Lookups go through GetString, and
 * GetInt runs the string it finds through ParseProfileInt. A file that cannot be read gives a
 * profile without sections, so callers get their defaults and can learn the reason from the
 * status.
 */
#include "platform/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/data_folder.h"

namespace platform {

namespace {

// Carriage return counts as blank, so lines ending in CR LF parse like those ending in LF alone.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // Larger than either base in use, so a character that is no digit fails the same comparison as
    // a digit too big for the base.
    return 99;
}

// Reads a regular file of at most `limit` bytes without blocking on whatever else the path names.
ProfileStatus ReadSmallFile(const std::string& path, int64_t limit, std::string* out) {
    int fd;
    do {
        // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno == ENOENT ? ProfileStatus::Missing : ProfileStatus::Unreadable;
    struct stat info {};
    ProfileStatus status = ProfileStatus::Loaded;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        status = ProfileStatus::Unreadable;
    } else if (info.st_size > limit) {
        status = ProfileStatus::TooLarge;
    } else {
        // Read to the end, not to the size seen: the file may grow or shrink meanwhile, within the limit.
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                status = ProfileStatus::Unreadable;
                break;
            }
            if (n == 0) break;
            // Checked before appending, so the text never exceeds the limit; a file of exactly
            // `limit` bytes is still accepted.
            if (static_cast<int64_t>(out->size()) + n > limit) {
                status = ProfileStatus::TooLarge;
                break;
            }
            out->append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // Drops what was read before a failure, so half a file is never parsed as a whole one.
    if (status != ProfileStatus::Loaded) out->clear();
    return status;
}

}  // namespace

// The default is returned only for blank text. Parsing stops at the first character that is no
// digit, so "12pt" gives 12 and "abc" gives 0.
int ParseProfileInt(std::string_view text, int defaultValue) {
    text = Trim(text);
    if (text.empty()) return defaultValue;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The prefix counts only when a hex digit follows: "0x1F" gives 31, while "0xg" is read as
    // decimal and stops at the x, giving 0.
    if (text.size() > 2 && text[0] == '0' && Lower(text[1]) == 'x' && DigitValue(text[2]) < 16) {
        base = 16;
        text.remove_prefix(2);
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range, which the result is clamped to.
    constexpr int64_t kBeyond = int64_t{std::numeric_limits<int32_t>::max()} + 2;
    int64_t value = 0;
    for (char c : text) {
        int digit = DigitValue(c);
        if (digit >= base) break;
        // kBeyond is 2147483649, one past the magnitude of the lowest 32-bit value, so
        // "-9999999999" is held there, negated and clamped to -2147483648. The cap also keeps the
        // next multiplication far inside 64 bits.
        value = std::min(value * base + digit, kBeyond);
    }
    if (negative) value = -value;
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

Profile Profile::Load() {
    return LoadFile(DataFile(kProfileFileName));
}

Profile Profile::LoadFile(const std::string& path) {
    std::string text;
    ProfileStatus status = ReadSmallFile(path, kMaxBytes, &text);
    Profile profile = FromText(text);
    profile.status_ = status;
    return profile;
}

// Never fails: a line that is neither a header nor a key with an equals sign is skipped.
Profile Profile::FromText(std::string_view text) {
    Profile profile;
    profile.status_ = ProfileStatus::Loaded;
    Section* current = nullptr;  // lines before the first header belong to no section
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header without its closing bracket takes the rest of the line as its name; text
            // after the bracket is ignored.
            std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            auto found = std::find_if(profile.sections_.begin(), profile.sections_.end(),
                                      [&](const Section& s) { return SameName(s.name, name); });
            if (found == profile.sections_.end()) {
                profile.sections_.push_back(Section{std::string(name), {}});
                // push_back may move the sections, so the pointer is taken anew after it; none is
                // added while entries go into the current one.
                current = &profile.sections_.back();
            } else {
                current = &*found;  // a repeated header continues the section
            }
            continue;
        }
        size_t equals = line.find('=');
        if (!current || equals == std::string_view::npos) continue;
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside them survive.
        // The length check keeps a lone quote character from counting as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (key.empty()) continue;
        bool known = std::any_of(current->entries.begin(), current->entries.end(),
                                 [&](const Entry& e) { return SameName(e.key, key); });
        // The first value of a key wins, also when a repeated header brings the key up again.
        if (!known) current->entries.push_back(Entry{std::string(key), std::string(value)});
    }
    return profile;
}

std::optional<std::string> Profile::GetString(std::string_view section, std::string_view key) const {
    for (const Section& s : sections_) {
        if (!SameName(s.name, section)) continue;
        for (const Entry& e : s.entries)
            if (SameName(e.key, key)) return e.value;
        // The search can end here because FromText merges repeated headers, leaving one section
        // per name.
        return std::nullopt;
    }
    return std::nullopt;
}

int Profile::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
    std::optional<std::string> value = GetString(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : defaultValue;
}

// Reads and parses the file again on each call; for several values, load one Profile and query
// that.
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue) {
    return Profile::Load().GetInt(section, key, defaultValue);
}

}  // namespace platform
