/*
 * Keeps the job rows behind one mutex and tells a single callback when they change. Each changing
 * method edits the rows in an inner block, lets the lock go, and only then calls Changed(), so the
 * callback can read Rows() or RowCount() without this thread still holding the mutex. Calls that
 * alter nothing do not notify.
 */
#include "zelvane/server/job_list_model.h"

#include <algorithm>
#include <cctype>

namespace zelvane {

namespace {

// The sizes are compared first because std::equal takes no end for b and would read past a shorter
// one. The casts keep negative char values out of std::tolower, where they are undefined.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Names are unique without regard to case: "Job1" is refused while "job1" is listed. Ids are not
// compared, and the lookups by id act on the first match.
bool JobListModel::AddJobRow(uint64_t id, const std::string& name, const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        for (const JobRow& row : rows_)
            if (SameName(row.name, name)) return false;
        rows_.push_back({id, name, state});
    }
    Changed();
    return true;
}

bool JobListModel::SetRowState(uint64_t id, const std::string& state) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(rows_.begin(), rows_.end(), [id](const JobRow& row) { return row.id == id; });
        if (it == rows_.end()) return false;
        // True means the row exists, not that it changed.
        if (it->state == state) return true;
        it->state = state;
    }
    Changed();
    return true;
}

// The state text itself is the state, so rows showing anything but the text being replaced, such
// as a cancelled one, are left alone.
void JobListModel::ShowPaused(bool paused) {
    const char* from = paused ? kPrintingText : kPausedText;
    const char* to = paused ? kPausedText : kPrintingText;
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (JobRow& row : rows_) {
            if (row.state != from) continue;
            row.state = to;
            changed = true;
        }
    }
    if (changed) Changed();
}

void JobListModel::ShowCancelled() {
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        for (JobRow& row : rows_) {
            if (row.state != kPrintingText && row.state != kPausedText) continue;
            row.state = kCancelledText;
            changed = true;
        }
    }
    if (changed) Changed();
}

bool JobListModel::RemoveJobRow(uint64_t id) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(rows_.begin(), rows_.end(), [id](const JobRow& row) { return row.id == id; });
        if (it == rows_.end()) return false;
        rows_.erase(it);
    }
    Changed();
    return true;
}

std::vector<JobRow> JobListModel::Rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
}

size_t JobListModel::RowCount() const {
    std::lock_guard lock(mutex_);
    return rows_.size();
}

void JobListModel::SetChangedCallback(std::function<void()> changed) {
    std::lock_guard lock(mutex_);
    changed_ = std::move(changed);
}

// The callback is copied under the lock and run outside it, so a call already under way may still
// use the old callback after SetChangedCallback returns.
void JobListModel::Changed() {
    std::function<void()> changed;
    {
        std::lock_guard lock(mutex_);
        changed = changed_;
    }
    if (changed) changed();
}

}  // namespace zelvane
