/*
 * Runs retrieveMail end to end against real Dovecot servers, a scripted Python POP3 server and a
 * child process killed at random moments. The two Dovecot servers start once per suite with twenty
 * users; each test then takes the next user and a fresh MailHome, so no mailbox or mail file
 * carries over. Outcomes are read from the RetrievalReport, the servers' message counts, the
 * Received folder in number order, the stored-files listing and the travel log. Observer hooks in
 * Recorder let a test set the stop flag at a chosen point inside a retrieval.
 */
#include "mailhome.h"

#include "../servers/dovecot/dovecotserver.h"
#include "filter/engine.h"
#include "mail/mailtext.h"
#include "scrapbook/storedfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

using namespace hv::mail;
using hv::mailtest::MailHome;
using hv::testserver::DovecotServer;

namespace {

// Reads a corpus message; a missing file gives an empty message, not an error.
QByteArray corpus(const char* name) {
    QFile f(QStringLiteral(CORPUS_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Message k has sender k, subject msg-k and body "Body k", followed by extra, so tests tell
// messages apart by subject.
QByteArray simple(int k, const QByteArray& extra = {}) {
    return "From: sender" + QByteArray::number(k) + "@example.org\r\nTo: kid@example.org\r\n" +
           "Subject: msg-" + QByteArray::number(k) +
           "\r\nDate: Tue, 01 Dec 2026 10:00:00 +0000\r\n\r\nBody " + QByteArray::number(k) +
           "\r\n" + extra;
}

// Records steps and the last waiting count; onStored and onProgress are called from inside
// retrieval, so a test can set the stop flag at that point.
class Recorder final : public RetrievalObserver {
public:
    std::function<void(int)> onStored;
    std::function<void(qint64, qint64)> onProgress; // done, expected
    QStringList steps;
    int waitingCount = -1;
    void step(const QString& t) override { steps << t; }
    void waiting(int c, qint64) override { waitingCount = c; }
    void current(int, qint64) override {}
    void stored(int n, int) override {
        if (onStored)
            onStored(n);
    }
    void progress(qint64 done, qint64 expected, qint64, qint64) override {
        if (onProgress)
            onProgress(done, expected);
    }
};

class RetrievalTest : public ::testing::Test {
protected:
    // The second server is the one the TLS cases use, through its pop3s port and certificate.
    // Start errors are joined into failure, and SetUp asserts on it, so every test fails with the
    // reason instead of timing out.
    static void SetUpTestSuite() {
        plain = new DovecotServer;
        const QString whyPlain = plain->start({});
        tls = new DovecotServer;
        const QString whyTls = tls->start({true, false});
        failure = whyPlain + whyTls;
        // Dovecot notices a changed users file by its time stamp; add every user at once.
        for (int i = 1; i <= 20; ++i) {
            plain->addUser(QStringLiteral("u") + QString::number(i), QStringLiteral("secret"));
            tls->addUser(QStringLiteral("u") + QString::number(i), QStringLiteral("secret"));
        }
    }
    static void TearDownTestSuite() {
        delete plain;
        delete tls;
    }
    // serial is shared by all tests, so each takes a user no earlier test has used, up to the
    // twenty added above.
    void SetUp() override {
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        ASSERT_TRUE(home.make());
        user = QStringLiteral("u") + QString::number(++serial);
    }
    // plainLogonAllowed is on, so the plain server, which offers no TLS, still accepts the logon.
    Pop3Account account(DovecotServer& server) const {
        Pop3Account a;
        a.server = server.host();
        a.port = server.port();
        a.userName = user;
        a.password = QStringLiteral("secret");
        a.plainLogonAllowed = true;
        return a;
    }
    // The stop flag here is never set, so the run goes to its natural end.
    RetrievalReport run(const Pop3Account& a, const RetrievalTarget& t) {
        std::atomic<bool> stop{false};
        return retrieveMail(a, t, recorder, stop);
    }
    QList<StoredMessage> received() const { return received(home); }
    // Opening the mail file takes it exclusively, so this must not run while retrieval holds it;
    // rows sorted by column 0 come out in number order, which is arrival order.
    static QList<StoredMessage> received(const MailHome& h) {
        QList<StoredMessage> out;
        auto f = MailFile::open(h.layout.userMailFile(h.n));
        if (!f)
            return out;
        QList<MessageRow> rows = f->list(ReceivedFolder).valueOr({});
        sortRows(rows, 0);
        for (const MessageRow& r : rows)
            out << f->message(ReceivedFolder, r.id).valueOr({});
        return out;
    }
    // -1 marks a mail file that could not be opened.
    int counter() const {
        auto f = MailFile::open(home.layout.userMailFile(home.n));
        return f ? f->counter(LastMessageNumber) : -1;
    }
    QStringList storedFiles() const {
        QStringList out;
        for (const auto& i :
             hv::scrapbook::listStoredItems(home.layout.userFilesFile(home.n)).valueOr({}))
            out << i.name;
        out.sort();
        return out;
    }
    // The marker line makes a file that failed to open differ from an empty log.
    QStringList travelLog() const {
        auto root = hv::store::StorageFile::open(home.layout.userFile(home.n),
                                                 hv::store::Mode::ReadExclusive);
        return root
                   ? hv::store::readLines(*root, QStringLiteral("TravelLog\\TravelLog")).valueOr({})
                   : QStringList{QStringLiteral("<no file>")};
    }

    static inline DovecotServer* plain = nullptr;
    static inline DovecotServer* tls = nullptr;
    static inline QString failure;
    static inline int serial = 0;
    MailHome home;
    QString user;
    Recorder recorder;
};

// Eight corpus messages in several charsets and structures, four of them with files, must all be
// stored, numbered 1 to 8, and removed from the server.
TEST_F(RetrievalTest, CorpusArrivesDecodedWithItsFilesAndLeavesTheServerEmpty) {
    const char* files[] = {"nested.eml",   "latin1.eml", "cp1252.eml",    "sjis.eml",
                           "htmlonly.eml", "noto.eml",   "malformed.eml", "badnames.eml"};
    for (const char* f : files)
        ASSERT_TRUE(plain->deliver(user, corpus(f))) << f;

    const RetrievalReport r = run(account(*plain), home.target());
    EXPECT_EQ(r.outcome, Outcome::Done) << r.detail.toStdString();
    EXPECT_EQ(r.stored, 8);
    EXPECT_EQ(r.files, 4);
    EXPECT_EQ(plain->messageCount(user), 0);
    EXPECT_EQ(counter(), 8);

    struct Expect {
        QString sender, subject, bodyStart;
    };
    // In delivery order, which is number order; a message with files starts its body with the
    // scrapbook notice listing their names.
    const Expect expected[] = {
        {QStringLiteral("\"Ann Lee\" <ann@example.org>"), QStringLiteral("Nested parts"),
         QStringLiteral("\nAdded to your scrapbook: \nreport.pdf\n\n"
                        "Café at ten, with a long line that is soft-broken here.")},
        {QStringLiteral("René <rene@example.org>"), QStringLiteral("Café crème"),
         QStringLiteral("Un café crème, s'il vous plaît.")},
        {QStringLiteral("shop@example.org"), QStringLiteral("“Deal” € 5"),
         QStringLiteral("Only € 5 – “today”.")},
        {QStringLiteral("taro@example.jp"), QStringLiteral("日本語の件名"),
         QStringLiteral("こんにちは、世界。")},
        {QStringLiteral("news@example.org"), QStringLiteral("Newsletter"),
         QStringLiteral("Hello & welcome\n\nLine two\nthree")},
        {QStringLiteral("bcc@example.org"), QStringLiteral("No To line"),
         QStringLiteral("Plain body without MIME headers.")},
        {QStringLiteral("broken@example.org"), QStringLiteral("=?utf-8?Q?unterminated"),
         QStringLiteral("Body of a message whose last boundary never comes.")},
        {QStringLiteral("tricky@example.org"), QStringLiteral("Names"),
         QStringLiteral("\nAdded to your scrapbook: \n")},
    };
    const QList<StoredMessage> got = received();
    ASSERT_EQ(got.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].correspondent, expected[i].sender);
        EXPECT_EQ(got[i].subject, expected[i].subject);
        EXPECT_TRUE(got[i].body.startsWith(expected[i].bodyStart)) << got[i].body.toStdString();
        EXPECT_EQ(got[i].direction, DirectionReceived);
        EXPECT_EQ(got[i].readState, Unread);
    }
    // The corpus message without a To line must not gain one in the stored headers.
    EXPECT_FALSE(got[5].headers.contains(QStringLiteral("To: ")));
    EXPECT_TRUE(got[0].headers.contains(QStringLiteral("To: kid@example.org")));

    // Names from outside become safe base names within the element limit.
    const QString longName = QString(27, QLatin1Char('n')) + QStringLiteral(".txt");
    EXPECT_EQ(storedFiles(), (QStringList{QStringLiteral("abc.txt"), longName,
                                          QStringLiteral("report.pdf"), QStringLiteral("x")}));
    EXPECT_TRUE(
        got[7].body.contains(QStringLiteral("x\nabc.txt\n") + longName + QLatin1Char('\n')));
    // The work folder is left empty once retrieval ends.
    EXPECT_TRUE(QDir(home.layout.userTmpFolder(home.n)).entryList(QDir::Files).isEmpty());
}

// The matcher is passed in both cases and only the mask flag differs: unmasked, the subject
// arrives as sent and nothing is logged; masked, subject and body lose the blocked word and two
// travel log lines name the sender.
TEST_F(RetrievalTest, MasksSubjectAndBodyOnlyWhenRatingsAreEnforced) {
    hv::filter::SessionFilter tables;
    tables.BlockedWords.append({QStringLiteral("widget"), false});
    const hv::filter::MatchEngine engine(tables);
    struct Case {
        bool enforce;
        QString subject;
        bool bodyMasked;
        int logLines;
    };
    const Case cases[] = {
        {false, QStringLiteral("buy cheap WIDGETS now"), false, 0},
        {true, QStringLiteral("buy cheap ~~~~~~~~~S now"), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enforce);
        // A MailHome of its own per case, so the message is number 1 and the log starts empty.
        MailHome own;
        ASSERT_TRUE(own.make());
        ASSERT_TRUE(plain->deliver(user, corpus("blocked.eml")));
        std::atomic<bool> stop{false};
        const RetrievalReport r =
            retrieveMail(account(*plain), own.target(&engine, c.enforce), recorder, stop);
        ASSERT_EQ(r.stored, 1) << r.detail.toStdString();
        auto f = MailFile::open(own.layout.userMailFile(own.n));
        ASSERT_TRUE(f.ok());
        const StoredMessage m = f->message(ReceivedFolder, QStringLiteral("1")).valueOr({});
        EXPECT_EQ(m.subject, c.subject);
        EXPECT_EQ(m.body.contains(QStringLiteral("widgets")), !c.bodyMasked);
        auto root = hv::store::StorageFile::open(own.layout.userFile(own.n),
                                                 hv::store::Mode::ReadExclusive);
        ASSERT_TRUE(root.ok());
        const QStringList lines =
            hv::store::readLines(*root, QStringLiteral("TravelLog\\TravelLog")).valueOr({});
        ASSERT_EQ(lines.size(), c.logLines);
        for (const QString& l : lines) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("Email: Bad Guy <bad@example.org> sent "
                                                    "unsuitable material on ")))
                << l.toStdString();
        }
    }
}

