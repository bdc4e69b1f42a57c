/*
 * Tests MailFile, the per-user mail store, and the text helpers of mailtext. Each MailFileTest
 * case starts from a freshly created file in its own temporary folder, held open by the fixture;
 * open is exclusive, so a case that reopens the file releases the fixture's handle first. Messages
 * go in through addMessage or, in the listing case, straight into the Received storage, and come
 * back through list, message, counter and the folder calls. The MailText cases are table checks on
 * address splitting, the letter pane, row sorting, and size and percentage strings.
 */
#include "mail/mailfile.h"
#include "mail/mailtext.h"

#include "store/layout.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::mail;

namespace {

class MailFileTest : public ::testing::Test {
protected:
    // Creates the store on disk and then opens it; any failure aborts the case before its body
    // runs, so every case can rely on file being open.
    void SetUp() override {
        ASSERT_TRUE(hv::store::createUserMailFile(path()).ok());
        auto f = MailFile::open(path());
        ASSERT_TRUE(f.ok());
        file = *f;
    }
    // SetUp and every later reopen use this one path, so a reopened file is the one the fixture
    // made.
    QString path() const { return dir.filePath(QStringLiteral("1M.bdl")); }
    // Fills every text field with fixed values; the body repeats the subject, so messages made
    // with different subjects differ in body too.
    static StoredMessage msg(const QString& from, const QString& subject = QStringLiteral("s")) {
        StoredMessage m;
        m.correspondent = from;
        m.subject = subject;
        m.date = QStringLiteral("Tue, 1 Dec 2026 10:00:00 +0000");
        m.headers = QStringLiteral("From: x\r\nTo: y@example.org\r\n");
        m.body = QStringLiteral("body of ") + subject;
        return m;
    }
    // Ids of a folder's rows in listing order; a failed listing gives an empty list, which the
    // comparisons then catch.
    QStringList ids(const QString& folder) {
        QStringList out;
        for (const MessageRow& r : file.list(folder).valueOr({}))
            out << r.id;
        return out;
    }
    QTemporaryDir dir;
    MailFile file;
};

// A new file lists Received, Sent and Trashcan in that order, with an empty Received and a counter
// of 0; a created folder goes in before the Trashcan, not at the end.
TEST_F(MailFileTest, NewFileHasThreeFoldersAndUserFoldersSitBeforeTrashcan) {
    EXPECT_EQ(file.folders().valueOr({}), (QStringList{ReceivedFolder, SentFolder, TrashFolder}));
    EXPECT_TRUE(file.list(ReceivedFolder).valueOr({MessageRow{}}).isEmpty());
    EXPECT_EQ(file.counter(LastMessageNumber), 0);

    ASSERT_EQ(file.createFolder(QStringLiteral("Family")).valueOr({}), QStringLiteral("Family"));
    EXPECT_EQ(file.folders().valueOr({}),
              (QStringList{ReceivedFolder, SentFolder, QStringLiteral("Family"), TrashFolder}));
}

// Non-Latin text, CRLF line ends and a tilde must survive a write, a release and a fresh open;
// with the counter at 0 the add gets number 1, which the reopened file is asked for.
TEST_F(MailFileTest, MessageKeepsEveryValueThroughTheFile) {
    StoredMessage m = msg(QStringLiteral("Zoë <zoe@example.org>"), QStringLiteral("日本語 ✓"));
    m.body = QStringLiteral("line 1\r\nline 2 ~ é\r\n");
    ASSERT_TRUE(file.addMessage(ReceivedFolder, LastMessageNumber, m).ok());
    // Open is exclusive, so the fixture's handle must go before MailFile::open can succeed again.
    file.release();

    auto again = MailFile::open(path());
    ASSERT_TRUE(again.ok());
    auto back = again->message(ReceivedFolder, QStringLiteral("1"));
    ASSERT_TRUE(back.ok()) << back.error().display().toStdString();
    EXPECT_EQ(back->correspondent, m.correspondent);
    EXPECT_EQ(back->subject, m.subject);
    EXPECT_EQ(back->date, m.date);
    EXPECT_EQ(back->headers, m.headers);
    EXPECT_EQ(back->direction, DirectionReceived);
    EXPECT_EQ(back->readState, Unread);
    // Unpacking leaves the blanks of its buffer after the text, as every reader of bodies sees it.
    EXPECT_EQ(back->body, m.body + QString(10, QLatin1Char(' ')));
    // The listing row must carry the same subject as the full message.
    auto rows = again->list(ReceivedFolder);
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->first().subject, m.subject);
}

