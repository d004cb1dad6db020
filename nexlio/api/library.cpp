/*
 * Builds, attaches and tears down the process-wide state, and changes the state words behind the
 * panel text. Construction creates the worker objects but no events; attaching creates those and
 * publishes the instance, and detaching withdraws it before they go. Each flag change ends by
 * recomposing the panel text.
 */
#include "nexlio/api/library.h"

#include "nexlio/api/cleaning.h"
#include "nexlio/api/connection.h"
#include "nexlio/api/heater_poll.h"
#include "nexlio/api/job_control.h"
#include "nexlio/api/print_job.h"

namespace nexlio {

std::atomic<Library*> Library::current_{nullptr};

Library::Library() : Library(Options{}) {}

Library::Library(const Options& options) {
    picPrint_ = std::make_unique<CPicPrint>(options.picPrint);
    // A motion command's park and return mark the job paused in the job global the exports report.
    picPrint_->BindJobPausedFlag(&globals_.jobPausedFlag);
    job_ = std::make_unique<PrintJob>(*this);
    jobControl_ = std::make_unique<JobControl>(*this);
    // The callback dereferences picPrint_ when it runs, so the job controller must outlive the
    // poll.
    heaterPoll_ = std::make_unique<HeaterPoll>([this] { ReadHeaterTemps(*picPrint_, panel_); });
    cleaning_ = std::make_unique<HeadCleaning>(*this);
    connection_ = std::make_unique<DeviceConnection>(*this);
    prnReader_ = std::make_unique<CPrnReader>(job_.get());
}

Library::~Library() {
    if (Attached()) Detach();
    prnReader_.reset();
    connection_.reset();
    cleaning_.reset();
    heaterPoll_.reset();
    jobControl_.reset();
    job_.reset();
    picPrint_.reset();
    module_.Reset();
}

int Library::Attach() {
    cleanBegan_ = std::make_unique<platform::Event>(platform::EventReset::Auto);
    cleanOver_ = std::make_unique<platform::Event>(platform::EventReset::Auto);
    cleanFinished_ = std::make_unique<platform::Event>(platform::EventReset::Auto);
    words_.Reset(FlagNotConnected, 0);
    cleaning_->Reopen();
    // Published last, so a caller that finds this instance through Current() also finds its events
    // and reset state words.
    current_.store(this);
    return 1;
}

int Library::Detach() {
    Library* self = this;
    // Clears the pointer only if it still names this instance: if B attached after A, detaching A
    // leaves B current.
    current_.compare_exchange_strong(self, nullptr);
    // The cleaning thread and the progress timer set the events: both end before the events go.
    cleaning_->Shutdown();
    cleanBegan_.reset();
    cleanOver_.reset();
    cleanFinished_.reset();
    return 1;
}

void Library::SetPanelFlags(uint32_t bits) {
    // Held across both steps, so another locked change cannot slip in between the new bits and
    // their text.
    platform::LockGuard lock(panelLock_);
    words_.Set(bits);
    ComposePanelText();
}

void Library::ClearPanelFlags(uint32_t bits) {
    platform::LockGuard lock(panelLock_);
    words_.Clear(bits);
    ComposePanelText();
}

void Library::ResetCurrentFlag(uint32_t bits) {
    words_.ResetCurrent(bits);
    ComposePanelText();
}

}  // namespace nexlio
