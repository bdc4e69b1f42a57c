/*
 * Builds a throwaway INN news server from a temporary folder. setUp lays out the directories and
 * writes inn.conf, storage, feeds, reader access and the active file. It then creates the history
 * database with makedbz, hands the tree to the news user and starts innd, plus a second nnrpd on
 * its own port when TLS is asked for. The helpers here run INN tools with INNCONF pointing at that
 * folder, wait until a port accepts connections, and stop child processes. post speaks NNTP over a
 * connection of its own, handling the logon, dot-stuffing and the final dot.
 */
#include "servers/inn/innserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <filesystem>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace hv::testserver {

namespace {

const QString Bin = QStringLiteral("/usr/lib/news/bin");

// Returns true only when the file opened and every byte was written; an empty array yields an
// empty file, which the setup uses for incoming.conf, active.times and history.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Gives the folder and everything below it to the news user and group. lchown changes symlinks
// themselves, not their targets. Returns false when a lookup fails, when any chown fails, or when
// the directory walk reports an error in ec.
bool chownTree(const QString& root) {
    const passwd* pw = getpwnam("news");
    const group* gr = getgrnam("news");
    if (!pw || !gr)
        return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (::chown(root.toLocal8Bit().constData(), pw->pw_uid, gr->gr_gid) != 0)
        return false;
    for (const auto& entry : fs::recursive_directory_iterator(root.toStdString(), ec))
        if (::lchown(entry.path().c_str(), pw->pw_uid, gr->gr_gid) != 0)
            return false;
    return !ec;
}

// Tries a connection to the port every 50 ms, each attempt waiting up to 500 ms, for up to 15 s in
// all. A process that has exited ends the wait at once with false, so a daemon that dies on
// startup fails fast.
bool waitForPort(quint16 port, QProcess& process) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 15000) {
        if (process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

// A process that was never started is NotRunning and is skipped; otherwise it gets 10 s after
// SIGTERM before a kill.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// One command and its reply line.
QByteArray command(QTcpSocket& socket, const QByteArray& line) {
    // An empty line sends nothing and only reads a reply, as for the greeting or the answer after
    // an article. An empty result means no full line arrived within 10 s of silence.
    if (!line.isEmpty())
        socket.write(line + "\r\n");
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(10000))
            return {};
    return socket.readLine().trimmed();
}

} // namespace

// Port 0 lets the system pick a port. The listener closes when server goes out of scope, so the
// port is only likely to be free, and 0 means listening failed.
quint16 freeLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

std::unique_ptr<InnServer> InnServer::start(const InnOptions& options, QString* error) {
    // The constructor is private; when setUp fails, the half-built server is dropped and its
    // destructor stops any daemon already running.
    std::unique_ptr<InnServer> server(new InnServer);
    if (!server->setUp(options, error))
        return nullptr;
    return server;
}

InnServer::~InnServer() {
    stop(nnrpdTls_);
    stop(innd_);
}

QString InnServer::certificatePath() const {
    return options_.tls ? dir_.filePath(QStringLiteral("etc/cert.pem")) : QString();
}

// Runs a tool to completion within 30 s with INNCONF set to this server's inn.conf. A timeout, a
// crash or a non-zero exit fills *error with the tool's stderr and then its stdout.
bool InnServer::run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("INNCONF"), dir_.filePath(QStringLiteral("etc/inn.conf")));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error)
            *error = program + QStringLiteral(" failed: ") +
                     QString::fromLocal8Bit(p.readAllStandardError() + p.readAllStandardOutput());
        return false;
    }
    return true;
}

