/*
 * Checks the typed engineer keyword against a one-line file in the data folder and replaces that
 * file when the keyword changes. Matches reads the line and lets its beginning choose between
 * libsodium's check and the earlier salted hash; with neither usable, the default keyword counts.
 * New content is made by EngineerKeywordStoredForm and stored by Write, which swaps in a finished
 * temporary file. An empty stored form stands for a failed hash, and Write refuses it.
 */
#include "zelvane/engineer/engineer_keyword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <sodium.h>

#include <sstream>

#include "zelvane/engineer/sha256.h"

namespace zelvane {

namespace {

// The earlier stored form: "sha256x1024 <salt> <hash>".
constexpr const char* kScheme = "sha256x1024";
// Marks a line as libsodium's. The earlier form starts with kScheme, so the two cannot be
// confused.
constexpr const char* kPasswordHashPrefix = "$argon2";
constexpr int kRounds = 1024;
constexpr size_t kSaltBytes = 16;
// A keyword file is a line of a few dozen bytes; anything longer is not one.
constexpr std::streamsize kMostFileBytes = 512;

// High half first and in lower case: byte 0xA7 becomes "a7". IsHex accepts lower case alone, and
// the stored hash is compared as text, so the case matters.
std::string Hex(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

bool IsHex(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Every byte compared, whatever the first difference.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Equal bytes XOR to 0 and the OR keeps any bit once set, so this ends at 0 only when all
    // bytes agree.
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool SodiumReady() {
    // sodium_init gives 0 the first time, 1 when it was already done and -1 on failure. The static
    // keeps the first answer for the rest of the run.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadEarlierForm(const std::string& line, std::string* salt, std::string* hash) {
    std::istringstream words(line);
    std::string scheme, extra;
    // Exactly three words: a fourth makes the line unusable, as does a missing one.
    if (!(words >> scheme >> *salt >> *hash) || (words >> extra)) return false;
    return scheme == kScheme && IsHex(*salt, 2 * kSaltBytes) && IsHex(*hash, 64);
}

}  // namespace

std::string EngineerKeywordHash(std::string_view salt, std::string_view keyword) {
    std::string input = std::string(salt) + ":" + std::string(keyword);
    Sha256Digest digest = Sha256(input);
    // Starts at 1 because the hash above is the first of the 1024. Each further round hashes the
    // raw 32 bytes of the last digest followed by the whole "salt:keyword" text, the salt staying
    // in hex. Any change here makes files of the earlier form stop matching.
    for (int round = 1; round < kRounds; ++round) {
        std::string next(reinterpret_cast<const char*>(digest.data()), digest.size());
        next += input;
        digest = Sha256(next);
    }
    return Hex(digest.data(), digest.size());
}

EngineerKeyword::EngineerKeyword(std::string dataFolder) : folder_(std::move(dataFolder)) {}

std::string EngineerKeyword::path() const {
    // Keeps the root folder from giving a double slash: "/" leads to "/EngineerKeyword", "/data"
    // to "/data/EngineerKeyword".
    return (folder_ == "/" ? std::string() : folder_) + "/" + kEngineerKeywordFile;
}

std::string EngineerKeywordStoredForm(std::string_view keyword) {
    if (!SodiumReady()) return "";
    // The string carries its own random salt and cost settings, so the same keyword gives a
    // different string each time and must be verified, not compared.
    char stored[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(stored, keyword.data(), keyword.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return "";
    return stored;
}

bool EngineerKeyword::Read(std::string* line) const {
    const std::string file = path();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Others may have been let in by hand: the file is the owner's alone again before it is used.
    if ((info.st_mode & 077) != 0) ::chmod(file.c_str(), info.st_mode & 0700);
    std::ifstream in(file, std::ios::binary);
    std::string text(kMostFileBytes, '\0');
    in.read(text.data(), kMostFileBytes);
    // A short file sets the stream's fail bit, yet gcount still tells how much arrived. A file
    // that did not open gives 0 and is refused below as empty.
    text.resize(static_cast<size_t>(in.gcount()));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty() || text.find('\n') != std::string::npos) return false;
    *line = text;
    return true;
}

bool EngineerKeyword::Write(const std::string& stored) const {
    if (stored.empty()) return false;
    const std::string file = path();
    const std::string temporary = file + ".new";
    // The mode given here applies only to a newly created file. The fchmod below covers a leftover
    // temporary file, which keeps the mode it had.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const std::string line = stored + "\n";
    // A partial write counts as a failure. The fsync comes before the rename, so the real name is
    // not given to content that has yet to reach the disk.
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // The rename replaces the old file in one step: a reader finds the old line or the new one,
    // and a failure before it leaves the old keyword in force.
    if (!written || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool EngineerKeyword::Matches(std::string_view typed) {
    std::string line;
    bool usable = Read(&line);
    if (usable && line.rfind(kPasswordHashPrefix, 0) == 0) {
        // The buffer size includes the closing zero, so a line of that length or more cannot be a
        // libsodium hash string.
        if (!SodiumReady() || line.size() >= crypto_pwhash_STRBYTES) return false;
        const bool matches = crypto_pwhash_str_verify(line.c_str(), typed.data(), typed.size()) == 0;
        // A hash made with weaker settings than today's is made again while the keyword is at hand.
        if (matches && crypto_pwhash_str_needs_rehash(line.c_str(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                                      crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
            Write(EngineerKeywordStoredForm(typed));
        return matches;
    }
    std::string salt, hash;
    if (usable) usable = ReadEarlierForm(line, &salt, &hash);
    if (!usable) {
        // No usable setting: the default keyword, stored for next time (a folder that cannot be
        // written keeps the default all the same).
        Write(EngineerKeywordStoredForm(kDefaultEngineerKeyword));
        return SameText(typed, kDefaultEngineerKeyword);
    }
    const bool matches = SameText(EngineerKeywordHash(salt, typed), hash);
    // Only a match brings the keyword's text needed for the present form. The answer stands even
    // if this write fails.
    if (matches) Write(EngineerKeywordStoredForm(typed));
    return matches;
}

bool EngineerKeyword::Change(std::string_view keyword) {
    if (keyword.empty()) return false;
    return Write(EngineerKeywordStoredForm(keyword));
}

}  // namespace zelvane

namespace zelvane {

int ChangeEngineerKeywordFromInput(std::istream& input, const std::string& dataFolder, std::ostream& errors) {
    std::string line;
    // Empty input leaves the line empty and ends in the refusal below. For "abc\r\n" the carriage
    // return is dropped next, so it does not become part of the keyword.
    std::getline(input, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        errors << "zelvane: no engineer keyword on the first line of the input; nothing changed\n";
        return 1;
    }
    EngineerKeyword keyword(dataFolder);
    if (!keyword.Change(line)) {
        errors << "zelvane: the engineer keyword could not be written to " << keyword.path() << "\n";
        return 1;
    }
    // The data folder depends on the environment: say which file the program will read it from.
    errors << "zelvane: the engineer keyword is changed in " << keyword.path() << "\n";
    return 0;
}

}  // namespace zelvane
