#pragma once

// The sending window's work: the e-mail over SMTP with its copy in Sent, and in the news modes
// the article over NNTP. Runs on a worker thread; the window only shows the steps and the report.

#include "mail/sendrequest.h"
#include "mail/smtpsender.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace hv::mail {

struct SendSettings {
    QString emailAddress;
    QString emailPassword;
    QString emailServer;
    int smtpPort = 25;
    bool smtpImplicitTls = false; // TLS from the first byte (the SMTPS port 465)
    QString newsServer;
    int nntpPort = 119;
    // The administrator allows passwords over connections without TLS.
    bool plainLogonAllowed = false;
    QString signature;
    QString mailFile;            // nM.bdl
    QString workFolder;          // the user's own temporary folder
    QString trustedCertificates; // PEM file; empty means the system's store
    std::function<QDateTime()> now;
    // A newsgroup the user's ratings block is never posted to.
    std::function<bool(const QString& group)> groupBlocked;
};

enum class MailPart {
    NotAsked,
    NoAt, // the user's address has no "@": nothing sent
    Done, // see delivery
};

struct SendReport {
    MailPart mail = MailPart::NotAsked;
    DeliveryResult delivery;
    bool sentCopyStored = false;
    QString sentCopyError;
    bool postAsked = false;
    bool postBlocked = false;
    PostingResult posting;

    bool mailAccepted() const {
        return mail == MailPart::Done && delivery.outcome == Delivery::Accepted;
    }
    bool posted() const { return postAsked && !postBlocked && posting.outcome == Posting::Posted; }
    // Everything the request asked for was accepted.
    bool allAccepted() const;
    bool stopped() const;
};

using SendSteps = std::function<void(const QString& step)>;

SendReport runSend(const SendRequest& request, const SendSettings& settings, const SendSteps& steps,
                   std::shared_ptr<std::atomic_bool> stop);

// One box of the report: the suite's message box, or the system's information box.
struct ReportBox {
    bool systemBox = false;
    QString line1;
    QString line2;
    QString help;
};
QList<ReportBox> reportBoxes(const SendReport& report, const SendSettings& settings);

} // namespace hv::mail
