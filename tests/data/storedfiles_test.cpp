/*
 * Tests how scrapbook items are kept as streams in a storage file. safeItemName cleans a proposed
 * name. freeItemName then finds one not yet taken, ignoring case, by inserting "(n)" before the
 * extension. StoreFileItem and StoreTextItem write the content under that name and return it, and
 * listStoredItems lists what is stored.
 */
#include "scrapbook/storedfiles.h"

#include "store/storage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::scrapbook;
using namespace hv::store;

namespace {

// Only the last path part is kept, whether it is split by '/' or '\'. Empty, "." and ".." names
// become "file". Leading dashes, dots and spaces are stripped, and control characters, ':' and '!'
// are dropped. Long names are cut to ElementNameLimit while the extension is kept: 40 x's plus
// ".pdf" become 27 x's plus ".pdf", 31 characters, the same length as the cut without an
// extension.
TEST(StoredFiles, SafeItemNamesHaveNoPathNoControlsAndFitTheLimit) {
    const QString longStem(40, QLatin1Char('x'));
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
        {QStringLiteral("C:\\Windows\\evil.exe"), QStringLiteral("evil.exe")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("."), QStringLiteral("file")},
        {QStringLiteral("dir/"), QStringLiteral("file")},
        {QString(), QStringLiteral("file")},
        {QStringLiteral("-rf"), QStringLiteral("rf")},
        {QStringLiteral(".bashrc"), QStringLiteral("bashrc")},
        {QStringLiteral(" --.x.txt "), QStringLiteral("x.txt")},
        {QStringLiteral("a\nb\tc\x7f.txt"), QStringLiteral("abc.txt")},
        {QStringLiteral("Re: hello!.txt"), QStringLiteral("Re hello.txt")},
        {longStem + QStringLiteral(".pdf"), QString(27, QLatin1Char('x')) + QStringLiteral(".pdf")},
        {longStem, QString(31, QLatin1Char('x'))},
        // A character outside the BMP is never cut in half.
        {QString(30, QLatin1Char('y')) + QStringLiteral("\U0001F600z"),
         QString(30, QLatin1Char('y'))},
    };
    for (const auto& [proposed, expected] : cases) {
        SCOPED_TRACE(proposed.toStdString());
        const QString safe = safeItemName(proposed);
        EXPECT_EQ(safe, expected);
        // In the emoji case, 30 y's plus a two-unit surrogate pair plus z is 33 units. Cutting at
        // 31 would split the pair, so the pair and the z are both dropped.
        EXPECT_LE(safe.size(), ElementNameLimit);
    }
}

// SetUp creates an empty 1F.bdl, so each test starts with no stored items.
class StoredFilesFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("1F.bdl"));

    void SetUp() override { ASSERT_TRUE(StorageFile::create(path, Mode::CreateWrite).ok()); }

    // The counter is static, so source names stay distinct across every test in the run. The QFile
    // is closed when it goes out of scope at return, so the bytes are on disk before the path is
    // used.
    QString plainFile(const QByteArray& bytes) {
        static int n = 0;
        const QString p = dir.filePath(QStringLiteral("tmp%1").arg(++n));
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return p;
    }

    // Returns "<missing>" or "<error>" instead of the content, so a failed lookup shows up as an
    // unequal value rather than a crash.
    QByteArray item(const QString& name) {
        auto root = StorageFile::open(path, Mode::ReadExclusive);
        auto stream = root->openStream(name, Mode::ReadExclusive);
        if (!stream)
            return "<missing>";
        return stream->get(0, stream->getSize().valueOr(0)).valueOr("<error>");
    }
};

