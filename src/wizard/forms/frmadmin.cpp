/*
 * Builds the administrator account screen: a user name, a password typed twice, and an optional
 * e-mail account with a server, an address and its own password typed twice. mayFinish copies
 * every box into an AdminInput and lets checkAdmin pick the first failure. It then shows that
 * failure and clears or focuses the boxes it points at. Once the check has passed, the getters
 * read the accepted values straight from the boxes.
 */
#include "wizard/forms/frmadmin.h"

#include "wizard/addresscheck.h"

#include "core/logonlimits.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace hv::wizard {

frmAdmin::frmAdmin(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmAdmin"), QStringLiteral("Screen Four"), 70,
                   Help | Back | Finished, true, parent) {
    auto* frame = new QGroupBox(QStringLiteral("Administrator Setup"), this);
    frame->setObjectName(QStringLiteral("fraAdministratorSetup"));
    auto* column = new QVBoxLayout(frame);
    auto* account = new QGridLayout;
    column->addLayout(account);
    userName_ =
        addTextBox(account, 0, QStringLiteral("1. User Name"), QStringLiteral("txtUserName"));
    userName_->setMaxLength(UserNameMaxLength);
    // The box stops taking characters at its limit; the note beside it says why.
    auto* nameLimit = new QLabel(WizardText::userNameLimit(UserNameMaxLength), frame);
    nameLimit->setObjectName(QStringLiteral("lblUserNameLimit"));
    // The note's text doubles as the box's accessible description, so a screen reader announces
    // the limit too.
    userName_->setAccessibleDescription(nameLimit->text());
    account->addWidget(nameLimit, 0, 2);
    password_ =
        addPasswordBox(account, 1, QStringLiteral("2. Password"), QStringLiteral("txtPassword"));
    password2_ = addPasswordBox(account, 2, QStringLiteral("Re-Enter Password"),
                                QStringLiteral("txtPassword2"));
    // Both password boxes share one limit, so a password too long for one box cannot be typed into
    // the other and still match.
    password_->setMaxLength(LogonPasswordMaxLength);
    password2_->setMaxLength(LogonPasswordMaxLength);

    auto* line = new QFrame(frame);
    line->setObjectName(QStringLiteral("linSeparator"));
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    email_ = new QCheckBox(QStringLiteral("Assign an E-Mail to this Account"), frame);
    email_->setObjectName(QStringLiteral("chkemail"));
    email_->setAccessibleName(email_->text());
    column->addWidget(email_);
    auto* mail = new QGridLayout;
    column->addLayout(mail);
    server_ = addTextBox(mail, 0, QStringLiteral("5. Email Server"), QStringLiteral("txtServer"));
    address_ =
        addTextBox(mail, 1, QStringLiteral("6. Email Address"), QStringLiteral("txtAddress"));
    emailPassword_ = addPasswordBox(mail, 2, QStringLiteral("7. Email Password"),
                                    QStringLiteral("txtEPassword"));
    emailPassword2_ = addPasswordBox(mail, 3, QStringLiteral("Re-Enter Password"),
                                     QStringLiteral("txtEPassword2"));
    // Both second boxes are captioned "Re-Enter Password"; a screen reader tells them apart.
    password2_->setAccessibleName(QStringLiteral("Re-Enter Administrator Password"));
    emailPassword2_->setAccessibleName(QStringLiteral("Re-Enter Email Password"));
    body()->addWidget(frame);
    body()->addStretch(1);

    // textEdited fires only for typing, not for text set by code, so only the user's own edits to
    // the server tick the box. Emptying the server by hand still ticks it, and nothing here
    // unticks it.
    connect(server_, &QLineEdit::textEdited, email_, [this] { email_->setChecked(true); });
}

bool frmAdmin::mayFinish() {
    // All boxes are copied, the e-mail ones included even when unticked; checkAdmin ignores those
    // unless in.email is set.
    AdminInput in;
    in.userName = userName_->text();
    in.password = password_->text();
    in.password2 = password2_->text();
    in.email = email_->isChecked();
    in.emailPassword = emailPassword_->text();
    in.emailPassword2 = emailPassword2_->text();
    in.server = server_->text();
    in.address = address_->text();
    const CheckResult failed = checkAdmin(in);
    if (!failed)
        return true;
    context().prompts.inform(failed->message, failed->icon);
    // The failed field, not clearPasswords, decides which pair is emptied: both boxes of that pair
    // are cleared and the first one gets the focus.
    if (failed->focus == Field::Password) {
        password_->clear();
        password2_->clear();
        password_->setFocus();
    } else if (failed->focus == Field::EmailPassword) {
        emailPassword_->clear();
        emailPassword2_->clear();
        emailPassword_->setFocus();
    } else if (failed->focus == Field::UserName) {
        userName_->setFocus();
    }
    // A failure with no field, such as a missing e-mail server or address, leaves the focus where
    // it was.
    return false;
}

QString frmAdmin::userName() const {
    return userName_->text();
}
// Only the first box is read; once mayFinish has passed, both boxes hold the same text.
QString frmAdmin::password() const {
    return password_->text();
}
bool frmAdmin::hasEmail() const {
    return email_->isChecked();
}
QString frmAdmin::emailServer() const {
    return server_->text();
}
QString frmAdmin::emailAddress() const {
    return address_->text();
}
// Read whether or not the e-mail box is ticked; hasEmail tells whether checkAdmin compared this
// password with its second box.
QString frmAdmin::emailPassword() const {
    return emailPassword_->text();
}

} // namespace hv::wizard
