/*
 * Wires the compose window into the suite's window registry and fills its ports with desktop
 * dialogs. installCompose registers a factory that builds frmSendMail and then gives it ports
 * owned by that window, so its questions, inputs and print dialogs are parented to it. openCompose
 * loads the window, applies a ComposeRequest and shows it. Hooks passed in replace sending and
 * dialing; without a send hook, Send only reports that sending is not available.
 */
#include "dialogs/forms/qtfilechooser.h"
#include "mail/forms/frmeditsign.h"
#include "mail/forms/frmsendmail.h"
#include "platform/registry.h"
#include "session/forms/windowregistry.h"
#include "session/session.h"

#include <QFont>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextDocument>

namespace hv::mail {

namespace {

QString supportAddress(const session::Session& s) {
    // A support address set for the machine, trimmed, overrides DefaultSupportAddress. A blank
    // value falls back to the default.
    platform::Registry machine(s.layout.machineRegistryFile());
    const QString configured =
        machine.valueAt(QString::fromUtf16(platform::ProgramKey), QStringLiteral("SupportAddress"))
            .trimmed();
    return configured.isEmpty() ? DefaultSupportAddress : configured;
}

ComposePorts desktopPorts(session::SuiteContext& context, const ComposeHooks& hooks,
                          QWidget* owner) {
    ComposePorts p;
    p.send = hooks.send;
    if (!p.send) {
        p.send = [&context](QWidget*, const SendRequest&) {
            context.messages.showMessage(dialogs::StyleOk,
                                         QStringLiteral("Sending is not available."));
            return false;
        };
    }
    // Without a hook, dialing returns the result of going online through the session.
    p.askToDial = hooks.askToDial ? hooks.askToDial : [&context] {
        return session::goOnline(context.session, context.messages);
    };
    p.askYesNoCancel = [owner](const QString& question) {
        switch (QMessageBox::question(owner, QStringLiteral("Halvoran"), question,
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return dialogs::AnswerYes;
        case QMessageBox::No:
            return dialogs::AnswerNo;
        // Yes and No map to their answers. Cancel, Escape or closing the box all fall to Cancel.
        default:
            return AnswerCancel;
        }
    };
    p.input = [owner](const QString& prompt, const QString& title,
                      const QString& proposal) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, proposal, &ok);
        // A cancelled input gives nullopt, which keeps it apart from an empty text the user
        // confirmed.
        if (!ok)
            return std::nullopt;
        return text;
    };
    p.files = dialogs::desktopFileChooser(owner);
    p.print = [owner](const QString& text) {
        QPrinter printer;
        QPrintDialog dialog(&printer, owner);
        // A cancelled print dialog returns false and prints nothing.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        printLetter(printer, text);
        return true;
    };
    p.printSetup = [owner] {
        QPrinter printer;
        QPageSetupDialog(&printer, owner).exec();
    };
    p.editSignature = [&context, owner] { editSignature(context, owner); };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.supportAddress = supportAddress(context.session);
    return p;
}

} // namespace

void printLetter(QPagedPaintDevice& device, const QString& text) {
    // The document lays the text out line by line onto pages, so every page ends in a break
    // and printing always ends.
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("Courier New"), 10));
    doc.setPlainText(text);
    doc.print(&device);
}

void installCompose(session::SuiteContext& context, ComposeHooks hooks) {
    session::WindowRegistry::Entry entry;
    // hooks is moved into the factory, while context is held by reference and must outlive the
    // registry entry.
    entry.create = [&context, hooks = std::move(hooks)]() -> QWidget* {
        auto* w = new frmSendMail(context, {});
        // Ports are set after construction because they need the window itself as the owner of
        // their dialogs.
        w->ports() = desktopPorts(context, hooks, w);
        return w;
    };
    entry.open = [](QWidget* w) {
        w->showMaximized();
        w->activateWindow();
        if (auto* compose = qobject_cast<frmSendMail*>(w))
            compose->txtLetter->setFocus();
    };
    context.windows.registerWindow(session::SuiteWindow::Compose, std::move(entry));
}

bool openCompose(session::WindowRegistry& windows, const ComposeRequest& request) {
    auto* compose = qobject_cast<frmSendMail*>(windows.load(session::SuiteWindow::Compose));
    // load gives the window or null; a null result, or one that is not a frmSendMail, returns
    // false and nothing is shown.
    if (!compose)
        return false;
    // The request fills the window before it is shown.
    compose->apply(request);
    return windows.open(session::SuiteWindow::Compose);
}

} // namespace hv::mail
