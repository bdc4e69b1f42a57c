#include "fakenntp.h"
#include "filter/engine.h"
#include "news/articles.h"
#include "news/decode.h"
#include "news/grouplist.h"
#include "news/headerhandoff.h"
#include "news/newsfetch.h"
#include "scrapbook/storedfiles.h"
#include "servers/inn/innserver.h"
#include "store/storage.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <ranges>

#include <chrono>
#include <thread>

using namespace hv::news;
using hv::Result;
using hv::Status;
using hv::filter::BlockedWord;
using hv::filter::MatchEngine;
using hv::filter::SessionFilter;
using hv::testserver::InnOptions;
using hv::testserver::InnServer;

namespace {

// The names a block of records holds.
QStringList namesOf(const NameRecords& records) {
    QStringList out;
    for (qsizetype at = 0; at + 4 <= records.bytes.size();) {
        const qsizetype length =
            std::min<qsizetype>(qFromLittleEndian<quint32>(records.bytes.constData() + at),
                                records.bytes.size() - at - 4);
        out << QString::fromUtf8(records.bytes.constData() + at + 4, length);
        at += 4 + length;
    }
    return out;
}

struct Ports final : NewsPorts {
    QDateTime now() const override { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }
    void appendTravelLog(const QString& line) override { lines << line; }
    QStringList lines;
};

struct Filter {
    explicit Filter(SessionFilter t) : tables(std::move(t)), engine(tables) {}
    NewsFilter news() const { return NewsFilter::of(&engine, tables); }
    SessionFilter tables;
    MatchEngine engine;
};

NntpSettings local(quint16 port) {
    NntpSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.timeoutMs = 10000;
    return s;
}

QString newUserFile(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("7.bdl"));
    EXPECT_TRUE(hv::store::StorageFile::create(path, hv::store::Mode::CreateReadWrite,
                                               hv::store::Pages::Large)
                    .ok());
    return path;
}

class NewsOnInn : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InnOptions o;
        for (const char* g : {"alt.example", "alt.example.pictures", "misc.alt.example.talk",
                              "comp.lang.c", "rec.pets", "test.many"})
            o.groups << hv::testserver::InnGroup{QString::fromLatin1(g), {}};
        QString error;
        inn = InnServer::start(o, &error).release();
        ASSERT_NE(inn, nullptr) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete inn;
        inn = nullptr;
    }
    QStringList fetchInto(const QString& userFile, const NewsFilter& filter,
                          std::optional<QDateTime> since) {
        NntpClient client(local(inn->port()));
        EXPECT_TRUE(client.connectToServer().ok());
        // As the list window does it: stored block by block while the list arrives.
        Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, since.has_value());
        EXPECT_TRUE(writer.ok());
        if (!writer)
            return {};
        GroupListFilter names(filter);
        QStringList got;
        names.sendRecordsTo([&](const NameRecords& block) {
            got << namesOf(block);
            EXPECT_EQ(namesOf(block).size(), block.count);
            return writer->add(block);
        });
        qint64 lastProgress = 0;
        Status s = fetchGroupList(client, since, names, [&](qint64 b) { lastProgress = b; });
        EXPECT_TRUE(s.ok()) << s.error().display().toStdString();
        EXPECT_GT(lastProgress, 0);
        EXPECT_TRUE(names.takeNames().isEmpty()); // all went to the writer
        EXPECT_TRUE(names.status().ok());
        EXPECT_TRUE(writer->finish(QDateTime::currentDateTime().addSecs(-1), lastProgress).ok());
        return got;
    }
    static InnServer* inn;
};
InnServer* NewsOnInn::inn = nullptr;

