/*
 * Tests the compose logic that needs no window: quoting replied text, the order of checks before a
 * send, the quoted attachment list and the zip question, naming and building a zip archive in the
 * user's folder, and saving a letter into a scrapbook storage file. The send checks use a filter
 * engine built around one blocked word. The zip and scrapbook tests work on real files in a
 * temporary directory.
 */
#include "mail/compose.h"

#include "filter/engine.h"
#include "scrapbook/ziparchive.h"
#include "store/storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::mail;

namespace {

// Builds a match engine from a session filter whose blocked-word list holds only the given word.
filter::MatchEngine engineWith(const QString& word) {
    filter::SessionFilter tables;
    tables.BlockedWords.append({word, false});
    return filter::MatchEngine(tables);
}

} // namespace

TEST(QuoteTextTest, PrefixesEveryLineAndDropsEmptyOnes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each kept line gets a " > " prefix and a CR LF end. Empty and blank lines are dropped, so
    // blank input gives an empty string.
    const Case cases[] = {
        {"one\r\n\r\ntwo", " > one\r\n > two\r\n"},
        {"one\r\ntwo\r\n", " > one\r\n > two\r\n"},
        {"\r\nlead", " > lead\r\n"},
        {"solo", " > solo\r\n"},
        {"   ", ""},
        {"", ""},
        // Bare line feeds keep the rule's own result: the second feed stays a line of its own.
        {"a\n\nb", " > a\r\n > \n > \n > b\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    // Text from a text box is given CR LF line ends first.
    EXPECT_EQ(QuoteText(withCrLf(QStringLiteral("a\n\nb\r\nc"))),
              QStringLiteral(" > a\r\n > b\r\n > c\r\n"));
}

// In mode 1 a CC address alone does not pass the address check, while in mode 3 the CC field alone
// is enough. An empty subject that passes every check is sent as "(no subject)".
TEST(ComposeSendTest, FilterThenAddressThenSubject) {
    const filter::MatchEngine engine = engineWith(QStringLiteral("badword"));
    struct Case {
        int mode;
        const char* to;
        const char* cc;
        const char* subject;
        const char* letter;
        bool enforce;
        bool words;
        SendRefusal refusal;
        const char* sentSubject;
    };
    // Enforcement and the words flag must both be true for the blocked word to refuse the send. A
    // blocked word in the subject refuses as well, and every refused check returns an empty
    // subject.
    const Case cases[] = {
        {1, "a@x.example", "", "hi", "a badword here", false, true, SendRefusal::None, "hi"},
        {1, "a@x.example", "", "hi", "a badword here", true, false, SendRefusal::None, "hi"},
        {1, "a@x.example", "", "hi", "a badword here", true, true, SendRefusal::Unsuitable, ""},
        {1, "a@x.example", "", "badword", "clean", true, true, SendRefusal::Unsuitable, ""},
        // The filter comes before the address check.
        {1, "", "", "", "badword", true, true, SendRefusal::Unsuitable, ""},
        {1, "", "cc@x.example", "hi", "clean", true, true, SendRefusal::NoAddress, ""},
        {0, "", "", "hi", "", false, false, SendRefusal::NoAddress, ""},
        {3, "", "", "hi", "", false, false, SendRefusal::NoAddress, ""},
        {3, "", "rec.pets", "hi", "", false, false, SendRefusal::None, "hi"},
        {4, "a@x.example", "", "", "", false, false, SendRefusal::None, "(no subject)"},
        {2, "a@x.example", "", "", "", false, false, SendRefusal::None, "(no subject)"},
    };
    for (const Case& c : cases) {
        const SendCheck check =
            checkSend(c.mode, QString::fromLatin1(c.to), QString::fromLatin1(c.cc),
                      QString::fromLatin1(c.subject), QString::fromLatin1(c.letter), c.enforce,
                      c.words, &engine);
        EXPECT_EQ(check.refusal, c.refusal) << c.mode << " " << c.to << " " << c.letter;
        EXPECT_EQ(check.subject, QString::fromLatin1(c.sentSubject)) << c.subject;
    }
}

// Attachments are kept as one string of double-quoted paths joined by a space. This keeps paths
// with spaces whole, and attachmentPaths splits the string back into those paths.
TEST(ComposeAttachmentTest, ListZipQuestionAndArchiveName) {
    const QString two = appendAttachment(appendAttachment({}, QStringLiteral("/a/b.txt")),
                                         QStringLiteral("/c d/e.zip"));
    EXPECT_EQ(two, QStringLiteral("\"/a/b.txt\" \"/c d/e.zip\""));
    EXPECT_EQ(attachmentPaths(two),
              (QStringList{QStringLiteral("/a/b.txt"), QStringLiteral("/c d/e.zip")}));
    EXPECT_EQ(attachmentPaths(QStringLiteral("\"/a/b.txt\"")),
              QStringList{QStringLiteral("/a/b.txt")});

    struct Case {
        const char* list;
        bool asks;
    };
    // Only a single path ending in lower-case .zip skips the question. An empty list does not ask
    // either. Upper-case .ZIP, other extensions and two archives all ask.
    const Case cases[] = {{"", false},
                          {"\"/a/b.zip\"", false},
                          {"\"/a/b.ZIP\"", true},
                          {"\"/a/b.txt\"", true},
                          {"\"/a/b.zip\" \"/a/c.zip\"", true}};
    for (const Case& c : cases)
        EXPECT_EQ(asksToZip(QString::fromLatin1(c.list)), c.asks) << c.list;

    // For one file, the archive takes the part of the name before its first dot: report.final.doc
    // gives report.zip. Several files give mutifile.zip unless a name is typed, and a typed name
    // has its extension replaced.
    EXPECT_EQ(zipFileName({QStringLiteral("/x/report.final.doc")}, {}),
              QStringLiteral("report.zip"));
    EXPECT_EQ(zipFileName({QStringLiteral("/x/a"), QStringLiteral("/x/b")}, {}),
              QStringLiteral("mutifile.zip"));
    EXPECT_EQ(zipFileName({QStringLiteral("/x/a"), QStringLiteral("/x/b")},
                          QStringLiteral("holiday.pics")),
              QStringLiteral("holiday.zip"));
    // A typed name cannot leave the user's folder.
    EXPECT_EQ(zipFileName({QStringLiteral("/x/a"), QStringLiteral("/x/b")},
                          QStringLiteral("../../etc/cron")),
              QStringLiteral("cron.zip"));
}

// Zipping twice into the same name checks that the second run replaces the archive rather than
// adding to it: the member list stays at two, with the original sizes.
TEST(ComposeAttachmentTest, ZipHoldsEveryListedFileAndReplacesAnEarlierOne) {
    QTemporaryDir dir;
    // The test never creates tmp/1, yet the archive is found inside it afterwards, so
    // zipAttachments makes the folder.
    const QString folder = dir.filePath(QStringLiteral("tmp/1"));
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString a = write(QStringLiteral("one.txt"), QByteArray("first file"));
    const QString b = write(QStringLiteral("two.bin"), QByteArray(5000, 'x'));
    const QString list = appendAttachment(appendAttachment({}, a), b);
    for (int round = 0; round < 2; ++round) {
        auto zipped = zipAttachments(folder, list, {});
        ASSERT_TRUE(zipped.ok()) << zipped.error().display().toStdString();
        const QString archive = QDir(folder).filePath(QStringLiteral("mutifile.zip"));
        // The result is the new attachment list: only the archive's path, in quotes, in place of
        // the two original paths.
        EXPECT_EQ(*zipped, QLatin1Char('"') + archive + QLatin1Char('"'));
        auto members = scrapbook::listZip(archive);
        ASSERT_TRUE(members.ok());
        ASSERT_EQ(members->size(), 2);
        EXPECT_EQ(members->at(0).name, QStringLiteral("one.txt"));
        // Sizes are the uncompressed byte counts: 10 for "first file" and 5000 for the repeated x
        // bytes.
        EXPECT_EQ(members->at(0).size, 10);
        EXPECT_EQ(members->at(1).name, QStringLiteral("two.bin"));
        EXPECT_EQ(members->at(1).size, 5000);
    }
    // The folder zipAttachments created must not be readable by group or others.
    EXPECT_EQ(QFile(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    // A file that is not there is reported and no archive is left.
    auto missing =
        zipAttachments(folder, appendAttachment(list, dir.filePath(QStringLiteral("gone"))),
                       QStringLiteral("other"));
    EXPECT_FALSE(missing.ok());
    // The typed name "other" applies to this call, so other.zip is the archive that must not
    // remain.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("other.zip"))));
}

TEST(ComposeScrapbookTest, LongNamesAreCutAndTakenNamesRefused) {
    QTemporaryDir dir;
    const QString files = dir.filePath(QStringLiteral("1F.bdl"));
    ASSERT_TRUE(store::StorageFile::create(files, store::Mode::CreateReadWrite).ok());
    const QString name31 = QStringLiteral("abcdefghijklmnopqrstuvwxyz12345");
    // The 31-character name is saved cut to its first 29 characters, and that cut name is what the
    // call returns.
    auto saved = saveLetterToScrapbook(files, name31, QStringLiteral("Dear Gran"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(*saved, name31.left(29));
    // The second save cuts the same typed name to the same 29 characters, finds it taken and fails
    // with NameTakenError.
    auto again = saveLetterToScrapbook(files, name31, QStringLiteral("other"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().number, NameTakenError);
}
