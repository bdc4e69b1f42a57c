/*
 * Tests user records, user list lines, password hashing, and the Layout paths, counters and
 * balloon setting. A user record is 27 lines, or 28 with LastSaved, stored encoded in a stream
 * named by the user number inside the Users storage of the system file. The fixture stores a
 * sample record and reads back the raw lines or the stream size, so the tests can compare what is
 * on disk with userRecordLines.
 */
#include "store/layout.h"
#include "store/linecodec.h"
#include "store/password.h"
#include "store/userlist.h"
#include "store/userrecord.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::store;

namespace {

// Every field is filled so that every line of the record is checked. Day 1 has all 24 hours set to
// N and days 2 to 7 all Y, so the order of the days shows after a read.
UserRecord sampleRecord() {
    UserRecord r;
    r.Number = QStringLiteral("3");
    r.Name = QStringLiteral("Zoë Maplethorpe");
    r.Password = QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaA");
    r.StartingPage = QStringLiteral("http://www.brindell.example/");
    r.UserType = QStringLiteral("User");
    r.EmailType = QStringLiteral("(none)");
    r.SystemRatingKeys = QStringLiteral(" 1 3 ");
    r.CustomRatingKeys = QStringLiteral(" 2  ");
    r.EnforceRatings = QStringLiteral("1");
    r.ReservedFlag = QStringLiteral("1");
    r.DownloadsAllowed = QStringLiteral("0");
    r.PredefinedOnly = QStringLiteral("0");
    r.MonthlyAllowance = QStringLiteral("600");
    r.UsedMinutes = QStringLiteral("0000042");
    r.LastAccess = QStringLiteral("000000");
    for (int day = 1; day <= 7; ++day)
        r.dayHours(day) = QString(24, day == 1 ? QLatin1Char('N') : QLatin1Char('Y'));
    r.LastSaved = QStringLiteral("User created: 02.01.24 15:04");
    return r;
}

class UserRecordTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString systemFile() const { return Layout(dir.path()).systemFile(); }

    // Creates the system file anew on each call, so each loop pass starts from an empty file.
    void store(const UserRecord& r, bool withLastSaved) {
        auto root = StorageFile::create(systemFile(), Mode::CreateReadWrite);
        ASSERT_TRUE(root.ok());
        auto users = root->createStorage(str(Name::Users), Mode::CreateReadWrite);
        ASSERT_TRUE(users.ok());
        ASSERT_TRUE(writeUserRecord(*users, r, withLastSaved).ok());
    }

    QStringList storedLines(const QString& number) {
        auto root = StorageFile::open(systemFile(), Mode::TransactedRead);
        auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
        return readEncodedLines(*users, number).valueOr({});
    }

    // Opens the record stream by a path whose parts are separated by a backslash. Returns -1 when
    // no size can be read.
    std::int64_t streamSize(const QString& number) {
        auto root = StorageFile::open(systemFile(), Mode::TransactedRead);
        auto stream = root->openStream(QStringLiteral("Users\\") + number, Mode::ReadExclusive);
        return stream->getSize().valueOr(-1);
    }
};

TEST_F(UserRecordTest, ReadsTheLinesItWroteWithOrWithoutLine28) {
    for (bool withLastSaved : {false, true}) {
        SCOPED_TRACE(withLastSaved);
        const UserRecord r = sampleRecord();
        store(r, withLastSaved);
        EXPECT_EQ(storedLines(r.Number).size(), withLastSaved ? 28 : 27);
        auto read = ReadUserRecord(systemFile(), r.Number);
        ASSERT_TRUE(read.ok()) << read.error().display().toStdString();
        EXPECT_EQ(userRecordLines(*read, false), userRecordLines(r, false));
        EXPECT_EQ(read->dayHours(1), QString(24, QLatin1Char('N')));
        EXPECT_EQ(read->DayHours[6], QString(24, QLatin1Char('Y')));
        EXPECT_TRUE(read->LastSaved.isEmpty()); // the login reads 27 lines only
    }
}

// A record of 26 lines must fail to read. Both handles are released before ReadUserRecord opens
// the file.
TEST_F(UserRecordTest, ShortRecordFailsToRead) {
    auto root = StorageFile::create(systemFile(), Mode::CreateReadWrite);
    auto users = root->createStorage(str(Name::Users), Mode::CreateReadWrite);
    QStringList lines = userRecordLines(sampleRecord(), false);
    lines.removeLast();
    ASSERT_TRUE(writeEncodedLines(*users, QStringLiteral("3"), lines).ok());
    root->release();
    users->release();
    EXPECT_FALSE(ReadUserRecord(systemFile(), QStringLiteral("3")).ok());
}

