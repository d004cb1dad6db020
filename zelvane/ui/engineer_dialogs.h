// The engineer's two dialogs as thin widgets over their models: "Engineer Mode" (the keyword) and the
// encoder dpi measurement (dialog 142).
#pragma once

#include <QDialog>
#include <QTimer>

#include "zelvane/engineer/engineer_dialogs.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvane {

// Dialog 142 has no title of its own: it takes its menu item's.
inline constexpr const char* kVertDpiTitle = "Adjust Vert Encode Dpi";
// The keyword box shows this many masked characters whole before it scrolls.
inline constexpr int kKeywordShownChars = 24;

class KeywordDialog : public QDialog {
    Q_OBJECT
  public:
    explicit KeywordDialog(KeywordDialogModel& model, QWidget* parent = nullptr);
    QLineEdit* keywordEdit() const { return edit_; }

  public slots:
    void accept() override;

  private:
    KeywordDialogModel& model_;
    QLineEdit* edit_ = nullptr;
};

class VertDpiDialog : public QDialog {
    Q_OBJECT
  public:
    VertDpiDialog(VertDpiDialogModel& model, int refreshMs = 1000, QWidget* parent = nullptr);

    QPushButton* testButton() const { return test_; }
    QPushButton* countButton() const { return count_; }
    QLineEdit* distanceEdit() const { return distance_; }
    QString stepsText() const;
    QString countsText() const;

  public slots:
    void OnTestBegin();
    void OnCount();
    void OnRefresh();

  private:
    void ShowEnabled();

    VertDpiDialogModel& model_;
    QPushButton* test_ = nullptr;
    QPushButton* count_ = nullptr;
    QLineEdit* distance_ = nullptr;
    QLabel* steps_ = nullptr;
    QLabel* counts_ = nullptr;
    QTimer refresh_;
};

}  // namespace zelvane
