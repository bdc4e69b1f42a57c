/*
 * Exercises the compound-file storage layer. StorageFile opens, creates and compacts files and
 * makes temporary roots; a Storage holds named streams and sub-storages; a Stream reads and writes
 * strings, byte ranges and length-prefixed records. The StorageTest fixture gives each test a
 * fresh temporary folder and a helper that creates a.bdl with a Lines stream. Some tests use the
 * SQLite library directly to read the page size or the element and chunk tables, and one test
 * starts the program at CHILD_PATH so that another process can try to open the same file.
 */
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <QSet>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace hv::store;

namespace {

class StorageTest : public ::testing::Test {
protected:
    // Each test gets its own QTemporaryDir, which deletes the folder and every file in it when the
    // fixture is destroyed.
    QTemporaryDir dir;
    QString path(const QString& name = QStringLiteral("a.bdl")) const { return dir.filePath(name); }

    // Creates a.bdl, replacing any earlier file, and writes each given string to a Lines stream.
    // It returns the root still open; tests that only need the file on disk call release on the
    // result.
    Storage createWith(std::initializer_list<QString> lines) {
        auto root = StorageFile::create(path(), Mode::CreateReadWrite);
        EXPECT_TRUE(root.ok());
        auto s = root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite);
        EXPECT_TRUE(s.ok());
        for (const QString& line : lines)
            EXPECT_TRUE(s->putString(line).ok());
        return *root;
    }

    // Reads strings until eof. A failed read adds <error> to the list instead of stopping, so the
    // failure shows in the compared list.
    static QStringList readAll(Stream& s) {
        QStringList out;
        while (!s.eof())
            out << s.getString().valueOr(QStringLiteral("<error>"));
        return out;
    }
};

TEST_F(StorageTest, OpenModesAllowWhatTheirAccessSays) {
    createWith({QStringLiteral("x")}).release();
    struct Case {
        std::uint32_t mode;
        bool opens;
        bool writes;
    };
    // Every listed mode opens an existing file, and the writes column says whether putString on
    // the Lines stream may succeed under that root.
    const Case cases[] = {
        {Mode::ReadExclusive, true, false},     {Mode::WriteExclusive, true, true},
        {Mode::ReadWriteExclusive, true, true}, {Mode::TransactedExclusive, true, true},
        {Mode::TransactedRead, true, false},    {Mode::TransactedReadWrite, true, true},
        {Mode::TransactedConvert, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto root = StorageFile::open(path(), c.mode);
        ASSERT_EQ(root.ok(), c.opens);
        // Mode::canWrite picks a stream mode that matches the root, so the stream opens in every
        // case; putString then shows whether writing is allowed.
        auto stream = root->openStream(QStringLiteral("Lines"), Mode::canWrite(c.mode)
                                                                    ? Mode::ReadWriteExclusive
                                                                    : Mode::ReadExclusive);
        ASSERT_TRUE(stream.ok());
        EXPECT_EQ(stream->putString(QStringLiteral("y")).ok(), c.writes);
        if (!c.writes) {
            // Under a root without write access, even asking for the stream in read-write mode is
            // refused.
            EXPECT_FALSE(root->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive).ok());
        }
    }
    // Create modes replace an existing file by an empty one.
    for (std::uint32_t mode : {Mode::CreateWrite, Mode::CreateReadWrite}) {
        createWith({QStringLiteral("x")}).release();
        auto root = StorageFile::create(path(), mode);
        ASSERT_TRUE(root.ok());
        // The new root lists no entries, so the Lines stream from the earlier file is gone.
        EXPECT_TRUE(root->entries()->isEmpty());
    }
    EXPECT_TRUE(StorageFile::create(path(), Mode::TransactedCreate).ok());
    // Calling create with ReadWriteExclusive over the existing file fails with AlreadyExists,
    // unlike the create modes above.
    EXPECT_EQ(StorageFile::create(path(), Mode::ReadWriteExclusive).error().number, AlreadyExists);
}