TEST_F(RetrievalTest, NumbersContinueFromTheCounter) {
    {
        auto f = MailFile::open(home.layout.userMailFile(home.n));
        ASSERT_TRUE(f.ok());
        ASSERT_TRUE(f->setCounter(LastMessageNumber, 7).ok());
    }
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(plain->deliver(user, simple(k)));
    ASSERT_EQ(run(account(*plain), home.target()).stored, 3);
    auto f = MailFile::open(home.layout.userMailFile(home.n));
    ASSERT_TRUE(f.ok());
    QStringList ids;
    for (const MessageRow& row : f->list(ReceivedFolder).valueOr({}))
        ids << row.id;
    ids.sort();
    // Sorted as text, so 10 precedes 8 and 9; from counter 7 the three messages get 8, 9 and 10.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("10"), QStringLiteral("8"), QStringLiteral("9")}));
    EXPECT_EQ(f->counter(LastMessageNumber), 10);
}

// The empty mailbox gives NoMessages; then every faulty account must store nothing and leave each
// server's one message in place.
TEST_F(RetrievalTest, EmptyMailboxAndFaultsStoreNothing) {
    EXPECT_EQ(run(account(*plain), home.target()).outcome, Outcome::NoMessages);
    ASSERT_TRUE(plain->deliver(user, simple(1)));
    ASSERT_TRUE(tls->deliver(user, simple(1)));

    Pop3Account wrongPassword = account(*plain);
    wrongPassword.password = QStringLiteral("wrong");
    Pop3Account unreachable = account(*plain);
    // A free port that nothing listens on.
    unreachable.port = hv::testserver::freePort();
    // The system's store does not know the test certificate.
    Pop3Account untrusted = account(*tls);
    // With plain logon off, the session must upgrade to TLS, which fails because no certificate is
    // trusted.
    untrusted.plainLogonAllowed = false;
    Pop3Account untrustedPop3s = untrusted;
    untrustedPop3s.port = tls->pop3sPort();
    untrustedPop3s.implicitTls = true;
    struct Case {
        const char* what;
        Pop3Account account;
        Outcome outcome;
    };
    const Case cases[] = {
        {"wrong password", wrongPassword, Outcome::ConnectFailed},
        {"unreachable", unreachable, Outcome::ConnectFailed},
        {"untrusted STLS", untrusted, Outcome::CertificateRefused},
        {"untrusted POP3S", untrustedPop3s, Outcome::CertificateRefused},
    };
    for (const Case& c : cases) {
        const RetrievalReport r = run(c.account, home.target());
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.detail.toStdString();
        EXPECT_EQ(r.stored, 0) << c.what;
    }
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(plain->messageCount(user), 1);
    EXPECT_EQ(tls->messageCount(user), 1);
}

