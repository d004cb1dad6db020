// The engineer keyword, the setting that opens the engineer menu: kept in a file of the data folder that
// only its owner may read, as a salted and stretched SHA-256 of the keyword, never as its text. Without a
// usable file the default keyword counts and is written as the file's first content.
#pragma once

#include <string>
#include <string_view>

namespace zelvane {

inline constexpr const char* kDefaultEngineerKeyword = "GARNETWILDOX";
inline constexpr const char* kEngineerKeywordFile = "EngineerKeyword";

class EngineerKeyword {
  public:
    // The setting in `dataFolder` (its file need not exist yet).
    explicit EngineerKeyword(std::string dataFolder);

    // Whether `typed` is the keyword: in full and with case.
    bool Matches(std::string_view typed);
    // Stores a new keyword (not empty); false when the file could not be written.
    bool Change(std::string_view keyword);

    std::string path() const;

  private:
    struct Stored {
        std::string salt;  // hex
        std::string hash;  // hex
    };
    bool Read(Stored* stored) const;
    bool Write(const Stored& stored) const;
    static Stored Make(std::string_view keyword);

    std::string folder_;
};

// The stored form's hash of `keyword` under the hex `salt`, as hex.
std::string EngineerKeywordHash(std::string_view salt, std::string_view keyword);

}  // namespace zelvane
