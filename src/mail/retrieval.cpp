#include "mail/retrieval.h"

#include "mail/mailfile.h"
#include "mail/mimeparse.h"
#include "mail/partstore.h"
#include "mail/pop3pipe.h"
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
// Messages up to this size are parsed from memory.
constexpr qint64 InMemoryLimit = 1024 * 1024;
// How much is asked for ahead of the message in hand, where the server takes commands in a row:
// enough to keep the connection busy while a message is parsed and stored, little enough that a
// Stop between messages can still let the answers in flight arrive and end the session in order.
constexpr qint64 AheadBytes = 1024 * 1024;
constexpr int AheadMessages = 256;
constexpr int StopDrainMs = 500;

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

class IdleTimeout final : public vmime::net::timeoutHandler {
public:
    IdleTimeout() { resetTimeOut(); }
    bool isTimeOut() override { return std::time(nullptr) - last_ >= IdleSeconds; }
    void resetTimeOut() override { last_ = std::time(nullptr); }
    bool handleTimeOut() override { return false; }

private:
    std::time_t last_ = 0;
};

class IdleTimeoutFactory final : public vmime::net::timeoutHandlerFactory {
public:
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override {
        return vmime::make_shared<IdleTimeout>();
    }
};

// Holds a message in memory, where it is parsed fastest, unless it is large: then (or when it
// turns out larger than the server said) it goes to the work file and is parsed from there.
class Spool final : public MessageSink {
public:
    Spool(QString path, qint64 expected) : path_(std::move(path)) {
        if (expected > InMemoryLimit)
            toFile();
        else
            memory_.reserve(size_t(expected) + 1024);
    }
    void write(const char* data, size_t size) override {
        if (!inFile_ && memory_.size() + size > size_t(InMemoryLimit))
            toFile();
        if (inFile_)
            file_.write(data, std::streamsize(size));
        else
            memory_.append(data, size);
    }
    Result<ParsedMail> parse(const QString& partsFolder, const StopCheck& stopped) {
        if (!inFile_)
            return parseMessage(memory_, partsFolder);
        file_.close();
        // A work file that could not be written leaves the message unread (it stays on the
        // server); what arrived after the failure was let go rather than held in memory.
        if (!file_)
            return Error{int(store::Errc::WriteFault), path_};
        return parseMessageFile(path_, partsFolder, stopped);
    }

private:
    void toFile() {
        inFile_ = true;
        file_.open(QFile::encodeName(path_).constData(), std::ios::binary | std::ios::trunc);
        file_.write(memory_.data(), std::streamsize(memory_.size()));
        memory_ = {};
    }
    QString path_;
    std::string memory_;
    std::ofstream file_;
    bool inFile_ = false;
};

// The current message's share of the window's progress, a few updates per message at most.
class Progress {
public:
    Progress(RetrievalObserver& o, qint64 expected, qint64 before, qint64 all)
        : o_(o), expected_(expected), before_(before), all_(all) {}
    void operator()(qint64 done) const {
        o_.progress(done, expected_, before_ + std::min(done, expected_), all_);
    }

private:
    RetrievalObserver& o_;
    qint64 expected_, before_, all_;
};

QString bodyWithNote(const QString& body, const QStringList& names) {
    if (names.isEmpty())
        return body;
    QString note;
    for (const QString& n : names)
        note += n + QLatin1Char('\n');
    return QStringLiteral("\nAdded to your scrapbook: \n") + note + QLatin1Char('\n') + body;
}

enum class PartsStored { All, None, Stopped };