// Naming the server's certificate as trusted lets both STLS and implicit TLS through.
TEST_F(RetrievalTest, TlsWithATrustedCertificateOnBothPorts) {
    Pop3Account stls = account(*tls);
    stls.plainLogonAllowed = false;
    stls.trustedCertificates = tls->certificatePath();
    Pop3Account pop3s = stls;
    pop3s.port = tls->pop3sPort();
    pop3s.implicitTls = true;
    // Several messages larger than one TLS record, asked for together.
    for (const Pop3Account& a : {stls, pop3s}) {
        for (int k = 1; k <= 3; ++k)
            ASSERT_TRUE(tls->deliver(user, simple(a.port + k, QByteArray(40000, 't'))));
        const RetrievalReport r = run(a, home.target());
        EXPECT_EQ(r.outcome, Outcome::Done) << r.detail.toStdString();
        EXPECT_EQ(r.stored, 3);
    }
    const QList<StoredMessage> got = received();
    ASSERT_EQ(got.size(), 6);
    for (const StoredMessage& m : got)
        EXPECT_TRUE(m.body.contains(QString(40000, QLatin1Char('t')))) << m.subject.toStdString();
    EXPECT_EQ(tls->messageCount(user), 0);
}

// A stop set after the first stored message ends the run as Done with one message stored; the
// other two stay on the server, and the next run fetches them.
TEST_F(RetrievalTest, StopBetweenMessagesKeepsTheRestOnTheServer) {
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(plain->deliver(user, simple(k)));
    std::atomic<bool> stop{false};
    recorder.onStored = [&](int n) {
        if (n == 1)
            stop = true;
    };
    const RetrievalReport r = retrieveMail(account(*plain), home.target(), recorder, stop);
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.stored, 1);
    EXPECT_EQ(plain->messageCount(user), 2);
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(run(account(*plain), home.target()).stored, 2);
    EXPECT_EQ(received().size(), 3);
}

