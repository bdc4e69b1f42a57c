/*
 * Exercises the zip reader end to end: each test builds an archive with the ziptestkit helpers,
 * sometimes patches header bytes, then checks what listZip, extractZip and extractMemberForView
 * report and what lands on disk. Every test gets a fresh Workspace, so archives and destinations
 * never carry over between cases, and listing the sandbox catches any write outside the
 * destination. extractZip takes a free-space callback as its last argument. Most tests pass plenty
 * so that only the expansion ratio can refuse, while one passes a small fixed figure to check the
 * room check. Pure helpers such as expansionTooLarge and safeMemberPath are checked directly with
 * tables of inputs.
 */
#include "ziptestkit.h"

#include "scrapbook/ziparchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::scrapbook;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    // A placeholder instead of an empty array, so a missing file never compares equal to expected
    // empty contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // ASSERT_TRUE needs a void function; a failed open returns from this helper only, and the
    // calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file and link below a folder, relative, sorted.
QStringList contentsOf(const QString& folder) {
    QStringList found;
    // Hidden and System also bring in dotfiles and broken links, so a stray link made by
    // extraction still shows in the listing.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // Sorted so comparisons don't depend on directory iteration order.
    found.sort();
    return found;
}

struct Workspace {
    // Declared first because the path members below are initialised in declaration order from dir;
    // moved lower, they would read an unset directory.
    QTemporaryDir dir;
    // The archive and the destination live below a sandbox folder, so anything written beside
    // the destination shows up in the sandbox.
    QString archive = dir.filePath(QStringLiteral("a.zip"));
    QString sandbox = dir.filePath(QStringLiteral("sandbox"));
    // The constructor creates dest inside sandbox, so a member escaping as ../escaped.txt would
    // appear as sandbox/escaped.txt in contentsOf.
    QString dest = sandbox + QStringLiteral("/dest");
    Workspace() { QDir().mkpath(dest); }
};

qint64 plenty(const QString&) {
    // 2^40 bytes of claimed free space, so the free-space part of the bound never decides a test
    // that passes this.
    return qint64(1) << 40;
}

TEST(Zip, ListsNamesSizesAndDatesIncludingNonAsciiNames) {
    Workspace w;
    const QByteArray text(5000, 'a');
    // raw.bin is stored rather than deflated, so its compressed size equals its 5 bytes, while
    // 5000 repeated bytes deflate to well under 100.
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("docs/readme.txt"), text},
                                     {QStringLiteral("Grüße/ñandú €.txt"), "hola"},
                                     {QStringLiteral("raw.bin"), "12345", false, {}, true}}));
    auto members = listZip(w.archive);
    ASSERT_TRUE(members.ok()) << members.error().display().toStdString();
    ASSERT_EQ(members->size(), 3);
    EXPECT_EQ(members->at(0).name, QStringLiteral("docs/readme.txt"));
    EXPECT_EQ(members->at(0).size, 5000);
    EXPECT_LT(members->at(0).compressedSize, 100);
    EXPECT_TRUE(members->at(0).modified.isValid());
    EXPECT_EQ(members->at(1).name, QStringLiteral("Grüße/ñandú €.txt"));
    EXPECT_EQ(members->at(2).compressedSize, 5);

    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/Grüße/ñandú €.txt")), "hola");
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/docs/readme.txt")), text);
    // Extraction sets no execute bit on a plain member.
    EXPECT_FALSE(QFileInfo(w.dest + QStringLiteral("/raw.bin")).isExecutable());
}

TEST(Zip, UnsafeNamesAndLinksAreRefusedAndReportedWhileTheRestExtract) {
    Workspace w;
    // Each bad name is a different escape form: a parent step, an absolute path, a climb hidden
    // behind a folder, a backslash and a drive letter. "./top.txt" is harmless and must land as
    // top.txt.
    ASSERT_TRUE(writeZip(w.archive, {
                                        {QStringLiteral("../escaped.txt"), "bad"},
                                        {QStringLiteral("/abs.txt"), "bad"},
                                        {QStringLiteral("ok/../../up.txt"), "bad"},
                                        {QStringLiteral("..\\back.txt"), "bad"},
                                        {QStringLiteral("C:\\win.txt"), "bad"},
                                        {QStringLiteral("link"), "/etc", true},
                                        {QStringLiteral("link/passwd"), "via the link"},
                                        {QStringLiteral("ok/good.txt"), "good"},
                                        {QStringLiteral("./top.txt"), "top"},
                                    }));
    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    QStringList refused;
    for (const RefusedMember& r : report->refused)
        refused << r.name;
    // Refusals come in archive order. link/passwd is not among them because refusing the link left
    // "link" to be created as an ordinary folder.
    EXPECT_EQ(refused,
              (QStringList{QStringLiteral("../escaped.txt"), QStringLiteral("/abs.txt"),
                           QStringLiteral("ok/../../up.txt"), QStringLiteral("..\\back.txt"),
                           QStringLiteral("C:\\win.txt"), QStringLiteral("link")}));
    EXPECT_EQ(report->refused[5].reason, Refusal::Link);
    EXPECT_EQ(report->refused[0].reason, Refusal::UnsafeName);
    // The link was never made, so "link/passwd" is a plain file in a real folder.
    EXPECT_EQ(contentsOf(w.sandbox),
              (QStringList{QStringLiteral("dest"), QStringLiteral("dest/link"),
                           QStringLiteral("dest/link/passwd"), QStringLiteral("dest/ok"),
                           QStringLiteral("dest/ok/good.txt"), QStringLiteral("dest/top.txt")}));
    EXPECT_FALSE(QFileInfo(w.dest + QStringLiteral("/link")).isSymLink());
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/ok/good.txt")), "good");
}