TEST_F(NewsOnInn, TheStoredListIsFilteredAndTheNewGroupsCheckAppends) {
    QTemporaryDir dir;
    const QString userFile = newUserFile(dir);

    Filter none{SessionFilter{}};
    fetchInto(userFile, none.news(), std::nullopt);
    QStringList all = *readFilteredList(userFile);
    for (const char* g : {"alt.example", "alt.example.pictures", "misc.alt.example.talk",
                          "comp.lang.c", "control", "junk"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(g))) << g;
    for (const QString& line : all)
        EXPECT_FALSE(line.contains(QLatin1Char(' ')) || line.startsWith(QLatin1Char('.')) ||
                     line.startsWith(QLatin1String("215")))
            << line.toStdString();

    SessionFilter tables;
    tables.BlockedGroups << QStringLiteral("alt.example");
    Filter blocked(tables);
    fetchInto(userFile, blocked.news(), std::nullopt);
    const QStringList filtered = *readFilteredList(userFile);
    EXPECT_EQ(filtered.size(), all.size() - 3);
    for (const char* g : {"alt.example", "alt.example.pictures", "misc.alt.example.talk"})
        EXPECT_FALSE(filtered.contains(QString::fromLatin1(g))) << g;
    EXPECT_TRUE(filtered.contains(QStringLiteral("comp.lang.c")));

    const std::optional<QDateTime> last = lastFetch(userFile);
    ASSERT_TRUE(last.has_value());
    ASSERT_TRUE(inn->addGroup(QStringLiteral("sci.fresh")));
    ASSERT_TRUE(inn->addGroup(QStringLiteral("alt.example.fresh")));
    const QStringList added = fetchInto(userFile, blocked.news(), last);
    EXPECT_EQ(added, QStringList{QStringLiteral("sci.fresh")});
    EXPECT_EQ(*readFilteredList(userFile), filtered + added);
}

TEST_F(NewsOnInn, FiveHundredArticlesAnsweredNoAndTwentyThenTheRest) {
    NntpClient poster(local(inn->port()));
    ASSERT_TRUE(poster.connectToServer().ok());
    for (int i = 1; i <= 500; ++i)
        ASSERT_TRUE(poster
                        .post("From: P <p@example.org>\nNewsgroups: test.many\nSubject: Article " +
                              QByteArray::number(i) + "\n\nbody\n")
                        .ok());
    poster.quit();

    NntpClient client(local(inn->port()));
    ASSERT_TRUE(client.connectToServer().ok());
    Result<GroupInfo> info = client.group(QStringLiteral("test.many"));
    ASSERT_TRUE(info.ok());
    ASSERT_EQ(info->count, 500);

    GroupFetchMark mark;
    mark.select(QStringLiteral("test.many"));
    EXPECT_EQ(countQuestion(*info, mark).line1,
              QStringLiteral("There is 500 message(s) in this newsgroup."));
    const FetchRange range = planFetch(*info, mark, parseCount(QStringLiteral("20")));
    // Blocks of 7, newest first, each with the lowest number it covers and only numbers from
    // there up to the block before it.
    QList<qint64> numbers;
    QList<qint64> lows;
    const auto collect = [&](std::span<const Overview> block, qint64 low) {
        const qint64 above = lows.isEmpty() ? info->last + 1 : lows.last();
        EXPECT_LE(block.size(), 7u);
        for (const Overview& o : std::views::reverse(block)) {
            EXPECT_TRUE(o.number >= low && o.number < above) << o.number << " " << low;
            numbers << o.number;
        }
        lows << low;
    };
    ASSERT_TRUE(fetchHeaders(client, mark.group, range, collect, 7).ok());
    QList<qint64> expected;
    for (qint64 n = info->last; n > info->last - 20; --n)
        expected << n;
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(lows, (QList<qint64>{info->last - 6, info->last - 13, info->last - 19}));
    mark.lowestFetched = lows.last();
    mark.received = numbers.size();
    EXPECT_EQ(countQuestion(*info, mark).line1,
              QStringLiteral("There is 480 message(s) left to be downloaded in this newsgroup."));
    const FetchRange rest = planFetch(*info, mark, std::nullopt);
    EXPECT_EQ(rest.high, info->last - 20);
    EXPECT_EQ(rest.low, info->first);

    ASSERT_TRUE(fetchHeaders(client, mark.group, rest, collect, 7).ok());
    expected.clear();
    for (qint64 n = info->last; n >= info->first; --n)
        expected << n;
    EXPECT_EQ(numbers, expected);
    EXPECT_EQ(lows.size(), 3 + (480 + 6) / 7);
    EXPECT_EQ(lows.last(), info->first);
    client.quit();

    // Stopped after the second block: what arrived is a whole top part down to its low.
    NntpClient stopped(local(inn->port()));
    ASSERT_TRUE(stopped.connectToServer().ok());
    numbers.clear();
    lows.clear();
    const Status s = fetchHeaders(
        stopped, mark.group, {info->last, info->first},
        [&](std::span<const Overview> block, qint64 low) {
            collect(block, low);
            if (lows.size() == 2)
                stopped.cancel();
        },
        7);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().number, CancelledError);
    ASSERT_GE(lows.size(), 2);
    expected.clear();
    for (qint64 n = info->last; n >= lows.last(); --n)
        expected << n;
    EXPECT_EQ(numbers, expected);
}

