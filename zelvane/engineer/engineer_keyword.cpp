#include "zelvane/engineer/engineer_keyword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <random>
#include <sstream>

#include "zelvane/engineer/sha256.h"

namespace zelvane {

namespace {

constexpr const char* kScheme = "sha256x1024";
constexpr int kRounds = 1024;
constexpr size_t kSaltBytes = 16;
// A keyword file is a line of a few dozen bytes; anything longer is not one.
constexpr std::streamsize kMostFileBytes = 512;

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
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

std::string EngineerKeywordHash(std::string_view salt, std::string_view keyword) {
    std::string input = std::string(salt) + ":" + std::string(keyword);
    Sha256Digest digest = Sha256(input);
    for (int round = 1; round < kRounds; ++round) {
        std::string next(reinterpret_cast<const char*>(digest.data()), digest.size());
        next += input;
        digest = Sha256(next);
    }
    return Hex(digest.data(), digest.size());
}

EngineerKeyword::EngineerKeyword(std::string dataFolder) : folder_(std::move(dataFolder)) {}

std::string EngineerKeyword::path() const {
    return (folder_ == "/" ? std::string() : folder_) + "/" + kEngineerKeywordFile;
}

EngineerKeyword::Stored EngineerKeyword::Make(std::string_view keyword) {
    std::random_device random;
    uint8_t salt[kSaltBytes];
    for (auto& byte : salt) byte = static_cast<uint8_t>(random());
    Stored stored;
    stored.salt = Hex(salt, kSaltBytes);
    stored.hash = EngineerKeywordHash(stored.salt, keyword);
    return stored;
}

bool EngineerKeyword::Read(Stored* stored) const {
    const std::string file = path();
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Others may have been let in by hand: the file is the owner's alone again before it is used.
    if ((info.st_mode & 077) != 0) ::chmod(file.c_str(), info.st_mode & 0700);
    std::ifstream in(file, std::ios::binary);
    std::string text(kMostFileBytes, '\0');
    in.read(text.data(), kMostFileBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    std::istringstream words(text);
    std::string scheme, salt, hash, extra;
    if (!(words >> scheme >> salt >> hash) || (words >> extra)) return false;
    if (scheme != kScheme || !IsHex(salt, 2 * kSaltBytes) || !IsHex(hash, 64)) return false;
    stored->salt = salt;
    stored->hash = hash;
    return true;
}

bool EngineerKeyword::Write(const Stored& stored) const {
    const std::string file = path();
    const std::string temporary = file + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    const std::string line = std::string(kScheme) + " " + stored.salt + " " + stored.hash + "\n";
    const bool written =
        ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool EngineerKeyword::Matches(std::string_view typed) {
    Stored stored;
    if (!Read(&stored)) {
        // No usable setting: the default keyword, stored for next time (a folder that cannot be
        // written keeps the default all the same).
        stored = Make(kDefaultEngineerKeyword);
        Write(stored);
    }
    return SameText(EngineerKeywordHash(stored.salt, typed), stored.hash);
}

bool EngineerKeyword::Change(std::string_view keyword) {
    if (keyword.empty()) return false;
    return Write(Make(keyword));
}

}  // namespace zelvane

namespace zelvane {

int ChangeEngineerKeywordFromInput(std::istream& input, const std::string& dataFolder, std::ostream& errors) {
    std::string line;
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
    return 0;
}

}  // namespace zelvane
