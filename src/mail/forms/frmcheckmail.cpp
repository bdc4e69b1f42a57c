/*
 * Runs one mail retrieval behind a modal progress window and reports how it ended. The constructor
 * lays out six boxed value labels and a status label, then gives WorkDialog two callbacks: a work
 * function that calls retrieveMail with a Relay observer and the shared stop flag, and a
 * completion callback that passes the report to done. Relay turns each observer call into a queued
 * update of the labels on the window's thread. stopClicked and done both read the stop flag: Stop
 * sets it after a confirmation, and done then shows no outcome message.
 */
#include "mail/forms/frmcheckmail.h"

#include "mail/mailtext.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace hv::mail {

namespace {

// Reports from the worker thread, delivered to the window's thread as queued calls.
class Relay final : public RetrievalObserver {
public:
    // Holds the window as a raw pointer; post checks at delivery time whether the window still
    // exists.
    explicit Relay(frmCheckMail* w) : w_(w) {}
    void step(const QString& text) override {
        post([text](frmCheckMail* w) { w->lbS->setText(text); });
    }
    // Shows the number of waiting messages in lbNM and their total size, formatted by kilobytes,
    // in lbNMS.
    void waiting(int count, qint64 total) override {
        post([count, total](frmCheckMail* w) {
            w->lbNM->setText(QString::number(count));
            w->lbNMS->setText(kilobytes(total));
        });
    }
    // A new message has started, so its percent box goes back to 0 until progress reports on it.
    void current(int number, qint64 size) override {
        post([number, size](frmCheckMail* w) {
            w->lbCM->setText(QString::number(number));
            w->lbCMS->setText(kilobytes(size));
            w->lbCMD->setText(QStringLiteral("0"));
        });
    }
    // Two percentages: this message's bytes done out of those expected, and the whole run's bytes
    // done out of all bytes. Both are formatted by percent.
    void progress(qint64 done, qint64 expected, qint64 allDone, qint64 allTotal) override {
        post([=](frmCheckMail* w) {
            w->lbCMD->setText(percent(done, expected));
            w->lnNMD->setText(percent(allDone, allTotal));
        });
    }
    // Stored counts are not shown here; the final numbers come from the report that done receives.
    void stored(int, int) override {}

private:
    // Every report goes through here. invokeMethod with w_ as its context and a queued connection
    // runs the lambda later on the window's thread, so labels are only touched there. The QPointer
    // taken now becomes null if the window is destroyed before the call runs, and the update is
    // then skipped.
    template <class F> void post(F f) {
        QPointer<frmCheckMail> w = w_;
        QMetaObject::invokeMethod(
            w_,
            [w, f] {
                if (w)
                    f(w.data());
            },
            Qt::QueuedConnection);
    }
    frmCheckMail* w_;
};

// Builds one white, framed value box. name is used as both the object name and the accessible
// name, and each box stays at least 70 pixels wide even while it is empty.
QLabel* box(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAccessibleName(name);
    l->setFrameShape(QFrame::Box);
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    l->setMinimumWidth(70);
    return l;
}

} // namespace