TEST(NewsGroupList, AListWriterDroppedBeforeItsEndLeavesTheStoredListAsItWas) {
    QTemporaryDir dir;
    const QString userFile = newUserFile(dir);
    const QStringList before{QStringLiteral("comp.lang.c"), QStringLiteral("rec.pets")};
    const QDateTime then(QDate(2026, 12, 1), QTime(10, 20, 30));
    ASSERT_TRUE(storeFilteredList(userFile, before, false, then, 42).ok());
    for (bool append : {false, true}) {
        Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, append);
        ASSERT_TRUE(writer.ok());
        ASSERT_TRUE(writer->add({QStringLiteral("sci.lost")}).ok());
        NameRecords more;
        hv::store::appendRecord(more.bytes, "sci.lost.too");
        more.count = 1;
        ASSERT_TRUE(writer->add(more).ok());
    } // a Stop: no finish
    EXPECT_EQ(*readFilteredList(userFile), before);
    EXPECT_EQ(lastFetch(userFile), then);

    Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, true);
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->add({QStringLiteral("sci.a")}).ok());
    ASSERT_TRUE(writer->add({QStringLiteral("sci.b"), QStringLiteral("sci.c")}).ok());
    ASSERT_TRUE(writer->finish(then.addDays(1), 7).ok());
    const QStringList added{QStringLiteral("sci.a"), QStringLiteral("sci.b"),
                            QStringLiteral("sci.c")};
    EXPECT_EQ(*readFilteredList(userFile), before + added);
    EXPECT_EQ(lastFetch(userFile), then.addDays(1));
}

QByteArray storedList(const QString& userFile) {
    auto root = hv::store::StorageFile::open(userFile, hv::store::Mode::TransactedRead);
    auto list = root ? root->openStream(QStringLiteral("News\\FilteredList"),
                                        hv::store::Mode::ReadExclusive)
                     : Result<hv::store::Stream>(root.error());
    return list ? list->get(0, list->getSize().valueOr(0)).valueOr({}) : QByteArray("<none>");
}

