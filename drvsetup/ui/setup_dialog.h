// The installer's one dialog (Qt): a message, the start button and the button that ends the program.
// It draws the model's state; the worker's results reach it as queued calls on its own thread.
#pragma once

#include <QDialog>

#include "drvsetup/setup_dialog_model.h"

class QLabel;
class QPushButton;

namespace drvsetup {

class CDrvSetupDlg : public QDialog {
  public:
    explicit CDrvSetupDlg(DrvSetupDialogModel::InstallerFactory factory, QWidget* parent = nullptr);
    ~CDrvSetupDlg() override;

    const DrvSetupDialogModel& model() const { return model_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* messageLabel() const { return message_; }

    // Closing waits for a running installation first.
    void reject() override;

  private:
    void OnStart();
    void ShowAbout();
    void Refresh();

    QLabel* message_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* close_ = nullptr;
    DrvSetupDialogModel model_;
};

// The about box.
class CDrvSetupAboutDlg : public QDialog {
  public:
    explicit CDrvSetupAboutDlg(QWidget* parent = nullptr);
};

}  // namespace drvsetup
