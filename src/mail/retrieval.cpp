#include "mail/retrieval.h"

#include "mail/mailfile.h"
#include "mail/mimeparse.h"
#include "mail/vmimeplatform.h"
#include "scrapbook/storedfiles.h"
#include "store/travellog.h"
#include "store/usage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QThread>

#include <vmime/net/pop3/POP3Command.hpp>
#include <vmime/net/pop3/POP3Connection.hpp>
#include <vmime/net/pop3/POP3Response.hpp>
#include <vmime/net/pop3/POP3Store.hpp>
#include <vmime/security/cert/defaultCertificateVerifier.hpp>
#include <vmime/vmime.hpp>

#include <ctime>
#include <fstream>
#include <optional>

Q_LOGGING_CATEGORY(lcMail, "halvoran.mail")

namespace hv::mail {

namespace {

constexpr int IdleSeconds = 30;
constexpr qint64 CommitEveryMs = 500;

// Stop ends a transfer at once; outside transfers it waits for the end of the message in hand,
// so that the session can still end in order and the server deletes what was stored.
struct StopState {
    const std::atomic<bool>& stop;
    std::atomic<bool> transferring{false};
    bool abortNow() const { return stop && transferring; }
};

// Cuts the connection under a session that could not end in order (stopped or broken in the
// middle of a reply): a store still connected at its destruction tries to end the session itself
// and frees itself twice on the way.
void cutConnection(const vmime::shared_ptr<vmime::net::store>& store) {
    const auto pop3 = vmime::dynamicCast<vmime::net::pop3::POP3Store>(store);
    if (!pop3)
        return;
    try {
        if (const auto connection = pop3->getConnection())
            if (const auto socket = connection->getSocket())
                socket->disconnect();
    } catch (const vmime::exception&) {
    }
}

// True when the server takes commands in a row without waiting for each answer.
bool serverPipelines(const vmime::shared_ptr<vmime::net::store>& store) {
    const auto pop3 = vmime::dynamicCast<vmime::net::pop3::POP3Store>(store);
    const auto connection = pop3 ? pop3->getConnection() : nullptr;
    if (!connection)
        return false;
    vmime::net::pop3::POP3Command::CAPA()->send(connection);
    const auto reply = vmime::net::pop3::POP3Response::readMultilineResponse(connection);
    if (!reply->isSuccess())
        return false;
    for (size_t i = 0; i < reply->getLineCount(); ++i) {
        if (QString::fromStdString(reply->getLineAt(i))
                .trimmed()
                .compare(QLatin1String("PIPELINING"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Marks messages deleted on a server that pipelines: every DELE in one send, then the answers,
// so a batch costs one round trip instead of one per message. The library's reader keeps only
// the first answer of what arrives at once, so the answers are read here.
void deleteInOneGo(const vmime::shared_ptr<vmime::net::store>& store, const QList<int>& numbers) {
    const auto connection = vmime::dynamicCast<vmime::net::pop3::POP3Store>(store)->getConnection();
    const auto socket = connection->getSocket();
    const auto timeout = connection->getTimeoutHandler();
    std::string commands;
    for (int n : numbers)
        commands += vmime::net::pop3::POP3Command::DELE(unsigned(n))->getText() + "\r\n";
    socket->send(commands);
    if (timeout)
        timeout->resetTimeOut();
    std::string received;
    for (int answered = 0; answered < numbers.size();) {
        const auto end = received.find("\r\n");
        if (end != std::string::npos) {
            const std::string line = received.substr(0, end);
            received.erase(0, end + 2);
            if (line.rfind("+OK", 0) != 0)
                throw vmime::exceptions::command_error("DELE " + std::to_string(numbers[answered]),
                                                       line);
            ++answered;
            continue;
        }
        if (timeout && timeout->isTimeOut() && !timeout->handleTimeOut())
            throw vmime::exceptions::operation_timed_out();
        std::string more;
        socket->receive(more);
        if (!more.empty()) {
            received += more;
            if (timeout)
                timeout->resetTimeOut();
        } else if (socket->getStatus() & vmime::net::socket::STATUS_WANT_WRITE) {
            socket->waitForWrite(200);
        } else {
            socket->waitForRead(200);
        }
    }
}

class StopTimeout final : public vmime::net::timeoutHandler {
public:
    explicit StopTimeout(const StopState& state) : state_(state) { resetTimeOut(); }
    bool isTimeOut() override {
        return state_.abortNow() || std::time(nullptr) - last_ >= IdleSeconds;
    }
    void resetTimeOut() override { last_ = std::time(nullptr); }
    bool handleTimeOut() override { return false; }

private:
    const StopState& state_;
    std::time_t last_ = 0;
};

class StopTimeoutFactory final : public vmime::net::timeoutHandlerFactory {
public:
    explicit StopTimeoutFactory(const StopState& state) : state_(state) {}
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override {
        return vmime::make_shared<StopTimeout>(state_);
    }

private:
    const StopState& state_;
};

class Progress final : public vmime::utility::progressListener {
public:
    Progress(RetrievalObserver& o, const std::atomic<bool>& stop, qint64 expected, qint64 before,
             qint64 all)
        : o_(o), stop_(stop), expected_(expected), before_(before), all_(all) {}
    void start(const size_t) override { report(0); }
    void progress(const size_t current, const size_t) override {
        // A message of a few kilobytes would otherwise flood the window with updates.
        if (qint64(current) - last_ >= 64 * 1024 || qint64(current) >= expected_)
            report(qint64(current));
    }
    void stop(const size_t total) override { report(qint64(total)); }

private:
    void report(qint64 done) {
        last_ = done;
        o_.progress(done, expected_, before_ + std::min(done, expected_), all_);
    }
    RetrievalObserver& o_;
    const std::atomic<bool>& stop_;
    qint64 expected_, before_, all_;
    qint64 last_ = 0;
};

QString bodyWithNote(const QString& body, const QStringList& names) {
    if (names.isEmpty())
        return body;
    QString note;
    for (const QString& n : names)
        note += n + QLatin1Char('\n');
    return QStringLiteral("\nAdded to your scrapbook: \n") + note + QLatin1Char('\n') + body;
}

// Stores the parsed parts; all of them or none (what was stored is taken out again).
bool storeParts(const ParsedMail& mail, const RetrievalTarget& t, const std::atomic<bool>& stop,
                QStringList& names, bool& locked) {
    for (const SavedPart& part : mail.parts) {
        const QString name = scrapbook::safeItemName(part.name, QStringLiteral("Unknown"));
        QElapsedTimer since;
        since.start();
        Result<QString> stored = scrapbook::StoreFileItem(t.filesFile, part.path, name);
        // The scrapbook or a download may hold the file for a moment.
        while (!stored && since.elapsed() < t.filesRetryMs && !stop) {
            QThread::msleep(100);
            stored = scrapbook::StoreFileItem(t.filesFile, part.path, name);
        }
        if (!stored) {
            qCWarning(lcMail) << "attachment not stored:" << stored.error().display();
            locked = true;
            if (auto root =
                    store::StorageFile::open(t.filesFile, store::Mode::ReadWriteExclusive)) {
                for (const QString& n : names)
                    (void)root->destroyElement(n);
            }
            names.clear();
            return false;
        }
        names << *stored;
    }
    return true;
}

} // namespace

QString pop3UserName(const QString& emailAddress) {
    const qsizetype at = emailAddress.indexOf(QLatin1Char('@'));
    return at < 0 ? emailAddress : emailAddress.left(at);
}

Pop3Account makeAccount(const QString& server, int port, const QString& emailAddress,
                        const QString& password, bool plainLogonAllowed) {
    Pop3Account a;
    a.server = server;
    a.port = port;
    a.userName = pop3UserName(emailAddress);
    a.password = password;
    a.implicitTls = port == 995;
    a.plainLogonAllowed = plainLogonAllowed;
    return a;
}

bool plainLogonAllowed(const QStringList& linesAfterProxy) {
    const QString v = linesAfterProxy.value(0).trimmed();
    return v == QLatin1String("1") || v == QLatin1String("-1");
}

QString connectFailedText(const QString& server, const QString& address) {
    return QStringLiteral("One of the following settings are incorrect or you E-Mail Server is "
                          "down.\n\nCheck you Information Sheet or ISP for correct settings.\n\n"
                          "E-Mail Server: ") +
           server + QStringLiteral("\nE-Mail Address: ") + address;
}

QString noTlsText(const QString& server) {
    return QStringLiteral("The E-Mail Server ") + server +
           QStringLiteral(" does not offer a secure connection, and logging on without one is "
                          "not allowed. Your password was not sent.");
}

QString certificateText(const QString& server) {
    return QStringLiteral("The E-Mail Server ") + server +
           QStringLiteral(" could not prove its identity: its certificate was refused. No mail "
                          "was fetched.");
}

RetrievalReport retrieveMail(const Pop3Account& account, const RetrievalTarget& target,
                             RetrievalObserver& observer, const std::atomic<bool>& stop) {
    ensureVmimePlatform();
    RetrievalReport report;
    auto verifier = vmime::make_shared<TrustingVerifier>(
        account.trustedCertificates.isEmpty() ? systemCertificates() : account.trustedCertificates);
    StopState stopState{stop};
    struct Pending {
        int j;
        int files;
        QString uid;
    };
    QList<Pending> pending;
    QStringList known;
    std::function<bool()> commitPending;
    std::optional<MessageFiler> filer;
    // The store refers to its session without owning it: the session must outlive it.
    vmime::shared_ptr<vmime::net::session> session;
    vmime::shared_ptr<vmime::net::store> pop;
    vmime::shared_ptr<vmime::net::folder> folder;
    MailFile file;
    bool connected = false;
    const QString workFile = target.workFolder + QStringLiteral("/retrieving.eml");
    const QString partsFolder = target.workFolder + QStringLiteral("/parts");

    observer.step(QStringLiteral("Looking for Server ..."));
    try {
        session = vmime::net::session::create();
        vmime::utility::url url(account.implicitTls ? "pop3s" : "pop3",
                                account.server.toStdString(), account.port);
        pop = session->getStore(url);
        pop->setProperty("connection.tls", !account.implicitTls);
        pop->setProperty("connection.tls.required", !account.plainLogonAllowed);
        pop->setProperty("options.sasl", false);
        pop->setProperty("options.apop", false);
        pop->setProperty("auth.username", account.userName.toStdString());
        pop->setProperty("auth.password", account.password.toStdString());
        pop->setCertificateVerifier(verifier);
        pop->setTimeoutHandlerFactory(vmime::make_shared<StopTimeoutFactory>(stopState));
        pop->connect();
        connected = true;

        observer.step(QStringLiteral("Logging in ..."));
        folder = pop->getDefaultFolder();
        folder->open(vmime::net::folder::MODE_READ_WRITE);
        const int count = int(folder->getMessageCount());
        report.waiting = count;
        if (count == 0) {
            report.outcome = Outcome::NoMessages;
            pop->disconnect();
            return report;
        }
        auto messages = folder->getMessages(vmime::net::messageSet::byNumber(1, -1));
        folder->fetchMessages(messages,
                              vmime::net::fetchAttributes::SIZE | vmime::net::fetchAttributes::UID);

        auto opened = MailFile::open(target.mailFile, store::Mode::TransactedExclusive);
        if (!opened) {
            report.outcome = Outcome::MailFileFailed;
            report.detail = opened.error().display();
            pop->disconnect();
            return report;
        }
        file = *opened;

        // Ids the server no longer has were deleted for good: forget them. The others mark
        // messages stored before a retrieval that ended before the server deleted them.
        QSet<QString> onServer;
        qint64 total = 0;
        for (const auto& m : messages) {
            onServer.insert(QString::fromStdString(m->getUID()));
            total += qint64(m->getSize());
        }
        for (const QString& id : file.retrievedIds()) {
            if (onServer.contains(id))
                known << id;
        }
        if (known.size() != file.retrievedIds().size()) {
            (void)file.setRetrievedIds(known);
            (void)file.commit();
        }
        observer.waiting(count, total);
        QDir().mkpath(partsFolder);
        auto started = MessageFiler::start(file, ReceivedFolder, LastMessageNumber);
        if (!started) {
            report.outcome = Outcome::MailFileFailed;
            report.detail = started.error().display();
            pop->disconnect();
            return report;
        }
        filer = *started;

        // Messages are committed together about twice a second: each commit waits for the disk.
        // A message is deleted on the server only once its commit is through.
        QElapsedTimer sinceCommit;
        sinceCommit.start();
        commitPending = [&]() -> bool {
            if (pending.isEmpty())
                return true;
            Status c = filer->flush();
            if (c)
                c = file.commit();
            if (!c) {
                qCWarning(lcMail) << "messages not stored:" << c.error().display();
                for (const Pending& p : pending)
                    known.removeAll(p.uid);
                report.skipped += int(pending.size());
                pending.clear();
                // Whatever the failed commit left behind is discarded with the handle.
                file.release();
                auto again = MailFile::open(target.mailFile, store::Mode::TransactedExclusive);
                if (!again) {
                    report.outcome = Outcome::MailFileFailed;
                    return false;
                }
                file = *again;
                auto restarted = MessageFiler::start(file, ReceivedFolder, LastMessageNumber);
                if (!restarted) {
                    report.outcome = Outcome::MailFileFailed;
                    return false;
                }
                filer = *restarted;
                return true;
            }
            for (const Pending& p : pending) {
                ++report.stored;
                report.files += p.files;
            }
            return true;
        };
        const bool pipelining = serverPipelines(pop);
        auto deletePending = [&] {
            if (pipelining && !pending.isEmpty()) {
                QList<int> numbers;
                for (const Pending& p : pending)
                    numbers << p.j;
                pending.clear();
                deleteInOneGo(pop, numbers);
                return;
            }
            for (const Pending& p : pending)
                folder->deleteMessages(vmime::net::messageSet::byNumber(size_t(p.j)));
            pending.clear();
        };

        qint64 before = 0;
        for (int j = 1; j <= count; ++j) {
            if (stop)
                break;
            const auto& m = messages[size_t(j - 1)];
            const QString uid = QString::fromStdString(m->getUID());
            const qint64 size = qint64(m->getSize());
            observer.current(j, size);
            observer.step(QStringLiteral("Getting ") + QString::number(j) + QStringLiteral(" of ") +
                          QString::number(count));
            if (!uid.isEmpty() && known.contains(uid)) {
                folder->deleteMessages(vmime::net::messageSet::byNumber(size_t(j)));
                before += size;
                continue;
            }
            {
                std::ofstream raw(QFile::encodeName(workFile).constData(),
                                  std::ios::binary | std::ios::trunc);
                vmime::utility::outputStreamAdapter os(raw);
                Progress progress(observer, stop, size, before, total);
                stopState.transferring = true;
                m->extract(os, &progress);
                stopState.transferring = false;
                raw.close();
            }
            // Stopped while it arrived: the message in hand stays on the server.
            if (stop) {
                report.outcome = Outcome::Stopped;
                break;
            }
            before += size;

            // Parts are written over by the next message's and the folder goes at the end: on a
            // busy disk, making and removing a folder per message costs more than the message.
            auto parsed = parseMessageFile(workFile, partsFolder);
            if (!parsed) {
                qCWarning(lcMail) << "message" << j << "not readable:" << parsed.error().display();
                ++report.skipped;
                continue;
            }
            ParsedMail& mail = *parsed;
            if (target.maskMessages && target.matcher) {
                for (QString* text : {&mail.subject, &mail.body}) {
                    QString masked = *text;
                    target.matcher->MaskBlockedWords(masked);
                    if (masked != *text) {
                        (void)store::AppendTravelLog(
                            target.userFile, QStringLiteral("Email: ") + mail.sender +
                                                 QStringLiteral(" sent unsuitable material on ") +
                                                 store::TravelLine::dateTime(target.now()));
                        *text = masked;
                    }
                }
            }
            QStringList names;
            if (!storeParts(mail, target, stop, names, report.filesFileLocked)) {
                ++report.skipped;
                continue;
            }
            StoredMessage msg;
            msg.correspondent = mail.sender;
            msg.subject = mail.subject;
            msg.date = mail.date;
            msg.headers = mail.headers;
            msg.body = bodyWithNote(mail.body, names);
            Result<QString> added = filer->add(msg, uid);
            if (!added) {
                qCWarning(lcMail) << "message" << j << "not stored:" << added.error().display();
                ++report.skipped;
                continue;
            }
            if (!uid.isEmpty())
                known << uid;
            pending.append({j, int(names.size()), uid});
            observer.stored(report.stored + int(pending.size()), report.files);
            if (sinceCommit.elapsed() >= CommitEveryMs) {
                if (!commitPending())
                    break;
                deletePending();
                sinceCommit.restart();
            }
        }
        if (commitPending())
            deletePending();
        file.release();
        QFile::remove(workFile);
        QDir(partsFolder).removeRecursively();
        // The server deletes at the end of a session it ends in order.
        folder->close(true);
        pop->disconnect();
        return report;
    } catch (const vmime::exceptions::command_error& e) {
        report.detail = QString::fromStdString(e.what()) + QLatin1Char(' ') +
                        QString::fromStdString(e.response());
        report.outcome = !connected && e.command() == "STLS" ? Outcome::NoTls
                         : connected                         ? Outcome::ConnectionLost
                                                             : Outcome::ConnectFailed;
    } catch (const vmime::exception& e) {
        report.detail = QString::fromStdString(e.what());
        if (verifier->refused)
            report.outcome = Outcome::CertificateRefused;
        else if (stop)
            report.outcome = Outcome::Stopped;
        else
            report.outcome = connected ? Outcome::ConnectionLost : Outcome::ConnectFailed;
    } catch (const std::exception& e) {
        report.detail = QString::fromStdString(e.what());
        report.outcome = connected ? Outcome::ConnectionLost : Outcome::ConnectFailed;
    }
    if (verifier->refused)
        report.outcome = Outcome::CertificateRefused;
    // Messages read whole before the break are kept; the server still has them, and their ids
    // make the next retrieval delete them there instead of filing them again.
    if (commitPending && file.isOpen())
        (void)commitPending();
    qCInfo(lcMail) << "retrieval ended:" << int(report.outcome) << report.detail;
    file.release();
    QFile::remove(workFile);
    QDir(partsFolder).removeRecursively();
    // A store destroyed while still connected trips over itself in the library: end the
    // session explicitly first.
    // The session ends in order where it can; a stop in the middle of a reply no longer aborts it.
    stopState.transferring = false;
    try {
        folder.reset();
        if (pop && pop->isConnected())
            pop->disconnect();
    } catch (const vmime::exception&) {
    }
    if (pop && pop->isConnected())
        cutConnection(pop);
    // Without a QUIT in order the server keeps every message; the ids kept make the next
    // retrieval skip (and delete) those already stored.
    return report;
}

} // namespace hv::mail
