#include "zelvane/params/config_file_transfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "nexlio/param/config_file.h"
#include "nexlio/param/page_value_ranges.h"
#include "nexlio/param/print_param.h"
#include "nexlio/param/settings_text.h"
#include "platform/data_folder.h"

namespace zelvane {

namespace {

TransferResult Failure(std::string reason) {
    return TransferResult{false, std::move(reason)};
}

std::string SystemError(int error) {
    return std::strerror(error);
}

bool SameFile(const struct stat& a, const std::string& path) {
    struct stat b;
    return ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The parameter file itself or its backup: an export written over one of them outside their lock could
// undo a save made meanwhile.
bool IsOwnParameterFile(const struct stat& info) {
    return SameFile(info, nexlio::GetModuleDirFile("config.ini")) ||
           SameFile(info, nexlio::GetModuleDirFile("config--"));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Reads a regular file of at most `limit` bytes. The type is checked before the open, and the open does
// not wait, so a fifo or a device put at the path never blocks the program.
TransferResult ReadImportFile(const std::string& path, int64_t limit, std::string* text) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return Failure("it cannot be examined: " + SystemError(errno));
    if (!S_ISREG(info.st_mode)) return Failure("it is not a regular file");
    if (info.st_size > limit) return Failure("it is larger than 1 MiB, far more than a parameter file");
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return Failure("it cannot be opened: " + SystemError(errno));
    // The path may have been replaced between the look and the open.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Failure("it is not a regular file");
    text->clear();
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), block, sizeof block);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failure("it cannot be read: " + SystemError(errno));
        }
        if (got == 0) break;
        if (static_cast<int64_t>(text->size()) + got > limit)
            return Failure("it is larger than 1 MiB, far more than a parameter file");
        text->append(block, static_cast<size_t>(got));
    }
    return TransferResult{true, {}};
}

bool SetsKnownKey(std::string_view text) {
    bool known = false;
    nexlio::ForEachSettingLine(text, [&known](std::string_view line) {
        std::string_view key;
        int32_t value;
        if (!known && nexlio::ParseSettingLine(line, &key, &value) && nexlio::CPrintParam::FindKey(key) >= 0)
            known = true;
    });
    return known;
}

// The first line whose value lies outside what its parameter page can set, as the reason; empty when none.
std::string ValueNoPageCanSet(std::string_view text) {
    std::string reason;
    nexlio::ForEachSettingLine(text, [&reason](std::string_view line) {
        std::string_view key;
        int32_t value;
        if (!reason.empty() || !nexlio::ParseSettingLine(line, &key, &value)) return;
        const nexlio::PageValueRange* range = nexlio::FindPageValueRange(nexlio::CPrintParam::FindKey(key));
        if (range && (value < range->low || value > range->high))
            reason = "its " + std::string(key) + " = " + std::to_string(value) + " lies outside " +
                     std::to_string(range->low) + " to " + std::to_string(range->high) +
                     ", the values its parameter page can set";
    });
    return reason;
}

}  // namespace

TransferResult ConfigFileTransfer::Export(const std::string& path) const {
    if (path.empty()) return Failure("no file was named");
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return Failure("it is not a regular file");
        if (IsOwnParameterFile(info)) return Failure("it is the program's own parameter file");
    }
    std::string text;
    switch (nexlio::ReadConfigFile(&text, policy_)) {
        case nexlio::LoadResult::Loaded:
            break;
        case nexlio::LoadResult::NoFile:
            return Failure("there is no parameter file in " + platform::DataFolder());
        case nexlio::LoadResult::Failed:
            return Failure("the parameter file in " + platform::DataFolder() + " cannot be read");
    }
    // Written beside and renamed over, so a failed export leaves a file that was there whole.
    if (!platform::WriteFileReplacing(path, text)) return Failure("it cannot be written");
    return TransferResult{true, {}};
}

TransferResult ConfigFileTransfer::Import(const std::string& path) const {
    if (path.empty()) return Failure("no file was named");
    std::string text;
    TransferResult read = ReadImportFile(path, kMaxImportBytes, &text);
    if (!read.ok) return read;
    if (text.find('\0') != std::string::npos) return Failure("it is not a text file");
    if (!SetsKnownKey(text)) return Failure("it sets no printer parameter");
    if (std::string wrong = ValueNoPageCanSet(text); !wrong.empty()) return Failure(std::move(wrong));
    // A load takes a file without a line feed at its end for one cut short.
    if (text.back() != '\n') text.push_back('\n');
    if (!nexlio::WriteConfigFile(text, policy_))
        return Failure("the parameter file in " + platform::DataFolder() + " cannot be written");
    return TransferResult{true, {}};
}

}  // namespace zelvane
