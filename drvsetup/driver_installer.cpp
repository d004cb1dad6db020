/*
 * Installs a udev rule for a USB device in steps that feed one another: the built-in files are
 * unpacked into a new private folder, the rule file is found there, the device identity is read
 * from it, and the rule is copied into the rules folder once that device is seen connected. Then
 * udev is told to reload and to replay the device's add event through the command runner. The
 * folder's path, its descriptor and the list of unpacked names are shared state, which
 * RemoveDriverFiles or the destructor clears. Failing steps log their reason and return false.
 */
#include "drvsetup/driver_installer.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "drvsetup/driver_files.h"
#include "drvsetup/log.h"

namespace drvsetup {

namespace {

// The rule is a few lines; a larger file in its place is not ours.
constexpr int64_t kRuleSizeLimit = 64 * 1024;

char Lower(char c) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::string ToUpper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ToLower(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

std::string_view Trim(std::string_view text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// write may take only part of the data, so the loop goes on with the rest. A result of 0 counts as
// a failure, or the loop could run for ever.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// A regular file read whole, refused when a link stands in its place or it exceeds the limit.
bool ReadSmallFile(const std::string& path, std::string* content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        LogErrno("cannot open " + path);
        return false;
    }
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kRuleSizeLimit;
    if (!ok) LogError(path + " is not a rule file");
    std::string text;
    // The size is counted again while reading, because the file can grow after fstat. Exactly
    // 65536 bytes still pass.
    while (ok) {
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            LogErrno("cannot read " + path);
            ok = false;
        } else if (n == 0) {
            break;
        } else if (static_cast<int64_t>(text.size()) + n > kRuleSizeLimit) {
            LogError(path + " is not a rule file");
            ok = false;
        } else {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // `content` is touched only on success, so the caller keeps its old value after a failure.
    if (ok) *content = std::move(text);
    return ok;
}

// The value of `key=="value"` in a rule line.
std::string MatchValue(std::string_view line, std::string_view key) {
    // Only the comparison form with two equals signs is found: ATTR{idVendor}=="0523" gives 0523.
    // A missing key, an empty value and a missing closing quote all give an empty string.
    const std::string pattern = std::string(key) + "==\"";
    const size_t at = line.find(pattern);
    if (at == std::string_view::npos) return {};
    const size_t begin = at + pattern.size();
    const size_t end = line.find('"', begin);
    if (end == std::string_view::npos) return {};
    return std::string(line.substr(begin, end - begin));
}

// The four characters after `tag` in an identity ("VID_" -> "0523").
std::string IdField(std::string_view id, std::string_view tag) {
    // The search runs on the text in capitals, so `tag` must be in capitals too. In
    // "USB\VID_0523&PID_1002", "VID_" is found at 4 and the field is taken from 8. Fewer than four
    // characters after the tag give an empty string.
    const std::string upper = ToUpper(std::string(id));
    const size_t at = upper.find(tag);
    if (at == std::string::npos || at + tag.size() + 4 > upper.size()) return {};
    return ToLower(upper.substr(at + tag.size(), 4));
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool ContainsNoCase(std::string_view text, std::string_view part) {
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [](char a, char b) { return Lower(a) == Lower(b); });
    // An empty `part` counts as contained. The second test is needed for an empty `text`, where
    // search returns the end although it found the empty part.
    return it != text.end() || part.empty();
}

std::vector<std::string> HardwareIds(const platform::UsbDeviceInfo& device) {
    const std::string base = "USB\\VID_" + device.vendorId + "&PID_" + device.productId;
    if (device.bcdDevice.empty()) return {base};
    // The more exact identity comes first: vendor 0523, product 1002 and revision 0100 give
    // "USB\VID_0523&PID_1002&REV_0100" and then the same without the revision.
    return {base + "&REV_" + device.bcdDevice, base};
}

std::vector<std::vector<std::string>> UdevadmCommands(const std::string& hardwareId) {
    std::vector<std::string> trigger = {"udevadm", "trigger", "--action=add", "--subsystem-match=usb"};
    // sysfs spells the attributes in lower case, and the match is exact.
    const std::string vendor = IdField(hardwareId, "VID_");
    const std::string product = IdField(hardwareId, "PID_");
    // A field that could not be read adds no filter, so the trigger then reaches more USB devices,
    // not none.
    if (!vendor.empty()) trigger.push_back("--attr-match=idVendor=" + vendor);
    if (!product.empty()) trigger.push_back("--attr-match=idProduct=" + product);
    // The reload has to come first, or the replayed event would be handled with the old rules.
    // InstallDriver pairs its messages with these commands by position, so both lists must change
    // together.
    return {{"udevadm", "control", "--reload-rules"}, std::move(trigger)};
}

CDriverInstaller::CDriverInstaller(InstallerPaths paths, std::shared_ptr<CommandRunner> runner)
    : paths_(std::move(paths)), runner_(std::move(runner)) {}

CDriverInstaller::~CDriverInstaller() {
    // Clears up when a run ended early. After a call to RemoveDriverFiles the path is empty and
    // nothing is done.
    if (!folderPath_.empty()) RemoveDriverFiles();
}

bool CDriverInstaller::ExtractDriverFiles() {
    // One folder at a time: a second call is refused until RemoveDriverFiles has cleared the path.
    if (!folderPath_.empty()) return false;
    // A private folder with a name no one could have prepared: whoever can write to the parent cannot
    // plant or swap what root installs.
    std::string pattern = paths_.tempParent + "/" + std::string(kInstallFolderName) + "-XXXXXX";
    // mkdtemp writes the chosen letters over the X's in `pattern` itself and makes the folder with
    // access for its owner only.
    if (!::mkdtemp(pattern.data())) {
        LogErrno("cannot make a folder in " + paths_.tempParent);
        return false;
    }
    // Kept before anything else can fail, so the destructor can still remove the folder.
    folderPath_ = pattern;
    // Files are created, checked and deleted relative to this descriptor, so they stay in this
    // folder even if its path is renamed.
    folderFd_ = ::open(folderPath_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0) {
        LogErrno("cannot open " + folderPath_);
        return false;
    }
    for (const DriverFile& file : DriverFiles()) {
        const std::string name(file.name);
        const int fd =
            ::openat(folderFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            LogErrno("cannot create " + folderPath_ + "/" + name);
            return false;
        }
        // Listed before its content is written, so a half-written file is deleted as well.
        extracted_.push_back(name);
        const bool written = WriteAll(fd, file.content);
        if (!written) LogErrno("cannot write " + folderPath_ + "/" + name);
        // close can be the first to report a failed write, so its result counts too. `written`
        // keeps one failure from being logged twice.
        if (::close(fd) != 0 && written) {
            LogErrno("cannot write " + folderPath_ + "/" + name);
            return false;
        }
        if (!written) return false;
    }
    return true;
}

bool CDriverInstaller::FindInfFile(std::string* path) {
    if (folderFd_ < 0) return false;
    // closedir also closes the descriptor it was given, so it gets a duplicate and folderFd_ stays
    // open. The duplicate shares its read position with folderFd_, which is why the listing is
    // rewound before use.
    const int listFd = ::dup(folderFd_);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(listFd >= 0 ? ::fdopendir(listFd) : nullptr, ::closedir);
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        LogErrno("cannot list " + folderPath_);
        return false;
    }
    ::rewinddir(dir.get());
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
    // readdir promises no order; sorting makes the choice the same each time when several files
    // fit.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const size_t dot = name.rfind('.');
        // The ending is compared in any case, so "a.RULES" fits. A name that is only ".rules" does
        // not, as its dot is at 0.
        if (dot == std::string::npos || dot == 0 || ToLower(name.substr(dot + 1)) != "rules") continue;
        // The entry itself is examined, so a folder or a link with a fitting name is passed over.
        struct stat st;
        if (::fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        *path = folderPath_ + "/" + name;
        return true;
    }
    LogError("no rule file in " + folderPath_);
    return false;
}

bool CDriverInstaller::ReadInfHardwareId(const std::string& infPath, std::string* hardwareId) {
    std::string content;
    if (!ReadSmallFile(infPath, &content)) return false;
    std::string_view rest = content;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        // Without a further newline `end` is npos and substr takes all that is left, so a last
        // line without a line end is read too.
        const std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        const std::string vendor = MatchValue(line, "ATTR{idVendor}");
        const std::string product = MatchValue(line, "ATTR{idProduct}");
        // Both values must stand on the same line; the first such line decides, and later ones are
        // not read. Letters are raised to capitals for the identity, so "ab12" becomes "AB12";
        // UdevadmCommands lowers them again.
        if (vendor.empty() || product.empty()) continue;
        *hardwareId = "USB\\VID_" + ToUpper(vendor) + "&PID_" + ToUpper(product);
        return true;
    }
    LogError(infPath + " names no device");
    return false;
}

bool CDriverInstaller::FindPresentDevice(const std::string& hardwareId) {
    std::vector<platform::UsbDeviceInfo> devices;
    if (platform::ListUsbDevices(paths_.sysfsRoot, &devices) != platform::UsbListStatus::Listed) {
        LogError("cannot list the USB devices under " + paths_.sysfsRoot);
        return false;
    }
    for (const platform::UsbDeviceInfo& device : devices) {
        for (const std::string& id : HardwareIds(device)) {
            // Containment lets an identity without a revision match a device of any revision,
            // while one with a revision matches only that revision.
            if (ContainsNoCase(id, hardwareId)) return true;
        }
    }
    LogError("no USB device " + hardwareId + " is connected");
    return false;
}

bool CDriverInstaller::InstallDriver(const std::string& infPath, const std::string& hardwareId) {
    struct stat st;
    if (::lstat(infPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        LogError(infPath + " is missing");
        return false;
    }
    // Checked before the rule is written, so the rules folder is left as it was when the device is
    // not connected.
    if (!FindPresentDevice(hardwareId)) return false;
    if (!WriteRule(infPath)) return false;
    // The rule stays in place whatever udev does: it is right, and udev takes it up later by itself. The
    // line says so, with what failed, beside the dialog's one failure message.
    const std::string installed = "the rule was installed as " + RulePath(infPath);
    struct Outcome {
        std::string failed;
        const char* after;
    };
    // One for each command of UdevadmCommands: the reload, then the trigger.
    const std::array<Outcome, 2> outcomes = {{
        {installed + ", but udev did not reload its rules",
         "it applies once udev has reloaded them and the printer is plugged in again, or after the computer "
         "restarts"},
        {installed +
             " and udev reloaded its rules, but they were not applied to the printer already connected",
         "they apply when the printer is plugged in again"},
    }};
    const std::vector<std::vector<std::string>> commands = UdevadmCommands(hardwareId);
    // Stops at the first failure: without a reload the trigger is not run. The result is then
    // false although the rule is already in place.
    for (size_t i = 0; i < commands.size() && i < outcomes.size(); ++i) {
        const platform::ProcessResult result = runner_->Run(commands[i]);
        if (result.Succeeded()) continue;
        std::string line;
        for (const std::string& arg : commands[i]) line += (line.empty() ? "" : " ") + arg;
        LogError(outcomes[i].failed + " (" + line + ": " + result.Describe() + "): " + outcomes[i].after);
        return false;
    }
    return true;
}

std::string CDriverInstaller::RulePath(const std::string& infPath) const {
    // The rule keeps the name it was unpacked under, so a new installation replaces the earlier
    // rule of that name.
    return paths_.rulesFolder + "/" + BaseName(infPath);
}

bool CDriverInstaller::WriteRule(const std::string& infPath) {
    std::string content;
    if (!ReadSmallFile(infPath, &content)) return false;
    const std::string target = RulePath(infPath);
    // Written beside and renamed over, so udev never reads half a rule.
    std::string temporary = paths_.rulesFolder + "/." + BaseName(infPath) + ".XXXXXX";
    // The temporary file lies in the rules folder itself because rename replaces a file in one
    // step only within a file system. Its name ends in six random characters, not in ".rules", so
    // udev does not take it for a rule.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        LogErrno("cannot write the rule into " + paths_.rulesFolder);
        return false;
    }
    // mkostemp creates the file with mode 0600, so it is opened to readers here. fsync comes
    // before the rename, so that a crash does not leave an empty or partial file under the rule's
    // name.
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, content) && ::fsync(fd) == 0;
    if (!ok) LogErrno("cannot write " + temporary);
    if (::close(fd) != 0 && ok) {
        LogErrno("cannot write " + temporary);
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        LogErrno("cannot put the rule in place as " + target);
        ok = false;
    }
    // After a failure only the temporary file goes; a rule already at `target` stays as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool CDriverInstaller::RemoveDriverFiles() {
    // Nothing unpacked counts as success, so a second call does no harm.
    if (folderPath_.empty()) return true;
    // If the folder was made but could not be opened, the result is false even when rmdir then
    // removes it.
    bool ok = folderFd_ >= 0;
    if (folderFd_ >= 0) {
        for (const std::string& name : extracted_) {
            struct stat st;
            // A folder in the file's place is reported like a missing file, since unlinkat without
            // a flag does not remove folders. The loop goes on, so one failure does not keep the
            // other files from being deleted.
            if (::fstatat(folderFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) {
                LogError(folderPath_ + "/" + name + " is missing");
                ok = false;
            } else if (::unlinkat(folderFd_, name.c_str(), 0) != 0) {
                LogErrno("cannot delete " + folderPath_ + "/" + name);
                ok = false;
            }
        }
        ::close(folderFd_);
        folderFd_ = -1;
    }
    extracted_.clear();
    // rmdir removes only an empty folder, so files that were not unpacked here are left alone and
    // the failure is logged.
    if (::rmdir(folderPath_.c_str()) != 0) {
        LogErrno("cannot remove " + folderPath_);
        ok = false;
    }
    // Cleared even after a failure, so the destructor does not try again and ExtractDriverFiles
    // can start with a new folder.
    folderPath_.clear();
    return ok;
}

}  // namespace drvsetup