TEST(Zip, LinksAlreadyInTheFolderAreNeverFollowed) {
    Workspace w;
    const QString outside = w.dir.filePath(QStringLiteral("outside"));
    QDir().mkpath(outside);
    writeFile(outside + QStringLiteral("/precious.txt"), "keep");
    // Two links planted before extraction: a folder link leading outside, and a file link to a
    // file outside that must not be written through.
    ASSERT_TRUE(QFile::link(outside, w.dest + QStringLiteral("/into")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"),
                            w.dest + QStringLiteral("/precious.txt")));
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("into/new.txt"), "bad"},
                                     {QStringLiteral("precious.txt"), "replaced"}}));
    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    // Only the member below the folder link is refused; replacing the file link does not count as
    // a refusal.
    ASSERT_EQ(report->refused.size(), 1);
    EXPECT_EQ(report->refused[0].name, QStringLiteral("into/new.txt"));
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("/new.txt")));
    EXPECT_EQ(readFile(outside + QStringLiteral("/precious.txt")), "keep");
    // The link in the folder itself was replaced by the member.
    EXPECT_FALSE(QFileInfo(w.dest + QStringLiteral("/precious.txt")).isSymLink());
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/precious.txt")), "replaced");
}

TEST(Zip, ExpansionBound) {
    const qint64 GiB = qint64(1) << 30;
    struct Case {
        qint64 uncompressed, compressed, free;
        bool refused;
    };
    // Each row gives uncompressed and compressed totals and free space. The rows put the ratio
    // limit between 50x and 102x, apply it only above 1 GiB, and show that free space equal to the
    // size is enough while one byte less is not.
    const Case cases[] = {
        {GiB + 1, 10 * 1024 * 1024, 100 * GiB, true}, // 102x and over 1 GiB
        {GiB + 1, GiB / 50, 100 * GiB, false},        // over 1 GiB but only 50x
        {GiB / 2, 1, 100 * GiB, false},               // a huge ratio but small in total
        {1000, 900, 999, true},                       // more than the free space
        {1000, 900, 1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expansionTooLarge(c.uncompressed, c.compressed, c.free), c.refused)
            << c.uncompressed << " " << c.compressed << " " << c.free;
}

// A central directory entry's uncompressed size, as stored (for an archive without a comment).
qint64 centralDirectoryOffset(const QByteArray& zip) {
    // Bytes 16 to 19 of the 22-byte end-of-central-directory record, read little-endian, give the
    // offset where the central directory starts; an archive comment would move the record and
    // break this.
    const QByteArray end = zip.right(22);
    return qint64(quint8(end[16])) | qint64(quint8(end[17])) << 8 | qint64(quint8(end[18])) << 16 |
           qint64(quint8(end[19])) << 24;
}

TEST(Zip, ABombIsRefusedBeforeAnythingIsWritten) {
    Workspace w;
    // 1 MiB of zeros deflates to about a kilobyte; its sizes then claim 2 GiB in both headers.
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("small.txt"), "fine"},
                                     {QStringLiteral("bomb.bin"), QByteArray(1 << 20, '\0')}}));
    QByteArray zip = readFile(w.archive);
    const qint64 cd = centralDirectoryOffset(zip);
    // Searching from 4 skips the first local header at offset 0, so this finds bomb.bin's header;
    // likewise the central search starts past the first central entry.
    const qint64 secondLocal = zip.indexOf(QByteArray("PK\x03\x04", 4), 4);
    const qint64 secondCentral = zip.indexOf(QByteArray("PK\x01\x02", 4), cd + 4);
    ASSERT_GT(secondLocal, 0);
    ASSERT_GT(secondCentral, cd);
    const QByteArray twoGiB("\x00\x00\x00\x80", 4);
    // Offset 22 in a local header and offset 24 in a central header hold the 4-byte uncompressed
    // size; 00 00 00 80 read little-endian is 2^31, which the listing then reports.
    ASSERT_TRUE(patchFile(w.archive, secondLocal + 22, twoGiB));
    ASSERT_TRUE(patchFile(w.archive, secondCentral + 24, twoGiB));
    auto members = listZip(w.archive);
    ASSERT_TRUE(members.ok()) << members.error().display().toStdString();
    EXPECT_EQ(members->at(1).size, qint64(1) << 31);

    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().number, ZipErrc::TooLarge);
    // The refusal covers the whole archive, so even small.txt, which comes first, is not written.
    EXPECT_TRUE(contentsOf(w.dest).isEmpty());

    // Not enough room is refused the same way.
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("a.txt"), QByteArray(1000, 'x')}}));
    // 1000 bytes against 999 free fails the room check with the same error, matching the
    // 1000/900/999 row above.
    auto full = extractZip(w.archive, w.dest, {}, {}, [](const QString&) { return qint64(999); });
    ASSERT_FALSE(full.ok());
    EXPECT_EQ(full.error().number, ZipErrc::TooLarge);
    EXPECT_TRUE(contentsOf(w.dest).isEmpty());
}

