// The list of jobs that the job list view shows: one row per connection that waits for the printer or
// is being served, and one per adjustment print.
// The job-server thread adds and removes rows without ever waiting for the user-interface thread: the
// rows sit behind a short lock of their own, and the view learns of a change through a callback that
// must only post a notice to its thread. A row is removed by the identity it was added with.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelvane {

struct JobRow {
    uint64_t id = 0;
    std::string name;
    std::string state;
};

class JobListModel {
  public:
    static constexpr const char* kNameTitle = "File Name";
    static constexpr const char* kStateTitle = "state";
    static constexpr const char* kPrintingText = "Printing";
    static constexpr const char* kPausedText = "Paused";
    static constexpr const char* kWaitingText = "Waiting";
    static constexpr const char* kCancelledText = "Cancelled";
    static constexpr int kNameWidth = 420;
    static constexpr int kStateWidth = 150;

    // Appends a row unless one of the same name (in any case) is listed; true when it was appended.
    bool AddJobRow(uint64_t id, const std::string& name, const std::string& state = kPrintingText);
    // Changes the state text of the row added under `id`; false when there is none.
    bool SetRowState(uint64_t id, const std::string& state);
    // The rows that print show "Paused" while the printer is paused, "Printing" otherwise.
    void ShowPaused(bool paused);
    // The rows that print or are paused show "Cancelled" until they are removed.
    void ShowCancelled();
    // Removes the row added under `id`; false when there is none.
    bool RemoveJobRow(uint64_t id);

    std::vector<JobRow> Rows() const;
    size_t RowCount() const;

    // Called after every change, on the thread that made it, without the lock held.
    void SetChangedCallback(std::function<void()> changed);

  private:
    void Changed();

    mutable std::mutex mutex_;
    std::vector<JobRow> rows_;
    std::function<void()> changed_;
};

}  // namespace zelvane
