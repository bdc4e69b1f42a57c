/*
 * Kills writer child processes with SIGKILL at random moments, then reopens the file read-only and
 * checks that it opens and holds a state some commit could have left. The rounds reuse one file,
 * so its content grows across rounds, and each check compares with what the previous round saw.
 * The random seed goes into the trace so a failing run can be repeated.
 */
#include "store/storage.h"

#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

using namespace hv::store;

// Kills a writing process at random moments; every time the file must open and hold exactly the
// state of some commit: the counter names the offset of the last line, and lines only grow.
TEST(StorageCrash, KilledWriterLeavesTheLastCommittedState) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash.bdl"));
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite).ok());
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    qint64 lastSize = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(CHILD_PATH), {QStringLiteral("write"), path});
        ASSERT_TRUE(writer.waitForStarted());
        writer.waitForReadyRead(5000); // at least one commit under way
        // A random delay of up to 0.2 s before the kill, so it lands at different points of the
        // work under way.
        QThread::usleep(random.bounded(200000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();

        auto root = StorageFile::open(path, Mode::TransactedRead);
        ASSERT_TRUE(root.ok()) << root.error().display().toStdString();
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadExclusive);
        ASSERT_TRUE(lines.ok());
        qint64 lastOffset = -1;
        while (!lines->eof()) {
            // Each line must hold the offset it starts at, so the first line reads 0; a torn or
            // misplaced line shows as a mismatch.
            const qint64 at = lines->position();
            auto line = lines->getString();
            ASSERT_TRUE(line.ok());
            ASSERT_EQ(line->toLongLong(), at);
            lastOffset = at;
        }
        const qint64 size = *lines->getSize();
        // The stream never shrinks from one round to the next, so a state once seen is never lost.
        ASSERT_GE(size, lastSize);
        lastSize = size;
        // When there is at least one line, Counter must name the last line's offset, showing the
        // counter and the lines come from the same commit.
        if (lastOffset >= 0) {
            auto counter = root->openStream(QStringLiteral("Counter"), Mode::ReadExclusive);
            ASSERT_TRUE(counter.ok());
            EXPECT_EQ(counter->getString()->toLongLong(), lastOffset);
        }
    }
    EXPECT_GT(lastSize, 0);
}

// Two writers whose transacted roots overlap, killed at random moments: each writer's lines stay
// whole, in order and without a gap, and its counter names its last line, so every commit landed
// whole or not at all and no commit of one writer lost the other's.
TEST(StorageCrash, KilledOverlappingWritersLoseNoCommit) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crash.bdl"));
    {
        auto root = StorageFile::create(path, Mode::CreateReadWrite);
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite).ok());
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(seed);
    QRandomGenerator random(seed);
    const QStringList tags{QStringLiteral("A"), QStringLiteral("B")};
    qint64 lastCount = 0;
    for (int round = 0; round < 15; ++round) {
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString& tag : tags) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(CHILD_PATH), {QStringLiteral("tagged"), path, tag});
            ASSERT_TRUE(p->waitForStarted());
            writers.push_back(std::move(p));
        }
        // Waits up to 5 s for output from each writer, so both are under way before any kill.
        for (auto& p : writers)
            p->waitForReadyRead(5000);
        for (auto& p : writers) {
            // Each writer is killed after its own random delay of up to 0.15 s, so the two die at
            // different points.
            QThread::usleep(random.bounded(150000));
            ::kill(pid_t(p->processId()), SIGKILL);
            p->waitForFinished();
        }

        auto root = StorageFile::open(path, Mode::TransactedRead);
        ASSERT_TRUE(root.ok()) << root.error().display().toStdString();
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadExclusive);
        ASSERT_TRUE(lines.ok());
        QMap<QString, qint64> next;
        qint64 count = 0;
        while (!lines->eof()) {
            auto line = lines->getString();
            ASSERT_TRUE(line.ok()) << line.error().display().toStdString();
            // A line is a tag, a space and a number; the number must be the next one expected for
            // that tag, starting at 0, so A 0, B 0, A 1 passes while a gap or a repeat fails.
            const QString tag = line->section(QLatin1Char(' '), 0, 0);
            ASSERT_EQ(line->section(QLatin1Char(' '), 1).toLongLong(), next.value(tag))
                << line->toStdString();
            next[tag] = next.value(tag) + 1;
            ++count;
        }
        // The total line count never drops between rounds.
        ASSERT_GE(count, lastCount);
        lastCount = count;
        for (const QString& tag : tags) {
            auto counter = root->openStream(tag, Mode::ReadExclusive);
            // A tag with no lines must have no counter stream; otherwise its counter equals its
            // last number, so 4 after A 0 through A 4.
            if (!next.contains(tag)) {
                EXPECT_FALSE(counter.ok());
                continue;
            }
            ASSERT_TRUE(counter.ok());
            EXPECT_EQ(counter->getString()->toLongLong(), next.value(tag) - 1);
        }
    }
    EXPECT_GT(lastCount, 0);
}
