/*
 * Sends a composed message as e-mail over SMTP, posts it to newsgroups over NNTP, or does both,
 * then turns the result into the boxes shown to the user. runSend writes the mail to a temporary
 * file in the work folder and passes it to sendMessageFile. It stores a sent copy when the server
 * accepts the message, then posts when news mode names groups in cc. Each stage records its
 * outcome in one SendReport. reportBoxes reads only that report and the settings: it gives the
 * mail box first, then the posting box, or no box at all after a Stop.
 */
#include "mail/sendjob.h"

#include "mail/sendmail.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMail)

namespace hv::mail {

namespace {

// Help identifier shared by every failure box; the success boxes carry their own.
const QString Help2999 = QStringLiteral("2999");

// What the library said when the server said nothing.
QString details(const QString& words) {
    // An empty text gives an empty detail line rather than a bare label.
    return words.isEmpty() ? QString() : QStringLiteral("Details: ") + words;
}

// Unlike details, an empty text still yields a sentence, so a refusal is always explained.
QString serverWords(const QString& words) {
    return words.isEmpty() ? QStringLiteral("The server gave no reason.")
                           : QStringLiteral("The server said: ") + words;
}

// Maps each failed delivery outcome to its box, naming the server from the settings. Stopped and
// Accepted fall through to a default ReportBox. reportBoxes calls this only for a mail that was
// not accepted, and never once stopped() holds.
ReportBox mailFailure(const SendReport& r, const SendSettings& s) {
    const QString server = s.emailServer;
    const QString notSent = QStringLiteral("Your message was not sent.");
    switch (r.delivery.outcome) {
    case Delivery::ConnectFailed:
        return {false,
                QStringLiteral("The E-Mail Server ") + server +
                    QStringLiteral(" cannot be reached. ") + notSent,
                details(r.delivery.words), Help2999};
    case Delivery::NoTls:
        return {false,
                QStringLiteral("The E-Mail Server ") + server +
                    QStringLiteral(" does not offer a secure connection, and logging on without "
                                   "one is not allowed. Your password was not sent."),
                notSent, Help2999};
    // This case adds no detail line, since no library text is shown for a refused certificate.
    case Delivery::CertificateRefused:
        return {false,
                QStringLiteral("The E-Mail Server ") + server +
                    QStringLiteral(" could not prove its identity: its certificate was refused. ") +
                    notSent,
                {},
                Help2999};
    case Delivery::LogonRefused:
        return {false,
                QStringLiteral("The E-Mail Server ") + server +
                    QStringLiteral(" refused your name or password. ") + notSent,
                details(r.delivery.words), Help2999};
    case Delivery::Refused:
        return {false,
                QStringLiteral("The E-Mail Server ") + server +
                    QStringLiteral(" refused the message. ") + notSent,
                serverWords(r.delivery.words), Help2999};
    case Delivery::ConnectionLost:
        return {false,
                QStringLiteral("The connection to the E-Mail Server ") + server +
                    QStringLiteral(" was lost while the message was going out. ") + notSent,
                details(r.delivery.words), Help2999};
    // The words are shown raw, without the Details prefix; they are the error text from
    // writeOutgoingMail.
    case Delivery::Unreadable:
        return {false, QStringLiteral("The message could not be prepared. ") + notSent,
                r.delivery.words, Help2999};
    case Delivery::Stopped:
    case Delivery::Accepted:
        break;
    }
    return {};
}

} // namespace

// True only when every part that was asked succeeded and at least one part was asked. Example: an
// empty to field in news mode with groups leaves mail NotAsked and postAsked true, so the result
// rests on posted() alone. With neither part asked, the last line gives false.
bool SendReport::allAccepted() const {
    if (mail == MailPart::NoAt)
        return false;
    if (mail == MailPart::Done && !mailAccepted())
        return false;
    if (postAsked && !posted())
        return false;
    return mail != MailPart::NotAsked || postAsked;
}

// A Stop counts only for a part that ran: the mail part once it reached delivery, the posting part
// once posting was asked.
bool SendReport::stopped() const {
    return (mail == MailPart::Done && delivery.outcome == Delivery::Stopped) ||
           (postAsked && posting.outcome == Posting::Stopped);
}

SendReport runSend(const SendRequest& input, const SendSettings& settings, const SendSteps& steps,
                   std::shared_ptr<std::atomic_bool> stop) {
    // The request is copied so that the subject default does not reach the caller's object.
    SendRequest request = input;
    if (request.subject.isEmpty())
        request.subject = QStringLiteral("(no subject)");
    // In news mode the cc field holds the newsgroup list, so it is kept off the mail and used for
    // posting instead.
    const bool newsMode = request.composeMode >= 3;
    SendReport report;

    if (!request.to.isEmpty()) {
        if (!request.attachedFiles.isEmpty())
            steps(QStringLiteral("Preparing file(s) to send ..."));
        report.mail = MailPart::Done;
        // The mail part is first marked Done so that NoAt replaces it here. allAccepted and
        // reportBoxes test NoAt before anything else.
        if (!settings.emailAddress.contains(QLatin1Char('@'))) {
            // Nothing goes out, the article included.
            report.mail = MailPart::NoAt;
            return report;
        }
        OutgoingMail mail;
        mail.from = settings.emailAddress;
        mail.to = request.to;
        if (!newsMode)
            mail.cc = request.cc;
        mail.subject = request.subject;
        mail.text = outgoingText(request, settings.signature);
        mail.files = splitAttachmentList(request.attachedFiles);
        // settings.now, when set, supplies the clock; otherwise the current local time is used.
        mail.date = settings.now ? settings.now() : QDateTime::currentDateTime();
        // The work folder may not exist yet. The draft sending.eml is written there and removed
        // after the attempt.
        QDir().mkpath(settings.workFolder);
        const QString file = settings.workFolder + QStringLiteral("/sending.eml");
        // A failed write never contacts the server. It is reported as Unreadable, with the write
        // error's text.
        if (Status s = writeOutgoingMail(mail, file); !s) {
            report.delivery = {Delivery::Unreadable, s.error().text};
        } else {
            steps(QStringLiteral("Looking for server . . ."));
            SmtpAccount account =
                makeSmtpAccount(settings.emailServer, settings.smtpPort, settings.emailAddress,
                                settings.emailPassword, settings.plainLogonAllowed);
            // The implicit-TLS flag and the certificate file come from the settings, after
            // makeSmtpAccount has built the account.
            account.implicitTls = settings.smtpImplicitTls;
            account.trustedCertificates = settings.trustedCertificates;
            // The envelope recipients are the To addresses plus the Cc addresses, and Cc is empty
            // in news mode.
            const QStringList recipients = addressesOf(mail.to) + addressesOf(mail.cc);
            report.delivery = sendMessageFile(account, mail.from, recipients, file, *stop, steps);
        }
        // Runs after both the failed-write path and the sending path.
        QFile::remove(file);
        if (report.delivery.outcome == Delivery::Accepted) {
            // Kept even when Stop came after the server took the message: it went.
            auto stored =
                StoreSentCopy(settings.mailFile, request,
                              settings.now ? settings.now() : QDateTime::currentDateTime());
            // A failed copy leaves the delivery outcome as it is. Its error text is kept for a
            // second box.
            report.sentCopyStored = bool(stored);
            if (!stored)
                report.sentCopyError = stored.error().display();
        }
        // A Stop during delivery ends the whole send, so no posting follows a stopped mail.
        if (report.delivery.outcome == Delivery::Stopped)
            return report;
    }

    // Posting also runs when the to field was empty, and after a refused or failed mail; only a
    // stopped mail or NoAt prevents it.
    if (newsMode && !request.cc.isEmpty()) {
        report.postAsked = true;
        // groupBlocked is optional. When it rejects the group list, no server is contacted and the
        // posting outcome keeps its default.
        if (settings.groupBlocked && settings.groupBlocked(request.cc)) {
            report.postBlocked = true;
            return report;
        }
        steps(QStringLiteral("Now posting message to news group\nChecking if the server allows "
                             "posting."));
        NewsAccount news;
        news.server = settings.newsServer;
        news.port = settings.nntpPort;
        news.plainLogonAllowed = settings.plainLogonAllowed;
        news.trustedCertificates = settings.trustedCertificates;
        // The callback builds each group's article from the subject, the sender's address and the
        // letter, not from the signed mail text.
        report.posting = postToGroup(
            news, request.cc,
            [&](const QString& group) {
                return articleText(group, request.subject, settings.emailAddress, request.letter);
            },
            stop);
    }
    qCInfo(lcMail) << "send ended; mail" << int(report.mail) << int(report.delivery.outcome)
                   << "post" << report.postAsked << int(report.posting.outcome);
    return report;
}

// A stopped send yields no box, even for a part that finished before the Stop. Example: an
// accepted mail followed by a stopped posting shows nothing.
QList<ReportBox> reportBoxes(const SendReport& r, const SendSettings& s) {
    QList<ReportBox> boxes;
    if (r.stopped())
        return boxes;
    if (r.mail == MailPart::NoAt) {
        // The NoAt box is the only one built here with true as its first field, and it is returned
        // alone.
        boxes.append({true,
                      QStringLiteral("E-Mail Server: ") + s.emailServer +
                          QStringLiteral(" cannot be found. or \n\nE-Mail Address: ") +
                          s.emailAddress +
                          QStringLiteral(" is not a valid e-mail address\n\nCheck you Information "
                                         "Sheet or ISP for correct settings."),
                      {},
                      {}});
        return boxes;
    }
    if (r.mail == MailPart::Done) {
        if (r.mailAccepted()) {
            boxes.append(
                {false, QStringLiteral("Message sent successfully."), {}, QStringLiteral("3046")});
            // A message that went out but could not be kept as a sent copy gets a second box after
            // the success box.
            if (!r.sentCopyStored)
                boxes.append({false,
                              QStringLiteral("The message was sent, but its copy could not be "
                                             "kept in the Sent folder."),
                              r.sentCopyError, Help2999});
        } else {
            boxes.append(mailFailure(r, s));
        }
    }
    if (r.postAsked) {
        // A blocked group list gets its own box and is checked before the posting outcome, which
        // was never set.
        if (r.postBlocked) {
            boxes.append({false,
                          QStringLiteral("You cannot post to this newsgroup. Your article was "
                                         "not posted."),
                          {},
                          Help2999});
        } else {
            switch (r.posting.outcome) {
            case Posting::Posted:
                boxes.append({false,
                              QStringLiteral("Posting sent successfully."),
                              {},
                              QStringLiteral("3075")});
                break;
            case Posting::NoSuchGroup:
                boxes.append({false, QStringLiteral("No newsgroup by that name."),
                              serverWords(r.posting.words), QStringLiteral("3072")});
                break;
            case Posting::Refused:
                boxes.append({false,
                              QStringLiteral("The News Server refused your article. It was not "
                                             "posted."),
                              serverWords(r.posting.words), Help2999});
                break;
            case Posting::ConnectFailed:
                boxes.append({false,
                              QStringLiteral("The News Server ") + s.newsServer +
                                  QStringLiteral(" cannot be reached. Your article was not "
                                                 "posted."),
                              details(r.posting.words), Help2999});
                break;
            // With postAsked true, a Stopped posting already made stopped() return no boxes, so
            // this case adds nothing.
            case Posting::Stopped:
                break;
            }
        }
    }
    return boxes;
}

} // namespace hv::mail