// Names stored as text and names stored from the received bytes give the same file, whatever
// the lines' encodings and wherever they fall in the filter's blocks.
TEST(NewsGroupList, NamesStoredFromTheirBytesAreStoredAsFromText) {
    QList<QByteArray> lines{"215 list follows"};
    for (int i = 0; i < 3 * 4096 + 50; ++i)
        lines << "grp." + QByteArray::number(i) + " 10 1 y";
    const QByteArray mark = "\xEF\xBB\xBF";
    const std::pair<int, QByteArray> special[] = {
        {100, "alt.example.pictures 5 1 y"},
        {101, "misc.gambling.talk 5 1 y"},
        {102, "lonely.talk"},
        {106, ""},
        {104, "odd@name 1 1 y"},
        {107, "lonely.group"},
        {105, "sci.talk 1 1 y"},
        {4095, mark + "marked.first 1 1 y"},
        {4100, "r\xc3\xa9seau.fr 3 1 y"},
        {4101, "\xf0\x9f\x98\x80.fun 1 1 y"},
        {4102, mark + "marked.inside 1 1 y"},
        {4103, "alt.example.\xc3\xa9t\xc3\xa9 2 1 y"},
        {8197, "caf\xe9.misc 2 1 y"},
        {8198, "na\xc3\xafve.utf8 2 1 y"},
        {8199, mark + "marked.again 1 1 y"},
        {8200, "gambling.caf\xe9 2 1 y"},
        {8201, "half\xc3 2 1 y"},
    };
    for (const auto& [at, line] : special)
        lines[at + 1] = line;
    lines << ".";

    SessionFilter blocking;
    blocking.BlockedGroups << QStringLiteral("alt.example");
    blocking.BlockedWords << BlockedWord{QStringLiteral("gambling"), false}
                          << BlockedWord{QStringLiteral("talk\n"), false};
    Filter none{SessionFilter{}};
    Filter on(blocking);
    QTemporaryDir dir;
    for (const Filter* f : {&none, &on}) {
        SCOPED_TRACE(f == &on ? "filtered" : "not filtered");
        GroupListFilter plain(f->news());
        for (const QByteArray& l : lines)
            plain.addLine(l);
        const QStringList expected = plain.takeNames();
        ASSERT_GT(expected.size(), 3 * 4096);

        QByteArray stored[2];
        for (const bool fromBytes : {false, true}) {
            const QString userFile = dir.filePath(
                QStringLiteral("%1-%2.bdl").arg(f == &on ? 1 : 0).arg(fromBytes ? 1 : 0));
            ASSERT_TRUE(
                hv::store::StorageFile::create(userFile, hv::store::Mode::CreateReadWrite).ok());
            Result<FilteredListWriter> writer = FilteredListWriter::open(userFile, false);
            ASSERT_TRUE(writer.ok());
            GroupListFilter names(f->news());
            if (fromBytes)
                names.sendRecordsTo([&](const NameRecords& b) { return writer->add(b); });
            else
                names.sendTo([&](const QStringList& b) { return writer->add(b); });
            for (const QByteArray& l : lines)
                names.addLine(l);
            EXPECT_TRUE(names.takeNames().isEmpty());
            ASSERT_TRUE(names.status().ok());
            ASSERT_TRUE(writer->finish(QDateTime::currentDateTime(), 1).ok());
            stored[fromBytes] = storedList(userFile);
        }
        QByteArray records; // each name's UTF-8 as a record
        for (const QString& name : expected)
            hv::store::appendRecord(records, name.toUtf8());
        EXPECT_EQ(stored[0], records);
        EXPECT_EQ(stored[1], records);
        const bool filtered = f == &on;
        for (const char* name : {"alt.example.pictures", "misc.gambling.talk", "odd@name",
                                 "alt.example.\xc3\xa9t\xc3\xa9", "gambling.caf\xc3\xa9"})
            EXPECT_EQ(expected.contains(QString::fromUtf8(name)), !filtered) << name;
        for (const char* name :
             {"lonely.group", "r\xc3\xa9seau.fr", "\xf0\x9f\x98\x80.fun", "marked.first",
              "caf\xc3\xa9.misc", "na\xc3\xafve.utf8", "half\xc3\x83"})
            EXPECT_TRUE(expected.contains(QString::fromUtf8(name))) << name;
    }
}

