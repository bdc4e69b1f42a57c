#pragma once

// A real INN news server for the tests, run from a fresh temporary folder on loopback ports.
// Needs root (innd drops to the news user) and the inn2 package (scripts/install-inn.sh).

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hv::testserver {

struct InnGroup {
    QString name;
    QString description;
};

struct InnOptions {
    QList<InnGroup> groups;
    // A certificate for localhost/127.0.0.1 is made in the folder; STARTTLS is offered on the
    // plain port and a second listener speaks TLS from the first byte.
    bool tls = false;
    // When set, readers must log on with this name and password before reading or posting.
    QString user;
    QString password;
};

class InnServer {
public:
    // Null with *error filled when the server cannot be started.
    static std::unique_ptr<InnServer> start(const InnOptions& options, QString* error);
    ~InnServer();
    InnServer(const InnServer&) = delete;
    InnServer& operator=(const InnServer&) = delete;

    quint16 port() const { return port_; }
    quint16 tlsPort() const { return tlsPort_; } // 0 without tls
    QString certificatePath() const;             // PEM, empty without tls
    QString folder() const { return dir_.path(); }

    // Creates a group on the running server (its creation time is now); status "y" takes posts,
    // "n" refuses them.
    bool addGroup(const QString& name, QString* error = nullptr,
                  const QString& status = QStringLiteral("y"));
    // Posts raw article text (header lines, blank line, body; LF or CRLF line ends) over a
    // connection of its own; returns the server's final reply line.
    QString post(const QByteArray& article);
    // Posts a simple article; true when the server took it.
    bool postSimple(const QString& group, const QString& subject, const QString& body,
                    const QString& from = QStringLiteral("Tester <tester@example.org>"));

private:
    InnServer() = default;
    bool setUp(const InnOptions& options, QString* error);
    bool run(const QString& program, const QStringList& args, QString* error);

    QTemporaryDir dir_;
    QProcess innd_;
    QProcess nnrpdTls_;
    quint16 port_ = 0;
    quint16 tlsPort_ = 0;
    InnOptions options_;
};

// A loopback port that was free a moment ago.
quint16 freeLoopbackPort();

} // namespace hv::testserver