TEST(Zip, AMemberLongerThanItsListedSizeIsDamagedAndLeavesNothing) {
    Workspace w;
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("liar.txt"), QByteArray(4096, 'z')}}));
    QByteArray zip = readFile(w.archive);
    const QByteArray small("\x10\x00\x00\x00", 4); // claims 16 bytes
    // Both size fields now claim 16 bytes while the member inflates to 4096. Extraction as a whole
    // still succeeds, but it refuses this member as damaged and leaves no partial file.
    ASSERT_TRUE(patchFile(w.archive, 22, small));
    ASSERT_TRUE(patchFile(w.archive, centralDirectoryOffset(zip) + 24, small));
    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    ASSERT_EQ(report->refused.size(), 1);
    EXPECT_EQ(report->refused[0].reason, Refusal::Damaged);
    EXPECT_TRUE(contentsOf(w.dest).isEmpty());
}

TEST(Zip, EncryptedCorruptAndEmptyArchives) {
    Workspace w;
    ASSERT_TRUE(
        writeZip(w.archive, {{QStringLiteral("secret.txt"), "s", false, QStringLiteral("pw")},
                             {QStringLiteral("open.txt"), "o"}}));
    auto members = listZip(w.archive);
    ASSERT_TRUE(members.ok());
    EXPECT_TRUE(members->at(0).encrypted);
    EXPECT_FALSE(members->at(1).encrypted);
    auto report = extractZip(w.archive, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    ASSERT_EQ(report->refused.size(), 1);
    EXPECT_EQ(report->refused[0].reason, Refusal::Encrypted);
    // written lists only members actually extracted, so the refused one never appears in it.
    EXPECT_EQ(report->written, QStringList{QStringLiteral("open.txt")});

    // A central directory whose entry is overwritten.
    QByteArray zip = readFile(w.archive);
    // Overwriting the first central entry's signature makes the archive fail to open rather than
    // list as empty.
    ASSERT_TRUE(patchFile(w.archive, centralDirectoryOffset(zip), "XXXXXXXX"));
    auto corrupt = listZip(w.archive);
    ASSERT_FALSE(corrupt.ok());
    EXPECT_EQ(corrupt.error().number, ZipErrc::CannotOpen);
    writeFile(w.archive, "not a zip at all");
    EXPECT_EQ(listZip(w.archive).error().number, ZipErrc::CannotOpen);

    // A valid end record with zero entries gives ZipErrc::Empty, which is kept apart from
    // CannotOpen.
    ASSERT_TRUE(writeEmptyZip(w.archive));
    auto empty = listZip(w.archive);
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().number, ZipErrc::Empty);
}

