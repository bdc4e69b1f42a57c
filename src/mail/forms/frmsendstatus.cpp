/*
 * Builds the modal sending window and the plumbing that lets the compose window send through it.
 * The constructor lays out the label and the Stop button, then hands setWork a job that calls
 * runSend with the request, a copy of the settings, a step callback and the shared stop flag, with
 * done as the callback for its report. Whichever of stopClicked and done runs first sets
 * finished_, so the other returns at once. sendWithStatus runs the window modally and reads
 * allAccepted afterwards; makeSendFunction wraps it with settings rebuilt from the session on each
 * send.
 */
#include "mail/forms/frmsendstatus.h"

#include "filter/matcher.h"
#include "mail/retrieval.h"
#include "store/networksettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace hv::mail {

frmSendStatus::frmSendStatus(SendRequest request, SendSettings settings,
                             dialogs::MessageBox& messages, session::PlainMessages& plain,
                             QWidget* parent)
    : WorkDialog(parent), settings_(std::move(settings)), messages_(messages), plain_(plain) {
    setObjectName(QStringLiteral("frmSendStatus"));
    setWindowTitle(QStringLiteral("Sending Message . . ."));
    setAccessibleName(windowTitle());
    // A fixed dialog without a close box: only Stop or the end of the work closes it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);

    ImD = new QLabel(this);
    ImD->setObjectName(QStringLiteral("ImD"));
    ImD->setAccessibleName(QStringLiteral("Sending"));
    ImD->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(32, 32));
    lbDoing = new QLabel(QStringLiteral(" Preparing to send E-Mail . . ."), this);
    lbDoing->setObjectName(QStringLiteral("lbDoing"));
    lbDoing->setAccessibleName(QStringLiteral("What Halvoran is doing"));
    lbDoing->setFrameShape(QFrame::Box);
    lbDoing->setAutoFillBackground(true);
    lbDoing->setMinimumSize(280, 48);
    lbDoing->setWordWrap(true);
    QPalette p = lbDoing->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::WindowText, Qt::black);
    lbDoing->setPalette(p);
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setAccessibleName(QStringLiteral("Stop"));
    cmdStop->setToolTip(QStringLiteral("Stop"));
    cmdStop->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(ImD);
    row->addWidget(lbDoing, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(cmdStop, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdStop, &QPushButton::clicked, this, &frmSendStatus::stopClicked);
    QPointer<frmSendStatus> self = this;
    // Steps may come from the worker thread, so each text is posted to the window's thread as a
    // queued call; the QPointer turns a step that arrives after the window is gone into nothing.
    auto steps = [self](const QString& text) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, text] {
                if (self)
                    self->lbDoing->setText(text);
            },
            Qt::QueuedConnection);
    };
    // The job holds its own copies of request and settings and the stop_ handle that stopClicked
    // writes through, so while it runs it reads no members of the window.
    setWork([request = std::move(request), settings = settings_, steps,
             stop = stop_] { return runSend(request, settings, steps, stop); },
            [this](const SendReport& r) { done(r); });
}

// Stop raises the flag the job watches, marks the window stopped so allAccepted stays false, and
// closes it with reject without waiting for the job's report.
void frmSendStatus::stopClicked() {
    if (finished_)
        return;
    *stop_ = true;
    stopped_ = true;
    finished_ = true;
    hide();
    Q_EMIT sendingFinished();
    reject();
}

// The window hides before any report box appears; each box is then shown in turn, either as a
// plain system message or as a message box with its help topic, and the dialog ends accepted only
// when the report says everything was accepted.
void frmSendStatus::done(const SendReport& r) {
    if (finished_) // stopped meanwhile
        return;
    report_ = r;
    finished_ = true;
    hide();
    for (const ReportBox& box : reportBoxes(r, settings_)) {
        if (box.systemBox)
            plain_.show(box.line1, session::AlertIcon::Information);
        else
            messages_.showMessage(dialogs::StyleOk, box.line1, box.line2, {}, box.help);
    }
    Q_EMIT sendingFinished();
    if (r.allAccepted())
        accept();
    else
        reject();
}

bool sendWithStatus(QWidget* parent, const SendRequest& request, const SendSettings& settings,
                    dialogs::MessageBox& messages, session::PlainMessages& plain) {
    // The window lives on the stack and exec returns only after stopClicked or done has closed it,
    // so allAccepted is read from its final state.
    frmSendStatus window(request, settings, messages, plain, parent);
    window.exec();
    return window.allAccepted();
}

SendSettings sendSettingsFor(const session::Session& s) {
    const auto& u = s.CurrentUser;
    SendSettings settings;
    settings.emailAddress = u.EmailAddress;
    settings.emailPassword = u.EmailPassword;
    settings.emailServer = u.EmailServer;
    settings.smtpPort = s.state.SmtpPort;
    // Only port 465 means implicit TLS; any other port, such as 587 or 25, leaves smtpImplicitTls
    // false.
    settings.smtpImplicitTls = s.state.SmtpPort == 465;
    settings.newsServer = s.state.NewsServer;
    settings.nntpPort = s.state.NntpPort;
    const auto network = store::loadNetworkSettings(s.layout.systemFile());
    // When the network settings cannot be loaded, plain logon stays refused.
    settings.plainLogonAllowed = network && plainLogonAllowed(network->laterLines);
    settings.signature = s.state.Signature;
    settings.mailFile = s.layout.userMailFile(u.Number);
    settings.workFolder = s.layout.userTmpFolder(u.Number);
    settings.now = [] { return QDateTime::currentDateTime(); };
    // The sending thread keeps the engine it was given, whatever happens to the session.
    if (s.engine)
        settings.groupBlocked = [engine = s.engine](const QString& g) {
            return engine->IsGroupBlocked(g);
        };
    return settings;
}

SendFunction makeSendFunction(session::SuiteContext& context) {
    // The context is captured by reference and must outlive the returned function; each call
    // builds fresh settings from the session as it is at that moment.
    return [&context](QWidget* parent, const SendRequest& request) {
        return sendWithStatus(parent, request, sendSettingsFor(context.session), context.messages,
                              context.plain);
    };
}

} // namespace hv::mail
