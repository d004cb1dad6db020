/*
 * Gives each running copy of a program a numbered slot: an flock on a slot file that holds the
 * copy's path. Claim takes the folder's guard, walks the slots upwards from 0, keeps the first
 * free one and still looks at the others, because a busy slot with the same path means that this
 * copy already runs. The slot is held while its descriptor is open, so Release, the destructor or
 * the end of the process frees it. The files themselves stay behind.
 */
#include "platform/instance_slots.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/clock.h"

namespace platform {

namespace {

// A guard held by another start is waited for this long (clock time), then the claim goes on without it.
constexpr int64_t kGuardWaitMs = 2000;
constexpr int64_t kGuardPauseMs = 5;
// A path longer than this in a slot file is not a path a copy wrote.
constexpr size_t kMaxPathBytes = 4096;

bool OwnFolder(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is refused even when it leads to a folder
    // of this user.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool MakeOwnFolder(const std::string& path) {
    // A folder that exists already is accepted here and judged by OwnFolder, since in a shared
    // place such as /tmp another user may have made it.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return OwnFolder(path);
}

std::string SlotPath(const std::string& folder, int index) {
    return folder + "/slot-" + std::to_string(index) + ".lock";
}

std::string ReadHolderPath(int fd) {
    std::string path(kMaxPathBytes, '\0');
    ssize_t n;
    do {
        n = ::pread(fd, path.data(), path.size(), 0);
    } while (n < 0 && errno == EINTR);
    // Cut to the bytes read; an empty file or a failed read gives an empty path.
    path.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return path;
}

bool WriteHolderPath(int fd, const std::string& path) {
    // Without this a shorter path would keep the tail of a longer one: "/a/b" written over
    // "/opt/x/y" would read "/a/b/x/y".
    if (::ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < path.size()) {
        const ssize_t n = ::pwrite(fd, path.data() + done, path.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int TryLock(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Returns the error number itself, so that callers can tell a lock held elsewhere
    // (EWOULDBLOCK) from other failures.
    return rc == 0 ? 0 : errno;
}

// The guard of the folder: held while one start looks at the slots and takes one.
class Guard {
  public:
    explicit Guard(const std::string& folder)
        : fd_(::open((folder + "/slots.guard").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0) return;
        Clock& clock = GetClock();
        const int64_t start = clock.NowMs();
        // Ends when the lock is taken, on an error other than a held lock, or after the wait
        // limit. The object does not record which, and Claim goes on in each case.
        while (TryLock(fd_) == EWOULDBLOCK) {
            if (clock.NowMs() - start >= kGuardWaitMs) break;
            clock.SleepMs(kGuardPauseMs);
        }
    }
    ~Guard() {
        if (fd_ >= 0) ::close(fd_);
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

  private:
    int fd_;
};

}  // namespace

std::string InstanceRuntimeFolder(const std::string& programName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Once XDG_RUNTIME_DIR is set there is no fallback: if the folder cannot be made there, the
    // result is empty, which Claim refuses. The user id in the /tmp name keeps users apart.
    if (runtime && *runtime) {
        std::string folder = std::string(runtime) + "/" + programName;
        return MakeOwnFolder(folder) ? folder : std::string();
    }
    std::string folder = "/tmp/" + programName + "-" + std::to_string(::getuid());
    return MakeOwnFolder(folder) ? folder : std::string();
}

InstanceSlot::~InstanceSlot() {
    Release();
}

InstanceSlot::InstanceSlot(InstanceSlot&& other) noexcept
    : status_(other.status_), index_(other.index_), fd_(other.fd_), error_(std::move(other.error_)) {
    // Only the descriptor is cleared in the source, which is enough to keep its destructor from
    // freeing the slot.
    other.fd_ = -1;
}

InstanceSlot& InstanceSlot::operator=(InstanceSlot&& other) noexcept {
    if (this != &other) {
        Release();
        status_ = other.status_;
        index_ = other.index_;
        fd_ = other.fd_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

void InstanceSlot::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

InstanceSlot InstanceSlot::Claim(const std::string& folder, const std::string& programPath, int maxSlots) {
    InstanceSlot slot;
    if (folder.empty() || !OwnFolder(folder)) {
        slot.error_ = "no runtime folder of this user's own: \"" + folder + "\"";
        return slot;
    }
    // Held until Claim returns. It keeps another start from meeting a slot that is locked but does
    // not yet hold its new path.
    Guard guard(folder);
    // Say slot 0 is busy with another path, 1 is free and 2 is busy with this path: slot 1 is
    // taken, then slot 2 shows the same copy, slot 1 is released and the result is
    // SameCopyRunning.
    for (int i = 0; i < maxSlots; ++i) {
        const std::string path = SlotPath(folder, i);
        // A slot file is made only when it is taken; the ones that exist are looked at all the same.
        int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            // With a slot already in hand a missing file has no holder to look at, but higher
            // slots may still exist.
            if (slot.fd_ >= 0) continue;
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        }
        if (fd < 0) {
            slot.Release();
            slot.error_ = path + ": " + strerror(errno);
            return slot;
        }
        const int rc = TryLock(fd);
        if (rc == EWOULDBLOCK) {
            // The lock is advisory, so the holder's path can be read without it.
            const bool same = ReadHolderPath(fd) == programPath;
            ::close(fd);
            if (same) {
                slot.Release();
                // An earlier round may have set an index for the slot just released.
                slot.index_ = -1;
                slot.status_ = Status::SameCopyRunning;
                return slot;
            }
            continue;
        }
        if (rc != 0 || slot.fd_ >= 0) {
            // Free, but a lower one is ours already (or it cannot be locked at all): leave it.
            ::close(fd);
            continue;
        }
        if (!WriteHolderPath(fd, programPath)) {
            slot.error_ = path + ": " + strerror(errno);
            ::close(fd);
            return slot;
        }
        // From here the slot owns the descriptor, and with it the lock; the loop goes on only to
        // look for the same path.
        slot.fd_ = fd;
        slot.index_ = i;
    }
    // NoSlot means that no slot could be locked, which is also the result for a maxSlots of 0.
    slot.status_ = slot.fd_ >= 0 ? Status::Claimed : Status::NoSlot;
    return slot;
}

}  // namespace platform
