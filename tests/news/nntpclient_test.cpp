#include "fakenntp.h"
#include "news/newsworker.h"
#include "news/nntpclient.h"
#include "servers/inn/innserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

using namespace hv::news;
using hv::Result;
using hv::Status;
using hv::news::test::FakeAnswer;
using hv::news::test::FakeNntp;
using hv::testserver::InnOptions;
using hv::testserver::InnServer;

namespace {

InnOptions groups(QList<hv::testserver::InnGroup> list, bool tls = false) {
    InnOptions o;
    o.groups = std::move(list);
    o.tls = tls;
    return o;
}

NntpSettings local(quint16 port) {
    NntpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.timeoutMs = 10000;
    return s;
}

QList<QSslCertificate> certificateOf(const InnServer& inn) {
    QFile f(inn.certificatePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QSslCertificate::fromData(f.readAll(), QSsl::Pem);
}

class InnPlain : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString error;
        inn = InnServer::start(
                  groups({{QStringLiteral("test.one"), QStringLiteral("The first group")},
                          {QStringLiteral("test.two"), {}}}),
                  &error)
                  .release();
        ASSERT_NE(inn, nullptr) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete inn;
        inn = nullptr;
    }
    static InnServer* inn;
};
InnServer* InnPlain::inn = nullptr;

TEST_F(InnPlain, ListsPostsAndReadsBackWithDotsIntact) {
    NntpClient client(local(inn->port()));
    Status connected = client.connectToServer();
    ASSERT_TRUE(connected.ok()) << connected.error().display().toStdString();
    EXPECT_FALSE(client.isEncrypted());

    QList<QByteArray> active;
    ASSERT_TRUE(client.listActive([&](const QByteArray& l) { active << l; }).ok());
    QStringList names;
    for (const QByteArray& l : active)
        names << QString::fromUtf8(l.left(l.indexOf(' ')));
    EXPECT_TRUE(names.contains(QStringLiteral("test.one")));
    EXPECT_TRUE(names.contains(QStringLiteral("test.two")));

    QList<QByteArray> descriptions;
    ASSERT_TRUE(client.listNewsgroups([&](const QByteArray& l) { descriptions << l; }).ok());
    EXPECT_TRUE(descriptions.contains("test.one\tThe first group"));

    const QByteArray article = "From: Poster <poster@example.org>\r\nNewsgroups: test.one\r\n"
                               "Subject: Dots\r\n\r\nfirst\r\n.leading dot\r\n..two dots\r\n.\r\n"
                               "last\r\n";
    ASSERT_TRUE(client.post(article).ok());

    Result<GroupInfo> g = client.group(QStringLiteral("test.one"));
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->count, 1);
    EXPECT_EQ(g->first, 1);
    EXPECT_EQ(g->last, 1);

    QList<Overview> over;
    ASSERT_TRUE(client.overview(g->first, g->last, [&](const Overview& o) { over << o; }).ok());
    ASSERT_EQ(over.size(), 1);
    EXPECT_EQ(over[0].number, 1);
    EXPECT_EQ(over[0].subject(), "Dots");
    EXPECT_EQ(over[0].from(), "Poster <poster@example.org>");

    QList<QByteArray> body;
    ASSERT_TRUE(client.body(1, [&](const QByteArray& l) { body << l; }).ok());
    EXPECT_EQ(body, (QList<QByteArray>{"first", ".leading dot", "..two dots", ".", "last"}));
    EXPECT_GT(client.bytesReceived(), 0);
    client.quit();
}

