/*
 * Edits the user's mail signature and saves it to the mail file. frmEditSign shows the current
 * text in a plain editor. Update checks the text against an optional blocked-word matcher: a match
 * shows a notice and keeps the dialog open, otherwise the text goes to signature_ and the dialog
 * is accepted. editSignature runs the dialog, copies accepted text into the session state, then
 * opens the user's mail file and writes whatever signature the session holds.
 */
#include "mail/forms/frmeditsign.h"

#include "filter/matcher.h"
#include "mail/mailfile.h"
#include "session/forms/centerform.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::mail {

frmEditSign::frmEditSign(const QString& signature, const filter::Matcher* matcher,
                         dialogs::MessageBox& messages, QWidget* parent)
    : QDialog(parent), matcher_(matcher), messages_(messages), signature_(signature) {
    setObjectName(QStringLiteral("frmEditSign"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [Edit E-Mail Signature]"));
    setWindowIcon(session::suiteIcon());
    auto* layout = new QVBoxLayout(this);
    txtSign = new QPlainTextEdit(signature, this);
    txtSign->setObjectName(QStringLiteral("txtSign"));
    txtSign->setAccessibleName(QStringLiteral("Signature"));
    txtSign->setFont(QFont(QStringLiteral("Courier New"), 10));
    // Tab moves the focus to the buttons instead of typing a tab character into the signature.
    txtSign->setTabChangesFocus(true);
    layout->addWidget(txtSign, 1);
    auto* buttons = new QHBoxLayout;
    cmdUpdate = new QPushButton(QStringLiteral("&Update"), this);
    cmdUpdate->setObjectName(QStringLiteral("cmdUpdate"));
    cmdUpdate->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    buttons->addStretch();
    buttons->addWidget(cmdUpdate);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);
    connect(cmdUpdate, &QPushButton::clicked, this, &frmEditSign::update);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(480, 240);
}

void frmEditSign::update() {
    const QString text = txtSign->toPlainText();
    // With a null matcher no check is made and any text is accepted.
    if (matcher_ && matcher_->ContainsBlockedWord(text)) {
        messages_.showMessage(dialogs::StyleOk,
                              QStringLiteral("Your signature contains unsuitable content."), {}, {},
                              QStringLiteral("3053"));
        return;
    }
    signature_ = text;
    accept();
}

void editSignature(session::SuiteContext& context, QWidget* parent) {
    session::Session& s = context.session;
    {
        frmEditSign editor(s.state.Signature, s.engine.get(), context.messages, parent);
        session::CenterForm(&editor);
        if (editor.exec() == QDialog::Accepted)
            s.state.Signature = editor.signature();
    }
    auto file = MailFile::open(s.layout.userMailFile(s.CurrentUser.Number));
    // A failure to open becomes a Status from the open error, so an open failure and a write
    // failure both reach the same message: the error number on the first line and its text on the
    // second.
    Status written = file ? file->setSignature(s.state.Signature) : Status(file.error());
    if (!written)
        context.messages.showMessage(dialogs::StyleOk, QString::number(written.error().number),
                                     written.error().text, {}, QStringLiteral("2999"));
}

} // namespace hv::mail
