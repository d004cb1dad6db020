/*
 * Builds the dialog's widgets once and redraws them from the model after a start click or a
 * result. The click goes to the model, which runs the worker; the worker's result is queued to the
 * dialog's thread, changes the model there and is then drawn. Model state and widgets are thus
 * touched on one thread and need no lock. Closing and destruction both wait for the worker first.
 */
#include "drvsetup/ui/setup_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drvsetup {

namespace {

QString ToQt(std::string_view text) {
    QString result = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The texts carry the Windows line break; a label breaks on '\n' alone.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

}  // namespace

CDrvSetupDlg::CDrvSetupDlg(DrvSetupDialogModel::InstallerFactory factory, QWidget* parent)
    : QDialog(parent), model_(std::move(factory), [this](InstallMessage message) {
          // Runs on the worker's thread: the call is queued to the dialog's thread, and dropped with the
          // dialog should it be gone by then.
          QMetaObject::invokeMethod(
              this,
              [this, message] {
                  model_.OnMessage(message);
                  Refresh();
              },
              Qt::QueuedConnection);
      }) {
    setWindowTitle(QStringLiteral("drvsetup: Printer Driver Installer"));
    message_ = new QLabel(this);
    message_->setMinimumWidth(360);
    message_->setWordWrap(true);
    auto* about = new QPushButton(QStringLiteral("About drvsetup..."), this);
    start_ = new QPushButton(this);
    start_->setDefault(true);
    close_ = new QPushButton(this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(about);
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
    connect(about, &QPushButton::clicked, this, [this] { ShowAbout(); });
    Refresh();
}

// The worker's callback uses this object, so the join has to come while the dialog is still whole,
// before its members and base class are destroyed.
CDrvSetupDlg::~CDrvSetupDlg() {
    model_.WaitForWorker();
}

// The close button, Escape and the window's own close control all end here. The wait blocks the
// dialog's thread, yet the worker can still finish, because it only queues its result and does not
// wait for it to be handled.
void CDrvSetupDlg::reject() {
    model_.WaitForWorker();
    QDialog::reject();
}

void CDrvSetupDlg::OnStart() {
    model_.OnStart();
    Refresh();
}

void CDrvSetupDlg::ShowAbout() {
    CDrvSetupAboutDlg about(this);
    about.exec();
}

// Copies the whole state each time, so a handler may change any field without telling the view
// which one.
void CDrvSetupDlg::Refresh() {
    const DialogState& state = model_.state();
    message_->setText(ToQt(state.message));
    start_->setText(ToQt(state.startText));
    start_->setVisible(state.startVisible);
    start_->setEnabled(state.startEnabled);
    close_->setText(ToQt(state.closeText));
    close_->setVisible(state.closeVisible);
}

CDrvSetupAboutDlg::CDrvSetupAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About drvsetup"));
    auto* text =
        new QLabel(QStringLiteral("drvsetup\n\nGives the logged-in user access to the Tavris printer on USB\n"
                                  "by installing the printer's udev rule."),
                   this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

}  // namespace drvsetup
