/*
 * Runs the Python HTTP test script as a child process and turns its startup report into a port.
 * The constructor settles the served folder, which is a temporary one this object owns when none
 * is given. start launches python3 with the root, host and optional certificate arguments, then
 * reads the script's first output line, which must be "PORT <n>". stop terminates the process and
 * clears the port, and the destructor calls it. url and addFile only read the options, so files
 * can be added before or after start.
 */
#include "servers/http/httpserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace hv::testserver {

namespace {
const QString kSourceDir = QStringLiteral(HALVORAN_HTTP_SERVER_DIR);
constexpr int kStartMs = 10000;
} // namespace

HttpServer::HttpServer() : HttpServer(Options{}) {}

HttpServer::HttpServer(Options options) : options_(std::move(options)) {
    if (options_.root.isEmpty()) {
        // The temporary folder lives only as long as this object, so files put there vanish with
        // it.
        ownRoot_ = std::make_unique<QTemporaryDir>();
        options_.root = ownRoot_->path();
    }
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start() {
    // A restart first stops any earlier process, so at most one child belongs to this object.
    stop();
    process_ = std::make_unique<QProcess>();
    // Tracebacks reach the test's output; request logging stays off unless HALVORAN_HTTP_LOG is
    // set, so an unread pipe can never stall the server.
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{kSourceDir + QStringLiteral("/http_server.py"), QStringLiteral("--root"),
                     options_.root, QStringLiteral("--host"), options_.host};
    if (!options_.certificateFile.isEmpty()) {
        args << QStringLiteral("--cert") << options_.certificateFile << QStringLiteral("--key")
             << options_.keyFile;
    }
    process_->start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_->waitForStarted(kStartMs)) {
        error_ = QStringLiteral("cannot start the HTTP test server: ") + process_->errorString();
        process_.reset();
        return false;
    }
    // The same 10 s budget covers reading the report line, and the loop also stops early if the
    // pipe stays silent.
    QDeadlineTimer deadline(kStartMs);
    QByteArray line;
    while (!line.endsWith('\n') && !deadline.hasExpired()) {
        if (!process_->canReadLine() && !process_->waitForReadyRead(int(deadline.remainingTime())))
            break;
        line += process_->readLine();
    }
    const QList<QByteArray> words = line.trimmed().split(' ');
    bool ok = false;
    // Example: "PORT 41234\n" trims and splits into two words and gives 41234; any other shape
    // leaves ok false, and the start fails.
    if (words.size() == 2 && words[0] == "PORT")
        port_ = quint16(words[1].toUInt(&ok));
    if (!ok || port_ == 0) {
        error_ = QStringLiteral("the HTTP test server did not report its port");
        stop();
        return false;
    }
    return true;
}

void HttpServer::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate(); // SIGTERM to the process id we started
        // The script gets 3 s after SIGTERM before a kill, and the second wait lets the process be
        // reaped before the QProcess goes.
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
    port_ = 0;
}

bool HttpServer::isRunning() const {
    return process_ && process_->state() == QProcess::Running;
}

QString HttpServer::url(const QString& path) const {
    const QString scheme =
        options_.certificateFile.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    return QStringLiteral("%1://%2:%3%4").arg(scheme, options_.host).arg(port_).arg(path);
}

bool HttpServer::addFile(const QString& relativePath, const QByteArray& content,
                         const QByteArray& contentType) {
    const QString path = QDir(options_.root).filePath(relativePath);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size())
        return false;
    file.close();
    // A sibling file, the path plus ".content-type", is written only when a type is given.
    if (contentType.isEmpty())
        return true;
    QFile type(path + QStringLiteral(".content-type"));
    return type.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           type.write(contentType) == contentType.size();
}

QString HttpServer::testCertificateFile() {
    return kSourceDir + QStringLiteral("/localhost.crt");
}
QString HttpServer::testKeyFile() {
    return kSourceDir + QStringLiteral("/localhost.key");
}

} // namespace hv::testserver
