// The user profile in place of WIN.INI: sections of "key=value" lines in the file "win.ini" of the data
// folder, read the way the system's profile reads are made (GetProfileInt): section and key names match
// without regard to case, the first of repeated names counts, and a key that is absent, or has no value,
// reads as the caller's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kProfileFileName = "win.ini";

enum class ProfileStatus {
    Loaded,
    Missing,     // no file: every key reads as its default
    TooLarge,    // above Profile::kMaxBytes: not read, every key reads as its default
    Unreadable,  // not a regular file, or it could not be opened or read
};

class Profile {
  public:
    // Files larger than this are not profiles; they are not read.
    static constexpr int64_t kMaxBytes = 1 << 20;

    Profile() = default;

    // The profile of the data folder, DataFile(kProfileFileName).
    static Profile Load();
    static Profile LoadFile(const std::string& path);
    static Profile FromText(std::string_view text);

    ProfileStatus status() const { return status_; }

    // The value as written (blanks around it removed, and one pair of enclosing quotes); none when the
    // section or the key is absent.
    std::optional<std::string> GetString(std::string_view section, std::string_view key) const;
    // The default when the key is absent or its value is empty; else the integer its text begins with:
    // blanks, an optional sign, decimal digits or "0x" and hex digits; 0 when no digit follows. Values
    // beyond the 32-bit range are clamped to it.
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

  private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    std::vector<Section> sections_;
    ProfileStatus status_ = ProfileStatus::Missing;
};

// One read of the data folder's profile, as GetProfileInt makes it.
int GetProfileInt(std::string_view section, std::string_view key, int defaultValue);

// The integer at the start of a profile value (see Profile::GetInt); empty text gives the default.
int ParseProfileInt(std::string_view text, int defaultValue);

}  // namespace platform