TEST_F(InnPlain, ServerRefusalsCarryTheServersWords) {
    NntpClient client(local(inn->port()));
    Status connected = client.connectToServer();
    ASSERT_TRUE(connected.ok()) << connected.error().display().toStdString();
    Result<GroupInfo> g = client.group(QStringLiteral("no.such.group"));
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().number, 411);
    EXPECT_FALSE(g.error().text.isEmpty());

    ASSERT_TRUE(client.group(QStringLiteral("test.two")).ok());
    Status missing = client.article(999, [](const QByteArray&) {});
    EXPECT_EQ(missing.error().number, 423);

    Status refused = client.post("From: a@example.org\r\nNewsgroups: no.such.group\r\n"
                                 "Subject: x\r\n\r\nbody\r\n");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().number, 441);
    EXPECT_FALSE(refused.error().text.isEmpty());
}

TEST_F(InnPlain, NewGroupsNamesOnlyTheGroupsCreatedSince) {
    NntpClient client(local(inn->port()));
    Status connected = client.connectToServer();
    ASSERT_TRUE(connected.ok()) << connected.error().display().toStdString();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(inn->addGroup(QStringLiteral("test.brand.new")));
    QList<QByteArray> lines;
    ASSERT_TRUE(client.newGroups(before, [&](const QByteArray& l) { lines << l; }).ok());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("test.brand.new "));

    lines.clear();
    ASSERT_TRUE(client
                    .newGroups(QDateTime::currentDateTime().addSecs(60),
                               [&](const QByteArray& l) { lines << l; })
                    .ok());
    EXPECT_TRUE(lines.isEmpty());
}

TEST(NntpTls, CertificatesAreCheckedOnBothWaysIn) {
    QString error;
    auto inn = InnServer::start(groups({{QStringLiteral("test.one"), {}}}, true), &error);
    ASSERT_NE(inn, nullptr) << error.toStdString();
    struct Case {
        const char* name;
        bool implicit;
        bool trusted;
    };
    for (const Case& c : {Case{"STARTTLS, trusted", false, true},
                          Case{"STARTTLS, unknown certificate", false, false},
                          Case{"TLS port, trusted", true, true},
                          Case{"TLS port, unknown certificate", true, false}}) {
        SCOPED_TRACE(c.name);
        NntpSettings s = local(c.implicit ? inn->tlsPort() : inn->port());
        s.tls = c.implicit ? Tls::Implicit : Tls::Auto;
        if (c.trusted)
            s.extraCaCertificates = certificateOf(*inn);
        NntpClient client(s);
        Status st = client.connectToServer();
        if (c.trusted) {
            ASSERT_TRUE(st.ok()) << st.error().display().toStdString();
            EXPECT_TRUE(client.isEncrypted());
            EXPECT_TRUE(client.group(QStringLiteral("test.one")).ok());
        } else {
            ASSERT_FALSE(st.ok());
            EXPECT_EQ(st.error().number, TlsError);
        }
    }
}

TEST(NntpLogon, PasswordGoesOverTlsAndWrongOnesAreRefusedInTheServersWords) {
    QString error;
    InnOptions options = groups({{QStringLiteral("test.one"), {}}}, true);
    options.user = QStringLiteral("reader");
    options.password = QStringLiteral("open sesame");
    auto inn = InnServer::start(options, &error);
    ASSERT_NE(inn, nullptr) << error.toStdString();

    NntpSettings s = local(inn->port());
    s.extraCaCertificates = certificateOf(*inn);
    s.user = QStringLiteral("reader");
    s.password = QStringLiteral("open sesame");
    NntpClient good(s);
    ASSERT_TRUE(good.connectToServer().ok());
    EXPECT_TRUE(good.loggedOn());
    EXPECT_TRUE(good.group(QStringLiteral("test.one")).ok());

    s.password = QStringLiteral("wrong");
    NntpClient bad(s);
    Status st = bad.connectToServer();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().number, 481);
    EXPECT_FALSE(st.error().text.isEmpty());

    NntpSettings anonymous = local(inn->port());
    anonymous.extraCaCertificates = certificateOf(*inn);
    NntpClient none(anonymous);
    ASSERT_TRUE(none.connectToServer().ok());
    Result<GroupInfo> g = none.group(QStringLiteral("test.one"));
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().number, 480);
}