frmCheckMail::frmCheckMail(Pop3Account account, RetrievalTarget target, QString address,
                           QString userNumber, dialogs::MessageBox& messages,
                           session::PlainMessages& plain, QWidget* parent)
    : WorkDialog(parent), account_(std::move(account)), address_(std::move(address)),
      userNumber_(std::move(userNumber)), messages_(messages), plain_(plain) {
    setObjectName(QStringLiteral("frmCheckMail"));
    setWindowTitle(QStringLiteral("Checking E-Mail . . . "));
    // CustomizeWindowHint with only WindowTitleHint leaves the title bar without a close button,
    // so Stop is the only control that ends the run from the window.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* grid = new QGridLayout;
    // Row 0 holds the column heads in columns 1 to 3. Row 1 is for the current message and row 2
    // for all messages, each showing a number, a size and a percent box.
    const QString heads[] = {QStringLiteral("Number"), QStringLiteral("Size:"),
                             QStringLiteral("% Done")};
    for (int i = 0; i < 3; ++i)
        grid->addWidget(new QLabel(heads[i], this), 0, i + 1);
    grid->addWidget(new QLabel(QStringLiteral("Current"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Messages"), this), 2, 0);
    lbCM = box(QStringLiteral("lbCM"), this);
    lbCMS = box(QStringLiteral("lbCMS"), this);
    lbCMD = box(QStringLiteral("lbCMD"), this);
    lbNM = box(QStringLiteral("lbNM"), this);
    lbNMS = box(QStringLiteral("lbNMS"), this);
    lnNMD = box(QStringLiteral("lnNMD"), this);
    grid->addWidget(lbCM, 1, 1);
    grid->addWidget(lbCMS, 1, 2);
    grid->addWidget(lbCMD, 1, 3);
    grid->addWidget(lbNM, 2, 1);
    grid->addWidget(lbNMS, 2, 2);
    grid->addWidget(lnNMD, 2, 3);
    auto* doing = new QGroupBox(QStringLiteral("What Halvoran is Doing"), this);
    lbS = box(QStringLiteral("lbS"), doing);
    (new QVBoxLayout(doing))->addWidget(lbS);
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setAccessibleName(QStringLiteral("Stop"));
    cmdStop->setToolTip(QStringLiteral("Stop"));
    cmdStop->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(doing);
    layout->addWidget(cmdStop, 0, Qt::AlignRight);

    connect(cmdStop, &QPushButton::clicked, this, &frmCheckMail::stopClicked);
    // The work gets its own copies: account_ is copied, the target is moved in, a Relay is owned
    // through a shared pointer, and the stop handle is copied. The stop handle shares one flag
    // with stopClicked and done through *stop_. The second callback passes the finished report to
    // done.
    setWork([account = account_, target = std::move(target), relay = std::make_shared<Relay>(this),
             stop = stop_] { return retrieveMail(account, target, *relay, *stop); },
            [this](const RetrievalReport& r) { done(r); });
}

// Does nothing once the report has arrived or a stop is already pending. Only a Yes answer sets
// the flag. The window hides at once, and done still runs later when the work returns.
void frmCheckMail::stopClicked() {
    if (finished_ || *stop_)
        return;
    if (messages_.showMessage(dialogs::StyleYesNo, QStringLiteral("Are you sure ?")) ==
        dialogs::AnswerYes) {
        *stop_ = true;
        hide();
    }
}

void frmCheckMail::done(const RetrievalReport& r) {
    // Storing the report and setting finished_ before anything else lets handlers of
    // retrievalFinished read report() and finished(). It also makes any later Stop click do
    // nothing.
    report_ = r;
    finished_ = true;
    hide();
    // After a confirmed stop, no outcome message is shown.
    if (!*stop_) {
        switch (r.outcome) {
        case Outcome::NoMessages:
            messages_.showMessage(dialogs::StyleOk, QStringLiteral("No new messages."), {}, {},
                                  QStringLiteral("3047"));
            break;
        case Outcome::Done:
            // A locked files file gets its own notice before the count message.
            if (r.filesFileLocked)
                plain_.show(QStringLiteral("Cannot store file. Problem with ") + userNumber_ +
                                QStringLiteral("f.bdl"),
                            session::AlertIcon::Information);
            messages_.showMessage(
                dialogs::StyleOk,
                QStringLiteral("Number of New Messages: ") + QString::number(r.stored),
                QStringLiteral("Number of New Files: ") + QString::number(r.files), {},
                QStringLiteral("3048"));
            break;
        case Outcome::ConnectFailed:
        // A failed connection and a lost one share the same text, which names the server and the
        // address.
        case Outcome::ConnectionLost:
            plain_.show(connectFailedText(account_.server, address_),
                        session::AlertIcon::Information);
            break;
        case Outcome::NoTls:
            plain_.show(noTlsText(account_.server), session::AlertIcon::Exclamation);
            break;
        case Outcome::CertificateRefused:
            plain_.show(certificateText(account_.server), session::AlertIcon::Exclamation);
            break;
        // These two outcomes show no message from here.
        case Outcome::MailFileFailed:
        case Outcome::Stopped:
            break;
        }
    }
    // The signal is emitted before accept closes the dialog.
    Q_EMIT retrievalFinished();
    accept();
}

} // namespace hv::mail