TEST(Zip, TenThousandMembersAndAZip64Archive) {
    Workspace w;
    QList<TestMember> many;
    for (int i = 0; i < 10000; ++i)
        many << TestMember{QStringLiteral("f/%1.txt").arg(i), QByteArray::number(i)};
    ASSERT_TRUE(writeZip(w.archive, many));
    auto members = listZip(w.archive);
    ASSERT_TRUE(members.ok());
    ASSERT_EQ(members->size(), 10000);
    // The last index holds the last member added, so listing keeps archive order across 10000
    // entries.
    EXPECT_EQ(members->at(9999).name, QStringLiteral("f/9999.txt"));

    const QString zip64 = w.dir.filePath(QStringLiteral("64.zip"));
    ASSERT_TRUE(writeZip64(zip64, QStringLiteral("big/one.txt"), "zip64 member"));
    auto listed = listZip(zip64);
    ASSERT_TRUE(listed.ok()) << listed.error().display().toStdString();
    ASSERT_EQ(listed->size(), 1);
    // The size must come from the zip64 extra field, since the 32-bit fields hold 0xFFFFFFFF;
    // "zip64 member" is 12 bytes.
    EXPECT_EQ(listed->at(0).size, 12);
    auto report = extractZip(zip64, w.dest, {}, {}, plenty);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/big/one.txt")), "zip64 member");
}

TEST(Zip, SelectedMembersInSelectionOrderWithTheOverwriteAndFolderOptions) {
    Workspace w;
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("a.txt"), "new a"},
                                     {QStringLiteral("sub/b.txt"), "new b"},
                                     {QStringLiteral("c.txt"), "new c"},
                                     {QStringLiteral("d.txt"), "new d"}}));
    const QStringList chosen{QStringLiteral("c.txt"), QStringLiteral("a.txt"),
                             QStringLiteral("sub/b.txt")};
    // chosen is out of archive order on purpose: written follows the selection, and d.txt, which
    // isn't chosen, stays out.
    auto report = extractZip(w.archive, w.dest, chosen, {}, plenty);
    ASSERT_TRUE(report.ok());
    EXPECT_EQ(report->written, (QStringList{QStringLiteral("c.txt"), QStringLiteral("a.txt"),
                                            QStringLiteral("sub/b.txt")}));
    EXPECT_FALSE(QFileInfo::exists(w.dest + QStringLiteral("/d.txt")));

    writeFile(w.dest + QStringLiteral("/a.txt"), "old a");
    // The first option flag is overwrite and the second keeps folder names, as these calls show:
    // {false, true} keeps the existing file and reports it in kept, and {true, true} replaces it.
    auto kept = extractZip(w.archive, w.dest, {QStringLiteral("a.txt")}, {false, true}, plenty);
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(kept->kept, QStringList{QStringLiteral("a.txt")});
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/a.txt")), "old a");
    auto replaced = extractZip(w.archive, w.dest, {QStringLiteral("a.txt")}, {true, true}, plenty);
    ASSERT_TRUE(replaced.ok());
    EXPECT_EQ(readFile(w.dest + QStringLiteral("/a.txt")), "new a");

    // Without folder names every member lands in the folder itself.
    const QString flat = w.sandbox + QStringLiteral("/flat");
    QDir().mkpath(flat);
    // Flattening drops sub/, so sub/b.txt becomes b.txt beside the others.
    auto flattened = extractZip(w.archive, flat, {}, {true, false}, plenty);
    ASSERT_TRUE(flattened.ok());
    EXPECT_EQ(contentsOf(flat), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                             QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
}

TEST(Zip, AViewedMemberGoesUnderItsBaseName) {
    Workspace w;
    ASSERT_TRUE(writeZip(w.archive, {{QStringLiteral("docs\\deep/readme.txt"), "read me"},
                                     {QStringLiteral("ln"), "/etc/passwd", true}}));
    // The backslash counts as a separator, so only readme.txt is used, and it is written directly
    // in the destination.
    auto path = extractMemberForView(w.archive, QStringLiteral("docs\\deep/readme.txt"), w.dest);
    ASSERT_TRUE(path.ok()) << path.error().display().toStdString();
    EXPECT_EQ(*path, w.dest + QStringLiteral("/readme.txt"));
    EXPECT_EQ(readFile(*path), "read me");
    // A link member can't be viewed, and refusing it writes nothing, so readme.txt stays the only
    // entry.
    EXPECT_EQ(extractMemberForView(w.archive, QStringLiteral("ln"), w.dest).error().number,
              ZipErrc::MemberRefused);
    EXPECT_EQ(contentsOf(w.dest), QStringList{QStringLiteral("readme.txt")});
}

TEST(Zip, MemberPaths) {
    EXPECT_EQ(safeMemberPath(QStringLiteral("a/b\\c.txt")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c.txt")}));
    // Empty parts and "." parts are dropped rather than refused.
    EXPECT_EQ(safeMemberPath(QStringLiteral("a//./b")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Each case must give no path: empty, root, only ".", a parent step even at the end, a UNC
    // path, a drive prefix, and a control character.
    for (const char* bad : {"", "/", "./", "..", "a/..", "\\\\server\\x", "d:x", "a\nb"})
        EXPECT_FALSE(safeMemberPath(QString::fromUtf8(bad))) << bad;
}

} // namespace