// A server without TLS that asks for a password; records what it was sent.
FakeAnswer plainServerAskingPassword(const QByteArray& cmd) {
    if (cmd == "CAPABILITIES")
        return {"101 Capability list:\r\nVERSION 2\r\nREADER\r\nAUTHINFO USER\r\n.\r\n"};
    if (cmd.startsWith("AUTHINFO USER"))
        return {"381 More\r\n"};
    if (cmd.startsWith("AUTHINFO PASS"))
        return {"281 Ok\r\n"};
    if (cmd.startsWith("QUIT"))
        return {"205 Bye\r\n", true};
    return {"480 Authentication required\r\n"};
}

TEST(NntpLogon, AnUnencryptedServerGetsNoPasswordUnlessPlainLogonIsAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "plain logon allowed" : "plain logon not allowed");
        FakeNntp fake("200 fake ready\r\n", plainServerAskingPassword);
        NntpSettings s = local(fake.port());
        s.user = QStringLiteral("reader");
        s.password = QStringLiteral("secret-word");
        s.allowPlainLogon = allowed;
        NntpClient client(s);
        ASSERT_TRUE(client.connectToServer().ok());
        Result<GroupInfo> g = client.group(QStringLiteral("test.one"));
        client.quit();
        const QByteArray all = fake.received().join('\n');
        if (allowed) {
            EXPECT_TRUE(all.contains("secret-word"));
            EXPECT_TRUE(client.loggedOn());
        } else {
            ASSERT_FALSE(g.ok());
            EXPECT_EQ(g.error().number, LogonRefusedError);
            EXPECT_FALSE(all.contains("AUTHINFO"));
            EXPECT_FALSE(all.contains("secret-word"));
        }
    }
}

FakeAnswer capabilitiesOnly(const QByteArray& cmd, const QByteArray& rest) {
    if (cmd == "CAPABILITIES")
        return {"101 Capability list:\r\nVERSION 2\r\nREADER\r\nLIST ACTIVE\r\n.\r\n"};
    return {rest, true};
}

TEST(NntpFaults, ScriptedServersEndWithTheRightError) {
    const QByteArray longLine = "misc.long " + QByteArray(1024 * 1024, 'x') + "\r\n";
    struct Case {
        const char* name;
        QByteArray greeting;
        QByteArray listReply; // sent to LIST ACTIVE, then the connection closes
        int number;
        int linesSeen;
    };
    const Case cases[] = {
        {"greeting 502", "502 Go away, readers\r\n", {}, 502, 0},
        {"cut inside the list", "200 ok\r\n", "215 list\r\na.b 2 1 y\r\nc.d 3 1 y\r\ne.f",
         ConnectionError, 2},
        {"a line of 1 MiB", "200 ok\r\n", "215 list\r\na.b 2 1 y\r\n" + longLine + ".\r\n",
         ProtocolError, 1},
        {"not NNTP", "HTTP/1.1 400 Bad Request\r\n", {}, ProtocolError, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNntp fake(c.greeting,
                      [&](const QByteArray& cmd) { return capabilitiesOnly(cmd, c.listReply); });
        NntpClient client(local(fake.port()));
        Status st = client.connectToServer();
        int seen = 0;
        if (st.ok())
            st = client.listActive([&](const QByteArray&) { ++seen; });
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().number, c.number) << st.error().display().toStdString();
        EXPECT_FALSE(st.error().text.isEmpty());
        EXPECT_EQ(seen, c.linesSeen);
    }
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) {
        return capabilitiesOnly(cmd, "502 Permission denied, said the server\r\n");
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    Status st = client.listActive([](const QByteArray&) {});
    EXPECT_EQ(st.error(), (hv::Error{502, QStringLiteral("Permission denied, said the server")}));
}

