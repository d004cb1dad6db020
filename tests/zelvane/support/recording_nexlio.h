// A stand-in for the Nexlio calls that records each call (name, arguments, the bytes of a line), answers
// with results a test chooses, and can hold a line call the way a paused job holds it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "zelvane/nexlio_calls/nexlio_calls.h"

namespace testing_support {

struct NexlioCall {
    std::string name;
    std::vector<int> args;
    std::vector<unsigned char> line;

    // "Name(a,b)"; a line call shows its length only.
    std::string Text() const {
        std::string text = name + "(";
        for (size_t i = 0; i < args.size(); ++i) text += (i ? "," : "") + std::to_string(args[i]);
        return text + ")";
    }
};

class RecordingNexlio : public zelvane::NexlioCalls {
  public:
    // The `nth` call of `name` and every later one return 0.
    void RefuseFrom(const std::string& name, int nth = 1) {
        std::lock_guard lock(mutex_);
        refuseFrom_[name] = nth;
    }
    void SetCurrentFlag(int flag) {
        std::lock_guard lock(mutex_);
        currentFlag_ = flag;
    }
    // The `nth` line call pauses the job: it holds until ResumePrint (then 1) or CancelPrint (then 0).
    void PauseAtLine(int nth) {
        std::lock_guard lock(mutex_);
        pauseAtLine_ = nth;
    }
    // The `nth` line call never returns until CancelPrint, and the job does not read as paused: a job
    // stuck on the printer (a carriage that does not come back, say).
    void StickAtLine(int nth) {
        std::lock_guard lock(mutex_);
        stickAtLine_ = nth;
    }
    // The `nth` line call holds until Release (then 1) or CancelPrint (then 0): a printer slower than the
    // sender.
    void HoldAtLine(int nth) {
        std::lock_guard lock(mutex_);
        holdAtLine_ = nth;
    }
    void Release() {
        std::lock_guard lock(mutex_);
        holdAtLine_ = -1;
        held_ = false;
        changed_.notify_all();
    }
    bool held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }
    // Lines are counted but their bytes not kept (long streams).
    void KeepLineBytes(bool keep) {
        std::lock_guard lock(mutex_);
        keepLines_ = keep;
    }

