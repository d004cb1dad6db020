// The engineer keyword, the setting that opens the engineer menu: kept in a file of the data folder that
// only its owner may read, as a salted and stretched SHA-256 of the keyword, never as its text. Without a
// usable file the default keyword counts and is written as the file's first content.
#pragma once

#include <iosfwd>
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

// The program's "--engineer-keyword" option: the new keyword is the first line of `input` (so it stays
// out of the process list and the shell's history); it is stored in `dataFolder`. 0 when stored, else 1
// with the reason on `errors`.
int ChangeEngineerKeywordFromInput(std::istream& input, const std::string& dataFolder, std::ostream& errors);

// The stored form's hash of `keyword` under the hex `salt`, as hex.
std::string EngineerKeywordHash(std::string_view salt, std::string_view keyword);

}  // namespace zelvane