TEST(NntpFaults, WithoutOverviewTheHeadersAreAskedOneByOne) {
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {"500 What?\r\n"};
        if (cmd == "MODE READER")
            return {"200 reader\r\n"};
        if (cmd.startsWith("XOVER"))
            return {"500 Unknown command\r\n"};
        if (cmd == "HEAD 11")
            return {"423 No such article\r\n"};
        if (cmd.startsWith("HEAD ")) {
            const QByteArray n = cmd.mid(5);
            return {"221 " + n + " <" + n +
                    "@x> head\r\nFrom: A <a@example.org>\r\nSubject: "
                    "Number\r\n " +
                    n + "\r\nLines: 3\r\n.\r\n"};
        }
        return {"500 What?\r\n"};
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    QList<Overview> over;
    ASSERT_TRUE(client.overview(10, 12, [&](const Overview& o) { over << o; }).ok());
    ASSERT_EQ(over.size(), 2);
    EXPECT_EQ(over[0].number, 10);
    EXPECT_EQ(over[0].subject(), "Number 10");
    EXPECT_EQ(over[1].number, 12);
    EXPECT_EQ(over[1].lines(), "3");
    const QList<QByteArray> sent = fake.received();
    EXPECT_EQ(sent.count("XOVER 10-12"), 1);
    EXPECT_FALSE(sent.contains("OVER 10-12")); // not offered, not tried
}

const QByteArray OverCaps = "101 caps\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n";

// The overview of "first-last", a short entry an article.
FakeAnswer overviewOf(const QByteArray& range) {
    const QList<QByteArray> r = range.split('-');
    QByteArray out = "224 overview\r\n";
    for (int n = r.value(0).toInt(); n <= r.value(1).toInt(); ++n)
        out += QByteArray::number(n) + "\tS " + QByteArray::number(n) +
               "\tA <a@example.org>\td\t<" + QByteArray::number(n) + "@x>\t\t9\t1\r\n";
    return {out + ".\r\n"};
}

// The replies asked for before were all read when the next command gets its own answer (the
// fakes answer DATE with 111).
void expectInStep(NntpClient& client) {
    Result<NntpClient::Reply> date = client.command("DATE");
    ASSERT_TRUE(date.ok());
    EXPECT_EQ(date->code, 111);
}

// Entries are cut from the received text: those kept must stay whole while a reply far longer
// than one read goes on arriving.
TEST(NntpFaults, EntriesKeptWhileALongOverviewArrivesStayWhole) {
    constexpr int Count = 4000;
    const auto lineOf = [](int n) {
        const QByteArray k = QByteArray::number(n);
        return k + "\tSubject " + k + QByteArray(100, 'x') + "\tP" + k + " <p@example.org>\td" + k +
               "\t<" + k + "@x>\t\t10\t" + k + "\tXref: x";
    };
    FakeNntp fake("200 ok\r\n", [&](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {OverCaps};
        if (cmd == "OVER 1-" + QByteArray::number(Count)) {
            QByteArray reply = "224 overview\r\n";
            for (int n = 1; n <= Count; ++n)
                reply += lineOf(n) + "\r\n";
            return {reply + ".\r\n"};
        }
        return {"500 What?\r\n"};
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    QList<Overview> over;
    ASSERT_TRUE(client
                    .overview(
                        {{1, Count}}, [&](qsizetype, Overview&& o) { over << std::move(o); },
                        [](qsizetype) {})
                    .ok());
    ASSERT_EQ(over.size(), Count);
    for (int n = 1; n <= Count; ++n) {
        const Overview& o = over[n - 1];
        const std::optional<Overview> expected = Overview::fromLine(lineOf(n));
        ASSERT_TRUE(expected.has_value());
        ASSERT_EQ(o.number, n);
        ASSERT_EQ(o.subject(), expected->subject());
        ASSERT_EQ(o.from(), expected->from());
        ASSERT_EQ(o.date(), expected->date());
        ASSERT_EQ(o.messageId(), expected->messageId());
        ASSERT_EQ(o.references(), expected->references());
        ASSERT_EQ(o.lines(), QByteArray::number(n));
    }
}

TEST(NntpFaults, ARefusalAmongPipelinedOverviewsEndsTheFetchAndLeavesTheConnectionInStep) {
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {OverCaps};
        if (cmd == "OVER 7-9")
            return {"502 Overview is closed for you\r\n"};
        if (cmd == "OVER 4-6")
            return {"423 No articles there\r\n"};
        if (cmd.startsWith("OVER "))
            return overviewOf(cmd.mid(5));
        if (cmd == "DATE")
            return {"111 20261214000000\r\n"};
        return {"500 What?\r\n"};
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    const QList<ArticleRange> ranges{{13, 15}, {10, 12}, {7, 9}, {4, 6}, {1, 3}};
    QList<qint64> numbers;
    QList<qsizetype> done;
    Status st = client.overview(
        ranges, [&](qsizetype, const Overview& o) { numbers << o.number; },
        [&](qsizetype at) { done << at; });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), (hv::Error{502, QStringLiteral("Overview is closed for you")}));
    EXPECT_EQ(numbers, (QList<qint64>{13, 14, 15, 10, 11, 12}));
    EXPECT_EQ(done, (QList<qsizetype>{0, 1}));
    expectInStep(client);
    const QList<QByteArray> sent = fake.received();
    EXPECT_TRUE(sent.contains("OVER 1-3")); // sent ahead, before the refusal came back
}