// The binary starts with an SQLite header and carries 3 MiB of zeros, so content that resembles
// another file format, and content of that size, must be stored unchanged.
TEST_F(StoredFilesFile, FilesAreStoredByteForByteUnderFreeNames) {
    QByteArray binary("SQLite format 3\0", 16); // looks like a compound file; still just bytes
    binary += QByteArray(3 << 20, '\0') + "end";
    struct Case {
        QByteArray bytes;
        QString proposed;
        QString stored;
    };
    // DATA.DB clashes with data.db, ignoring case, and becomes DATA(2).DB. "../data.db" is cleaned
    // to data.db. That name and data(2).db are both taken, so it becomes data(3).db.
    const Case cases[] = {
        {binary, QStringLiteral("data.db"), QStringLiteral("data.db")},
        {QByteArray(), QStringLiteral("empty.txt"), QStringLiteral("empty.txt")},
        {"second", QStringLiteral("DATA.DB"), QStringLiteral("DATA(2).DB")},
        {"third", QStringLiteral("../data.db"), QStringLiteral("data(3).db")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposed.toStdString());
        const QString source = plainFile(c.bytes);
        auto name = StoreFileItem(path, source, c.proposed);
        ASSERT_TRUE(name.ok()) << name.error().display().toStdString();
        EXPECT_EQ(*name, c.stored);
        EXPECT_EQ(item(c.stored), c.bytes);
        QFile left(source);
        ASSERT_TRUE(left.open(QIODevice::ReadOnly));
        EXPECT_EQ(left.readAll(), c.bytes); // the working copy is untouched
    }
    // Storing later items under names that clash never overwrote the first item.
    EXPECT_EQ(item(QStringLiteral("data.db")), binary); // never replaced
    auto items = listStoredItems(path);
    ASSERT_TRUE(items.ok());
    EXPECT_EQ(items->size(), 4);
}

// "message.txt" clashes with "Message.txt" when case is ignored and gets "(2)", while the first
// item keeps its name exactly as proposed.
TEST_F(StoredFilesFile, TextItemComesBackWholeAndTakenNamesAreKept) {
    const QString text = QStringLiteral("From: a@example.org\r\nSubject: x\n\nline one\nline two");
    auto first = StoreTextItem(path, QStringLiteral("Message.txt"), text);
    auto second = StoreTextItem(path, QStringLiteral("message.txt"), QStringLiteral("other"));
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, QStringLiteral("Message.txt"));
    EXPECT_EQ(*second, QStringLiteral("message(2).txt"));
    auto root = StorageFile::open(path, Mode::ReadExclusive);
    auto stream = root->openStream(*first, Mode::ReadExclusive);
    // CRLF and bare LF line ends both come back unchanged, and the whole stream is consumed.
    EXPECT_EQ(stream->getString().valueOr({}), text);
    EXPECT_TRUE(stream->eof());
}

// The proposed name is already 31 characters. Each free name is created before the next lookup, so
// every call must find a new one. By the twelfth, the stem is cut to 23 so that "(12).txt" still
// fits: 23 + 4 + 4 = 31.
TEST_F(StoredFilesFile, NextFreeNamesStayWithinTheLimit) {
    auto root = StorageFile::open(path, Mode::ReadWriteExclusive);
    const QString name = QString(27, QLatin1Char('n')) + QStringLiteral(".txt");
    QStringList given;
    for (int i = 0; i < 12; ++i) {
        auto free = freeItemName(*root, name);
        ASSERT_TRUE(free.ok());
        EXPECT_LE(free->size(), ElementNameLimit);
        EXPECT_TRUE(free->endsWith(QStringLiteral(".txt")));
        EXPECT_FALSE(given.contains(*free, Qt::CaseInsensitive));
        given << *free;
        ASSERT_TRUE(root->createStream(*free, Mode::CreateWrite).ok());
    }
    EXPECT_EQ(given[0], name);
    EXPECT_EQ(given[11], QString(23, QLatin1Char('n')) + QStringLiteral("(12).txt"));
}

// While another handle holds the file for exclusive read-write, both store calls fail and neither
// creates its stream.
TEST_F(StoredFilesFile, AHeldFileIsNotWritten) {
    auto holder = StorageFile::open(path, Mode::ReadWriteExclusive);
    ASSERT_TRUE(holder.ok());
    EXPECT_FALSE(StoreTextItem(path, QStringLiteral("a.txt"), QStringLiteral("x")).ok());
    EXPECT_FALSE(StoreFileItem(path, plainFile("x"), QStringLiteral("b.txt")).ok());
    EXPECT_FALSE(holder->exists(QStringLiteral("a.txt")));
}

} // namespace
