#pragma once

// Handing a prepared message to an SMTP server and an article to an NNTP server, on a worker
// thread. TLS whenever the server offers it, certificates checked; a password goes over a plain
// connection only when the administrator allowed it for the server.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace hv::mail {

struct SmtpAccount {
    QString server;
    int port = 25;
    QString userName;
    QString password;
    bool implicitTls = false; // TLS from the first byte (port 465) rather than STARTTLS
    bool plainLogonAllowed = false;
    QString trustedCertificates; // PEM file; empty means the system's store
};

// The account for the user's address and server (port 465 means implicit TLS).
SmtpAccount makeSmtpAccount(const QString& server, int port, const QString& emailAddress,
                            const QString& password, bool plainLogonAllowed);

enum class Delivery {
    Accepted,
    ConnectFailed,      // no server there, or it ended the connection before the message
    NoTls,              // no TLS offered and plain logon not allowed: no password sent
    CertificateRefused, // the server could not prove its identity
    LogonRefused,
    Refused,        // the server refused the sender, a recipient or the message
    ConnectionLost, // broken while the message went out: not delivered
    Unreadable,     // the prepared message could not be read
    Stopped,
};

struct DeliveryResult {
    Delivery outcome = Delivery::Accepted;
    // The server's own reply, or the library's words when the server said nothing.
    QString words;
};

using StepReporter = std::function<void(const QString& step)>;

// Sends the message file as it is to the recipients. Stop ends the exchange at once.
DeliveryResult sendMessageFile(const SmtpAccount& account, const QString& from,
                               const QStringList& recipients, const QString& messageFile,
                               const std::atomic_bool& stop, const StepReporter& step);

struct NewsAccount {
    QString server;
    int port = 119;
    bool plainLogonAllowed = false;
    QString trustedCertificates; // PEM file of certificates trusted besides the system's
    int timeoutMs = 60000;
};

enum class Posting {
    Posted,
    NoSuchGroup, // 411
    Refused,     // 441, or another refusal of the server
    ConnectFailed,
    Stopped,
};

struct PostingResult {
    Posting outcome = Posting::Posted;
    QString words;
};

// Selects the group, then posts the article that makeArticle builds from the group's name as
// the server reports it.
PostingResult postToGroup(const NewsAccount& account, const QString& group,
                          const std::function<QByteArray(const QString& groupName)>& makeArticle,
                          std::shared_ptr<std::atomic_bool> stop);

} // namespace hv::mail