TEST_F(StorageTest, MissingAndForeignFilesFailToOpen) {
    // path() does not exist yet, so the first open gives FileNotFound. After plain text is written
    // there, the same open gives InvalidHeader.
    EXPECT_TRUE(is(StorageFile::open(path(), Mode::TransactedRead).error(), Errc::FileNotFound));
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello, not a storage file");
    f.close();
    EXPECT_TRUE(is(StorageFile::open(path(), Mode::TransactedRead).error(), Errc::InvalidHeader));
}

TEST_F(StorageTest, ExclusiveOpensConflictInThisProcess) {
    createWith({}).release();
    struct Case {
        std::uint32_t first, second;
        bool secondOpens;
    };
    // Pairs of modes opened one after the other in this process. In every refused pair, one side
    // is exclusive; two transacted roots, whether read or read-write, share the file.
    const Case cases[] = {
        {Mode::ReadWriteExclusive, Mode::ReadExclusive, false},
        {Mode::ReadExclusive, Mode::TransactedRead, false},
        {Mode::TransactedRead, Mode::ReadWriteExclusive, false},
        {Mode::TransactedReadWrite, Mode::TransactedExclusive, false},
        {Mode::TransactedReadWrite, Mode::TransactedReadWrite, true},
        {Mode::TransactedRead, Mode::TransactedReadWrite, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 then %2").arg(c.first).arg(c.second).toStdString());
        auto a = StorageFile::open(path(), c.first);
        ASSERT_TRUE(a.ok());
        auto b = StorageFile::open(path(), c.second);
        EXPECT_EQ(b.ok(), c.secondOpens);
        if (!b.ok()) {
            // A refused second open must be a share violation, not some other failure.
            EXPECT_TRUE(is(b.error(), Errc::ShareViolation));
        }
        a->release();
        EXPECT_TRUE(StorageFile::open(path(), c.second).ok()) << "free again once released";
    }
}

TEST_F(StorageTest, ExclusiveOpenConflictsAcrossProcesses) {
    createWith({}).release();
    auto held = StorageFile::open(path(), Mode::ReadWriteExclusive);
    ASSERT_TRUE(held.ok());
    QProcess child;
    // The child's open command exits with 3 on a share violation and 0 when its exclusive open
    // succeeds. The first run shows that the hold is seen from another process; the second shows
    // that release frees it.
    child.start(QStringLiteral(CHILD_PATH), {QStringLiteral("open"), path()});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 3) << "the other process is refused while this one holds it";
    held->release();
    child.start(QStringLiteral(CHILD_PATH), {QStringLiteral("open"), path()});
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_F(StorageTest, TransactedRootsKeepChangesPrivateUntilCommit) {
    createWith({QStringLiteral("one")}).release();
    {
        // Two transacted roots on one file each have their own view: the line appended through a
        // is seen through a but not through b until a commits.
        auto a = StorageFile::open(path(), Mode::TransactedReadWrite);
        auto b = StorageFile::open(path(), Mode::TransactedReadWrite);
        ASSERT_TRUE(a.ok() && b.ok());
        auto s = a->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        ASSERT_TRUE(s->seekToEnd().ok());
        ASSERT_TRUE(s->putString(QStringLiteral("two")).ok());
        EXPECT_EQ(readAll(*a->openStream(QStringLiteral("Lines"), Mode::ReadExclusive)).size(), 2);
        EXPECT_EQ(readAll(*b->openStream(QStringLiteral("Lines"), Mode::ReadExclusive)).size(), 1);
        ASSERT_TRUE(a->commit().ok());
        // A fresh read-only root opened after the commit sees both lines.
        auto later = StorageFile::open(path(), Mode::TransactedRead);
        EXPECT_EQ(readAll(*later->openStream(QStringLiteral("Lines"), Mode::ReadExclusive)),
                  (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        // The same root goes on after its commit: what it committed is not applied twice.
        auto again = a->openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
        ASSERT_TRUE(again->seekToEnd().ok());
        ASSERT_TRUE(again->putString(QStringLiteral("three")).ok());
        // The second commit of the same root adds only three; if the first change were applied
        // again, two would appear twice.
        ASSERT_TRUE(a->commit().ok());
        auto last = StorageFile::open(path(), Mode::TransactedRead);
        EXPECT_EQ(
            readAll(*last->openStream(QStringLiteral("Lines"), Mode::ReadExclusive)),
            (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    }
    {
        // This root creates Lost and destroys Lines, then goes out of scope without a commit. The
        // file must keep Lines and never get Lost.
        auto a = StorageFile::open(path(), Mode::TransactedReadWrite);
        ASSERT_TRUE(a->createStream(QStringLiteral("Lost"), Mode::CreateReadWrite).ok());
        ASSERT_TRUE(a->destroyElement(QStringLiteral("Lines")).ok());
    } // released without commit
    auto after = StorageFile::open(path(), Mode::TransactedRead);
    EXPECT_FALSE(after->exists(QStringLiteral("Lost")));
    EXPECT_TRUE(after->exists(QStringLiteral("Lines")));
}

TEST_F(StorageTest, SameLengthRewriteReplacesInPlace) {
    Storage root =
        createWith({QStringLiteral("first"), QStringLiteral("000000"), QStringLiteral("third")});
    auto s = root.openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
    // The size is taken before the rewrite. Reading the first string leaves the position at the
    // second, which the putString then overwrites with six characters in place of six.
    const auto size = *s->getSize();
    ASSERT_TRUE(s->getString().ok());
    ASSERT_TRUE(s->putString(QStringLiteral("261213")).ok());
    EXPECT_EQ(*s->getSize(), size);
    // Reading from 0 shows that the third string is intact after the in-place rewrite.
    s->seek(0);
    EXPECT_EQ(readAll(*s), (QStringList{QStringLiteral("first"), QStringLiteral("261213"),
                                        QStringLiteral("third")}));
}

TEST_F(StorageTest, LinesHoldAnyCharacters) {
    // Each string must come back exactly as written: the empty one, embedded LF and CR LF, a tab,
    // non-Latin letters with an emoji, and a leading NUL character.
    const QStringList lines{
        QString(), QStringLiteral("two\nlines\r\n"), QStringLiteral("tab\there"),
        QStringLiteral("Grüße, 東京, emoji \U0001F600"), QString(QChar(0)) + QStringLiteral("nul")};
    Storage root = createWith({});
    auto s = root.openStream(QStringLiteral("Lines"), Mode::ReadWriteExclusive);
    for (const QString& l : lines)
        ASSERT_TRUE(s->putString(l).ok());
    s->seek(0);
    EXPECT_EQ(readAll(*s), lines);
    EXPECT_TRUE(s->eof());
    EXPECT_FALSE(s->getString().ok()) << "reading past the end fails";
}

// Paths separate levels with backslashes, and each step matches its name without regard to case.
TEST_F(StorageTest, NestedPathsAndCaseInsensitiveNames) {
    Storage root = createWith({});
    auto ratings = root.createStorage(QStringLiteral("Ratings"), Mode::CreateReadWrite);
    ASSERT_TRUE(ratings.ok());
    ASSERT_TRUE(ratings->createStorage(QStringLiteral("CustomRating"), Mode::CreateReadWrite).ok());
    ASSERT_TRUE(
        root.createStream(QStringLiteral("Ratings\\CustomRating\\12"), Mode::CreateReadWrite).ok());
    EXPECT_TRUE(
        root.openStorage(QStringLiteral("RATINGS\\customrating"), Mode::ReadExclusive).ok());
    EXPECT_TRUE(
        root.openStream(QStringLiteral("ratings\\CUSTOMRATING\\12"), Mode::ReadExclusive).ok());
    EXPECT_TRUE(root.openStream(QStringLiteral("lines"), Mode::ReadExclusive).ok());
    EXPECT_TRUE(root.createStream(QStringLiteral("ÜBER"), Mode::CreateReadWrite).ok());
    // ÜBER and über count as the same name, so case folding covers non-ASCII letters too.
    EXPECT_EQ(root.createStream(QStringLiteral("über"), Mode::ReadWriteExclusive).error().number,
              AlreadyExists);
    // A storage opened as a stream gives FileNotFound, and so does a path whose last step is
    // missing.
    EXPECT_TRUE(is(root.openStream(QStringLiteral("Ratings"), Mode::ReadExclusive).error(),
                   Errc::FileNotFound));
    EXPECT_TRUE(
        is(root.openStorage(QStringLiteral("Ratings\\Nothing"), Mode::ReadExclusive).error(),
           Errc::FileNotFound));
    // A name of 32 characters is refused as InvalidName.
    EXPECT_TRUE(is(root.createStream(QString(32, QLatin1Char('x')), Mode::CreateReadWrite).error(),
                   Errc::InvalidName));
}

TEST_F(StorageTest, DirectoryListsEveryElementThenNone) {
    Storage root = createWith({});
    ASSERT_TRUE(root.createStorage(QStringLiteral("Mail"), Mode::CreateReadWrite).ok());
    QStringList names;
    // directory(i) yields the i-th element, or past the last one an entry of type None, which ends
    // the loop.
    for (int i = 0;; ++i) {
        auto e = root.directory(i);
        ASSERT_TRUE(e.ok());
        if (e->type == ElementType::None)
            break;
        names << e->name + QString::number(int(e->type));
    }
    // Each name is followed by its type as a number: the stream Lines with 2, then the storage
    // Mail with 1.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Lines2"), QStringLiteral("Mail1")}));
}

TEST_F(StorageTest, RenameAndMoveRefuseTakenNames) {
    Storage root = createWith({QStringLiteral("body")});
    auto received = *root.createStorage(QStringLiteral("Received"), Mode::CreateReadWrite);
    auto trash = *root.createStorage(QStringLiteral("Trashcan"), Mode::CreateReadWrite);
    ASSERT_TRUE(received.createStream(QStringLiteral("1"), Mode::CreateReadWrite)
                    ->putString(QStringLiteral("m1"))
                    .ok());
    ASSERT_TRUE(trash.createStream(QStringLiteral("1"), Mode::CreateReadWrite).ok());

    // A rename onto another element's name fails in any letter case, while changing only the case
    // of the element's own name is allowed.
    EXPECT_EQ(
        root.renameElement(QStringLiteral("Lines"), QStringLiteral("received")).error().number,
        AlreadyExists);
    EXPECT_TRUE(root.renameElement(QStringLiteral("Lines"), QStringLiteral("LINES")).ok());
    // A move onto a name the target already holds fails. A move under a free name takes the stream
    // out of the source and keeps its contents.
    EXPECT_EQ(
        received.moveElementTo(QStringLiteral("1"), QStringLiteral("1"), trash).error().number,
        AlreadyExists);
    ASSERT_TRUE(received.moveElementTo(QStringLiteral("1"), QStringLiteral("2"), trash).ok());
    EXPECT_FALSE(received.exists(QStringLiteral("1")));
    EXPECT_EQ(trash.openStream(QStringLiteral("2"), Mode::ReadExclusive)->getString().valueOr({}),
              QStringLiteral("m1"));
    ASSERT_TRUE(
        trash.moveElementTo(QStringLiteral("2"), QStringLiteral("3"), received, CopyElement).ok());
    EXPECT_TRUE(trash.exists(QStringLiteral("2")));
    EXPECT_TRUE(received.exists(QStringLiteral("3")));
    EXPECT_FALSE(root.moveElementTo(QStringLiteral("Received"), QStringLiteral("X"), received).ok())
        << "a storage cannot move into itself";

    // Across files: a copy into another compound file carries the whole tree.
    auto other = StorageFile::create(path(QStringLiteral("b.bdl")), Mode::CreateReadWrite);
    ASSERT_TRUE(
        root.moveElementTo(QStringLiteral("Received"), QStringLiteral("Kept"), *other, CopyElement)
            .ok());
    // The copied storage carries its nested stream 3 into b.bdl, so the copy takes the whole
    // subtree.
    EXPECT_TRUE(other->openStream(QStringLiteral("Kept\\3"), Mode::ReadExclusive).ok());
}

TEST_F(StorageTest, CompactionGivesSpaceBack) {
    {
        Storage root = createWith({});
        auto big = root.createStream(QStringLiteral("Big"), Mode::CreateReadWrite);
        // Writes a single string of 4 Mi characters, so the file grows far beyond its small Lines
        // stream.
        const auto put = big->putString(QString(4 << 20, QLatin1Char('x')));
        ASSERT_TRUE(put.ok()) << put.error().display().toStdString();
    }
    {
        auto root = StorageFile::open(path(), Mode::ReadWriteExclusive);
        // The large stream is destroyed under a separate exclusive open before compaction is
        // measured.
        ASSERT_TRUE(root->destroyElement(QStringLiteral("Big")).ok());
    }
    const auto before = QFileInfo(path()).size();
    ASSERT_TRUE(StorageFile::compact(path()).ok());
    const auto after = QFileInfo(path()).size();
    // Compaction must bring the file below a quarter of its size before, and Lines must survive
    // it.
    EXPECT_LT(after, before / 4);
    EXPECT_TRUE(StorageFile::open(path(), Mode::TransactedRead)->exists(QStringLiteral("Lines")));
}

int pageSize(const QString& file) {
    sqlite3* db = nullptr;
    int size = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &q, nullptr);
        if (sqlite3_step(q) == SQLITE_ROW)
            size = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return size;
}

TEST_F(StorageTest, FilesOfSmallAndLargePagesTakeTheSameLists) {
    for (const auto& [pages, bytes] :
         {std::pair{Pages::Small, 4096}, std::pair{Pages::Large, 65536}}) {
        SCOPED_TRACE(bytes);
        const QString file = path(QStringLiteral("p%1.bdl").arg(bytes));
        {
            auto root = StorageFile::create(file, Mode::CreateReadWrite, pages);
            ASSERT_TRUE(root.ok());
            ASSERT_TRUE(root->createStream(QStringLiteral("Lines"), Mode::CreateReadWrite)
                            ->putString(QStringLiteral("a line"))
                            .ok());
        }
        EXPECT_EQ(pageSize(file), bytes);
        // A long list replaced twice (the second time over the first one's chunks), with a
        // stream of some tens of KiB beside it.
        for (const int round : {1, 2}) {
            QStringList lines;
            for (int i = 0; i < 20000; ++i)
                lines << QStringLiteral("round%1.group.%2").arg(round).arg(i);
            // The blob differs by round: 51201 bytes of b, then 51202 bytes of c. A blob left from
            // the first round therefore cannot match the second.
            const QByteArray blob(50 * 1024 + round, char('a' + round));
            {
                auto root = StorageFile::open(file, Mode::TransactedReadWrite);
                ASSERT_TRUE(root.ok());
                // createStream with CreateWrite over an existing List replaces it, which is what
                // happens in round two.
                auto s = root->createStream(QStringLiteral("List"), Mode::CreateWrite);
                ASSERT_TRUE(s->putStrings(lines).ok());
                auto b = root->createStream(QStringLiteral("Blob"), Mode::CreateWrite);
                ASSERT_TRUE(b->write(0, blob).ok());
                ASSERT_TRUE(root->commit().ok());
            }
            auto root = StorageFile::open(file, Mode::TransactedRead);
            auto s = root->openStream(QStringLiteral("List"), Mode::ReadExclusive);
            EXPECT_EQ(s->getStrings().valueOr({}), lines);
            auto b = root->openStream(QStringLiteral("Blob"), Mode::ReadExclusive);
            // The get asks for up to 1 MiB from offset 0 and must return exactly the blob, so
            // reading stops at the stream's end.
            EXPECT_EQ(b->get(0, 1 << 20).valueOr({}), blob);
            auto old = root->openStream(QStringLiteral("Lines"), Mode::ReadExclusive);
            EXPECT_EQ(readAll(*old), QStringList{QStringLiteral("a line")});
        }
        EXPECT_EQ(pageSize(file), bytes);
    }
}

TEST_F(StorageTest, VariantRecordsAreFourBytesLongerThanTheirText) {
    Storage root = createWith({});
    auto usage = *root.createStream(QStringLiteral("Usage"), Mode::CreateReadWrite);
    // The records are fixed test data; only their length of 35 bytes matters to the arithmetic
    // below.
    const QByteArray rec1 = "1    Mother              0010261213";
    const QByteArray rec2 = "2    Tom                 0120261201";
    ASSERT_EQ(rec1.size(), 35);
    // Each record is put at the current end. A size of 78 for two 35-byte records means four bytes
    // per record, so bytes 39 to 77 hold the second record's four bytes and then its text.
    ASSERT_TRUE(usage.variantPut(*usage.getSize(), rec1).ok());
    ASSERT_TRUE(usage.variantPut(*usage.getSize(), rec2).ok());
    EXPECT_EQ(*usage.getSize(), 78);
    EXPECT_EQ(usage.get(39, 39)->right(35), rec2);
    usage.seek(0);
    // variantGet reads the records back in order from the position set by seek.
    EXPECT_EQ(*usage.variantGet(), rec1);
    EXPECT_EQ(*usage.variantGet(), rec2);
}

TEST_F(StorageTest, ConvertingOpenWrapsAPlainFile) {
    QFile f(path(QStringLiteral("download.bin")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes;
    // Fills the file with 3 MiB plus 7 bytes of a repeating pattern, so that the size is not a
    // whole number of MiB.
    for (int i = 0; i < 3 * 1024 * 1024 + 7; ++i)
        bytes += char(i * 31);
    f.write(bytes);
    f.close();
    // TransactedConvert opens the plain file as a root whose CONTENTS stream holds every byte of
    // it.
    auto root = StorageFile::open(f.fileName(), Mode::TransactedConvert);
    ASSERT_TRUE(root.ok());
    auto contents = root->openStream(QStringLiteral("CONTENTS"), Mode::ReadExclusive);
    ASSERT_TRUE(contents.ok());
    EXPECT_EQ(*contents->getSize(), bytes.size());
    EXPECT_EQ(*contents->get(0, bytes.size()), bytes);
    // The 10-byte read starting at 1 MiB minus 3 spans the 1 MiB mark.
    EXPECT_EQ(*contents->get(1024 * 1024 - 3, 10), bytes.mid(1024 * 1024 - 3, 10));

    // Moved out and released without a commit: the plain file stays byte for byte, alone.
    auto files = StorageFile::create(path(QStringLiteral("1F.bdl")), Mode::CreateReadWrite);
    ASSERT_TRUE(
        root->moveElementTo(QStringLiteral("CONTENTS"), QStringLiteral("download.bin"), *files)
            .ok());
    // The release without a commit must leave download.bin holding the original bytes. 1F.bdl
    // keeps the moved copy, and no other file whose name starts with download appears.
    root->release();
    contents->release();
    QFile again(f.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), bytes);
    again.close();
    EXPECT_EQ(files->openStream(QStringLiteral("download.bin"), Mode::ReadExclusive)
                  ->get(0, bytes.size())
                  .valueOr({}),
              bytes);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("download*")}, QDir::Files),
              QStringList{QStringLiteral("download.bin")});

    // Committed, the plain file becomes the compound file.
    auto converted = StorageFile::open(f.fileName(), Mode::TransactedConvert);
    ASSERT_TRUE(converted.ok());
    ASSERT_TRUE(converted->commit().ok());
    converted->release();
    // After the commit and release, the same path is a storage file whose CONTENTS stream still
    // holds the original bytes.
    EXPECT_TRUE(StorageFile::isStorageFile(f.fileName()));
    auto reopened = StorageFile::open(f.fileName(), Mode::TransactedRead);
    ASSERT_TRUE(reopened.ok()) << reopened.error().display().toStdString();
    EXPECT_EQ(reopened->openStream(QStringLiteral("CONTENTS"), Mode::ReadExclusive)
                  ->get(0, bytes.size())
                  .valueOr({}),
              bytes);
}

TEST_F(StorageTest, EveryOperationChecksElementNamesAlike) {
    Storage root = createWith({QStringLiteral("x")});
    auto box = root.createStorage(QStringLiteral("Box"), Mode::CreateReadWrite);
    ASSERT_TRUE(box.ok());
    // Slash, colon, exclamation mark, newline, 32 characters and the empty name must each be
    // refused as InvalidName by create, rename, move and copy alike.
    for (const QString& bad : {QStringLiteral("a/b"), QStringLiteral("a:b"), QStringLiteral("a!b"),
                               QStringLiteral("a\nb"), QStringLiteral("two\nlines"),
                               QString(32, QLatin1Char('n')), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_TRUE(is(root.createStream(bad, Mode::CreateReadWrite).error(), Errc::InvalidName));
        EXPECT_TRUE(
            is(root.renameElement(QStringLiteral("Lines"), bad).error(), Errc::InvalidName));
        EXPECT_TRUE(
            is(root.moveElementTo(QStringLiteral("Lines"), bad, *box).error(), Errc::InvalidName));
        EXPECT_TRUE(is(root.moveElementTo(QStringLiteral("Lines"), bad, *box, CopyElement).error(),
                       Errc::InvalidName));
    }
    // Only Lines and Box are listed, so none of the refused calls changed the root.
    EXPECT_EQ(root.entries()->size(), 2) << "nothing renamed or moved";
}

// Chunks stay bounded and start at line boundaries whatever wrote them: one large write, a copy
// from a stream kept in large chunks that cut lines anywhere, or pieces of a plain copy.
TEST_F(StorageTest, ChunksHoldWholeLinesWhateverWroteThem) {
    QByteArray records;
    QList<qint64> starts;
    // Builds 20000 records, each a 4-byte little-endian length followed by the line. starts
    // records where each record begins, and these are the only chunk starts the checks below
    // allow.
    for (int i = 0; i < 20000; ++i) {
        const QByteArray line =
            QByteArray("line ") + QByteArray::number(i) + QByteArray(i % 97, 'x');
        starts << records.size();
        QByteArray rec(4, '\0');
        qToLittleEndian<quint32>(quint32(line.size()), rec.data());
        records += rec + line;
    }
    {
        Storage root = createWith({});
        auto once = root.createStream(QStringLiteral("Once"), Mode::CreateReadWrite);
        // Once is written in one call. Pieces is written 1000003 bytes at a time, a size that cuts
        // records at arbitrary points.
        ASSERT_TRUE(once->write(0, records).ok());
        auto pieces = root.createStream(QStringLiteral("Pieces"), Mode::CreateReadWrite);
        for (qint64 at = 0; at < records.size(); at += 1000003)
            ASSERT_TRUE(pieces->write(at, records.mid(at, 1000003)).ok());
    }
    {
        // A stream kept in 1 MiB chunks that cut lines anywhere, as an older writer left it.
        sqlite3* db = nullptr;
        // Writes the Old stream straight into the element and chunk tables with SQL: 1 MiB chunks
        // starting at multiples of 1 MiB, wherever the records begin, and then the stream's total
        // size.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path()).constData(), &db), SQLITE_OK);
        sqlite3_exec(
            db, "INSERT INTO element(parent, name, key, kind, size) VALUES(0, 'Old', 'old', 2, 0)",
            nullptr, nullptr, nullptr);
        const qint64 id = sqlite3_last_insert_rowid(db);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO chunk(stream, start, data) VALUES(?1, ?2, ?3)", -1,
                           &ins, nullptr);
        for (qint64 at = 0; at < records.size(); at += 1 << 20) {
            const QByteArray piece = records.mid(at, 1 << 20);
            sqlite3_bind_int64(ins, 1, id);
            sqlite3_bind_int64(ins, 2, at);
            sqlite3_bind_blob(ins, 3, piece.constData(), int(piece.size()), SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(ins), SQLITE_DONE);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db,
                     QStringLiteral("UPDATE element SET size=%1 WHERE id=%2")
                         .arg(records.size())
                         .arg(id)
                         .toUtf8()
                         .constData(),
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
        // Without CopyElement, Old moves across files into b.bdl under the name Copied, and then
        // the transacted source root commits.
        auto root = StorageFile::open(path(), Mode::TransactedReadWrite);
        auto other = StorageFile::create(path(QStringLiteral("b.bdl")), Mode::CreateReadWrite);
        ASSERT_TRUE(
            root->moveElementTo(QStringLiteral("Old"), QStringLiteral("Copied"), *other).ok());
        ASSERT_TRUE(root->commit().ok());
    }
    // For each stream, the contents must read back unchanged. The chunk table is then queried
    // directly: there must be more than 100 chunks, each starting at a record start, none larger
    // than 64 KiB.
    const QSet<qint64> boundaries(starts.begin(), starts.end());
    for (const auto& [file, stream] : {std::pair{path(), "Once"}, std::pair{path(), "Pieces"},
                                       std::pair{path(QStringLiteral("b.bdl")), "Copied"}}) {
        SCOPED_TRACE(stream);
        auto root = StorageFile::open(file, Mode::TransactedRead);
        auto s = root->openStream(QLatin1String(stream), Mode::ReadExclusive);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(s->get(0, records.size()).valueOr({}), records);
        // Both the root and the stream are released before the file is opened with SQLite.
        root->release();
        s->release();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(
            db,
            "SELECT c.start, length(c.data) FROM chunk c JOIN element e ON e.id=c.stream "
            "WHERE e.name=?1",
            -1, &q, nullptr);
        sqlite3_bind_text(q, 1, stream, -1, SQLITE_STATIC);
        int chunks = 0, misplaced = 0;
        qint64 largest = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            ++chunks;
            misplaced += boundaries.contains(sqlite3_column_int64(q, 0)) ? 0 : 1;
            largest = std::max<qint64>(largest, sqlite3_column_int64(q, 1));
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        EXPECT_GT(chunks, 100);
        EXPECT_EQ(misplaced, 0);
        EXPECT_LE(largest, 64 * 1024);
    }
}

TEST_F(StorageTest, TemporaryStorageHoldsTheSortStorage) {
    // temporary() takes no path. A transacted sub-storage created in it accepts streams, which are
    // found through a backslash path from the temporary root.
    auto temp = StorageFile::temporary();
    ASSERT_TRUE(temp.ok());
    auto sort = temp->createStorage(QStringLiteral("SortUsage"), Mode::TransactedCreate);
    ASSERT_TRUE(sort.ok());
    ASSERT_TRUE(sort->createStream(QStringLiteral("1"), Mode::CreateReadWrite)
                    ->putString(QStringLiteral("x"))
                    .ok());
    EXPECT_TRUE(temp->exists(QStringLiteral("SortUsage\\1")));
}

TEST_F(StorageTest, DataFilesAreForTheirOwnerOnly) {
    createWith({}).release();
    const auto perms = QFileInfo(path()).permissions();
    // A newly created file may not be readable by group or others, nor writable by others.
    EXPECT_FALSE(perms &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
}

} // namespace