// A long list is filtered on a thread of its own, but each block's names reach the sink on
// the caller's thread, in order; the first failure ends the delivery, and a filter dropped
// mid-list (a Stop) delivers nothing more.
TEST(NewsGroupList, BlocksReachTheSinkInOrderOnTheCallersThread) {
    constexpr int Block = 4096;
    const auto feed = [](GroupListFilter& names, int blocks) {
        for (int i = 0; i < blocks * Block; ++i)
            names.addLine("grp." + QByteArray::number(i) + " 10 1 y");
    };
    const std::thread::id caller = std::this_thread::get_id();
    {
        GroupListFilter names(NewsFilter{});
        QStringList got;
        bool onCaller = true;
        names.sendRecordsTo([&](const NameRecords& block) {
            onCaller = onCaller && std::this_thread::get_id() == caller;
            got << namesOf(block);
            return Status{};
        });
        feed(names, 3);
        names.addLine("last.one 1 1 y");
        EXPECT_TRUE(names.takeNames().isEmpty());
        EXPECT_TRUE(onCaller);
        ASSERT_EQ(got.size(), 3 * Block + 1);
        for (int i = 0; i < 3 * Block; ++i)
            ASSERT_EQ(got[i], QStringLiteral("grp.%1").arg(i));
        EXPECT_EQ(got.last(), QStringLiteral("last.one"));
    }
    {
        GroupListFilter names(NewsFilter{});
        int calls = 0;
        names.sendTo([&](const QStringList&) {
            ++calls;
            return calls == 2 ? Status(hv::Error{5, QStringLiteral("disk full")}) : Status{};
        });
        feed(names, 4);
        names.takeNames();
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(names.status().error(), (hv::Error{5, QStringLiteral("disk full")}));
    }
    int calls = 0;
    {
        GroupListFilter names(NewsFilter{});
        names.sendTo([&](const QStringList&) {
            ++calls;
            return Status{};
        });
        // Each block's names go out as the next is handed over: two of three here.
        feed(names, 3);
        EXPECT_EQ(calls, 2);
    }
    EXPECT_EQ(calls, 2);
}

TEST(NewsGroupList, InvalidUtf8NamesArriveWholeFromAScriptedServer) {
    hv::news::test::FakeNntp fake(
        "200 ok\r\n", [](const QByteArray& cmd) -> hv::news::test::FakeAnswer {
            if (cmd == "CAPABILITIES")
                return {"500 What?\r\n"};
            if (cmd == "MODE READER")
                return {"200 ok\r\n"};
            if (cmd == "LIST")
                return {"215 list\r\ncaf\xe9.misc 2 1 y\r\nr\xc3\xa9seau.fr 3 1 y\r\n.\r\n"};
            return {"205 bye\r\n", true};
        });
    NntpClient client(local(fake.port()));
    ASSERT_TRUE(client.connectToServer().ok());
    GroupListFilter names(NewsFilter{});
    ASSERT_TRUE(fetchGroupList(client, std::nullopt, names, {}).ok());
    EXPECT_EQ(names.takeNames(),
              (QStringList{QStringLiteral("caf\u00e9.misc"), QStringLiteral("r\u00e9seau.fr")}));
}

