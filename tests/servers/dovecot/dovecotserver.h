#pragma once

// A real POP3 server for the tests: Dovecot in the foreground with its own configuration in a
// temporary folder, listening on loopback, with maildir mailboxes the test fills directly.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hv::testserver {

class DovecotServer {
public:
    struct Options {
        // Offer STLS and a POP3S port with a self-signed certificate for localhost/127.0.0.1.
        bool tls = false;
        // Let a password pass over a plain connection (Dovecot counts loopback as secure, so
        // a test of "TLS required" listens on 127.0.0.2 with this off).
        bool plainAuth = true;
        QString listen = QStringLiteral("127.0.0.1");
    };

    DovecotServer() = default;
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Starts the server; an empty result means it runs, otherwise the reason it does not.
    QString start(const Options& options);
    void stop();

    QString host() const { return options_.listen; }
    int port() const { return port_; }
    int pop3sPort() const { return pop3sPort_; }
    // The test certificate (PEM), to be trusted by the client.
    QString certificatePath() const;

    void addUser(const QString& user, const QString& password);
    // Puts a message into the user's mailbox as a new, unread mail.
    bool deliver(const QString& user, const QByteArray& raw);
    int messageCount(const QString& user) const;
    // The server's log, for a failing test's message.
    QString log() const;

private:
    QString dir(const QString& name) const;
    QString writeConfig();

    Options options_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString base_; // short folder for sockets
    QProcess process_;
    int port_ = 0;
    int pop3sPort_ = 0;
    int serial_ = 0;
};

// A free loopback port at the time of asking.
int freePort(const QString& host = QStringLiteral("127.0.0.1"));

} // namespace hv::testserver
