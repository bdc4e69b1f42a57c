/*
 * Exercises the scrapbook's storage functions directly, without forms. It covers saving and
 * loading the address, site and scratchpad lists, the helpers that join addresses and split and
 * sort rows, and the download items kept in a user's files file. UserFiles gives each test a
 * temporary folder in which user "7"'s two storage files already exist; store() puts bytes in as a
 * named item through StoreFileItem. Items are then listed with downloadRows, copied out with
 * copyItemToFile, and removed with removeItems, which reports the bytes removed and whether the
 * file was compacted.
 */
#include "scrapbook/downloads.h"
#include "scrapbook/scrapbooklists.h"
#include "scrapbook/storedfiles.h"

#include "store/layout.h"
#include "store/storage.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::scrapbook;
using namespace hv::store;

namespace {

// A fixed seed gives the same bytes on every run, so any failure repeats; bounded(256) gives each
// byte a value from 0 to 255.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// "<missing>" makes a file that was never written fail comparison even against empty bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct UserFiles {
    QTemporaryDir dir;
    // Declared after dir because members are built in declaration order, and the layout needs
    // dir's path.
    Layout layout{dir.path()};
    const QString n = QStringLiteral("7");

    UserFiles() {
        // Both storage files exist before any load or store. A user without a file gets an error
        // from loadScrapbook, as user "99" shows later.
        auto user = StorageFile::create(layout.userFile(n), Mode::CreateWrite);
        EXPECT_TRUE(user.ok());
        EXPECT_TRUE(StorageFile::create(layout.userFilesFile(n), Mode::CreateWrite).ok());
    }
    void store(const QString& name, const QByteArray& bytes) {
        // Every call overwrites the same "incoming" file, then StoreFileItem copies it in under
        // name. The returned name must equal the one asked for.
        const QString tmp = dir.filePath(QStringLiteral("incoming"));
        QFile f(tmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        auto stored = StoreFileItem(layout.userFilesFile(n), tmp, name);
        ASSERT_TRUE(stored.ok());
        ASSERT_EQ(*stored, name);
    }
};

TEST(ScrapbookLists, SurviveASaveAndALoadWithTheScratchpadAsOneString) {
    UserFiles u;
    ScrapbookLists lists;
    lists.addresses = {{QStringLiteral("Ann"), QStringLiteral("ann@example.org")},
                       {QStringLiteral("Bob\tJr"), QStringLiteral("bob@example.org")}};
    lists.sites = {{QStringLiteral("http://www.example.org/"), QStringLiteral("Example")},
                   {QStringLiteral("http://a.example/"), QString()}};
    // The scratchpad mixes CRLF, LF, a blank line and a tab, and must come back as the same single
    // string.
    lists.notePad = QStringLiteral("first line\r\nsecond line\n\nfourth\ttabbed");
    ASSERT_TRUE(saveScrapbook(u.layout, u.n, lists).ok());

    auto back = loadScrapbook(u.layout, u.n);
    ASSERT_TRUE(back.ok()) << back.error().display().toStdString();
    EXPECT_EQ(back->notePad, lists.notePad);
    EXPECT_EQ(back->sites, lists.sites);
    ASSERT_EQ(back->addresses.size(), 2);
    EXPECT_EQ(back->addresses[0], lists.addresses[0]);
    // A TAB inside a field would have moved the address into the name; it became a blank.
    EXPECT_EQ(back->addresses[1],
              (ListRow{QStringLiteral("Bob Jr"), QStringLiteral("bob@example.org")}));

    // The stored form: plain lines of name, TAB, address, in grid order.
    auto root = StorageFile::open(u.layout.userFile(u.n), Mode::ReadExclusive);
    auto book = root->openStorage(str(Name::Scapbook), Mode::ReadExclusive);
    EXPECT_EQ(readLines(*book, str(Name::Email)).valueOr({}),
              (QStringList{QStringLiteral("Ann\tann@example.org"),
                           QStringLiteral("Bob Jr\tbob@example.org")}));
    EXPECT_TRUE(book->exists(QStringLiteral("NotePad"))) << "names compare without case";
}

TEST(ScrapbookLists, AFileWithoutTheListsReadsEmptyAndAMissingFileIsAnError) {
    UserFiles u;
    auto lists = loadScrapbook(u.layout, u.n);
    ASSERT_TRUE(lists.ok());
    EXPECT_TRUE(lists->addresses.isEmpty());
    EXPECT_TRUE(lists->sites.isEmpty());
    EXPECT_TRUE(lists->notePad.isEmpty());
    // A user whose file does not exist fails to load instead of reading as empty.
    EXPECT_FALSE(loadScrapbook(u.layout, QStringLiteral("99")).ok());
}

TEST(ScrapbookLists, AddressesAppendAfterACommaAndRowsSplitAtTheFirstTab) {
    EXPECT_EQ(appendAddress(QString(), QStringLiteral("b@x")), QStringLiteral("b@x"));
    EXPECT_EQ(appendAddress(QStringLiteral("a@x"), QStringLiteral("b@x")),
              QStringLiteral("a@x,b@x"));
    // splitRow cuts only at the first TAB: "a\tb\tc" keeps "b\tc" as the second part, and a line
    // without a TAB gets an empty second part.
    EXPECT_EQ(splitRow(QStringLiteral("a\tb\tc")),
              (ListRow{QStringLiteral("a"), QStringLiteral("b\tc")}));
    EXPECT_EQ(splitRow(QStringLiteral("only")), (ListRow{QStringLiteral("only"), QString()}));

    QList<ListRow> rows{{QStringLiteral("b"), QStringLiteral("2")},
                        {QStringLiteral("A"), QStringLiteral("3")},
                        {QStringLiteral("c"), QStringLiteral("1")}};
    // Column 0 sorts without regard to case, so "A" comes before "b" and "c"; column 1 sorts on
    // the second field, putting "1" first.
    sortRows(rows, 0);
    EXPECT_EQ(rows[0].first, QStringLiteral("A"));
    EXPECT_EQ(rows[2].first, QStringLiteral("c"));
    sortRows(rows, 1);
    EXPECT_EQ(rows[0].second, QStringLiteral("1"));
}

TEST(Downloads, TypeAndSizeColumns) {
    // Only some extensions map to a type, matched without regard to case ("Report.Pdf"). jpeg and
    // unlisted extensions give "Unknown", while a name that is only ".zip" still counts as a ZIP
    // file.
    const std::pair<const char*, const char*> types[] = {
        {"picture.gif", "GIF File"}, {"Report.Pdf", "PDF File"}, {"README", "Unknown"},
        {"photo.jpeg", "Unknown"},   {"a.b", "Unknown"},         {".zip", "ZIP File"},
    };
    for (const auto& [name, type] : types)
        EXPECT_EQ(itemType(QString::fromUtf8(name)), QString::fromUtf8(type)) << name;
    // Sizes are kilobytes to one decimal with the leading zero dropped: 512 bytes is 0.5 k, shown
    // as ".5 k", and 1023 rounds up to "1.0 k".
    const std::pair<qint64, const char*> sizes[] = {
        {0, ".0 k"}, {512, ".5 k"}, {1536, "1.5 k"}, {1024 * 1024, "1024.0 k"}, {1023, "1.0 k"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(itemSizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(Downloads, RowsListEveryItemAndCopiesComeOutByteForByte) {
    UserFiles u;
    // 200001 bytes / 1024 = 195.31, shown as "195.3 k".
    const QByteArray big = randomBytes(200001, 1);
    u.store(QStringLiteral("big.bin"), big);
    u.store(QStringLiteral("empty.gif"), QByteArray());
    auto rows = downloadRows(u.layout.userFilesFile(u.n));
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).name, QStringLiteral("big.bin"));
    EXPECT_EQ(rows->at(0).size, QStringLiteral("195.3 k"));
    EXPECT_EQ(rows->at(1).type, QStringLiteral("GIF File"));
    EXPECT_EQ(rows->at(1).size, QStringLiteral(".0 k"));

    // With 65536-byte pieces the copy takes three full pieces and a 3393-byte rest (200001 -
    // 196608). With 200000-byte pieces, a single byte is left for the second piece. Either way,
    // the output must equal the item.
    for (const qint64 piece : {qint64(65536), qint64(200000)}) {
        const QString out = u.dir.filePath(QStringLiteral("out%1").arg(piece));
        ASSERT_TRUE(
            copyItemToFile(u.layout.userFilesFile(u.n), QStringLiteral("big.bin"), out, piece)
                .ok());
        EXPECT_EQ(readFile(out), big) << piece;
    }
    // An empty item still produces a file, of size 0.
    const QString empty = u.dir.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(
        copyItemToFile(u.layout.userFilesFile(u.n), QStringLiteral("empty.gif"), empty, 65536)
            .ok());
    EXPECT_TRUE(QFileInfo::exists(empty));
    EXPECT_EQ(QFileInfo(empty).size(), 0);
}

TEST(Downloads, CopyFailuresSayWhy) {
    UserFiles u;
    u.store(QStringLiteral("a.txt"), randomBytes(1000, 2));
    const QString file = u.layout.userFilesFile(u.n);
    // Each failure maps to its own CopyFailure: the full device to DiskFull, a missing folder to
    // Write, and an unknown item name to Read.
    EXPECT_EQ(
        copyItemToFile(file, QStringLiteral("a.txt"), QStringLiteral("/dev/full"), 65536).failure,
        CopyFailure::DiskFull);
    EXPECT_EQ(copyItemToFile(file, QStringLiteral("a.txt"),
                             u.dir.filePath(QStringLiteral("no/such/x")), 65536)
                  .failure,
              CopyFailure::Write);
    EXPECT_EQ(
        copyItemToFile(file, QStringLiteral("gone.txt"), u.dir.filePath(QStringLiteral("x")), 65536)
            .failure,
        CopyFailure::Read);
}

TEST(Downloads, RemovingAFifthOfTheFileCompactsIt) {
    // The threshold is a fifth: 100 of 500 compacts, 99 of 500 does not, and nothing removed from
    // an empty file does not.
    EXPECT_TRUE(worthCompacting(100, 500));
    EXPECT_FALSE(worthCompacting(99, 500));
    EXPECT_FALSE(worthCompacting(0, 0));

    // Eight items of 50 KB make a file of about 400 KB.
    struct Case {
        QStringList removed;
        bool compacts;
    };
    // Two items are 100 KB of a file between 400 and 480 KB, which is over a fifth at either end,
    // so the file compacts. One 50 KB item stays below a fifth.
    const Case cases[] = {
        {{QStringLiteral("i0.bin"), QStringLiteral("i1.bin")}, true},
        {{QStringLiteral("i0.bin")}, false},
    };
    for (const Case& c : cases) {
        UserFiles u;
        for (int i = 0; i < 8; ++i)
            u.store(QStringLiteral("i%1.bin").arg(i), randomBytes(50 * 1024, quint32(10 + i)));
        const QString file = u.layout.userFilesFile(u.n);
        const qint64 before = QFileInfo(file).size();
        ASSERT_GT(before, 400 * 1024);
        ASSERT_LT(before, 480 * 1024);
        auto removal = removeItems(file, c.removed);
        ASSERT_TRUE(removal.ok()) << removal.error().display().toStdString();
        EXPECT_EQ(removal->removedBytes, c.removed.size() * 50 * 1024);
        EXPECT_EQ(removal->compacted, c.compacts);
        const qint64 after = QFileInfo(file).size();
        // Compaction must shrink the file by more than 90 KB of the 100 KB removed; without
        // compaction the file never shrinks.
        if (c.compacts)
            EXPECT_LT(after, before - 90 * 1024);
        else
            EXPECT_GE(after, before);
        auto rows = downloadRows(file);
        ASSERT_TRUE(rows.ok());
        // Either way, the listing drops exactly the removed items.
        EXPECT_EQ(rows->size(), 8 - c.removed.size());
    }
}

} // namespace