    std::vector<NexlioCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& call : Calls()) texts.push_back(call.Text());
        return texts;
    }
    // The calls without the server's per-connection ones (state word, power, port, print-and-cut flag).
    std::vector<std::string> JobTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : Calls())
            if (call.name != "GetCurrentFlag" && call.name != "OpenHeatPower" &&
                call.name != "OpenFanPower" && call.name != "SetPrinterServerPort" &&
                call.name != "SendCPPrintAndCutFlag" && call.name != "IsJobPaused")
                texts.push_back(call.Text());
        return texts;
    }
    std::vector<std::vector<unsigned char>> Lines() const {
        std::vector<std::vector<unsigned char>> lines;
        for (const auto& call : Calls())
            if (call.name == "SendALine_TAVRIS") lines.push_back(call.line);
        return lines;
    }
    int Count(const std::string& name) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& call : calls_) n += call.name == name;
        return n;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
        counts_.clear();
    }
    // Waits (in real time, at most 20 s) until `ready` holds, looking again after every call and at least
    // every millisecond: `ready` is read without the lock, so a call between its reading and the wait would
    // otherwise be slept through until the bound.
    bool WaitUntil(const std::function<bool()>& ready) {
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
    bool stuck() const {
        std::lock_guard lock(mutex_);
        return stuck_;
    }
    bool paused() const {
        std::lock_guard lock(mutex_);
        return paused_;
    }

    int GetCurrentFlag() override {
        std::lock_guard lock(mutex_);
        Record("GetCurrentFlag", {});
        return currentFlag_;
    }
    int IsJobPaused() override {
        std::lock_guard lock(mutex_);
        return paused_ ? 1 : 0;
    }
    int OpenHeatPower() override { return Plain("OpenHeatPower", {}); }
    int OpenFanPower() override { return Plain("OpenFanPower", {}); }
    int SetPrinterServerPort(int port) override { return Plain("SetPrinterServerPort", {port}); }
    int SendCPPrintAndCutFlag(int on) override { return Plain("SendCPPrintAndCutFlag", {on}); }
    int AddEpsonFileError(int bits) override { return Plain("AddEpsonFileError", {bits}); }
    int SetEpsonVsdMode(int mode) override { return Plain("SetEpsonVsdMode", {mode}); }
    int SetPrintColor(int colours) override { return Plain("SetPrintColor", {colours}); }
    int SetColorBits(int bits) override { return Plain("SetColorBits", {bits}); }
    int SetPrintDpi(int x, int y) override { return Plain("SetPrintDpi", {x, y}); }
    int SetPageSize(int width, int lines) override { return Plain("SetPageSize", {width, lines}); }
    int SetSpotColor1Setting(int s) override { return Plain("SetSpotColor1Setting", {s}); }
    int SetSpotColor2Setting(int s) override { return Plain("SetSpotColor2Setting", {s}); }
    int SetSpotColor3Setting(int s) override { return Plain("SetSpotColor3Setting", {s}); }
    int SetSpotColor4Setting(int s) override { return Plain("SetSpotColor4Setting", {s}); }
    int BeginPrint_TAVRIS(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k,
                          int l) override {
        return Plain("BeginPrint_TAVRIS", {a, b, c, d, e, f, g, h, i, j, k, l});
    }
    int SendALine_TAVRIS(unsigned char* line, int lineBytes, int ignored) override {
        std::unique_lock lock(mutex_);
        const int result = Record("SendALine_TAVRIS", {lineBytes, ignored});
        if (keepLines_) calls_.back().line.assign(line, line + lineBytes);
        if (counts_["SendALine_TAVRIS"] == pauseAtLine_) {
            paused_ = true;
            cancelled_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !paused_; });
            if (cancelled_) return 0;
        }
        if (counts_["SendALine_TAVRIS"] == holdAtLine_) {
            held_ = true;
            cancelled_ = false;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !held_; });
            if (cancelled_) return 0;
        }
        if (counts_["SendALine_TAVRIS"] == stickAtLine_) {
            stuck_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !stuck_; });
            return 0;
        }
        return result;
    }
    int EndPrint_TAVRIS(int cancel, int noFlush) override {
        return Plain("EndPrint_TAVRIS", {cancel, noFlush});
    }
    int PausePrint() override { return Plain("PausePrint", {}); }
    int ResumePrint() override {
        std::lock_guard lock(mutex_);
        Record("ResumePrint", {});
        const bool was = paused_;
        paused_ = false;
        changed_.notify_all();
        return was;
    }
    int CancelPrint(int ignored) override {
        std::lock_guard lock(mutex_);
        Record("CancelPrint", {ignored});
        const bool was = paused_ || stuck_ || held_;
        paused_ = false;
        stuck_ = false;
        held_ = false;
        cancelled_ = was;
        changed_.notify_all();
        return was;
    }
    int SendCpInit(int x, int y) override { return Plain("SendCpInit", {x, y}); }
    int SendCpBegin(int x, int y) override { return Plain("SendCpBegin", {x, y}); }
    int SendCPCutUp(int x, int y) override { return Plain("SendCPCutUp", {x, y}); }
    int SendCPCutDown(int x, int y) override { return Plain("SendCPCutDown", {x, y}); }
    int SendCpEnd(int x, int y) override { return Plain("SendCpEnd", {x, y}); }
    int SendCpCancel() override { return Plain("SendCpCancel", {}); }

  private:
    int Plain(const char* name, std::vector<int> args) {
        std::lock_guard lock(mutex_);
        return Record(name, std::move(args));
    }
    // Under the lock.
    int Record(const char* name, std::vector<int> args) {
        calls_.push_back({name, std::move(args), {}});
        const int n = ++counts_[name];
        changed_.notify_all();
        auto refused = refuseFrom_.find(name);
        return refused != refuseFrom_.end() && n >= refused->second ? 0 : 1;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<NexlioCall> calls_;
    std::map<std::string, int> counts_;
    std::map<std::string, int> refuseFrom_;
    int currentFlag_ = 0;
    int pauseAtLine_ = -1;
    int stickAtLine_ = -1;
    bool stuck_ = false;
    int holdAtLine_ = -1;
    bool held_ = false;
    bool keepLines_ = true;
    bool paused_ = false;
    bool cancelled_ = false;
};

}  // namespace testing_support