TEST(NewsGroupList, TypedNamesAndGroupsBlockedAfterSubscribing) {
    SessionFilter tables;
    tables.BlockedGroups << QStringLiteral("alt.example");
    tables.BlockedWords << BlockedWord{QStringLiteral("gambling"), false};
    Filter f(tables);
    struct Case {
        const char* name;
        TypedGroup typed;
    };
    for (const Case& c :
         {Case{"", TypedGroup::Empty}, Case{"rec.gambling.poker", TypedGroup::RestrictedWord},
          Case{"alt.example.pictures", TypedGroup::RestrictedGroup},
          Case{"misc.alt.example.talk", TypedGroup::RestrictedGroup},
          Case{"comp.lang.c", TypedGroup::Accepted}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(checkTypedGroup(f.news(), name), c.typed);
        EXPECT_EQ(isGroupBlocked(f.news(), name),
                  c.typed == TypedGroup::RestrictedWord || c.typed == TypedGroup::RestrictedGroup);
    }
    Filter none{SessionFilter{}};
    EXPECT_FALSE(isGroupBlocked(none.news(), QStringLiteral("alt.example")));

    QStringList subscribed{QStringLiteral("comp.lang.c")};
    EXPECT_EQ(addFromList(subscribed, {}), ListAdd::NoSelection);
    EXPECT_EQ(addFromList(subscribed, QStringLiteral("comp.lang.c")), ListAdd::AlreadySubscribed);
    EXPECT_EQ(addFromList(subscribed, QStringLiteral("rec.pets")), ListAdd::Added);
    EXPECT_EQ(subscribed.size(), 2);
    EXPECT_EQ(findGroups({QStringLiteral("rec.Pets"), QStringLiteral("comp.lang.c"),
                          QStringLiteral("alt.pets.cats")},
                         QStringLiteral("PETS")),
              (QStringList{QStringLiteral("rec.Pets"), QStringLiteral("alt.pets.cats")}));
}

TEST(NewsArticles, BlockedSubjectsAreLeftOutAndLoggedOnce) {
    SessionFilter tables;
    tables.BlockedWords << BlockedWord{QStringLiteral("casino"), false};
    Filter f(tables);
    Ports ports;
    const Overview clean{12,
                         "=?UTF-8?Q?Caf=C3=A9?= =?UTF-8?B?bWVldGluZw==?=",
                         "A <a@example.org>",
                         "Tue, 3 Mar 2026",
                         "<1@x>",
                         "",
                         "4"};
    const std::optional<ArticleRow> row = rowOf(clean, QStringLiteral("rec.food"), f.news(), ports);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, (ArticleRow{12, QStringLiteral("A <a@example.org>"),
                                QStringLiteral("Caf\u00e9meeting"), QStringLiteral("4"),
                                QStringLiteral("Tue, 3 Mar 2026")}));
    EXPECT_TRUE(ports.lines.isEmpty());

    const Overview blocked{12, "Big CASINO night", "A <a@example.org>", "", "<2@x>", "", ""};
    EXPECT_FALSE(rowOf(blocked, QStringLiteral("rec.food"), f.news(), ports).has_value());
    ASSERT_EQ(ports.lines.size(), 1);
    EXPECT_TRUE(
        ports.lines[0].startsWith(QStringLiteral("News: rec.food had unsuitable material on ")));

    const Overview noFrom{12, "Cafe", "", "Tue, 3 Mar 2026", "<3@x>", "", "4"};
    EXPECT_FALSE(rowOf(noFrom, QStringLiteral("rec.food"), f.news(), ports).has_value());
    EXPECT_EQ(ports.lines.size(), 1);

    // A block filtered where the headers arrive (no From: no row, not logged), and its lines
    // logged where the log is kept.
    const Overview alsoBlocked{14, "casino", "B <b@example.org>", "", "<4@x>", "", ""};
    ports.lines.clear();
    qsizetype dropped = 0;
    const QList<Overview> block{clean, blocked, noFrom, alsoBlocked};
    const QList<ArticleRow> rows = blockRows(block, f.news(), &dropped);
    EXPECT_EQ(rows, QList<ArticleRow>{*row});
    EXPECT_EQ(dropped, 2);
    EXPECT_TRUE(ports.lines.isEmpty());
    logBlockedRows(dropped, QStringLiteral("rec.food"), ports);
    EXPECT_EQ(ports.lines.size(), 2);
}

// The window is woken once for blocks added while it has not taken the last ones, and then
// takes them all at once; after its first wake, only once the wake interval has passed; the
// worker's end asks for one more wake when blocks wait without one.
TEST(NewsArticles, HeaderHandoffWakesOnceUntilTakenAndAtTheEnd) {
    const auto rows = [](std::initializer_list<qint64> numbers) {
        QList<ArticleRow> out;
        for (qint64 n : numbers)
            out << ArticleRow{n, QStringLiteral("A"), {}, {}, {}};
        return out;
    };
    HeaderHandoff handoff(std::chrono::milliseconds(0));
    EXPECT_FALSE(handoff.take().has_value());
    EXPECT_FALSE(handoff.end());
    EXPECT_TRUE(handoff.add(rows({10, 9}), 1, 3, 8));
    EXPECT_FALSE(handoff.add(rows({7}), 0, 2, 6));
    EXPECT_FALSE(handoff.end()); // a wake is on its way
    std::optional<HeaderHandoff::Batch> batch = handoff.take();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->rows, rows({10, 9, 7}));
    EXPECT_EQ(batch->blocked, 1);
    EXPECT_EQ(batch->headers, 5);
    EXPECT_EQ(batch->low, 6);
    EXPECT_TRUE(handoff.add(rows({5}), 0, 1, 5));
    batch = handoff.take();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->rows, rows({5}));
    EXPECT_EQ(batch->headers, 1);
    EXPECT_FALSE(handoff.take().has_value());
    EXPECT_FALSE(handoff.end());

    // Within the interval after a wake, blocks wait for the end (or for the window to look).
    HeaderHandoff slow(std::chrono::hours(1));
    EXPECT_TRUE(slow.add(rows({30}), 0, 1, 30));
    ASSERT_TRUE(slow.take().has_value());
    EXPECT_FALSE(slow.add(rows({29}), 0, 1, 29));
    EXPECT_FALSE(slow.add({}, 0, 0, 20)); // a block of deleted articles still moves the mark
    EXPECT_TRUE(slow.end());
    batch = slow.take();
    ASSERT_TRUE(batch.has_value());
    EXPECT_EQ(batch->rows, rows({29}));
    EXPECT_EQ(batch->headers, 1);
    EXPECT_EQ(batch->low, 20);
}

