// Nexlio's process-wide state: the job controller and the print-file reader, the two state words, the
// job globals, the panel variables and the three events of the start-up cleaning handshake. The shared
// library builds one instance when it is loaded and attaches it (its entry point); the exports work on
// the attached instance. Tests build, attach, detach and destroy their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "nexlio/api/job_globals.h"
#include "nexlio/api/module_holder.h"
#include "nexlio/api/panel_menu_state.h"
#include "nexlio/api/state_words.h"
#include "nexlio/core/pic_print.h"
#include "nexlio/core/prn_reader.h"
#include "platform/sync.h"

namespace nexlio {

class DeviceConnection;
class HeadCleaning;
class HeaterPoll;
class JobControl;
class PrintJob;

class Library {
  public:
    struct Options {
        CPicPrint::Options picPrint;
    };

    // Builds the global objects in their order: the module holder, the job controller, the reader.
    Library();
    explicit Library(const Options& options);
    // Detaches first when still attached; then destroys the objects in reverse order (a running cleaning
    // is told to stop and waited for before the job controller goes).
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The entry point. Attach creates the three cleaning events (auto reset, not set), puts the state
    // words in their load state (1 and 0) and makes this the instance of the exports; detach stops a
    // running cleaning, closes the events and lets the exports go. Both return 1.
    int Attach();
    int Detach();
    bool Attached() const { return Current() == this; }

    // The instance the exports work on; null when none is attached.
    static Library* Current() { return current_.load(); }

    // --- the state words. Every change recomposes the panel text; the change, the composition and the
    // send hold the panel lock, which comes after JobLock and before the card's locks. It is held only
    // around a text, never across a menu operation or a print.
    void SetPanelFlags(uint32_t bits);
    void ClearPanelFlags(uint32_t bits);
    // `CurrentFlag` to `bits` alone; bit 31 keeps saying whether `CurrentExtraFlag` is in force.
    void ResetCurrentFlag(uint32_t bits);
    bool TestPanelFlag(uint32_t bits) const { return words_.Test(bits); }
    // Composes the display text from the state words and the panel variables and sends it when it
    // changed.
    void ComposePanelText();

    // Measures the media edges with the carriage (encoder counts) when the record's
    // AutoAdjustPaperDown is on; 1 when both were found or none is asked for. Refused (0, nothing
    // changed) while a print or cutter job is open or another detection runs. Each sweep of the carriage
    // is bounded by kEdgeSweepLimitMs of the clock.
    static constexpr int64_t kEdgeSweepLimitMs = 120000;
    int GetAdjustPaperDown(int* left, int* right);

    StateWords& words() { return words_; }
    const StateWords& words() const { return words_; }
    JobGlobals& globals() { return globals_; }
    PanelMenuState& panel() { return panel_; }
    CPicPrint& picPrint() { return *picPrint_; }
    CPrnReader& prnReader() { return *prnReader_; }
    PrintJob& job() { return *job_; }
    JobControl& jobControl() { return *jobControl_; }
    HeaterPoll& heaterPoll() { return *heaterPoll_; }
    HeadCleaning& cleaning() { return *cleaning_; }
    DeviceConnection& connection() { return *connection_; }
    ModuleHolder& module() { return module_; }

    // The events of the cleaning handshake; null while the instance is not attached.
    platform::Event* CleanBeganEvent() { return cleanBegan_.get(); }
    platform::Event* CleanOverEvent() { return cleanOver_.get(); }
    platform::Event* CleanFinishedEvent() { return cleanFinished_.get(); }

  private:
    static std::atomic<Library*> current_;
    std::atomic<bool> edgeDetection_{false};  // a media edge detection runs

    StateWords words_;
    platform::RecursiveLock panelLock_;
    JobGlobals globals_;
    PanelMenuState panel_;
    std::unique_ptr<platform::Event> cleanBegan_;
    std::unique_ptr<platform::Event> cleanOver_;
    std::unique_ptr<platform::Event> cleanFinished_;

    // The global objects, in the order they are built.
    ModuleHolder module_;
    std::unique_ptr<CPicPrint> picPrint_;
    std::unique_ptr<PrintJob> job_;
    std::unique_ptr<JobControl> jobControl_;
    std::unique_ptr<HeaterPoll> heaterPoll_;
    std::unique_ptr<HeadCleaning> cleaning_;
    std::unique_ptr<DeviceConnection> connection_;
    std::unique_ptr<CPrnReader> prnReader_;
};

}  // namespace nexlio
