/*
 * Holds the two dialer windows. frmDialInfo asks for the user name, password and number. frmDialer
 * shows a dial's six steps, owns its Dialer, and serves as that Dialer's DialerPorts, passing
 * alerts, detail prompts, connection and line loss on to the DialerWindowContext hooks. The dial
 * starts from frmDialer's constructor, and closing_ tells an Escape press, which cancels, apart
 * from a real close.
 */
#include "connection/forms/frmdialer.h"
#include "connection/forms/labelledbox.h"

#include "connection/dialerrors.h"
#include "session/forms/centerform.h"
#include "session/session.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::connection {

namespace {

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(QLatin1String(caption));
    return b;
}

// One caption per step box, in the order of Dialer::steps().
constexpr const char* StepCaptions[DialStepCount] = {
    "Looking for Modem.",
    "Dialing Modem.",
    "Modem Connected.",
    "Sending User Name and Password.",
    "Connecting to the Internet.",
    "Connection Successful.",
};

} // namespace

frmDialInfo::frmDialInfo(DialDetails& details, session::PlainMessages& plain, bool administrator,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      details_(details), plain_(plain),
      passwordShown_(administrator || details.password.isEmpty()) {
    setObjectName(QStringLiteral("frmDialInfo"));
    setWindowTitle(QStringLiteral("Dialing Info"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Connection for"), this);
    lbDialerName = new QLabel(details.entryName, this);
    lbDialerName->setObjectName(QStringLiteral("lbDialerName"));
    lbDialerName->setAccessibleName(QStringLiteral("Connection for"));
    QFont bold = lbDialerName->font();
    bold.setBold(true);
    lbDialerName->setFont(bold);
    top->addWidget(caption);
    top->addWidget(lbDialerName);
    top->addStretch();
    layout->addLayout(top);
    auto* form = new QFormLayout;
    txtUserName = labelledBox(form, this, "txtUserName", "User Name");
    txtPassword = labelledBox(form, this, "txtPassword", "Password");
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPhoneNumber = labelledBox(form, this, "txtPhoneNumber", "Phone Number");
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    cmdOK = button(this, "cmdOK", "OK");
    cmdCancel = button(this, "cmdCancel", "Cancel");
    cmdOK->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, &frmDialInfo::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    txtUserName->setText(details.userName);
    // Anyone else finds the box empty; leaving it empty keeps the stored password.
    if (passwordShown_)
        txtPassword->setText(details.password);
    txtPhoneNumber->setText(details.phoneNumber);
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

// When the stored password was hidden, an empty box keeps it: a non-administrator who leaves the
// box empty dials with the stored one. The checks run user name, password, number; the first one
// missing is shown and the dialog stays open, and the details change only once all three are
// present.
void frmDialInfo::ok() {
    const QString password =
        txtPassword->text().isEmpty() && !passwordShown_ ? details_.password : txtPassword->text();
    const char* missing = nullptr;
    if (txtUserName->text().isEmpty())
        missing = "A User Name must be filled in.";
    else if (password.isEmpty())
        missing = "A Password must be filled in.";
    else if (txtPhoneNumber->text().isEmpty())
        missing = "A Phone Number must be filled in.";
    if (missing) {
        plain_.show(QLatin1String(missing), session::AlertIcon::Information);
        return;
    }
    details_.userName = txtUserName->text();
    details_.password = password;
    details_.phoneNumber = txtPhoneNumber->text();
    accept();
}

// dialer_ is built with this window as its ports before the body runs, and start() comes last, so
// the first tick, 250 ms later, finds every widget made.
frmDialer::frmDialer(DialerWindowContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      context_(context), dialer_(context.backend, context.details(), *this) {
    setObjectName(QStringLiteral("frmDialer"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Dialer]"));
    setWindowIcon(session::suiteIcon());
    auto* layout = new QVBoxLayout(this);
    F1 = new QGroupBox(this);
    F1->setObjectName(QStringLiteral("F1"));
    F1->setAccessibleName(QStringLiteral("Progress"));
    // The group is disabled, so only the dial can tick the boxes.
    F1->setEnabled(false);
    auto* grid = new QGridLayout(F1);
    // Boxes fill the first column top to bottom, then the second: i % 3 is the row and i / 3 the
    // column, so box 4 sits at row 1, column 1.
    for (int i = 0; i < DialStepCount; ++i) {
        auto* c = new QCheckBox(QLatin1String(StepCaptions[i]), F1);
        c->setObjectName(QStringLiteral("chkStatus(%1)").arg(i));
        c->setAccessibleName(QLatin1String(StepCaptions[i]));
        grid->addWidget(c, i % 3, i / 3);
        chkStatus[size_t(i)] = c;
    }
    layout->addWidget(F1);
    auto* buttons = new QHBoxLayout;
    Command1 = button(this, "Command1", "Redial");
    cmdQuit = button(this, "cmdQuit", "Cancel");
    buttons->addWidget(Command1);
    buttons->addStretch();
    buttons->addWidget(cmdQuit);
    layout->addLayout(buttons);
    cmdQuit->setDefault(true);
    connect(Command1, &QPushButton::clicked, this, [this] { dialer_.Redial(); });
    connect(cmdQuit, &QPushButton::clicked, this, [this] { dialer_.Cancel(); });
    connect(&dialer_, &Dialer::stepsChanged, this, &frmDialer::showSteps);
    setFixedSize(sizeHint());
    session::CenterForm(this);
    dialer_.start();
}

frmDialer::~frmDialer() {
    dialer_.hangUp();
}

void frmDialer::showSteps() {
    for (int i = 0; i < DialStepCount; ++i)
        chkStatus[size_t(i)]->setChecked(dialer_.steps()[size_t(i)]);
}

// closing_ is false only for an Escape press; once a close is under way, QDialog's own close
// handling calls this, and it passes through.
void frmDialer::reject() {
    if (!closing_) {
        dialer_.Cancel(); // Escape cancels as the button does
        return;
    }
    QDialog::reject();
}

void frmDialer::closeEvent(QCloseEvent* event) {
    // Unloading the dialer ends whatever line it holds.
    closing_ = true;
    dialer_.hangUp();
    QDialog::closeEvent(event);
}

void frmDialer::alert(const QString& line1, const QString& line2, bool error) {
    context_.plain.show(line2.isEmpty() ? line1 : line1 + QLatin1Char('\n') + line2,
                        error ? session::AlertIcon::Exclamation : session::AlertIcon::Information);
}

// A context hook, when set, asks in place of the dialog; either way, the details go to keepDetails
// only when they come back complete.
void frmDialer::askDetails(DialDetails& details) {
    if (context_.askDetails) {
        context_.askDetails(details);
    } else {
        frmDialInfo info(details, context_.plain, context_.administrator, this);
        info.exec();
    }
    if (details.complete() && context_.keepDetails)
        context_.keepDetails(details);
}

void frmDialer::beep() {
    QApplication::beep();
}

void frmDialer::connected() {
    if (context_.onConnected)
        context_.onConnected();
}

void frmDialer::hideAfterConnect() {
    hide(); // ends the modal show; the window stays loaded and holds the line
}

// The hook gets the error's text rather than its code, and then the window unloads.
void frmDialer::lineDropped(int error) {
    if (context_.onLineDropped)
        context_.onLineDropped(DialErrorTable(error));
    unload();
}

// closing_ is set before close(), so the reject() that QDialog's close handling may call reaches
// QDialog::reject instead of cancelling the dial again.
void frmDialer::unload() {
    closing_ = true;
    QWidget::close();
}

} // namespace hv::connection