// A server that lists OVER gets every range at once; one that then refuses it as unknown is
// asked again, from the first range, as one that never listed it.
TEST(NntpFaults, OverListedButRefusedFallsBackToXoverInStep) {
    for (const bool refuses : {false, true}) {
        SCOPED_TRACE(refuses ? "refuses OVER" : "answers OVER");
        FakeNntp fake("200 ok\r\n", [&](const QByteArray& cmd) -> FakeAnswer {
            if (cmd == "CAPABILITIES")
                return {OverCaps};
            if (cmd.startsWith("OVER ") && !refuses)
                return overviewOf(cmd.mid(5));
            if (cmd.startsWith("XOVER "))
                return overviewOf(cmd.mid(6));
            if (cmd == "DATE")
                return {"111 20261214000000\r\n"};
            return {"500 What?\r\n"};
        });
        NntpClient client(local(fake.port()));
        ASSERT_TRUE(client.connectToServer().ok());
        QList<qint64> numbers;
        QList<qsizetype> done;
        ASSERT_TRUE(client
                        .overview(
                            {{7, 9}, {4, 6}, {1, 3}},
                            [&](qsizetype, const Overview& o) { numbers << o.number; },
                            [&](qsizetype at) { done << at; })
                        .ok());
        EXPECT_EQ(numbers, (QList<qint64>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
        EXPECT_EQ(done, (QList<qsizetype>{0, 1, 2}));
        expectInStep(client);
        const QList<QByteArray> sent = fake.received();
        // All went out before the first reply: the refusing server got the last range as OVER.
        EXPECT_TRUE(sent.contains("OVER 1-3"));
        EXPECT_EQ(sent.contains("XOVER 7-9"), refuses);
    }
}

// The group goes out with its ranges; a refusal of the group ends the fetch in the server's
// words, with nothing of the ranges taken, and the connection stays in step.
TEST(NntpFaults, AGroupRefusedWithItsRangesInFlightEndsTheFetchInStep) {
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {OverCaps};
        if (cmd == "GROUP gone.group")
            return {"411 No such group gone.group\r\n"};
        if (cmd == "OVER 1-3") // as a server with a group selected before might answer
            return {"224 overview\r\n1\tS\tA\td\t<1@x>\t\t9\t1\r\n.\r\n"};
        if (cmd.startsWith("OVER "))
            return {"412 No newsgroup selected\r\n"};
        if (cmd == "DATE")
            return {"111 20261214000000\r\n"};
        return {"500 What?\r\n"};
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    qsizetype entries = 0;
    qsizetype done = 0;
    Status st = client.overview(
        QStringLiteral("gone.group"), {{4, 6}, {1, 3}}, [&](qsizetype, Overview&&) { ++entries; },
        [&](qsizetype) { ++done; });
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), (hv::Error{411, QStringLiteral("No such group gone.group")}));
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(done, 0);
    expectInStep(client);
    EXPECT_EQ(fake.received().mid(1, 3),
              (QList<QByteArray>{"GROUP gone.group", "OVER 4-6", "OVER 1-3"}));
    // With no range to ask for, the group's answer is still read.
    st = client.overview(
        QStringLiteral("gone.group"), {}, [](qsizetype, Overview&&) {}, [](qsizetype) {});
    EXPECT_EQ(st.error().number, 411);
    expectInStep(client);
}

