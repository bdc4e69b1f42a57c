#pragma once

// A real SMTP server for the tests: aiosmtpd on loopback with a small handler that stores every
// message it accepts, so a test reads the raw message back. AUTH needs the user "kid" with the
// password "secret" (unless told otherwise); refused recipients and a connection dropped during
// DATA are asked for by the recipient's name (see smtp_server.py).

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace hv::testserver {

class SmtpServer {
public:
    enum class Mode {
        StartTls, // STARTTLS offered; AUTH only after it
        Implicit, // TLS from the first byte
        Plain,    // no TLS at all; AUTH offered anyway
    };

    SmtpServer() = default;
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Starts the server; an empty result means it runs, otherwise the reason it does not.
    QString start(Mode mode, const QString& user = QStringLiteral("kid"),
                  const QString& password = QStringLiteral("secret"));
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    int port() const { return port_; }
    // The test certificate (PEM) the client must trust; empty in plain mode.
    QString certificatePath() const;

    // The raw messages accepted so far, in order.
    QList<QByteArray> messages() const;
    // The envelope recipients of message i (0-based).
    QStringList recipients(int i) const;
    // One line per AUTH attempt the server saw ("PLAIN tls=True").
    QStringList authAttempts() const;
    QString log() const;

private:
    std::unique_ptr<QTemporaryDir> tmp_;
    QProcess process_;
    int port_ = 0;
};

// Makes a self-signed certificate for localhost, 127.0.0.1 and 127.0.0.2; empty on success.
QString makeTestCertificate(const QString& certPath, const QString& keyPath);

} // namespace hv::testserver
