/*
 * Builds the login window, turns each login outcome into the window's next step, and supplies the
 * platform message box that the login speaks through. The constructor lays out the picture, two
 * labelled boxes and two buttons on a grid and fixes the size. Login runs Login::LoginUser and
 * reacts to its outcome. Exit, Escape and closing the window all go through onExit. The window
 * never opens the next screen itself: it emits loggedOn or endProgram, and the listener decides
 * what follows. QtPlainMessages shows and asks through modal QMessageBox dialogs parented to the
 * widget it was given.
 */
#include "session/forms/frmwelcome.h"

#include "session/forms/frmsc.h"

#include "core/logonlimits.h"
#include "session/forms/centerform.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace hv::session {

// CustomizeWindowHint with only WindowTitleHint keeps the title bar but drops the close, minimize
// and maximize buttons that Qt would otherwise add.
frmWelcome::frmWelcome(Login* login, PlainMessages* plain, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), login_(login),
      plain_(plain) {
    setObjectName(QStringLiteral("frmWelcome"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Login]"));
    setWindowIcon(suiteIcon());

    p1 = new QLabel(this);
    p1->setObjectName(QStringLiteral("p1"));
    p1->setAccessibleName(QStringLiteral("Halvoran"));
    // The house of the splash picture, standing on its lawn.
    p1->setPixmap(
        splashPicture().copy(30, 110, 170, 190).scaledToHeight(160, Qt::SmoothTransformation));
    l0 = new QLabel(QStringLiteral("User Name"), this);
    l0->setObjectName(QStringLiteral("l(0)"));
    l1 = new QLabel(QStringLiteral("Password"), this);
    l1->setObjectName(QStringLiteral("l(1)"));
    QFont bold = l0->font();
    bold.setBold(true);
    l0->setFont(bold);
    l1->setFont(bold);
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    // The box refuses characters beyond what a stored logon password may hold.
    txtPassword->setMaxLength(LogonPasswordMaxLength);
    l0->setBuddy(txtUserName);
    l1->setBuddy(txtPassword);
    cmdLogin = new QPushButton(QStringLiteral("Login"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    // As the default button, Login is pressed by Enter in either box.
    cmdLogin->setDefault(true);
    cmdLogin->setToolTip(
        QStringLiteral("After entering your User Name and Password, click to login."));
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Click here to exit."));

    // The picture spans all five rows of column 0. Each label and box spans columns 1 and 2, and
    // the two buttons share row 4, one per column.
    auto* grid = new QGridLayout(this);
    grid->addWidget(p1, 0, 0, 5, 1);
    grid->addWidget(l0, 0, 1, 1, 2);
    grid->addWidget(txtUserName, 1, 1, 1, 2);
    grid->addWidget(l1, 2, 1, 1, 2);
    grid->addWidget(txtPassword, 3, 1, 1, 2);
    grid->addWidget(cmdLogin, 4, 1);
    grid->addWidget(cmdExit, 4, 2);
    // Fixing the size to the layout's hint means the window cannot be resized.
    setFixedSize(sizeHint());
    cmdLogin->setAccessibleName(cmdLogin->text());
    cmdExit->setAccessibleName(cmdExit->text());
    connect(cmdLogin, &QPushButton::clicked, this, &frmWelcome::onLogin);
    connect(cmdExit, &QPushButton::clicked, this, &frmWelcome::onExit);
}

void frmWelcome::onLogin() {
    // Without a login (the splash test), the button does nothing.
    if (!login_)
        return;
    // The wait cursor covers the whole check, including any message boxes LoginUser shows, and is
    // restored before the outcome is acted on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LoginOutcome outcome = login_->LoginUser(txtUserName->text(), txtPassword->text());
    QApplication::restoreOverrideCursor();
    // LoginUser has already shown any message, so here only the focus and the password box change.
    switch (outcome) {
    case LoginOutcome::NoSuchUser:
        txtUserName->setFocus();
        break;
    case LoginOutcome::WrongPassword:
        // Emptying the box makes a retry start from a blank password.
        txtPassword->clear();
        txtPassword->setFocus();
        break;
    // A refused logon leaves both boxes as they are for another try.
    case LoginOutcome::Refused:
        break;
    case LoginOutcome::EndProgram:
        txtPassword->clear();
        // The window does not close itself; ending is left to the listener of endProgram.
        Q_EMIT endProgram();
        break;
    case LoginOutcome::LoggedOn:
        txtPassword->clear(); // the password is not kept once checked
        Q_EMIT loggedOn();
        break;
    }
}

void frmWelcome::onExit() {
    // Without a PlainMessages the program ends without asking. Otherwise only a Yes ends it, and
    // No leaves the window open.
    if (!plain_ || plain_->ask(QStringLiteral("Are you sure you want to exit ?")))
        Q_EMIT endProgram();
}

// Because QDialog::reject is not called, Escape and closing never hide the dialog silently: they
// ask first, as Exit does.
void frmWelcome::reject() {
    onExit();
}

void QtPlainMessages::show(const QString& text, AlertIcon icon) {
    // The table is indexed by the AlertIcon's integer value, so its order must follow that enum's
    // order.
    const QMessageBox::Icon icons[] = {QMessageBox::NoIcon, QMessageBox::Information,
                                       QMessageBox::Warning, QMessageBox::Question};
    // Some texts break their lines with a carriage return alone.
    QString shown = text;
    // The pairs are replaced first. Doing the lone carriage returns first would turn each pair
    // into two newlines. For example, "a\r\nb\rc" becomes "a\nb\nc".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icons[int(icon)], QStringLiteral("Halvoran"), shown, QMessageBox::Ok, parent_);
    box.exec();
}

bool QtPlainMessages::ask(const QString& text) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Halvoran"), text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    // Any result other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

// One restore undoes only one set, so the loop pops every override cursor left on the stack.
void frmWelcome::showEvent(QShowEvent* event) {
    // The splash left the hourglass on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::showEvent(event);
}

} // namespace hv::session