// Lines that begin with a dot are dot-stuffed in transfer and must arrive unstuffed, with other
// dots untouched.
TEST_F(RetrievalTest, LinesStartingWithADotArriveAsSent) {
    // Enough of them that some fall where the answers arrive in pieces, and several messages,
    // so that the next one is on its way while one is read.
    QByteArrayList lines;
    for (int i = 0; i < 6000; ++i)
        lines << (i % 3 == 0 ? "." : i % 3 == 1 ? ".." + QByteArray::number(i) : "x.");
    const QByteArray body = lines.join("\r\n") + "\r\n";
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(plain->deliver(user, simple(k, body)));
    const RetrievalReport r = run(account(*plain), home.target());
    ASSERT_EQ(r.stored, 3) << r.detail.toStdString();
    const QList<StoredMessage> got = received();
    ASSERT_EQ(got.size(), 3);
    for (int k = 1; k <= 3; ++k) {
        QString text = got[k - 1].body;
        text.remove(QLatin1Char('\r'));
        // Carriage returns are dropped and both sides are trimmed, so only the line content is
        // compared.
        EXPECT_EQ(text.trimmed(), QStringLiteral("Body %1\n").arg(k) +
                                      QString::fromLatin1(lines.join("\n")).trimmed());
    }
}

TEST_F(RetrievalTest, LargeAttachmentArrivesWholeAndStopDuringItOrItsParseKeepsIt) {
    // 20 MiB of seeded random bytes, filled as quint32 words, which covers the whole buffer
    // because its size divides by 4.
    QByteArray data(20 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    QByteArray b64 = data.toBase64();
    QByteArray wrapped;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + "\r\n";
    const QByteArray raw =
        "From: big@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"z\"\r\n\r\n--z\r\nContent-Type: "
        "text/plain\r\n\r\n"
        "see file\r\n--z\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n" +
        wrapped + "--z--\r\n";
    ASSERT_TRUE(plain->deliver(user, raw));

    std::atomic<bool> stop{false};
    // Stops at the first progress report, while the message is still downloading: nothing is
    // stored and the message stays on the server.
    recorder.onProgress = [&](qint64 done, qint64) {
        if (done > 0)
            stop = true;
    };
    RetrievalReport r = retrieveMail(account(*plain), home.target(), recorder, stop);
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_EQ(plain->messageCount(user), 1);
    EXPECT_TRUE(received().isEmpty());

    // Stop once the message is here whole: its parse (seconds for this size) is the next to see
    // it, before the storing of its part would.
    stop = false;
    bool arrived = false;
    recorder.onProgress = [&](qint64 done, qint64 expected) {
        // The whole message, base64 and headers, is larger than the raw data, so expected above
        // data.size() means this report is for the full download.
        if (expected > data.size() && done >= expected) {
            arrived = true;
            stop = true;
        }
    };
    r = retrieveMail(account(*plain), home.target(), recorder, stop);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(r.outcome, Outcome::Stopped);
    EXPECT_EQ(r.detail.toStdString(), "stopped while message 1 was parsed");
    EXPECT_EQ(r.stored, 0);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_FALSE(r.filesFileLocked);
    EXPECT_EQ(plain->messageCount(user), 1);
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(storedFiles().isEmpty());
    EXPECT_EQ(counter(), 0);

    // The third, unhindered run must store the file whole, checked by size and by SHA-256 read
    // back in 1 MiB pieces.
    recorder.onProgress = nullptr;
    r = run(account(*plain), home.target());
    ASSERT_EQ(r.stored, 1) << r.detail.toStdString();
    EXPECT_EQ(r.files, 1);
    EXPECT_EQ(received().size(), 1);
    EXPECT_EQ(storedFiles(), QStringList{QStringLiteral("big.bin")});
    EXPECT_EQ(plain->messageCount(user), 0);
    auto root = hv::store::StorageFile::open(home.layout.userFilesFile(home.n),
                                             hv::store::Mode::ReadExclusive);
    ASSERT_TRUE(root.ok());
    auto stream = root->openStream(QStringLiteral("big.bin"), hv::store::Mode::ReadExclusive);
    ASSERT_TRUE(stream.ok());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 at = 0; at < data.size(); at += 1 << 20)
        hash.addData(stream->get(at, 1 << 20).valueOr({}));
    EXPECT_EQ(stream->getSize().valueOr(0), data.size());
    EXPECT_EQ(hash.result(), QCryptographicHash::hash(data, QCryptographicHash::Sha256));
}

