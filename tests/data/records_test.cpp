/*
 * Tests three record formats of the store. Usage records are fixed-width texts appended to the
 * Usage stream of the system file, with long times split across several records. Network settings
 * are written as 10, 14 or 15 lines into the System storage and loaded back. TravelLine builds log
 * messages with times formatted for a given locale.
 */
#include "store/layout.h"
#include "store/linecodec.h"
#include "store/networksettings.h"
#include "store/usage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::store;

namespace {

// The first case shows the layout: number padded to 5, name padded to 20, minutes as 4 zero-padded
// digits, then the date as yymmdd. That gives 5 + 20 + 4 + 6 = 35 bytes, the size UsageTextSize
// must equal. In the third case the name is cut to 20 characters: ë stays a single byte, while Ł
// and Ω each become '?'.
TEST(Usage, RecordsHaveExactWidthsWhateverTheName) {
    struct Case {
        UsageRecord record;
        QByteArray text;
        QString nameBack;
    };
    const QDate day(2024, 3, 7);
    const Case cases[] = {
        {{QStringLiteral("1"), QStringLiteral("Ann"), 10, day},
         "1    Ann                 0010240307",
         QStringLiteral("Ann")},
        // A name of exactly 20 characters runs straight into the minutes.
        {{QStringLiteral("12"), QStringLiteral("ABCDEFGHIJKLMNOPQRST"), 7, day},
         "12   ABCDEFGHIJKLMNOPQRST0007240307",
         QStringLiteral("ABCDEFGHIJKLMNOPQRST")},
        {{QStringLiteral("3"), QStringLiteral("Zoë Łukasz Ωmega and more"), 9999, day},
         QByteArray("3    Zo\xeb ?ukasz ?mega and9999240307"),
         QStringLiteral("Zoë ?ukasz ?mega and")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record.userName.toStdString());
        const QByteArray text = encodeUsageText(c.record);
        EXPECT_EQ(text.size(), UsageTextSize);
        EXPECT_EQ(text, c.text);
        // decodeUsageText is handed 4 filler bytes before the text, so it skips a 4-byte prefix.
        // Together with the 35-byte text that makes the 39 bytes in the next test's name.
        auto back = decodeUsageText(QByteArray(4, 'x') + text);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->userNumber, c.record.userNumber);
        EXPECT_EQ(back->userName, c.nameBack);
        EXPECT_EQ(back->minutes, c.record.minutes);
        EXPECT_EQ(back->date, day);
    }
}

// 20000 minutes exceed the 4-digit field, so Bob's time is stored as 9999 + 9999 + 2. After Ann's
// record that makes four records of UsageRecordSize bytes, and the last one keeps Bob's date.
TEST(Usage, AppendedRecordsAre39BytesAndLongTimesSplitWithoutLoss) {
    QTemporaryDir dir;
    const QString file = Layout(dir.path()).systemFile();
    {
        // The inner scope closes the new file before appendUsage opens it again.
        auto root = StorageFile::create(file, Mode::CreateReadWrite);
        ASSERT_TRUE(root->createStream(str(Name::Usage), Mode::CreateReadWrite).ok());
    }
    const UsageRecord a{QStringLiteral("1"), QStringLiteral("Ann"), 10, QDate(2024, 1, 31)};
    const UsageRecord b{QStringLiteral("2"), QStringLiteral("Bob"), 20000, QDate(2024, 2, 1)};
    ASSERT_TRUE(appendUsage(file, a).ok());
    ASSERT_TRUE(appendUsage(file, b).ok());
    auto root = StorageFile::open(file, Mode::TransactedRead);
    auto usage = root->openStream(str(Name::Usage), Mode::ReadExclusive);
    EXPECT_EQ(usage->getSize().valueOr(0), 4 * UsageRecordSize);
    auto records = readUsage(*usage);
    ASSERT_TRUE(records.ok());
    QList<int> minutes;
    for (const UsageRecord& r : *records)
        minutes << r.minutes;
    EXPECT_EQ(minutes, (QList<int>{10, 9999, 9999, 2}));
    EXPECT_EQ(records->at(0), a);
    EXPECT_EQ(records->at(3).date, b.date);
}