// Lines are counted from 1, so line n is element n - 1. Each new value has the same length as the
// old one: 000000 becomes 240102, and 0000042 becomes 0001234. The stream size must stay
// unchanged, and every other line must stay as it was.
TEST_F(UserRecordTest, UpdateUserLineRewritesInPlaceKeepingTheLength) {
    struct Case {
        int line;
        QString text;
    };
    const Case cases[] = {{UserLine::LastAccess, QStringLiteral("240102")},
                          {UserLine::UsedMinutes, QStringLiteral("0001234")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const UserRecord r = sampleRecord();
        store(r, true);
        const auto before = streamSize(r.Number);
        ASSERT_TRUE(UpdateUserLine(systemFile(), r.Number, c.line, c.text).ok());
        EXPECT_EQ(streamSize(r.Number), before);
        QStringList expected = userRecordLines(r, true);
        expected[c.line - 1] = c.text;
        EXPECT_EQ(storedLines(r.Number), expected);
    }
}

// LastAccess holds six characters, so seven-character and five-character texts are both refused
// and the stored lines stay unchanged.
TEST_F(UserRecordTest, UpdateUserLineRefusesAnotherLengthAndLeavesTheRecord) {
    const UserRecord r = sampleRecord();
    store(r, true);
    for (const QString& text : {QStringLiteral("2401021"), QStringLiteral("24010")}) {
        EXPECT_FALSE(UpdateUserLine(systemFile(), r.Number, UserLine::LastAccess, text).ok());
        EXPECT_EQ(storedLines(r.Number), userRecordLines(r, true));
    }
}

// A padded line is at least PaddedUserLineWidth long. The padded form, the unpadded form, and the
// padded form passed through the line codec all parse to the same entry, including one whose
// password is empty.
TEST(UserList, PaddedAndUnpaddedLinesGiveTheSameFields) {
    const UserListEntry entries[] = {
        {QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("$argon2id$x"),
         QStringLiteral("NO")},
        {QStringLiteral("12"), QStringLiteral("Mary Jo"), QStringLiteral("h"),
         QStringLiteral("NO")},
        {QStringLiteral("7"), QStringLiteral("Zoë"), QString(), QStringLiteral("NO")},
    };
    for (const UserListEntry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        const QString padded = userListLine(e, true);
        EXPECT_GE(padded.size(), PaddedUserLineWidth);
        EXPECT_EQ(parseUserListLine(padded), e);
        EXPECT_EQ(parseUserListLine(userListLine(e, false)), e);
        // Through the codec, as stored.
        EXPECT_EQ(parseUserListLine(LineDecode(LineEncode(padded)).valueOr({})), e);
    }
}

// One line is appended padded and the next unpadded, and both read back in order. findUser matches
// names exactly: "ann" finds user 2, not Ann, and "ANN" finds no one.
TEST(UserList, AppendedLinesReadBackInOrderAndFindMatchesExactName) {
    QTemporaryDir dir;
    auto root = StorageFile::create(dir.filePath(QStringLiteral("s.bdl")), Mode::CreateReadWrite);
    auto users = root->createStorage(str(Name::Users), Mode::CreateReadWrite);
    const UserListEntry a{QStringLiteral("1"), QStringLiteral("Ann"), QStringLiteral("h1"),
                          QStringLiteral("NO")};
    const UserListEntry b{QStringLiteral("2"), QStringLiteral("ann"), QStringLiteral("h2"),
                          QStringLiteral("NO")};
    ASSERT_TRUE(appendUserListLine(*users, a, true).ok());
    ASSERT_TRUE(appendUserListLine(*users, b, false).ok());
    auto list = readUserList(*users);
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(*list, (QList<UserListEntry>{a, b}));
    EXPECT_EQ(findUser(*list, QStringLiteral("ann"))->number, QStringLiteral("2"));
    EXPECT_FALSE(findUser(*list, QStringLiteral("ANN")).has_value());
}

// Besides the right password, verify must reject the empty string, a prefix, a change of case, a
// trailing space and the hash text itself.
TEST(Password, HashVerifiesThePasswordAndNothingElse) {
    const QString password = QStringLiteral("s3cr\u00e9t!");
    auto hash = hashPassword(password);
    ASSERT_TRUE(hash.ok());
    EXPECT_TRUE(isPasswordHash(*hash));
    EXPECT_FALSE(hash->contains(password));
    EXPECT_TRUE(verifyPassword(*hash, password));
    for (const QString& other :
         {QString(), QStringLiteral("s3cr\u00e9t"), QStringLiteral("S3CR\u00c9T!"),
          QStringLiteral("s3cr\u00e9t! "), *hash})
        EXPECT_FALSE(verifyPassword(*hash, other)) << other.toStdString();
    // A password kept in clear is never taken as a hash.
    EXPECT_FALSE(verifyPassword(password, password));
    // Two hashes of one password differ (salted) and both verify.
    auto again = hashPassword(password);
    EXPECT_NE(*again, *hash);
    EXPECT_TRUE(verifyPassword(*again, password));
}

// userMailFile puts "<number>M.bdl" in the root folder, and under() joins its parts with '/'. A
// counter is stored as a single encoded line. The balloon setting is stored plain as -1 for on and
// 0 for off.
TEST(Layout, CountersAndBalloonSettingRoundTrip) {
    QTemporaryDir dir;
    const Layout layout(dir.path());
    EXPECT_EQ(layout.userMailFile(QStringLiteral("4")), dir.filePath(QStringLiteral("4M.bdl")));
    EXPECT_EQ(layout.under({QStringLiteral("Helpers"), QStringLiteral("Acrobat"),
                            QStringLiteral("acroread.exe")}),
              dir.filePath(QStringLiteral("Helpers/Acrobat/acroread.exe")));
    auto root = StorageFile::create(layout.userFile(QStringLiteral("4")), Mode::CreateWrite);
    ASSERT_TRUE(writeCounter(*root, QStringLiteral("N"), 11).ok());
    EXPECT_EQ(readCounter(*root, QStringLiteral("N")).valueOr(-9), 11);
    EXPECT_EQ(readLines(*root, QStringLiteral("N")).valueOr({}),
              QStringList{LineEncode(QStringLiteral("11"))});
    for (bool on : {true, false}) {
        ASSERT_TRUE(writeBalloonsOn(*root, on).ok());
        EXPECT_EQ(readLines(*root, str(Name::Settings)).valueOr({}),
                  QStringList{on ? QStringLiteral("-1") : QStringLiteral("0")});
        // The fallback is the opposite of the expected value, so a failed read cannot pass.
        EXPECT_EQ(readBalloonsOn(*root).valueOr(!on), on);
    }
}

} // namespace