// A scripted server: cuts the connection inside the last message once, offers no STLS.
class FakePop3 {
public:
    // Starts the Python script with a port file, a log file, a mailbox folder and a mode, then
    // waits up to 100 × 50 ms for the port file; if it never appears, port stays 0, which the
    // tests assert against.
    explicit FakePop3(const char* mode) {
        QDir(dir.path()).mkpath(QStringLiteral("box"));
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(CORPUS_DIR "/../fakepop3.py"),
                       dir.filePath(QStringLiteral("port")), dir.filePath(QStringLiteral("log")),
                       dir.filePath(QStringLiteral("box")), QLatin1String(mode)});
        for (int i = 0; i < 100 && !QFile::exists(dir.filePath(QStringLiteral("port"))); ++i)
            QThread::msleep(50);
        QFile f(dir.filePath(QStringLiteral("port")));
        if (f.open(QIODevice::ReadOnly))
            port = f.readAll().toInt();
    }
    // Kills the script, since it does not end on its own.
    ~FakePop3() {
        process.kill();
        process.waitForFinished();
    }
    // Each file in box is one message on the fake server.
    void put(const QString& name, const QByteArray& raw) {
        QFile f(dir.filePath(QStringLiteral("box/") + name));
        if (f.open(QIODevice::WriteOnly))
            f.write(raw);
    }
    // Messages the fake server still holds; it removes them only when a session ends with QUIT.
    int left() const {
        return int(QDir(dir.filePath(QStringLiteral("box"))).entryList(QDir::Files).size());
    }
    QString log() const {
        QFile f(dir.filePath(QStringLiteral("log")));
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    QTemporaryDir dir;
    QProcess process;
    int port = 0;
};

