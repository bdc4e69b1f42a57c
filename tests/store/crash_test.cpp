#include "store/storage.h"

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
        QThread::usleep(random.bounded(200000));
        ::kill(pid_t(writer.processId()), SIGKILL);
        writer.waitForFinished();

        auto root = StorageFile::open(path, Mode::TransactedRead);
        ASSERT_TRUE(root.ok()) << root.error().display().toStdString();
        auto lines = root->openStream(QStringLiteral("Lines"), Mode::ReadExclusive);
        ASSERT_TRUE(lines.ok());
        qint64 lastOffset = -1;
        while (!lines->eof()) {
            const qint64 at = lines->position();
            auto line = lines->getString();
            ASSERT_TRUE(line.ok());
            ASSERT_EQ(line->toLongLong(), at);
            lastOffset = at;
        }
        const qint64 size = *lines->getSize();
        ASSERT_GE(size, lastSize);
        lastSize = size;
        if (lastOffset >= 0) {
            auto counter = root->openStream(QStringLiteral("Counter"), Mode::ReadExclusive);
            ASSERT_TRUE(counter.ok());
            EXPECT_EQ(counter->getString()->toLongLong(), lastOffset);
        }
    }
    EXPECT_GT(lastSize, 0);
}
