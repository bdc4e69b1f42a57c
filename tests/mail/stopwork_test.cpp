/*
 * Tests that long mail operations keep asking a `StopCheck` and give up with `StoppedNumber` once
 * it answers stop. The two operations are parsing a large multipart message into part files and
 * copying a part file into a storage file. `CountingStop` builds a check that counts the questions
 * and says stop from a chosen question on. Each test therefore runs once without stopping, to
 * learn how often the check is asked, then stops at chosen questions. It checks that no question
 * followed the stop and, for the store, that no item was left.
 */
#include "mail/mimeparse.h"
#include "mail/partstore.h"

#include "scrapbook/storedfiles.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::mail;

namespace {

// The fixed seed makes the bytes repeat from run to run. `fillRange` fills `size / 4` 32-bit
// words; both sizes used here (3 MiB, and 3 MiB + 1000) divide by 4, so every byte is written.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    return data;
}

// Returns true only when the file opens and every byte is written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A StopCheck that says "stop" at its nth question (never for 0) and counts the questions.
struct CountingStop {
    int stopAt = 0;
    int asked = 0;
    StopCheck check() {
        // `asked` is counted before the comparison. With `stopAt` 3 the answers are false, false,
        // true, true and so on. With `stopAt` 0 the answer is always false, because `asked` is at
        // least 1.
        return [this] { return ++asked == stopAt || (stopAt > 0 && asked > stopAt); };
    }
};

class StopWorkTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
};

// Large enough that the parse and the writing of the part both move through several windows.
TEST_F(StopWorkTest, ParseOfALargeMessageEndsWhereStopIsSeen) {
    const QByteArray data = randomBytes(3 * 1024 * 1024, 11);
    const QByteArray b64 = data.toBase64();
    QByteArray wrapped;
    // Wraps the base64 text into lines of 76 characters ending in CRLF, the usual MIME line shape;
    // the part is about 4 MiB of text.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        wrapped += b64.mid(i, 76) + "\r\n";
    ASSERT_TRUE(
        writeFile(path("big.eml"), "From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                                   "Content-Type: multipart/mixed; boundary=\"z\"\r\n\r\n--z\r\n"
                                   "Content-Type: text/plain\r\n\r\nsee file\r\n--z\r\n"
                                   "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
                                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                                       wrapped + "--z--\r\n"));
    ASSERT_TRUE(QDir().mkpath(path("parts")));

    CountingStop never;
    auto whole = parseMessageFile(path("big.eml"), path("parts"), never.check());
    ASSERT_TRUE(whole.ok()) << whole.error().display().toStdString();
    ASSERT_EQ(whole->parts.size(), 1);
    QFile part(whole->parts[0].path);
    ASSERT_TRUE(part.open(QIODevice::ReadOnly));
    // The decoded part must match the random bytes exactly.
    EXPECT_EQ(part.readAll(), data);
    // Asked all along the way, not once before or after.
    const int questions = never.asked;
    // More than four questions shows the check is polled throughout the work, not once at either
    // end.
    ASSERT_GT(questions, 4);

    // The first question, one in the middle and the last (while the part is written out).
    for (const int at : {1, questions / 2, questions}) {
        CountingStop stop{at};
        auto cut = parseMessageFile(path("big.eml"), path("parts"), stop.check());
        ASSERT_FALSE(cut.ok()) << at;
        EXPECT_EQ(cut.error().number, StoppedNumber) << at;
        // `asked` equal to `at` means the parse asked nothing more once it was told to stop.
        EXPECT_EQ(stop.asked, at) << "went on reading after Stop";
    }
}

TEST_F(StopWorkTest, PartCopyStoppedBetweenBlocksLeavesNothing) {
    const QString files = path("1F.bdl");
    // Each run starts from a newly created, empty storage file.
    ASSERT_TRUE(hv::store::StorageFile::create(files, hv::store::Mode::CreateWrite).ok());
    const QByteArray data = randomBytes(3 * 1024 * 1024 + 1000, 5);
    ASSERT_TRUE(writeFile(path("part1"), data));

    // 3 MiB + 1000 bytes makes four 1 MiB blocks and four questions, so 1, 2 and 4 cover the
    // first, a middle and the last question.
    for (const int at : {1, 2, 4}) {
        CountingStop stop{at};
        auto stored = storePartFile(files, path("part1"), QStringLiteral("big.bin"), stop.check());
        ASSERT_FALSE(stored.ok()) << at;
        EXPECT_EQ(stored.error().number, StoppedNumber) << at;
        EXPECT_EQ(stop.asked, at);
        auto items = hv::scrapbook::listStoredItems(files);
        ASSERT_TRUE(items.ok());
        // The storage must list no items after each stopped copy, so no partial stream is left
        // behind.
        EXPECT_TRUE(items->isEmpty()) << at;
    }

    CountingStop never;
    // The name is given with a leading `../`; the stored name comes back as plain `big.bin`.
    auto stored = storePartFile(files, path("part1"), QStringLiteral("../big.bin"), never.check());
    ASSERT_TRUE(stored.ok()) << stored.error().display().toStdString();
    EXPECT_EQ(*stored, QStringLiteral("big.bin"));
    EXPECT_EQ(never.asked, 4); // between blocks of 1 MiB
    auto root = hv::store::StorageFile::open(files, hv::store::Mode::ReadExclusive);
    ASSERT_TRUE(root.ok());
    auto stream = root->openStream(*stored, hv::store::Mode::ReadExclusive);
    ASSERT_TRUE(stream.ok());
    // Asking for one byte more than the data holds must return exactly the data, which proves the
    // stream has the right length and content.
    EXPECT_EQ(stream->get(0, data.size() + 1).valueOr({}), data);
}

} // namespace