// Overview lines as the server sends them, and the grid row each becomes (none: no row).
TEST(NewsArticles, OverviewLinesBecomeRows) {
    struct Case {
        QByteArray line;
        std::optional<ArticleRow> row;
    };
    const QString from = QStringLiteral("A <a@example.org>");
    const Case cases[] = {
        {"7\tPlain\tA <a@example.org>\tMon, 7 Dec 2026\t<7@x>\t\t120\t3",
         ArticleRow{7, from, QStringLiteral("Plain"), QStringLiteral("3"),
                    QStringLiteral("Mon, 7 Dec 2026")}},
        // Blanks around the fields, extra fields after Lines.
        {"8\t  Spaced out \t A <a@example.org> \t d \t<8@x>\t<7@x>\t1\t 12 \tXref: x",
         ArticleRow{8, from, QStringLiteral("Spaced out"), QStringLiteral("12"),
                    QStringLiteral("d")}},
        // Encoded words beside blanks; UTF-8; invalid UTF-8 read as Latin-1, its no-break
        // space trimmed like any blank.
        {"9\t =?UTF-8?Q?Caf=C3=A9?=  =?UTF-8?B?bWVldGluZw==?= \tA <a@example.org>\t\t<9@x>"
         "\t\t1\t1",
         ArticleRow{9, from, QStringLiteral("Caf\u00e9meeting"), QStringLiteral("1"), {}}},
        {"10\tGr\xc3\xbc\xc3\x9f"
         "e\tA <a@example.org>\t\t<10@x>\t\t1\t1",
         ArticleRow{10, from, QStringLiteral("Gr\u00fc\u00dfe"), QStringLiteral("1"), {}}},
        {"11\tna\xefve\xa0\tA <a@example.org>\t\t<11@x>\t\t1\t\xa0"
         "2",
         ArticleRow{11, from, QStringLiteral("na\u00efve"), QStringLiteral("2"), {}}},
        // Equals signs that start no encoded word, and one just before a word that does.
        {"14\t1+1=2 =\tA <a@example.org>\t\t<14@x>\t\t1\t1",
         ArticleRow{14, from, QStringLiteral("1+1=2 ="), QStringLiteral("1"), {}}},
        {"15\ta==?UTF-8?Q?B?=\tA <a@example.org>\t\t<15@x>\t\t1\t1",
         ArticleRow{15, from, QStringLiteral("a=B"), QStringLiteral("1"), {}}},
        // No From, number 0, too few fields, not a number.
        {"12\tNo sender\t \td\t<12@x>\t\t1\t1", std::nullopt},
        {"0\tZero\tA <a@example.org>\td\t<0@x>\t\t1\t1", std::nullopt},
        {"13\tShort\tA <a@example.org>\td\t<13@x>\t\t1", std::nullopt},
        {"x\tNot a number\tA <a@example.org>\td\t<x@x>\t\t1\t1", std::nullopt},
        {" 9\tBlank before\tA <a@example.org>\td\t<9@x>\t\t1\t1", std::nullopt},
    };
    QList<Overview> block;
    QList<ArticleRow> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const std::optional<Overview> o = Overview::fromLine(c.line);
        const std::optional<ArticleRow> row = o ? decodedRow(*o) : std::nullopt;
        EXPECT_EQ(row, c.row);
        if (o)
            block << *o;
        if (c.row)
            expected << *c.row;
    }
    // Decoded as one block, each row's texts following the last one's in a shared string.
    EXPECT_EQ(decodedRows(block), expected);
}

