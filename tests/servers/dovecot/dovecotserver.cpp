/*
 * Runs a private Dovecot POP3 server for tests. start makes a temporary folder with a users file,
 * a maildir root and, with TLS, a fresh self-signed certificate; it then picks ports, writes a
 * configuration, launches dovecot in the foreground and waits until its ports accept connections.
 * addUser, deliver and messageCount work directly on files in that folder through dir(), which
 * reads tmp_, so they need start first. stop, which the destructor also runs, ends the process and
 * removes the short socket folder.
 */
#include "dovecotserver.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace hv::testserver {

namespace {

// Dovecot refuses root as the mail user; its mailboxes belong to nobody.
void giveToMailUser(const QString& path) {
    const passwd* pw = ::getpwnam("nobody");
    const group* gr = ::getgrnam("nogroup");
    // If either account is missing, ownership is left as it is; a failed chown is ignored.
    if (pw && gr)
        (void)::chown(QFile::encodeName(path).constData(), pw->pw_uid, gr->gr_gid);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool waitForPort(const QString& host, int port) {
    // Up to 100 tries, each a 100 ms connect plus a 50 ms pause, so about 15 seconds at most.
    for (int i = 0; i < 100; ++i) {
        QTcpSocket s;
        s.connectToHost(host, quint16(port));
        if (s.waitForConnected(100))
            return true;
        QThread::msleep(50);
    }
    return false;
}

} // namespace

int freePort(const QString& host) {
    QTcpServer s;
    // Port 0 lets the system choose. The listener closes when s is destroyed, which frees the port
    // for dovecot. A return of 0 means binding failed.
    if (!s.listen(QHostAddress(host), 0))
        return 0;
    return s.serverPort();
}

DovecotServer::~DovecotServer() {
    stop();
}

QString DovecotServer::dir(const QString& name) const {
    return tmp_->filePath(name);
}

QString DovecotServer::log() const {
    QFile f(dir(QStringLiteral("dovecot.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

QString DovecotServer::certificatePath() const {
    return dir(QStringLiteral("cert.pem"));
}

QString DovecotServer::writeConfig() {
    QString conf;
    auto line = [&conf](const QString& l) { conf += l + QLatin1Char('\n'); };
    line(QStringLiteral("protocols = pop3"));
    line(QStringLiteral("listen = ") + options_.listen);
    line(QStringLiteral("base_dir = ") + base_);
    line(QStringLiteral("state_dir = ") + dir(QStringLiteral("state")));
    line(QStringLiteral("log_path = ") + dir(QStringLiteral("dovecot.log")));
    // The setting is inverted: allowing plain auth writes "no".
    line(QStringLiteral("disable_plaintext_auth = ") +
         (options_.plainAuth ? QStringLiteral("no") : QStringLiteral("yes")));
    line(QStringLiteral("auth_mechanisms = plain login"));
    line(QStringLiteral("auth_failure_delay = 0"));
    // %u gives each user their own maildir under mail/, matching the folders addUser creates.
    line(QStringLiteral("mail_location = maildir:") + dir(QStringLiteral("mail")) +
         QStringLiteral("/%u"));
    line(QStringLiteral("mail_uid = nobody"));
    line(QStringLiteral("mail_gid = nogroup"));
    line(QStringLiteral("first_valid_uid = 1"));
    line(QStringLiteral("pop3_uidl_format = %08Xu%08Xv"));
    // One users file serves as both the password and the user database, in the format addUser
    // appends.
    line(QStringLiteral("passdb {\n driver = passwd-file\n args = ") +
         dir(QStringLiteral("users")) + QStringLiteral("\n}"));
    line(QStringLiteral("userdb {\n driver = passwd-file\n args = ") +
         dir(QStringLiteral("users")) + QStringLiteral("\n}"));
    line(QStringLiteral("service anvil {\n unix_listener anvil-auth-penalty {\n  mode = 0\n }\n}"));
    // The pop3-login block is left open so the pop3s listener can join it; each branch closes it
    // with its "}" line.
    line(QStringLiteral("service pop3-login {\n inet_listener pop3 {\n  port = ") +
         QString::number(port_) + QStringLiteral("\n }"));
    if (options_.tls) {
        line(QStringLiteral(" inet_listener pop3s {\n  port = ") + QString::number(pop3sPort_) +
             QStringLiteral("\n  ssl = yes\n }"));
        line(QStringLiteral("}"));
        line(QStringLiteral("ssl = yes"));
        line(QStringLiteral("ssl_cert = <") + certificatePath());
        line(QStringLiteral("ssl_key = <") + dir(QStringLiteral("key.pem")));
    } else {
        line(QStringLiteral("}"));
        line(QStringLiteral("ssl = no"));
    }
    const QString path = dir(QStringLiteral("dovecot.conf"));
    return writeFile(path, conf.toUtf8()) ? path : QString();
}

QString DovecotServer::start(const Options& options) {
    options_ = options;
    // A new temporary folder on each start, so a restarted server begins empty.
    tmp_ = std::make_unique<QTemporaryDir>();
    // Dovecot's own processes run as other users and must reach the users file and mailboxes.
    QFile::setPermissions(tmp_->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    // Socket paths must stay short.
    base_ = QStringLiteral("/tmp/dv") + QString::number(::getpid()) + QLatin1Char('-') +
            QString::number(quintptr(this), 16);
    // base_ holds dovecot's sockets; the pid and object address keep concurrent servers apart.
    QDir().mkpath(base_);
    QDir(tmp_->path()).mkpath(QStringLiteral("state"));
    QDir(tmp_->path()).mkpath(QStringLiteral("mail"));
    giveToMailUser(dir(QStringLiteral("mail")));
    // An empty users file must exist before dovecot reads the configuration that names it.
    writeFile(dir(QStringLiteral("users")), {});
    if (options.tls) {
        QProcess ssl;
        ssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                   QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:127.0.0.2"),
                   QStringLiteral("-keyout"), dir(QStringLiteral("key.pem")),
                   QStringLiteral("-out"), certificatePath()});
        if (!ssl.waitForFinished(60000) || ssl.exitCode() != 0)
            return QStringLiteral("openssl failed: ") +
                   QString::fromLocal8Bit(ssl.readAllStandardError());
        pop3sPort_ = freePort(options.listen);
    }
    // Ports are chosen before the configuration is written, since it embeds them.
    port_ = freePort(options.listen);
    const QString conf = writeConfig();
    if (conf.isEmpty())
        return QStringLiteral("cannot write the configuration");
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -F keeps dovecot in the foreground, so process_ tracks it and stop can end it.
    process_.start(QStringLiteral("dovecot"), {QStringLiteral("-c"), conf, QStringLiteral("-F")});
    if (!process_.waitForStarted(5000))
        return QStringLiteral("dovecot did not start");
    // On failure, both the merged process output and the log file are returned to explain why.
    if (!waitForPort(options.listen, port_) ||
        (options.tls && !waitForPort(options.listen, pop3sPort_))) {
        QFile log(dir(QStringLiteral("dovecot.log")));
        log.open(QIODevice::ReadOnly);
        return QStringLiteral("dovecot is not listening: ") +
               QString::fromLocal8Bit(process_.readAll() + log.readAll());
    }
    // An empty string means success; every failure path returns a message.
    return {};
}

void DovecotServer::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        // Terminate first, and kill only if dovecot hasn't exited within 5 seconds.
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    if (!base_.isEmpty())
        QDir(base_).removeRecursively();
    // Cleared so a second stop, such as the destructor's after an explicit call, removes nothing
    // again.
    base_.clear();
}

void DovecotServer::addUser(const QString& user, const QString& password) {
    QFile f(dir(QStringLiteral("users")));
    if (f.open(QIODevice::Append))
        f.write((user + QStringLiteral(":{PLAIN}") + password + QStringLiteral("::::\n")).toUtf8());
    const QString box = dir(QStringLiteral("mail/") + user);
    // "" creates the mailbox folder itself before new, cur and tmp, and each is handed to the mail
    // user.
    for (const char* sub : {"", "/new", "/cur", "/tmp"}) {
        QDir().mkpath(box + QLatin1String(sub));
        giveToMailUser(box + QLatin1String(sub));
    }
}

bool DovecotServer::deliver(const QString& user, const QByteArray& raw) {
    const QString box = dir(QStringLiteral("mail/") + user);
    // Time, a per-server counter and the pid keep names unique even for two deliveries in the same
    // second.
    const QString name = QString::number(::time(nullptr)) + QStringLiteral(".M") +
                         QString::number(++serial_) + QStringLiteral("P") +
                         QString::number(::getpid()) + QStringLiteral(".test");
    // Written aside and renamed, so the server never sees half a message.
    const QString staged = box + QStringLiteral("/tmp/") + name;
    if (!writeFile(staged, raw))
        return false;
    giveToMailUser(staged);
    // The rename moves the finished file into new in one step; false if either writing or renaming
    // fails.
    return QFile::rename(staged, box + QStringLiteral("/new/") + name);
}

int DovecotServer::messageCount(const QString& user) const {
    const QString box = dir(QStringLiteral("mail/") + user);
    // Counts both unread (new) and seen (cur) messages; files still in tmp are not counted.
    return int(QDir(box + QStringLiteral("/new")).entryList(QDir::Files).size() +
               QDir(box + QStringLiteral("/cur")).entryList(QDir::Files).size());
}

} // namespace hv::testserver
