// A stand-in for the frame's Nexlio calls: the device is present or not, the state words are what the
// test sets, and every frame call is recorded by name. The job calls are those of RecordingNexlio.
#pragma once

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zelvane/support/recording_nexlio.h"

namespace testing_support {

class FrameDevice : public RecordingNexlio {
  public:
    void SetPresent(bool present) {
        std::lock_guard lock(mutex_);
        present_ = present;
    }
    // Both state words; the device check answers present only while `F` lacks 0x1 and present is set.
    void SetFlags(int F, int X = 0) {
        SetCurrentFlag(F);
        std::lock_guard lock(mutex_);
        extra_ = X;
    }
    void SetMissing(std::set<std::string> exports) {
        std::lock_guard lock(mutex_);
        missing_ = std::move(exports);
    }
    void SetTimerDue(int ms) {
        std::lock_guard lock(mutex_);
        due_ = ms;
    }
    std::vector<std::string> FrameCalls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int FrameCount(const std::string& name) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& call : calls_) n += call == name;
        return n;
    }
    void ClearFrameCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    int AdjustUsbDeviceIn() override { return Note("AdjustUsbDeviceIn", present_ ? 1 : 0); }
    int GetCurrentExtraFlag() override {
        std::lock_guard lock(mutex_);
        return extra_;
    }
    int HorzMotorLeft() override { return Note("HorzMotorLeft"); }
    int HorzMotorRight() override { return Note("HorzMotorRight"); }
    int VertMotorUp() override { return Note("VertMotorUp"); }
    int VertMotorDown() override { return Note("VertMotorDown"); }
    int MotorMoveStop() override { return Note("MotorMoveStop"); }
    int ResetMotorToZero(int) override { return Note("ResetMotorToZero"); }
    int GetStepsCount() override { return 1234; }
    int GetMulseCount() override { return -56; }
    int SendCpPause() override { return Note("SendCpPause"); }
    int SendCpResume() override { return Note("SendCpResume"); }
    int SendCpCancel() override { return Note("SendCpCancel"); }
    // A pause that waits, as the library's does until the pass being printed has ended, until the test
    // lets it go.
    void HoldPause(bool hold) {
        std::lock_guard lock(mutex_);
        holdPause_ = hold;
        pauseLet_.notify_all();
    }
    int PausePrint() override {
        Note("PausePrint");
        std::unique_lock lock(mutex_);
        pauseLet_.wait(lock, [this] { return !holdPause_; });
        return 1;
    }
    int ResumePrint() override { return Note("ResumePrint"); }
    int CancelPrint(int) override { return Note("CancelPrint"); }
    int PumpLibraryTimers() override { return Note("PumpLibraryTimers"); }
    int LibraryTimerDueMs() override {
        std::lock_guard lock(mutex_);
        return due_;
    }
    bool Provides(const char* name) override {
        std::lock_guard lock(mutex_);
        return missing_.count(name) == 0;
    }

  private:
    int Note(const char* name, int result = 1) {
        std::lock_guard lock(mutex_);
        calls_.push_back(name);
        return result;
    }

    mutable std::mutex mutex_;
    std::condition_variable pauseLet_;
    bool holdPause_ = false;
    bool present_ = false;
    int extra_ = 0;
    int due_ = -1;
    std::set<std::string> missing_;
    std::vector<std::string> calls_;
};

}  // namespace testing_support
