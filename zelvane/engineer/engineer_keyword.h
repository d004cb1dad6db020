// The engineer keyword, the setting that opens the engineer menu: kept in a file of the data folder that
// only its owner may read, as libsodium's password hash of the keyword (Argon2id, salted), never as its
// text. A file of the earlier form (a salted SHA-256 stretched 1024 times) is still taken, and rewritten in
// the present form when it next matches. Without a usable file the default keyword counts and is written
// as the file's first content.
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
    // The file's one line: the password hash, or the earlier form's scheme, salt and hash.
    bool Read(std::string* line) const;
    bool Write(const std::string& line) const;

    std::string folder_;
};

// The stored form of `keyword`: libsodium's password hash string. Empty when it could not be made.
std::string EngineerKeywordStoredForm(std::string_view keyword);

// The program's "--engineer-keyword" option: the new keyword is the first line of `input` (so it stays
// out of the process list and the shell's history); it is stored in `dataFolder`. 0 when stored, with a
// line on `errors` naming the file, else 1 with the reason there.
int ChangeEngineerKeywordFromInput(std::istream& input, const std::string& dataFolder, std::ostream& errors);

// The earlier stored form's hash of `keyword` under the hex `salt`, as hex.
std::string EngineerKeywordHash(std::string_view salt, std::string_view keyword);

}  // namespace zelvane