bool InnServer::setUp(const InnOptions& options, QString* error) {
    options_ = options;
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    if (!QFile::exists(Bin + QStringLiteral("/innd")))
        return fail(QStringLiteral("inn2 is not installed (scripts/install-inn.sh)"));
    const QString d = dir_.path();
    QDir root(d);
    for (const char* sub :
         {"etc", "db", "spool/articles", "spool/overview", "spool/incoming/tmp", "spool/outgoing",
          "spool/archive", "log", "run", "tmp", "http", "filter"})
        root.mkpath(QString::fromLatin1(sub));
    // Sets the folder to mode 755 so that users other than the owner, such as the news user the
    // daemons run as, can enter and read it.
    QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                 QFileDevice::ExeOther);
    port_ = freeLoopbackPort();
    if (options.tls)
        tlsPort_ = freeLoopbackPort();
    // Each listener needs its own port, so a zero or a clash between the two ports aborts the
    // setup.
    if (!port_ || (options.tls && (!tlsPort_ || tlsPort_ == port_)))
        return fail(QStringLiteral("no free port"));

    // The programs come from the installed /usr/lib/news, while every data path in the table below
    // points into the temporary folder.
    QByteArray conf = "domain: localdomain\npathhost: test.localdomain\n"
                      "mta: \"/bin/true %s\"\nhismethod: hisv6\nenableoverview: true\n"
                      "ovmethod: tradindexed\ntimer: 1\nbindaddress: 127.0.0.1\nnnrpdloadlimit: 0\n"
                      "pathnews: /usr/lib/news\npathbin: /usr/lib/news/bin\n"
                      "pathcontrol: /usr/lib/news/bin/control\n";
    conf += "port: " + QByteArray::number(port_) + "\nnnrpdpostport: " + QByteArray::number(port_) +
            "\n";
    const QByteArray dd = d.toLocal8Bit();
    const std::pair<const char*, const char*> paths[] = {{"pathfilter", "/filter"},
                                                         {"pathdb", "/db"},
                                                         {"pathetc", "/etc"},
                                                         {"pathrun", "/run"},
                                                         {"pathlog", "/log"},
                                                         {"pathhttp", "/http"},
                                                         {"pathtmp", "/tmp"},
                                                         {"pathspool", "/spool"},
                                                         {"patharticles", "/spool/articles"},
                                                         {"pathoverview", "/spool/overview"},
                                                         {"pathincoming", "/spool/incoming"},
                                                         {"pathoutgoing", "/spool/outgoing"},
                                                         {"patharchive", "/spool/archive"}};
    for (const auto& [key, sub] : paths)
        conf += QByteArray(key) + ": " + dd + sub + "\n";
    if (options.tls) {
        conf += "tlscertfile: " + dd + "/etc/cert.pem\ntlskeyfile: " + dd + "/etc/key.pem\n";
        if (!run(QStringLiteral("openssl"),
                 {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                  QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                  QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                  QStringLiteral("-addext"),
                  QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"),
                  QStringLiteral("-keyout"), d + QStringLiteral("/etc/key.pem"),
                  QStringLiteral("-out"), d + QStringLiteral("/etc/cert.pem")},
                 error))
            return false;
    }
    QByteArray readers;
    if (options.user.isEmpty()) {
        readers = "auth \"local\" {\n hosts: \"127.0.0.1\"\n default: \"<local>\"\n}\n"
                  "access \"local\" {\n users: \"<local>\"\n newsgroups: \"*\"\n access: RPA\n}\n";
    } else {
        // openssl passwd -6 reads the password from stdin, and the resulting "user:hash" line in
        // etc/newsusers is what ckpasswd checks, for connections from any host.
        QProcess hash;
        hash.start(QStringLiteral("openssl"),
                   {QStringLiteral("passwd"), QStringLiteral("-6"), QStringLiteral("-stdin")});
        hash.write(options.password.toUtf8() + "\n");
        hash.closeWriteChannel();
        if (!hash.waitForFinished(10000) || hash.exitCode() != 0)
            return fail(QStringLiteral("openssl passwd failed"));
        if (!writeFile(d + QStringLiteral("/etc/newsusers"),
                       options.user.toUtf8() + ":" + hash.readAllStandardOutput().trimmed() + "\n"))
            return fail(QStringLiteral("cannot write the password file"));
        readers = "auth \"users\" {\n hosts: \"*\"\n auth: \"ckpasswd -f " + dd +
                  "/etc/newsusers\"\n}\naccess \"users\" {\n users: \"*\"\n newsgroups: \"*\"\n"
                  " access: RPA\n}\n";
    }
    // control, control.cancel and junk are listed with flag n, and each requested group with flag
    // y. For example, a group "test.a" adds "test.a 0000000000 0000000001 y". A description line,
    // tab-separated, is written only when one is given.
    QByteArray active = "control 0000000000 0000000001 n\ncontrol.cancel 0000000000 0000000001 n\n"
                        "junk 0000000000 0000000001 n\n";
    QByteArray descriptions;
    for (const InnGroup& g : options.groups) {
        active += g.name.toUtf8() + " 0000000000 0000000001 y\n";
        if (!g.description.isEmpty())
            descriptions += g.name.toUtf8() + "\t" + g.description.toUtf8() + "\n";
    }
    // The && chain stops at the first write that fails.
    const bool written = writeFile(d + QStringLiteral("/etc/inn.conf"), conf) &&
                         writeFile(d + QStringLiteral("/etc/storage.conf"),
                                   "method tradspool {\n newsgroups: *\n class: 0\n}\n") &&
                         writeFile(d + QStringLiteral("/etc/newsfeeds"), "ME:*::\n") &&
                         writeFile(d + QStringLiteral("/etc/incoming.conf"), {}) &&
                         writeFile(d + QStringLiteral("/etc/readers.conf"), readers) &&
                         writeFile(d + QStringLiteral("/db/active"), active) &&
                         writeFile(d + QStringLiteral("/db/active.times"), {}) &&
                         writeFile(d + QStringLiteral("/db/newsgroups"), descriptions) &&
                         writeFile(d + QStringLiteral("/db/history"), {});
    if (!written)
        return fail(QStringLiteral("cannot write the configuration"));
    // makedbz runs as the news user even when started by root.
    if (!chownTree(d))
        return fail(QStringLiteral("cannot give the folder to the news user (run as root)"));
    if (!run(Bin + QStringLiteral("/makedbz"),
             {QStringLiteral("-i"), QStringLiteral("-o"), QStringLiteral("-f"),
              d + QStringLiteral("/db/history")},
             error))
        return false;
    // The handover is repeated after makedbz so that every file, including the ones it created,
    // belongs to news.
    if (!chownTree(d))
        return fail(QStringLiteral("cannot give the folder to the news user (run as root)"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("INNCONF"), d + QStringLiteral("/etc/inn.conf"));
    innd_.setProcessEnvironment(env);
    // Merged output lets the failure message include whatever innd printed.
    innd_.setProcessChannelMode(QProcess::MergedChannels);
    innd_.start(Bin + QStringLiteral("/innd"), {QStringLiteral("-d")});
    if (!innd_.waitForStarted(5000) || !waitForPort(port_, innd_))
        return fail(QStringLiteral("innd did not start: ") +
                    QString::fromLocal8Bit(innd_.readAll()));
    if (options.tls) {
        nnrpdTls_.setProcessEnvironment(env);
        nnrpdTls_.setProcessChannelMode(QProcess::MergedChannels);
        nnrpdTls_.start(Bin + QStringLiteral("/nnrpd"),
                        {QStringLiteral("-D"), QStringLiteral("-f"), QStringLiteral("-S"),
                         QStringLiteral("-b"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                         QString::number(tlsPort_)});
        // Like innd, this daemon counts as started only once its port, tlsPort_, accepts
        // connections.
        if (!nnrpdTls_.waitForStarted(5000) || !waitForPort(tlsPort_, nnrpdTls_))
            return fail(QStringLiteral("nnrpd for TLS did not start: ") +
                        QString::fromLocal8Bit(nnrpdTls_.readAll()));
    }
    return true;
}

bool InnServer::addGroup(const QString& name, QString* error, const QString& status) {
    // Asks the running server through ctlinnd to create the group with the given status and
    // "tester" as its creator.
    return run(
        Bin + QStringLiteral("/ctlinnd"),
        {QStringLiteral("-s"), QStringLiteral("newgroup"), name, status, QStringLiteral("tester")},
        error);
}

// Reads the greeting first, then logs on when a user is set. Any reply to POST other than 340 is
// returned as it stands.
QString InnServer::post(const QByteArray& article) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port_);
    if (!socket.waitForConnected(5000))
        return QStringLiteral("no connection");
    QByteArray reply = command(socket, {});
    if (!options_.user.isEmpty()) {
        // Test fixtures only: the plain port on loopback.
        command(socket, "AUTHINFO USER " + options_.user.toUtf8());
        reply = command(socket, "AUTHINFO PASS " + options_.password.toUtf8());
    }
    reply = command(socket, "POST");
    if (!reply.startsWith("340"))
        return QString::fromUtf8(reply);
    // Line ends are brought to LF, then each line is sent with CRLF and a leading dot doubled.
    // Example: "Subject: x\n\nbody\n" splits into four parts, the last one empty. The extra CRLF
    // from that empty part is chopped before the closing ".\r\n".
    QByteArray text = article;
    text.replace("\r\n", "\n");
    QByteArray wire;
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith('.'))
            wire += '.';
        wire += line + "\r\n";
    }
    if (text.endsWith('\n'))
        wire.chop(2);
    wire += ".\r\n";
    socket.write(wire);
    // The reply after the final dot is the result, for example 240 when the server took the
    // article; the reply to QUIT is ignored.
    reply = command(socket, {});
    command(socket, "QUIT");
    return QString::fromUtf8(reply);
}

bool InnServer::postSimple(const QString& group, const QString& subject, const QString& body,
                           const QString& from) {
    // Header lines and body end with LF here; post turns them into CRLF.
    const QByteArray article = "From: " + from.toUtf8() + "\nNewsgroups: " + group.toUtf8() +
                               "\nSubject: " + subject.toUtf8() + "\n\n" + body.toUtf8() + "\n";
    return post(article).startsWith(QStringLiteral("240"));
}

} // namespace hv::testserver