// The counter is stored as text and addMessage takes the number after it, then saves the new
// value: from "7" the three adds get 8, 9 and 10 and leave 10, while empty or unparsable text
// counts as 0 and numbering restarts at 1.
TEST_F(MailFileTest, NumbersFollowTheCounterAndNeverReplaceAStoredMessage) {
    struct Case {
        QString stored; // the counter's text before
        QStringList expected;
        int after;
    };
    const Case cases[] = {
        {QStringLiteral("7"), {QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("10")}, 10},
        {QString(), {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}, 3},
        {QStringLiteral("junk"),
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         3},
    };
    for (const Case& c : cases) {
        // Emptying the Trashcan first frees numbers 1 to 3, so each case does not meet the
        // messages of the case before.
        ASSERT_TRUE(file.emptyTrash().ok());
        // Writes the counter's raw text past setCounter, so that empty and non-numeric values can
        // be stored.
        ASSERT_TRUE(hv::store::writeLines(file.mail(), LastMessageNumber, {c.stored}).ok());
        QStringList made;
        // valueOr with "failed" puts a failed add into the list, where the comparison shows it.
        for (int i = 0; i < 3; ++i)
            made << file.addMessage(TrashFolder, LastMessageNumber, msg(QStringLiteral("a")))
                        .valueOr(QStringLiteral("failed"));
        EXPECT_EQ(made, c.expected) << c.stored.toStdString();
        EXPECT_EQ(file.counter(LastMessageNumber), c.after);
    }
    // A counter behind the stored numbers skips the taken ones.
    ASSERT_TRUE(file.setCounter(LastMessageNumber, 1).ok());
    // After the junk case the Trashcan holds 1, 2 and 3; from counter 1 the candidates 2 and 3 are
    // taken, so the message gets 4 and the counter moves to 4.
    EXPECT_EQ(file.addMessage(TrashFolder, LastMessageNumber, msg(QStringLiteral("b"))).valueOr({}),
              QStringLiteral("4"));
    EXPECT_EQ(file.counter(LastMessageNumber), 4);
}

// The first message moved into the Trashcan keeps its number; each later clash gets another name
// from MailFile, and when none is free the move fails.
TEST_F(MailFileTest, TrashcanRenamesClashesAndKeepsAMessageItCannotTake) {
    // Received 5 meets a sent 5 in the Trashcan, then a user folder's 5, then one more.
    ASSERT_TRUE(file.createFolder(QStringLiteral("Old")).ok());
    ASSERT_TRUE(file.createFolder(QStringLiteral("Older")).ok());
    for (const QString& folder :
         {SentFolder, ReceivedFolder, QStringLiteral("Old"), QStringLiteral("Older")}) {
        // Resetting the counter to 4 before every add gives each folder a message 5; the subject
        // is the folder's name, which later tells which message was renamed.
        ASSERT_TRUE(file.setCounter(LastMessageSent, 4).ok());
        ASSERT_EQ(file.addMessage(folder, LastMessageSent, msg(folder, folder)).valueOr({}),
                  QStringLiteral("5"));
    }
    EXPECT_EQ(file.moveMessage(SentFolder, QStringLiteral("5"), TrashFolder).valueOr({}),
              QStringLiteral("5"));
    EXPECT_EQ(file.moveMessage(ReceivedFolder, QStringLiteral("5"), TrashFolder).valueOr({}),
              QStringLiteral("05"));
    EXPECT_EQ(file.moveMessage(QStringLiteral("Old"), QStringLiteral("5"), TrashFolder).valueOr({}),
              QStringLiteral("9191915"));
    // No name left: the move fails and the message stays where it was.
    EXPECT_FALSE(file.moveMessage(QStringLiteral("Older"), QStringLiteral("5"), TrashFolder).ok());
    EXPECT_EQ(ids(QStringLiteral("Older")), QStringList{QStringLiteral("5")});
    // The message renamed 05 is the one from Received, known by its subject.
    EXPECT_EQ(file.message(TrashFolder, QStringLiteral("05")).valueOr({}).subject, ReceivedFolder);
    // A renamed message is an ordinary one: it moves on under its new name.
    EXPECT_EQ(file.moveMessage(TrashFolder, QStringLiteral("05"), ReceivedFolder).valueOr({}),
              QStringLiteral("05"));

    // Emptying the Trashcan removes the three moved messages; the renamed one, now back in
    // Received, stays.
    ASSERT_TRUE(file.emptyTrash().ok());
    EXPECT_TRUE(ids(TrashFolder).isEmpty());
    EXPECT_EQ(ids(ReceivedFolder), QStringList{QStringLiteral("05")});
}

