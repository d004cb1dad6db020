// A stand-in for the engineer's Nexlio calls on top of the frame's: each call is recorded by name with
// its arguments, results are chosen by the test, and any call can be held (as a print or a cleaning
// holds its thread) until the test lets it go; a cancel lets a held print go.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "zelvane/support/frame_device.h"

namespace testing_support {

class EngineerDevice : public FrameDevice {
  public:
    // Calls of `name` wait inside until Let(name) (or, for a picture, a cancel).
    void Hold(const std::string& name) {
        std::lock_guard lock(mutex_);
        held_.insert(name);
    }
    void Let(const std::string& name) {
        std::lock_guard lock(mutex_);
        held_.erase(name);
        changed_.notify_all();
    }
    void SetResult(const std::string& name, int result) {
        std::lock_guard lock(mutex_);
        results_[name] = result;
    }
    void SetMeasuredCount(int counts) {
        std::lock_guard lock(mutex_);
        measured_ = counts;
    }
    void SetVertData(int steps, int counts) {
        std::lock_guard lock(mutex_);
        steps_ = steps;
        vertCounts_ = counts;
    }
    // "Name(args)" of every engineer call in order.
    std::vector<std::string> EngineerCalls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int EngineerCount(const std::string& name) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& call : calls_) n += call.rfind(name + "(", 0) == 0;
        return n;
    }
    // How many calls are inside now (held).
    int Inside() const {
        std::lock_guard lock(mutex_);
        return inside_;
    }
    // Waits (in real time, at most 20 s) until `ready` holds, looking again every millisecond: the flags
    // of the code under test change after its last call here.
    template <typename Ready>
    bool WaitFor(Ready ready) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::unique_lock lock(mutex_);
        while (true) {
            lock.unlock();
            const bool ok = ready();
            lock.lock();
            if (ok) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

    int BeginClearProgress() override { return Call("BeginClearProgress", {}); }
    int PrintHeadClearBeginOrReturn() override { return Call("PrintHeadClearBeginOrReturn", {}); }
    int GetAdjustPaperDown(int* left, int* right) override {
        *left = 0;
        *right = 0;
        return Call("GetAdjustPaperDown", {});
    }
    int TestPrinterLength() override { return Call("TestPrinterLength", {}); }
    int VertDpiTestBegin(int* counts) override {
        const int result = Call("VertDpiTestBegin", {});
        std::lock_guard lock(mutex_);
        if (result) *counts = measured_;
        return result;
    }
    int CountVertDpi(double distanceMm, int counts) override {
        // The distance in thousandths of a millimetre, so the record shows what arrived.
        return Call("CountVertDpi", {static_cast<int>(distanceMm * 1000 + 0.5), counts});
    }
    int GetVertMotorSystemData(int* steps, int* counts) override {
        std::lock_guard lock(mutex_);
        *steps = steps_;
        *counts = vertCounts_;
        return 1;
    }
    int AutoAdjustVertOneStepLength() override { return Call("AutoAdjustVertOneStepLength", {}); }
    int SetAutoCutPaper() override { return Call("SetAutoCutPaper", {}, true); }
    int ParamStateAdjustPicture() override { return Call("ParamStateAdjustPicture", {}, true); }
    int ParamPrintHeaderVertAdjustPicture() override {
        return Call("ParamPrintHeaderVertAdjustPicture", {}, true);
    }
    int ParamPrintHeaderVert2AdjustPicture() override {
        return Call("ParamPrintHeaderVert2AdjustPicture", {}, true);
    }
    int ParamPrintTongHeadAdjustPicture() override {
        return Call("ParamPrintTongHeadAdjustPicture", {}, true);
    }
    int ParamPrintGeHeadAdjustPicture() override { return Call("ParamPrintGeHeadAdjustPicture", {}, true); }
    int ParamHorzAdjustPicture(int mode) override { return Call("ParamHorzAdjustPicture", {mode}, true); }
    int ParamVertAdjustPicture() override { return Call("ParamVertAdjustPicture", {}, true); }
    int ParamPrintKeziAdjustPicture() override { return Call("ParamPrintKeziAdjustPicture", {}, true); }
    int CancelPrint(int ignored) override {
        {
            std::lock_guard lock(mutex_);
            ++cancels_;
            changed_.notify_all();
        }
        return FrameDevice::CancelPrint(ignored);
    }

  private:
    int Call(const std::string& name, std::vector<int> args, bool print = false) {
        std::unique_lock lock(mutex_);
        std::string text = name + "(";
        for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
        calls_.push_back(text + ")");
        ++inside_;
        changed_.notify_all();
        const int cancelsBefore = cancels_;
        changed_.wait(lock, [&] { return !held_.count(name) || (print && cancels_ != cancelsBefore); });
        --inside_;
        changed_.notify_all();
        auto result = results_.find(name);
        return result == results_.end() ? 1 : result->second;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::set<std::string> held_;
    std::map<std::string, int> results_;
    int inside_ = 0;
    int cancels_ = 0;
    int measured_ = 0;
    int steps_ = 0;
    int vertCounts_ = 0;
};

}  // namespace testing_support