// The first run loses the connection inside the third message after storing two. The second run
// stores only the third, so the two already stored but still on the server are not filed again,
// and each subject appears once.
TEST_F(RetrievalTest, ConnectionCutInsideAMessageFilesEveryMessageOnce) {
    // Commands go out in a row only to a server that offers it; the others get each one after
    // the answer to the one before.
    for (const bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining);
        MailHome own;
        ASSERT_TRUE(own.make());
        FakePop3 fake(pipelining ? "cut,pipelining" : "cut");
        ASSERT_NE(fake.port, 0);
        for (int k = 1; k <= 3; ++k)
            fake.put(QStringLiteral("m%1").arg(k), simple(k, QByteArray(8000, 'y')));
        Pop3Account a = account(*plain);
        a.port = fake.port;
        // A commit (and so a DELE) after each message, between the requests.
        RetrievalTarget t = own.target();
        // A commit after each message, so the DELE for a stored message is sent before the next
        // message is asked for.
        t.commitEveryMs = 0;
        std::atomic<bool> stop{false};
        RetrievalReport r = retrieveMail(a, t, recorder, stop);
        EXPECT_EQ(r.outcome, Outcome::ConnectionLost);
        EXPECT_EQ(r.stored, 2);
        EXPECT_EQ(fake.left(), 3); // no QUIT, so the server deleted nothing
        r = retrieveMail(a, t, recorder, stop);
        EXPECT_EQ(r.outcome, Outcome::Done) << r.detail.toStdString();
        EXPECT_EQ(r.stored, 1);
        EXPECT_EQ(fake.left(), 0);
        QStringList subjects;
        for (const StoredMessage& m : received(own))
            subjects << m.subject;
        EXPECT_EQ(subjects, (QStringList{QStringLiteral("msg-1"), QStringLiteral("msg-2"),
                                         QStringLiteral("msg-3")}));
        // The log records pipelined commands only when the mode offers pipelining.
        EXPECT_EQ(fake.log().contains(QStringLiteral("pipelined: RETR")), pipelining)
            << fake.log().toStdString();
        if (!pipelining) {
            EXPECT_FALSE(fake.log().contains(QStringLiteral("pipelined:")));
        }
    }
}

