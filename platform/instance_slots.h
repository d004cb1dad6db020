// Instance slots: which copies of a program run for this user. Each running copy holds an flock on one
// lock file "slot-<n>.lock" of a runtime folder and has written its program's real path into it; a copy
// takes the lowest slot that nobody holds, so a copy that ended leaves its slot (and port) to the next
// start. The lock goes with the process (also when it crashes) and is close-on-exec, so a program that
// executes itself again can take its slot anew.
#pragma once

#include <string>

namespace platform {

// The per-user runtime folder of the program's slots: "<XDG_RUNTIME_DIR>/<programName>", or, without
// XDG_RUNTIME_DIR, "/tmp/<programName>-<uid>". Empty when it cannot be made safely (not a folder of
// this user's own).
std::string InstanceRuntimeFolder(const std::string& programName);

class InstanceSlot {
  public:
    enum class Status {
        Claimed,          // index() is ours until the object goes
        SameCopyRunning,  // a slot is held by a copy of the same program path
        NoSlot,           // every slot is held
        Failed,           // the folder cannot be used; error() says why
    };
    static constexpr int kMaxSlots = 64;

    InstanceSlot() = default;
    ~InstanceSlot();
    InstanceSlot(InstanceSlot&& other) noexcept;
    InstanceSlot& operator=(InstanceSlot&& other) noexcept;
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;

    // Looks at every slot of `folder`: when one is held by `programPath` the result is SameCopyRunning,
    // else the lowest free one is taken. Concurrent claims are kept apart by a guard lock of the folder.
    static InstanceSlot Claim(const std::string& folder, const std::string& programPath,
                              int maxSlots = kMaxSlots);

    Status status() const { return status_; }
    int index() const { return index_; }
    const std::string& error() const { return error_; }
    // Gives the slot up (before a helper is started to run the program again).
    void Release();

  private:
    Status status_ = Status::Failed;
    int index_ = -1;
    int fd_ = -1;
    std::string error_;
};

}  // namespace platform
