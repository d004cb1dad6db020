// The job list: one row per running job (its name and "Printing"), redrawn on the user-interface thread
// whenever the job-server thread changes the list.
#pragma once

#include <QTreeWidget>

#include "zelvane/server/job_list_model.h"

namespace zelvane {

class JobListView : public QTreeWidget {
    Q_OBJECT
  public:
    JobListView(JobListModel& rows, QWidget* parent = nullptr);
    ~JobListView() override;

  public slots:
    void Refresh();

  private:
    JobListModel& rows_;
};

}  // namespace zelvane