TEST(NetworkSettings, ReadsTenFourteenAndLaterLines) {
    NetworkSettings s;
    s.ConnectionType = QStringLiteral("1");
    s.DialEntryName = QStringLiteral("Halvoran Dialer");
    s.DialUserName = QStringLiteral("jo");
    s.DialPassword = QStringLiteral("pw\tx");
    s.DialPhoneNumber = QStringLiteral("555-0100");
    s.AskDialDetails = QStringLiteral("0");
    s.NewsServer = QStringLiteral("news.example.net");
    NetworkSettings full = s;
    full.hasProxyLines = true;
    full.DefaultForAllComputers = QStringLiteral("0");
    full.ProxyEnabled = QStringLiteral("-1");
    full.ProxyServer = QStringLiteral("http=proxy:8080;ftp=proxy:21");
    full.ProxyBypass = QStringLiteral("intranet;<local>");
    NetworkSettings later = full;
    later.laterLines = QStringList{QStringLiteral("pop3.example.net")};

    QTemporaryDir dir;
    const QString file = Layout(dir.path()).systemFile();
    for (const auto& [settings, count] :
         {std::pair{s, 10}, std::pair{full, 14}, std::pair{later, 15}}) {
        SCOPED_TRACE(count);
        {
            // The file is created anew for each count, and the scope closes it before it is
            // reopened for reading.
            auto root = StorageFile::create(file, Mode::CreateReadWrite);
            ASSERT_TRUE(root->createStorage(str(Name::System), Mode::CreateReadWrite).ok());
            ASSERT_TRUE(writeNetworkSettings(*root, settings).ok());
        }
        auto root = StorageFile::open(file, Mode::TransactedRead);
        auto lines = readLines(*root, str(Path::NetworkSettings));
        ASSERT_EQ(lines->size(), count);
        EXPECT_EQ(LineDecode(lines->at(1)).valueOr({}), s.DialEntryName); // encoded
        if (count > 10) {
            EXPECT_EQ(lines->at(12), full.ProxyServer); // plain
        }
        // The read handle is released before loadNetworkSettings opens the same file.
        root->release();
        auto back = loadNetworkSettings(file);
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(networkSettingsLines(*back), *lines);
        EXPECT_EQ(back->DialPassword, s.DialPassword);
        // Pop3Port is never set on any of the three, yet it loads as 110 even from the 15-line
        // file.
        EXPECT_EQ(back->Pop3Port, QStringLiteral("110"));
        EXPECT_TRUE(back->dialsItself());
    }
    EXPECT_FALSE(parseNetworkSettings(networkSettingsLines(s).mid(0, 9)).ok());
}

// With the German locale the short format is dd.MM.yy HH:mm, so 2 January 2024 15:04 prints as
// 02.01.24 15:04. dateChange instead takes a yymmdd text and a date, prints both as yy/MM/dd, and
// puts no space before "Then".
TEST(TravelLine, SessionCoreLinesCarryTheGivenTimeInTheShortFormat) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QDateTime when(QDate(2024, 1, 2), QTime(15, 4));
    const std::pair<QString, QString> cases[] = {
        {TravelLine::loginTimeAllUsed(when, german),
         QStringLiteral("Login: Tried to login at 02.01.24 15:04, time all used.")},
        {TravelLine::loginRestrictedTime(when, german),
         QStringLiteral("Login: Tried to login during restricted time on 02.01.24 15:04")},
        {TravelLine::logoutTimeAllUsed(when, german),
         QStringLiteral("System Logout: Time all used on 02.01.24 15:04")},
        {TravelLine::logoutRestrictedTime(when, german),
         QStringLiteral(
             "System Logout: Restricted Time of Day has been reached on 02.01.24 15:04")},
        {TravelLine::dateChange(QStringLiteral("240315"), QDate(2024, 1, 2)),
         QStringLiteral("Date Change: Last Time On: 24/03/15Then logged on at: 24/01/02")},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(line, expected);
}

} // namespace
