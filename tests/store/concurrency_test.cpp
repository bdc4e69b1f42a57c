/*
 * Tests that two transacted roots opened on one file each keep their own snapshot, and that commit
 * accepts or refuses their changes according to what each root read and wrote. It then checks that
 * writers running in threads or child processes lose nothing. The helpers reopen the stream Log
 * exclusively for every action: to append at its end, to overwrite its first line, to read it all,
 * or to commit and reduce the status to a number. Each table case starts from a fresh file whose
 * log holds one and two, runs its steps on roots a and b, releases both and compares the log read
 * back by path.
 */
#include "store/storage.h"
#include "store/usage.h"
#include "workers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace hv::store;
using storetest::linesOf;
using storetest::Outcome;

namespace {

const QString LogName = QStringLiteral("Log");

// Failures here use EXPECT rather than ASSERT, because a gtest fatal assertion cannot return from
// a function that returns a value; a default Stream is handed back instead.
Stream logOf(Storage& root) {
    auto s = root.openStream(LogName, Mode::ReadWriteExclusive);
    EXPECT_TRUE(s.ok());
    return s.valueOr(Stream());
}

// ASSERT is allowed here because the function returns void; a failure returns only from this
// helper, and the calling lambda still goes on to its commits.
void append(Storage& root, const QString& text) {
    Stream log = logOf(root);
    ASSERT_TRUE(log.seekToEnd().ok());
    ASSERT_TRUE(log.putString(text).ok());
}

// Reads the first line, then writes one of the same length over it.
void rewriteFirst(Storage& root, const QString& text) {
    // The line is read before it is written, so the rewrite follows a read of that range, as the
    // case of two rewrites of what both read needs; seek(0) returns to the line's start so ONE or
    // uno, three characters like one, overwrite it in place.
    Stream log = logOf(root);
    ASSERT_TRUE(log.getString().ok());
    log.seek(0);
    ASSERT_TRUE(log.putString(text).ok());
}

// A line that fails to read is put in the list as <error> instead of stopping, so the caller's
// comparison prints where it went wrong.
QStringList readAll(Storage& root) {
    Stream log = logOf(root);
    QStringList out;
    while (!log.eof())
        out << log.getString().valueOr(QStringLiteral("<error>"));
    return out;
}

// Gives 0 on success and the error's number otherwise, so EXPECT_EQ can compare against 0 or
// Refused and print the number on a mismatch.
int commitCode(Storage& root) {
    hv::Status s = root.commit(CommitDefault);
    return s ? 0 : s.error().number;
}

// The number a commit is expected to give when another root first committed a change that clashes
// with it.
constexpr int Refused = int(Errc::NotCurrent);

// One scenario: a label for the trace, the steps run on two roots over the same file, and the
// lines the log must hold afterwards.
struct Case {
    const char* name;
    std::function<void(Storage& a, Storage& b)> steps;
    QStringList log; // the log afterwards; empty when it is gone
};

TEST(StorageSnapshots, TwoRootsFollowTheCommitRules) {
    const Case cases[] = {
        {"appends of both roots are kept, the second writer not held up by the first",
         [](Storage& a, Storage& b) {
             // Both roots append at the end of their own two-line snapshot; b commits first, so bb
             // follows two and a's later commit puts aa after it, giving one, two, bb, aa.
             append(a, QStringLiteral("aa"));
             append(b, QStringLiteral("bb"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(commitCode(a), 0);
         },
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("bb"),
          QStringLiteral("aa")}},
        {"the second of two rewrites of what both read is refused",
         [](Storage& a, Storage& b) {
             // Both rewrites follow a read of one from the same snapshot; a lands first, so b's
             // rewrite rests on a line that has since changed and is refused, leaving ONE, two.
             rewriteFirst(a, QStringLiteral("ONE"));
             rewriteFirst(b, QStringLiteral("uno"));
             EXPECT_EQ(commitCode(a), 0);
             EXPECT_EQ(commitCode(b), Refused);
         },
         {QStringLiteral("ONE"), QStringLiteral("two")}},
        {"a rewrite and another root's append both land",
         [](Storage& a, Storage& b) {
             // A rewrite of the first line and an append at the end touch different ranges, so
             // both commit even with b going first.
             rewriteFirst(a, QStringLiteral("ONE"));
             append(b, QStringLiteral("bb"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(commitCode(a), 0);
         },
         {QStringLiteral("ONE"), QStringLiteral("two"), QStringLiteral("bb")}},
        {"destroying a stream another root appended to meanwhile is refused",
         [](Storage& a, Storage& b) {
             // b's appended line is committed first, so a's destroy, made from the older snapshot,
             // is refused and the log keeps bb.
             ASSERT_TRUE(a.destroyElement(LogName).ok());
             append(b, QStringLiteral("bb"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(commitCode(a), Refused);
         },
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("bb")}},
        {"appending to a stream another root destroyed meanwhile is refused",
         [](Storage& a, Storage& b) {
             // In the opposite order the destroy lands first and b's append is refused; the
             // expected log is empty, which the check below reads as the stream being gone.
             append(b, QStringLiteral("bb"));
             ASSERT_TRUE(a.destroyElement(LogName).ok());
             EXPECT_EQ(commitCode(a), 0);
             EXPECT_EQ(commitCode(b), Refused);
         },
         {}},
        {"renaming a stream another root rewrote meanwhile is refused",
         [](Storage& a, Storage& b) {
             // The rename comes from a snapshot older than b's committed rewrite and is refused,
             // so the stream keeps the name Log and holds ONE.
             ASSERT_TRUE(a.renameElement(LogName, QStringLiteral("Journal")).ok());
             rewriteFirst(b, QStringLiteral("ONE"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(commitCode(a), Refused);
         },
         {QStringLiteral("ONE"), QStringLiteral("two")}},
        {"a last line made longer is refused after another root appended",
         [](Storage& a, Storage& b) {
             // After a reads one its position is the start of the second line, so two, longer
             // replaces two and runs past the old end; b's bb is committed there first, so a is
             // refused.
             Stream log = logOf(a);
             ASSERT_TRUE(log.getString().ok());
             ASSERT_TRUE(log.putString(QStringLiteral("two, longer")).ok());
             append(b, QStringLiteral("bb"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(commitCode(a), Refused);
         },
         {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("bb")}},
        {"a stream emptied and refilled by both roots: the second is refused",
         [](Storage& a, Storage& b) {
             // Each root reads both lines, then recreates Log and writes its own single line; a's
             // one-line stream lands first and b's replacement of the two-line log is refused.
             for (Storage* r : {&a, &b}) {
                 ASSERT_TRUE(readAll(*r).size() == 2);
                 auto s = r->createStream(LogName, Mode::CreateReadWrite);
                 ASSERT_TRUE(s.ok());
                 ASSERT_TRUE(
                     s->putString(r == &a ? QStringLiteral("a") : QStringLiteral("b")).ok());
             }
             EXPECT_EQ(commitCode(a), 0);
             EXPECT_EQ(commitCode(b), Refused);
         },
         {QStringLiteral("a")}},
        {"a root reads its snapshot until it commits, then the new state",
         [](Storage& a, Storage& b) {
             // a reads its snapshot before b changes anything; after b commits ONE and bb, a still
             // sees two lines, and only its own commit, with nothing written, brings it to the
             // three-line state.
             EXPECT_EQ(logOf(a).getString().valueOr({}), QStringLiteral("one"));
             rewriteFirst(b, QStringLiteral("ONE"));
             append(b, QStringLiteral("bb"));
             EXPECT_EQ(commitCode(b), 0);
             EXPECT_EQ(readAll(a), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
             EXPECT_EQ(commitCode(a), 0);
             EXPECT_EQ(readAll(a).size(), 3);
         },
         {QStringLiteral("ONE"), QStringLiteral("two"), QStringLiteral("bb")}},
        {"the same new name made by both roots: the second is refused",
         [](Storage& a, Storage& b) {
             // New and new differ only in case, and one is a stream while the other is a storage,
             // yet the second commit is still refused.
             ASSERT_TRUE(a.createStream(QStringLiteral("New"), Mode::CreateReadWrite).ok());
             ASSERT_TRUE(b.createStorage(QStringLiteral("new"), Mode::CreateReadWrite).ok());
             EXPECT_EQ(commitCode(a), 0);
             EXPECT_EQ(commitCode(b), Refused);
         },
         {QStringLiteral("one"), QStringLiteral("two")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so no file carries over from one case to the next.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.bdl"));
        {
            // The first root and its log go out of scope at the closing brace, before the two
            // transacted roots open the path.
            auto root = StorageFile::create(path, Mode::CreateReadWrite);
            ASSERT_TRUE(root.ok());
            auto log = root->createStream(LogName, Mode::CreateReadWrite);
            ASSERT_TRUE(log->putString(QStringLiteral("one")).ok());
            ASSERT_TRUE(log->putString(QStringLiteral("two")).ok());
        }
        auto a = StorageFile::open(path, Mode::TransactedReadWrite);
        auto b = StorageFile::open(path, Mode::TransactedReadWrite);
        ASSERT_TRUE(a.ok() && b.ok());
        c.steps(*a, *b);
        // Both roots are released before linesOf reads the file by path.
        a->release();
        b->release();
        const QStringList after = linesOf(path, LogName);
        // An empty expected log stands for a destroyed stream: linesOf then gives a single line
        // that begins with the FileNotFound number.
        if (c.log.isEmpty()) {
            ASSERT_EQ(after.size(), 1);
            EXPECT_TRUE(after.first().startsWith(QString::number(int(Errc::FileNotFound))));
        } else {
            EXPECT_EQ(after, c.log);
        }
    }
}

TEST(StorageSnapshots, AChangeHeldInAnotherProcessDoesNotHoldUpACommit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.bdl"));
    ASSERT_TRUE(storetest::prepareFile(path));
    QProcess holder;
    // The child gets hold and the path; the test waits up to 10 s for its held line, so the
    // child's change is in place before the writer starts.
    holder.start(QStringLiteral(CHILD_PATH), {QStringLiteral("hold"), path});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    // The writer must finish both rounds while the holder is still alive; the holder is killed
    // only afterwards.
    const Outcome o = storetest::mixedWriter(path, QStringLiteral("w"), 2);
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(o.done, 2) << o.firstError.toStdString();
    EXPECT_EQ(o.failures, 0) << o.firstError.toStdString();
    // The log ends up with exactly the writer's two lines.
    EXPECT_EQ(linesOf(path, LogName), (QStringList{QStringLiteral("w 0"), QStringLiteral("w 1")}));
}

// Several writers at once, each round in its own roots: every append present once and in its
// writer's order, no increment of the counter lost, every record read whole, every item made.
TEST(StorageSnapshots, ConcurrentWritersLoseNothing) {
    // Whether the writers run as child processes or as threads, and how many of them; all four
    // combinations run below.
    struct Setup {
        bool processes;
        int writers;
    };
    constexpr int Rounds = 10;
    for (const Setup setup : {Setup{false, 2}, Setup{false, 4}, Setup{true, 2}, Setup{true, 4}}) {
        SCOPED_TRACE(std::string(setup.processes ? "processes " : "threads ") +
                     std::to_string(setup.writers));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.bdl"));
        ASSERT_TRUE(storetest::prepareFile(path));
        QList<Outcome> writers;
        Outcome reader;
        if (setup.processes) {
            std::vector<std::unique_ptr<QProcess>> children;
            // The loop runs up to writers inclusive: the extra child, at index writers, is the
            // reader, asked for Rounds * 4 reads, which is 40 with 10 rounds.
            for (int w = 0; w <= setup.writers; ++w) {
                auto p = std::make_unique<QProcess>();
                if (w < setup.writers)
                    p->start(QStringLiteral(CHILD_PATH),
                             {QStringLiteral("mixed"), path, QStringLiteral("w%1").arg(w),
                              QString::number(Rounds)});
                else
                    p->start(QStringLiteral(CHILD_PATH),
                             {QStringLiteral("read"), path, QString::number(Rounds * 4)});
                children.push_back(std::move(p));
            }
            for (int w = 0; w <= setup.writers; ++w) {
                // Each child gets up to 120 s, then its standard output is parsed into an Outcome.
                ASSERT_TRUE(children[w]->waitForFinished(120000));
                // The conditional picks the target: a writer's result is appended to writers, the
                // reader's is assigned to reader.
                const Outcome o =
                    Outcome::parse(QString::fromUtf8(children[w]->readAllStandardOutput()));
                (w < setup.writers ? writers.emplace_back(o) : reader) = o;
            }
        } else {
            // The list is sized before any thread starts, so each thread writes only its own slot
            // and none of them resizes the list.
            writers.resize(setup.writers);
            std::vector<std::thread> threads;
            for (int w = 0; w < setup.writers; ++w)
                threads.emplace_back([&, w] {
                    writers[w] = storetest::mixedWriter(path, QStringLiteral("w%1").arg(w), Rounds);
                });
            // The reader runs alongside the writers and makes Rounds * 4 reads.
            threads.emplace_back([&] { reader = storetest::recordReader(path, Rounds * 4); });
            for (auto& t : threads)
                t.join();
        }
        for (const Outcome& o : writers) {
            EXPECT_EQ(o.failures, 0) << o.firstError.toStdString();
            EXPECT_EQ(o.done, Rounds);
        }
        EXPECT_EQ(reader.failures, 0) << reader.firstError.toStdString();
        const QStringList log = linesOf(path, LogName);
        // Each writer appends one line per round, so 4 writers give 40 lines; the first line is
        // printed on a mismatch.
        ASSERT_EQ(log.size(), setup.writers * Rounds) << log.value(0).toStdString();
        for (int w = 0; w < setup.writers; ++w) {
            // The lines with one writer's prefix, such as w1 followed by a space, must be exactly
            // w1 0 through w1 9 in that order: none missing, repeated or out of order.
            const QStringList mine = log.filter(QRegularExpression(QStringLiteral("^w%1 ").arg(w)));
            QStringList expected;
            for (int i = 0; i < Rounds; ++i)
                expected << QStringLiteral("w%1 %2").arg(w).arg(i);
            EXPECT_EQ(mine, expected);
        }
        // The first line of Counter must equal the total number of rounds across all writers, so
        // no increment was lost.
        EXPECT_EQ(linesOf(path, QStringLiteral("Counter")).value(0).toInt(),
                  setup.writers * Rounds);
        auto usageRoot = StorageFile::open(path, Mode::TransactedRead);
        auto usage =
            readUsage(*usageRoot->openStream(QStringLiteral("Usage"), Mode::ReadExclusive));
        ASSERT_TRUE(usage.ok()) << usage.error().display().toStdString();
        // One usage record per writer round.
        EXPECT_EQ(usage->size(), setup.writers * Rounds);
        usageRoot->release();
        // One more pass of the record reader, after all writers are done, must complete.
        EXPECT_EQ(storetest::recordReader(path, 1).done, 1);
        auto root = StorageFile::open(path, Mode::TransactedRead);
        auto items = root->openStorage(QStringLiteral("Items"), Mode::ReadExclusive);
        // Items holds one entry per writer round, so 20 with 2 writers.
        EXPECT_EQ(items->entries()->size(), setup.writers * Rounds);
    }
}

} // namespace