TEST(NewsArticles, TextIsDecodedMaskedLoggedAndCut) {
    ArticleText a;
    for (const QByteArray& l :
         {QByteArray("From: =?ISO-8859-1?Q?Ren=E9?= <r@example.org>"), QByteArray("Subject: Hi"),
          QByteArray("Content-Type: text/plain; charset=\"iso-8859-1\""),
          QByteArray("Content-Transfer-Encoding: quoted-printable"), QByteArray(),
          QByteArray("Caf=E9 and a very long ="), QByteArray("line"), QByteArray("casino")})
        a.addLine(l);
    EXPECT_EQ(a.from(), QStringLiteral("Ren\u00e9 <r@example.org>"));
    EXPECT_EQ(a.body(), QStringLiteral("Caf\u00e9 and a very long line\r\ncasino\r\n"));

    SessionFilter tables;
    tables.BlockedWords << BlockedWord{QStringLiteral("casino"), false};
    Filter f(tables);
    Ports ports;
    const QString shown = articleDisplayText(a.body(), QStringLiteral("rec.x"), f.news(), ports);
    EXPECT_FALSE(shown.contains(QStringLiteral("casino")));
    EXPECT_TRUE(shown.contains(hv::filter::Mask));
    ASSERT_EQ(ports.lines.size(), 1);
    EXPECT_TRUE(
        ports.lines[0].startsWith(QStringLiteral("News: rec.x had unsuitable content on ")));

    struct Case {
        qsizetype length;
        qsizetype shown;
    };
    for (const Case& c :
         {Case{40000, 31999}, Case{32001, 31999}, Case{32000, 32000}, Case{10, 10}}) {
        Ports p;
        EXPECT_EQ(articleDisplayText(QString(c.length, QLatin1Char('a')), {}, f.news(), p).size(),
                  c.shown)
            << c.length;
        EXPECT_TRUE(p.lines.isEmpty());
    }
}

TEST(NewsArticles, ComposeRequestsAndScrapbookNames) {
    EXPECT_EQ(replyRequest(QStringLiteral("a@example.org"), QStringLiteral("rec.x"),
                           QStringLiteral("Hello")),
              (ComposeRequest{4,
                              QStringLiteral("a@example.org"),
                              QStringLiteral("rec.x"),
                              QStringLiteral("Re: Hello"),
                              {},
                              -1}));
    EXPECT_EQ(
        forwardRequest(QStringLiteral("Hello"), QStringLiteral("one\r\n\r\ntwo")),
        (ComposeRequest{
            2, {}, {}, QStringLiteral("FWD: Hello"), QStringLiteral(" > one\r\n > two\r\n"), 0}));
    EXPECT_EQ(postRequest(QStringLiteral("rec.x")),
              (ComposeRequest{3, {}, QStringLiteral("rec.x"), {}, {}, -1}));

    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("7F.bdl"));
    ASSERT_TRUE(hv::store::StorageFile::create(files, hv::store::Mode::CreateReadWrite).ok());
    Result<QString> first = saveArticleToScrapbook(files, QStringLiteral("NewsArticle.txt"),
                                                   QStringLiteral("text one"));
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, QStringLiteral("NewsArticle.txt"));
    Result<QString> again = saveArticleToScrapbook(files, QStringLiteral("newsarticle.TXT"),
                                                   QStringLiteral("text two"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().number, NameTakenError);
    Result<QString> longName =
        saveArticleToScrapbook(files, QString(40, QLatin1Char('n')), QStringLiteral("x"));
    ASSERT_TRUE(longName.ok());
    EXPECT_EQ(longName->size(), 29);
    EXPECT_EQ(hv::scrapbook::listStoredItems(files)->size(), 2);
}

} // namespace
