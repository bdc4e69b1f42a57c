#pragma once

// Fetching the waiting mail over POP3 and filing it: each message is parsed, masked, stored with
// its attachments and only then deleted from the server. Runs on a worker thread; everything it
// has to say goes through RetrievalObserver.

#include "filter/matcher.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace hv::mail {

struct Pop3Account {
    QString server;
    int port = 110;
    QString userName; // the address before "@", the whole address without one
    QString password;
    // TLS from the first byte (the POP3S port) rather than STLS.
    bool implicitTls = false;
    // The administrator allows a password over a connection without TLS.
    bool plainLogonAllowed = false;
    // PEM file of certificates to trust; empty means the system's store.
    QString trustedCertificates;
};

// The user name for the server: the part of the address before the first "@".
QString pop3UserName(const QString& emailAddress);
// The account for a session's user and settings (port 995 means implicit TLS).
Pop3Account makeAccount(const QString& server, int port, const QString& emailAddress,
                        const QString& password, bool plainLogonAllowed);

struct RetrievalTarget {
    QString mailFile;   // nM.bdl
    QString filesFile;  // nF.bdl
    QString userFile;   // n.bdl, for the travel log
    QString workFolder; // the user's own working folder, tmp/n
    const filter::Matcher* matcher = nullptr;
    bool maskMessages = false; // EnforceRatings and at least one blocked word
    std::function<QDateTime()> now;
    // How long a locked stored-files file is retried.
    int filesRetryMs = 5000;
    // Messages are committed together about this often: each commit waits for the disk.
    int commitEveryMs = 500;
};

class RetrievalObserver {
public:
    virtual ~RetrievalObserver() = default;
    virtual void step(const QString& text) = 0;
    virtual void waiting(int count, qint64 totalBytes) = 0;
    virtual void current(int number, qint64 size) = 0;
    // Bytes of the current message done and expected, and of all messages.
    virtual void progress(qint64 done, qint64 expected, qint64 allDone, qint64 allTotal) = 0;
    // A message (with its files) is committed to the user's files.
    virtual void stored(int messages, int files) = 0;
};

enum class Outcome {
    Done,          // every waiting message handled (or Stop between messages)
    NoMessages,    // nothing was waiting
    ConnectFailed, // server unreachable, or it refused the logon
    NoTls,         // no TLS offered while plain logon is not allowed: no password sent
    CertificateRefused,
    MailFileFailed, // the mail file could not be opened; nothing fetched
    ConnectionLost, // the connection broke while fetching; what was stored stays stored
    Stopped,        // Stop during a transfer
};

struct RetrievalReport {
    Outcome outcome = Outcome::Done;
    int waiting = 0; // messages on the server
    int stored = 0;  // messages stored now
    int files = 0;   // attachments stored now
    int skipped = 0; // messages that could not be stored and stay on the server
    bool filesFileLocked = false;
    QString detail; // the library's words, for the log
};

// Stop is read between messages and during transfers. The mail file is held from the start of
// the fetching to its end.
RetrievalReport retrieveMail(const Pop3Account& account, const RetrievalTarget& target,
                             RetrievalObserver& observer, const std::atomic<bool>& stop);

// Whether the administrator allowed passwords over plain connections: the network settings'
// line after the proxy lines, "1" or "-1"; an absent line means not allowed.
bool plainLogonAllowed(const QStringList& linesAfterProxy);

// The retrieval window's texts for an outcome.
QString connectFailedText(const QString& server, const QString& address);
QString noTlsText(const QString& server);
QString certificateText(const QString& server);

} // namespace hv::mail