// Without STLS on offer and with plain logon off, retrieval must stop at NoTls before sending PASS
// or the password, and leave the message on the server.
TEST_F(RetrievalTest, NoTlsOfferedAndPlainLogonNotAllowedSendsNoPassword) {
    FakePop3 fake("notls");
    ASSERT_NE(fake.port, 0);
    fake.put(QStringLiteral("m1"), simple(1));
    Pop3Account a = account(*plain);
    a.port = fake.port;
    a.plainLogonAllowed = false;
    const RetrievalReport r = run(a, home.target());
    EXPECT_EQ(r.outcome, Outcome::NoTls) << r.detail.toStdString();
    EXPECT_FALSE(fake.log().contains(QStringLiteral("secret")));
    EXPECT_FALSE(fake.log().contains(QStringLiteral("PASS")));
    EXPECT_EQ(fake.left(), 1);
    EXPECT_TRUE(noTlsText(a.server).contains(a.server));
}

// The child retrieves into this test's MailHome and is killed with SIGKILL 20 to 399 ms after
// starting, up to 25 times or until the server is empty. A final unhindered run must leave every
// one of the 12 subjects stored exactly once.
TEST_F(RetrievalTest, KilledAtRandomMomentsNothingIsLostOrDoubled) {
    constexpr int Messages = 12;
    for (int k = 1; k <= Messages; ++k)
        ASSERT_TRUE(plain->deliver(user, simple(k, QByteArray(20000, 'z'))));
    // Seeded, so the kill moments are the same from run to run.
    QRandomGenerator gen(2026);
    const QStringList args{home.dir.path(), QString::number(plain->port()), user,
                           QStringLiteral("secret")};
    for (int round = 0; round < 25 && plain->messageCount(user) > 0; ++round) {
        QProcess child;
        child.start(QStringLiteral(CHILD_PATH), args);
        ASSERT_TRUE(child.waitForStarted());
        QThread::msleep(gen.bounded(20, 400));
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
    }
    QProcess last;
    last.start(QStringLiteral(CHILD_PATH), args);
    // The final child gets up to 60 s to finish.
    ASSERT_TRUE(last.waitForFinished(60000));
    EXPECT_EQ(plain->messageCount(user), 0);
    QStringList subjects;
    for (const StoredMessage& m : received())
        subjects << m.subject;
    // Both lists are sorted as text, so numbering order does not matter.
    subjects.sort();
    QStringList expected;
    for (int k = 1; k <= Messages; ++k)
        expected << QStringLiteral("msg-") + QString::number(k);
    expected.sort();
    EXPECT_EQ(subjects, expected);
}

} // namespace