// System names are refused without regard to case, the names of the file's own streams are refused
// as reserved, and a name that only begins with a system name passes.
TEST_F(MailFileTest, FolderNamesAreCheckedAndNeverReplaceAFolder) {
    struct Case {
        QString name;
        FolderRefusal refusal;
    };
    const Case cases[] = {
        {QString(), FolderRefusal::Empty},
        {QStringLiteral("received"), FolderRefusal::System},
        {QStringLiteral("TRASHCAN"), FolderRefusal::System},
        {QStringLiteral("Sent"), FolderRefusal::System},
        {QStringLiteral("lastmessagenumber"), FolderRefusal::Reserved},
        {QStringLiteral("Signature"), FolderRefusal::Reserved},
        {QStringLiteral("RetrievedIds"), FolderRefusal::Reserved},
        {QStringLiteral("Sent mail"), FolderRefusal::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkNewFolderName(c.name), c.refusal) << c.name.toStdString();

    // Work gets a message so the check below can show that the clashing create left it in place.
    ASSERT_TRUE(file.createFolder(QStringLiteral("Work")).ok());
    ASSERT_TRUE(
        file.addMessage(QStringLiteral("Work"), LastMessageNumber, msg(QStringLiteral("k"))).ok());
    // A name that differs from Work only in case counts as a clash and gets work(2) instead of
    // reusing Work.
    EXPECT_EQ(file.createFolder(QStringLiteral("work")).valueOr({}), QStringLiteral("work(2)"));
    EXPECT_EQ(ids(QStringLiteral("Work")).size(), 1);
    EXPECT_FALSE(file.createFolder(QStringLiteral("a/b")).ok());

    // A user folder can be deleted but a system one cannot; work(2) keeps its place before the
    // Trashcan.
    ASSERT_TRUE(file.deleteFolder(QStringLiteral("Work")).ok());
    EXPECT_FALSE(file.deleteFolder(ReceivedFolder).ok());
    EXPECT_EQ(file.folders().valueOr({}),
              (QStringList{ReceivedFolder, SentFolder, QStringLiteral("work(2)"), TrashFolder}));
}

// A new file's signature is empty, and the fallback "x" would reveal a failed read; signature and
// retrieved ids must both outlast a release and reopen.
TEST_F(MailFileTest, SignatureAndRetrievedIdsRoundTrip) {
    EXPECT_EQ(file.signature().valueOr(QStringLiteral("x")), QString());
    ASSERT_TRUE(file.setSignature(QStringLiteral("-- \nMum")).ok());
    ASSERT_TRUE(file.setRetrievedIds({QStringLiteral("a1"), QStringLiteral("b2")}).ok());
    file.release();
    auto again = MailFile::open(path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->signature().valueOr({}), QStringLiteral("-- \nMum"));
    EXPECT_EQ(again->retrievedIds(), (QStringList{QStringLiteral("a1"), QStringLiteral("b2")}));
    // The retrieved-ids stream is no folder.
    EXPECT_EQ(again->folders().valueOr({}).size(), 3);
}

// The fixture still holds the file, so a second open fails until release.
TEST_F(MailFileTest, OpenIsExclusive) {
    EXPECT_FALSE(MailFile::open(path()).ok());
    file.release();
    EXPECT_TRUE(MailFile::open(path()).ok());
}

// The name keeps the space before an angle-bracketed address, and the address keeps the space
// before a parenthesized name; a bare address has no name, and empty text gives two empty parts.
TEST(MailText, SplitsAddresses) {
    struct Case {
        QString text, name, address;
    };
    const Case cases[] = {
        {QStringLiteral("Ann Lee <ann@example.org>"), QStringLiteral("Ann Lee "),
         QStringLiteral("ann@example.org")},
        {QStringLiteral("\"Lee, Ann\" <ann@example.org>"), QStringLiteral("\"Lee, Ann\" "),
         QStringLiteral("ann@example.org")},
        {QStringLiteral("ann@example.org (Ann Lee)"), QStringLiteral("Ann Lee"),
         QStringLiteral("ann@example.org ")},
        {QStringLiteral("ann@example.org"), QString(), QStringLiteral("ann@example.org")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        const NameAndAddress s = splitAddress(c.text);
        EXPECT_EQ(s.name, c.name) << c.text.toStdString();
        EXPECT_EQ(s.address, c.address) << c.text.toStdString();
    }
}

// letterText builds the pane from the stored fields and takes only the To line from the headers;
// without a To header the pane starts at From.
TEST(MailText, PaneShowsToLineOnlyWhenTheHeadersHaveOne) {
    StoredMessage m;
    m.correspondent = QStringLiteral("a@example.org");
    m.subject = QStringLiteral("Hi");
    m.date = QStringLiteral("today");
    m.body = QStringLiteral("text");
    m.headers = QStringLiteral("Received: x\r\nTo: kid@example.org\r\nSubject: Hi\r\n");
    EXPECT_EQ(letterText(m), QStringLiteral("To: kid@example.org\nFrom: a@example.org\n"
                                            "Subject: Hi\nSent: today\n\ntext"));
    m.headers = QStringLiteral("From: a@example.org\r\n");
    EXPECT_EQ(letterText(m),
              QStringLiteral("From: a@example.org\nSubject: Hi\nSent: today\n\ntext"));
}

// Columns 0 to 3 sort by id, sender, subject and date. Ids sort as numbers, so 9 precedes 10 and
// 11; subjects ignore case, so apple, Mango, Zebra gives 9,11,10; dates run 30 Nov, 1 Dec, 2 Dec;
// and column -1 leaves the rows as given.
TEST(MailText, SortsByEachColumn) {
    auto row = [](const char* id, const char* from, const char* subject, const char* date) {
        return MessageRow{QString::fromLatin1(id), QString::fromLatin1(from),
                          QString::fromLatin1(subject), QString::fromLatin1(date), Unread};
    };
    const QList<MessageRow> rows{
        row("10", "bob", "Zebra", "Tue, 01 Dec 2026 10:00:00 +0000"),
        row("9", "Alice", "apple", "Mon, 30 Nov 2026 10:00:00 +0000"),
        row("11", "carl", "Mango", "Wed, 02 Dec 2026 09:00:00 +0100"),
    };
    auto order = [&](int column) {
        QList<MessageRow> r = rows;
        sortRows(r, column);
        QStringList out;
        for (const MessageRow& x : r)
            out << x.id;
        return out.join(QLatin1Char(','));
    };
    EXPECT_EQ(order(0), QStringLiteral("9,10,11"));
    EXPECT_EQ(order(1), QStringLiteral("9,10,11"));
    EXPECT_EQ(order(2), QStringLiteral("9,11,10"));
    EXPECT_EQ(order(3), QStringLiteral("9,10,11"));
    EXPECT_EQ(order(-1), QStringLiteral("10,9,11"));
}

// kilobytes shows size/1024 with one decimal and no leading zero below 1, so 512 bytes is .5 k;
// percent gives a bare 0 for a zero total and whole percents otherwise, 1 of 3 being 33%.
TEST(MailText, SizesAndPercentages) {
    EXPECT_EQ(kilobytes(0), QStringLiteral(".0 k"));
    EXPECT_EQ(kilobytes(512), QStringLiteral(".5 k"));
    EXPECT_EQ(kilobytes(1536), QStringLiteral("1.5 k"));
    EXPECT_EQ(kilobytes(20 * 1024 * 1024), QStringLiteral("20480.0 k"));
    EXPECT_EQ(percent(0, 0), QStringLiteral("0"));
    EXPECT_EQ(percent(1, 3), QStringLiteral("33%"));
    EXPECT_EQ(percent(5, 5), QStringLiteral("100%"));
}

// list must give one row for every stream in the folder, whatever it holds, in id order.
TEST_F(MailFileTest, ListingShowsEveryMessageHoweverItWasStored) {
    // Opens Received directly, bypassing addMessage and the counter, so each message's stored form
    // can be chosen.
    auto received = file.mail().openStorage(ReceivedFolder, hv::store::Mode::ReadWriteExclusive);
    ASSERT_TRUE(received.ok());
    const StoredMessage plain = msg(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("one"));
    ASSERT_TRUE(writeMessage(*received, QStringLiteral("1"), plain).ok());
    // Headers longer than the first chunk: the row comes from reading that message alone.
    StoredMessage longHeaders = msg(QStringLiteral("Bob"), QStringLiteral("two"));
    longHeaders.headers = QStringLiteral("X-Long: ") + QString(20000, QLatin1Char('h'));
    ASSERT_TRUE(writeMessage(*received, QStringLiteral("2"), longHeaders).ok());
    // Written value by value, as files of earlier versions hold messages.
    auto old = received->createStream(QStringLiteral("3"), hv::store::Mode::CreateReadWrite);
    // Six values written in turn; the expected row takes its correspondent and subject from the
    // first two and shows this message as Read.
    for (const char* v : {"Cy", "three", "Mon, 7 Dec 2026 09:00:00 +0000", "H: v", "1", "2"})
        ASSERT_TRUE(old->variantPut(old->position(), QByteArray(v)).ok());
    // Not a message at all: still a row, so that it can be deleted.
    ASSERT_TRUE(received->createStream(QStringLiteral("4"), hv::store::Mode::CreateReadWrite)
                    ->write(0, QByteArrayLiteral("\xff\xff"))
                    .ok());
    // The listing reads stream 3 itself, so the writer lets go of it first.
    old->release();

    auto rows = file.list(ReceivedFolder);
    ASSERT_TRUE(rows.ok()) << rows.error().display().toStdString();
    ASSERT_EQ(rows->size(), 4);
    // The unreadable stream 4 still yields a row, with empty text and Unread.
    const struct {
        QString id, correspondent, subject, readState;
    } expected[] = {
        {QStringLiteral("1"), plain.correspondent, QStringLiteral("one"), Unread},
        {QStringLiteral("2"), QStringLiteral("Bob"), QStringLiteral("two"), Unread},
        {QStringLiteral("3"), QStringLiteral("Cy"), QStringLiteral("three"), Read},
        {QStringLiteral("4"), QString(), QString(), Unread},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows->at(i).id, expected[i].id);
        EXPECT_EQ(rows->at(i).correspondent, expected[i].correspondent);
        EXPECT_EQ(rows->at(i).subject, expected[i].subject);
        EXPECT_EQ(rows->at(i).readState, expected[i].readState);
    }
}

} // namespace
