/*
 * Shows the model's rows as a flat two-column table, rebuilt whole at each change the model
 * reports.
 */
#include "zelvane/ui/job_list_view.h"

#include <QHeaderView>
#include <QMetaObject>

namespace zelvane {

JobListView::JobListView(JobListModel& rows, QWidget* parent) : QTreeWidget(parent), rows_(rows) {
    setColumnCount(2);
    setHeaderLabels({JobListModel::kNameTitle, JobListModel::kStateTitle});
    setColumnWidth(0, JobListModel::kNameWidth);
    setColumnWidth(1, JobListModel::kStateWidth);
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // The server's thread only posts: it never waits for this thread.
    rows_.SetChangedCallback([this] { QMetaObject::invokeMethod(this, "Refresh", Qt::QueuedConnection); });
    // Draws the rows already present. With the callback set first, no change can slip in between
    // unseen.
    Refresh();
}

// The callback captures this view, so the model must drop it before the view goes.
JobListView::~JobListView() {
    rows_.SetChangedCallback(nullptr);
}

void JobListView::Refresh() {
    const auto rows = rows_.Rows();
    clear();
    for (const auto& row : rows)
        addTopLevelItem(
            new QTreeWidgetItem({QString::fromStdString(row.name), QString::fromStdString(row.state)}));
}

}  // namespace zelvane