// A name with a line break in it would send its second line as a command of its own.
TEST(NntpFaults, ANameWithALineBreakIsNotSent) {
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {OverCaps};
        if (cmd == "DATE")
            return {"111 20261214000000\r\n"};
        return {"211 1 1 1 x\r\n"};
    });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    const QString name = QStringLiteral("misc.ok\r\nGROUP alt.blocked");
    Result<GroupInfo> g = client.group(name);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error().number, ProtocolError);
    Status st = client.overview(
        name, {{1, 3}}, [](qsizetype, Overview&&) {}, [](qsizetype) {});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().number, ProtocolError);
    expectInStep(client);
    EXPECT_EQ(fake.received(), (QList<QByteArray>{"CAPABILITIES", "DATE"}));
}

TEST(NntpFaults, SilenceTimesOutAndCancelEndsAWaitPromptly) {
    FakeNntp fake("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {"101 caps\r\nVERSION 2\r\nREADER\r\n.\r\n"};
        return {}; // never answers
    });
    NntpSettings s = local(fake.port());
    s.timeoutMs = 300;
    NntpClient slow(s);
    ASSERT_TRUE(slow.connectToServer().ok());
    EXPECT_EQ(slow.group(QStringLiteral("a.b")).error().number, TimeoutError);

    FakeNntp fake2("200 ok\r\n", [](const QByteArray& cmd) -> FakeAnswer {
        if (cmd == "CAPABILITIES")
            return {"101 caps\r\nVERSION 2\r\nREADER\r\n.\r\n"};
        return {};
    });
    NntpClient client(local(fake2.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    std::unique_ptr<QThread> canceller(QThread::create([&client] {
        QThread::msleep(200);
        client.cancel();
    }));
    canceller->start();
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(client.group(QStringLiteral("a.b")).error().number, CancelledError);
    EXPECT_LT(t.elapsed(), 3000);
    canceller->wait();
}

TEST(NewsThreads, WorkStillWaitingIsStoppedWhenThePoolGoes) {
    FakeNntp silent("200 ok\r\n", [](const QByteArray&) { return FakeAnswer{}; });
    NntpSettings s = local(silent.port());
    s.timeoutMs = 10 * 60 * 1000; // only a stop ends the wait
    auto threads = std::make_unique<NewsThreads>();
    NewsWorker worker(*threads);
    std::optional<hv::Error> ended;
    QObject::connect(&worker, &NewsWorker::finished, &worker,
                     [&](const hv::Error& e, bool) { ended = e; });
    worker.start(s, [](NntpClient&, const NewsWorker::Report&) { return Status(); });
    for (int i = 0; i < 500 && silent.received().isEmpty(); ++i)
        QThread::msleep(10);
    ASSERT_FALSE(silent.received().isEmpty()); // waiting for the answer to CAPABILITIES
    threads.reset();
    QCoreApplication::processEvents();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->number, CancelledError);
}

} // namespace
