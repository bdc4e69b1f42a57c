#include "session/forms/frmwelcome.h"

#include "session/forms/frmsc.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace hv::session {

frmWelcome::frmWelcome(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmWelcome"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Login]"));

    p1 = new QLabel(this);
    p1->setObjectName(QStringLiteral("p1"));
    p1->setPixmap(splashPicture().scaledToHeight(150, Qt::SmoothTransformation)
                      .copy(0, 0, 120, 150));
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
    l0->setBuddy(txtUserName);
    l1->setBuddy(txtPassword);
    cmdLogin = new QPushButton(QStringLiteral("Login"), this);
    cmdLogin->setObjectName(QStringLiteral("cmdLogin"));
    cmdLogin->setDefault(true);
    cmdLogin->setToolTip(
        QStringLiteral("After entering your User Name and Password, click to login."));
    cmdExit = new QPushButton(QStringLiteral("Exit"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setToolTip(QStringLiteral("Click here to exit."));

    auto* grid = new QGridLayout(this);
    grid->addWidget(p1, 0, 0, 5, 1);
    grid->addWidget(l0, 0, 1, 1, 2);
    grid->addWidget(txtUserName, 1, 1, 1, 2);
    grid->addWidget(l1, 2, 1, 1, 2);
    grid->addWidget(txtPassword, 3, 1, 1, 2);
    grid->addWidget(cmdLogin, 4, 1);
    grid->addWidget(cmdExit, 4, 2);
    setFixedSize(sizeHint());
}

void frmWelcome::showEvent(QShowEvent* event) {
    // The splash left the hourglass on.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::showEvent(event);
}

} // namespace hv::session
