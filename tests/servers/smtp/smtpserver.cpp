/*
 * Runs a Python SMTP script as a child process on a free loopback port. It works inside a fresh
 * temporary folder that holds the message store, the server log and, for the TLS modes, a
 * self-signed certificate made with openssl. start() builds the folder and the arguments, launches
 * /usr/bin/python3 and polls the port until it answers or the process dies. The readers look only
 * at files the script leaves in that folder. Every path hangs off tmp_, so before start() they
 * return empty results, and stop() leaves the files in place to be read.
 */
#include "smtpserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace hv::testserver {

namespace {

// Binds port 0 so the system picks a free port and returns its number. The listener closes when s
// goes out of scope, which lets the child bind the same number. Returns 0 if binding fails.
int freeLoopbackPort() {
    QTcpServer s;
    return s.listen(QHostAddress::LocalHost, 0) ? s.serverPort() : 0;
}

// True once a TCP connect succeeds within 200 ms; start() uses this as its readiness probe.
bool listening(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    return s.waitForConnected(200);
}

// Returns an empty array when the file cannot be opened, and the readers treat that as no data.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QString makeTestCertificate(const QString& certPath, const QString& keyPath) {
    QProcess ssl;
    ssl.start(QStringLiteral("openssl"),
              {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
               QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
               QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
               QStringLiteral("-addext"),
               QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2"),
               QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // Allows up to 60 s for key generation. A timeout or a nonzero exit returns openssl's stderr
    // as the reason.
    if (!ssl.waitForFinished(60000) || ssl.exitCode() != 0)
        return QStringLiteral("openssl failed: ") +
               QString::fromLocal8Bit(ssl.readAllStandardError());
    return {};
}

SmtpServer::~SmtpServer() {
    stop();
}

QString SmtpServer::certificatePath() const {
    return tmp_ && QFile::exists(tmp_->filePath(QStringLiteral("cert.pem")))
               ? tmp_->filePath(QStringLiteral("cert.pem"))
               : QString();
}

QString SmtpServer::start(Mode mode, const QString& user, const QString& password) {
    tmp_ = std::make_unique<QTemporaryDir>();
    const QString store = tmp_->filePath(QStringLiteral("store"));
    QDir().mkpath(store);
    QStringList args{QStringLiteral(SMTP_SERVER_SCRIPT),
                     QStringLiteral("--store"),
                     store,
                     QStringLiteral("--user"),
                     user,
                     QStringLiteral("--password"),
                     password};
    // Indexed by the enum's value, so this order must match Mode's order: StartTls, Implicit,
    // Plain.
    static const char* const modes[] = {"starttls", "implicit", "plain"};
    args << QStringLiteral("--mode") << QLatin1String(modes[int(mode)]);
    if (mode != Mode::Plain) {
        const QString cert = tmp_->filePath(QStringLiteral("cert.pem"));
        const QString key = tmp_->filePath(QStringLiteral("key.pem"));
        if (QString why = makeTestCertificate(cert, key); !why.isEmpty())
            return why;
        args << QStringLiteral("--cert") << cert << QStringLiteral("--key") << key;
    }
    port_ = freeLoopbackPort();
    args << QStringLiteral("--port") << QString::number(port_);
    // Stdout and stderr both go to server.log, which log() returns and the failure message at the
    // end quotes.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(tmp_->filePath(QStringLiteral("server.log")));
    // Debian's interpreter sees Debian's aiosmtpd; another python3 on PATH may not.
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(5000))
        return QStringLiteral("python3 did not start");
    // Polls up to 100 times at 50 ms, about 5 s plus the connect waits, and gives up early once
    // the script has exited.
    for (int i = 0; i < 100; ++i) {
        if (listening(port_))
            return {};
        if (process_.state() == QProcess::NotRunning)
            break;
        QThread::msleep(50);
    }
    return QStringLiteral("aiosmtpd is not listening: ") + log();
}

void SmtpServer::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // Tries a graceful terminate first and kills only if the process has not ended after 5 s.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

QList<QByteArray> SmtpServer::messages() const {
    QList<QByteArray> out;
    if (!tmp_)
        return out;
    // Message files are numbered from 1, and the loop stops at the first missing number: with
    // 1.eml, 2.eml and 4.eml it returns two messages.
    for (int i = 1;; ++i) {
        const QString path = tmp_->filePath(QStringLiteral("store/%1.eml").arg(i));
        if (!QFile::exists(path))
            break;
        out << readAll(path);
    }
    return out;
}

// Recipient files are numbered from 1 while i counts from 0, hence i + 1. There is one recipient
// per line, and blank lines are dropped.
QStringList SmtpServer::recipients(int i) const {
    const QByteArray text =
        tmp_ ? readAll(tmp_->filePath(QStringLiteral("store/%1.rcpt").arg(i + 1))) : QByteArray();
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList SmtpServer::authAttempts() const {
    const QByteArray text =
        tmp_ ? readAll(tmp_->filePath(QStringLiteral("store/auth.log"))) : QByteArray();
    return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString SmtpServer::log() const {
    return tmp_ ? QString::fromLocal8Bit(readAll(tmp_->filePath(QStringLiteral("server.log"))))
                : QString();
}

} // namespace hv::testserver