// Stores the parsed parts; all of them or none (what was stored is taken out again).
PartsStored storeParts(const ParsedMail& mail, const RetrievalTarget& t, const StopCheck& stopped,
                       QStringList& names, bool& locked) {
    for (const SavedPart& part : mail.parts) {
        const QString name = scrapbook::safeItemName(part.name, QStringLiteral("Unknown"));
        QElapsedTimer since;
        since.start();
        Result<QString> stored = storePartFile(t.filesFile, part.path, name, stopped);
        // The scrapbook or a download may hold the file for a moment.
        while (!stored && since.elapsed() < t.filesRetryMs && !stopped()) {
            QThread::msleep(100);
            stored = storePartFile(t.filesFile, part.path, name, stopped);
        }
        if (!stored) {
            const bool byStop = stopped();
            if (!byStop) {
                qCWarning(lcMail) << "attachment not stored:" << stored.error().display();
                locked = true;
            }
            if (auto root =
                    store::StorageFile::open(t.filesFile, store::Mode::ReadWriteExclusive)) {
                for (const QString& n : names)
                    (void)root->destroyElement(n);
            }
            names.clear();
            return byStop ? PartsStored::Stopped : PartsStored::None;
        }
        names << *stored;
    }
    return PartsStored::All;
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
    struct Pending {
        int j;
        int files;
        QString uid;
    };
    QList<Pending> pending;
    QSet<QString> known;
    std::optional<Pop3Pipe> pipe;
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
    const StopCheck stopped = [&stop] { return stop.load(); };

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
        pop->setTimeoutHandlerFactory(vmime::make_shared<IdleTimeoutFactory>());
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
        QStringList stillThere;
        for (const QString& id : file.retrievedIds()) {
            if (onServer.contains(id))
                stillThere << id;
        }
        known = QSet<QString>(stillThere.begin(), stillThere.end());
        if (stillThere.size() != file.retrievedIds().size()) {
            (void)file.setRetrievedIds(stillThere);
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
                    known.remove(p.uid);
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
        {
            const auto connection =
                vmime::dynamicCast<vmime::net::pop3::POP3Store>(pop)->getConnection();
            const bool pipelining = serverPipelines(pop);
            pipe.emplace(connection->getSocket(), connection->getTimeoutHandler(), pipelining,
                         IdleSeconds);
        }
        auto deletePending = [&] {
            for (const Pending& p : pending)
                pipe->deleteMessage(p.j);
            pending.clear();
        };
        const auto isKnown = [&](int j) {
            const QString uid = QString::fromStdString(messages[size_t(j - 1)]->getUID());
            return !uid.isEmpty() && known.contains(uid);
        };
        // The message in hand is always asked for; where the server takes commands in a row,
        // the next ones too, so that they are on their way while it is parsed and stored.
        int asked = 0;
        int askedCount = 0;
        qint64 askedBytes = 0;
        auto askAhead = [&] {
            // Asked for in bunches, so that one send carries many requests.
            if (askedCount > 0 && (!pipe->pipelining() || askedBytes > AheadBytes / 2))
                return;
            while (asked < count) {
                const int k = asked + 1;
                if (isKnown(k)) {
                    ++asked;
                    continue;
                }
                const qint64 size = qint64(messages[size_t(k - 1)]->getSize());
                if (askedCount > 0 && (!pipe->pipelining() || askedBytes + size > AheadBytes ||
                                       askedCount >= AheadMessages))
                    break;
                pipe->requestMessage(k);
                asked = k;
                ++askedCount;
                askedBytes += size;
            }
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
            if (isKnown(j)) {
                pipe->deleteMessage(j);
                before += size;
                continue;
            }
            askAhead();
            Spool spool(workFile, size);
            // Stop while it arrives ends the session at once: the message stays on the server.
            const Progress progress(observer, size, before, total);
            pipe->readMessage(j, spool, progress, stop);
            progress(size); // whole, whatever the server's count of its size
            --askedCount;
            askedBytes -= size;
            // A server that takes one command at a time gets the next request only when this
            // message's DELE, if any, has gone.
            if (pipe->pipelining())
                askAhead();
            before += size;

            // Parts are written over by the next message's and the folder goes at the end: on a
            // busy disk, making and removing a folder per message costs more than the message.
            // Stop during the parse or the storing of the parts (seconds for a large message) is
            // taken like a cut inside the message: nothing of it is kept, it stays on the server.
            auto parsed = spool.parse(partsFolder, stopped);
            if (!parsed && parsed.error().number == StoppedNumber) {
                report.outcome = Outcome::Stopped;
                report.detail = QStringLiteral("stopped while message %1 was parsed").arg(j);
                qCInfo(lcMail) << report.detail;
                break;
            }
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
            const PartsStored parts =
                storeParts(mail, target, stopped, names, report.filesFileLocked);
            if (parts == PartsStored::Stopped) {
                report.outcome = Outcome::Stopped;
                report.detail =
                    QStringLiteral("stopped while the files of message %1 were stored").arg(j);
                qCInfo(lcMail) << report.detail;
                break;
            }
            if (parts == PartsStored::None) {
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
                known.insert(uid);
            pending.append({j, int(names.size()), uid});
            observer.stored(report.stored + int(pending.size()), report.files);
            if (sinceCommit.elapsed() >= target.commitEveryMs) {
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
        // After a Stop the messages asked for ahead are still on their way: the session ends in
        // order only if they arrive at once. Otherwise the connection is cut, the server keeps
        // every message, and the ids kept make the next retrieval delete the ones stored now.
        if (!pipe->drain(stop ? StopDrainMs : -1)) {
            cutConnection(pop);
            return report;
        }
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
    // The session ends in order where it can; not in the middle of an answer.
    if (pipe && pipe->outstanding() > 0)
        cutConnection(pop);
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
