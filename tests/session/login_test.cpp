/*
 * Exercises Login against a program folder made by the setup wizard, with the administrator Mother
 * and extra users written into the system storage the way the user editor writes them. Each check
 * builds a fresh Attempt: a session with its own message recorder, scripted box, internet registry
 * and a clock fixed at the fixture's time. The check then calls LoginUser or ReadProxySettings and
 * reads back the session state, the messages shown and the files on disk. An Attempt that stays
 * alive holds its logon, so tests destroy or reset it before logging the same user on again.
 */
#include "session/login.h"
#include "session/startup.h"

#include "connection/phonebook.h"
#include "filter/loadsessionfilter.h"
#include "store/layout.h"
#include "store/linecodec.h"
#include "store/password.h"
#include "store/userlist.h"
#include "support/scriptedmessagebox.h"
#include "wizard/initialdata.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;

namespace {

struct RecordingPlain : PlainMessages {
    QStringList shown;
    QStringList asked;
    // True by default, so every repair question gets consent unless a test changes it.
    bool answer = true;
    void show(const QString& text, AlertIcon) override { shown << text; }
    bool ask(const QString& text) override {
        asked << text;
        return answer;
    }
};

// A program folder set up for a local network with the administrator "Mother", plus users
// added the way the user editor adds them.
class LoginTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    store::Layout layout{dir.path()};
    // A fixed logon time, handed to each Attempt so that dates written to disk are predictable.
    QDateTime now{QDate(2026, 12, 13), QTime(10, 0)};

    void SetUp() override {
        wizard::SetupChoices choices;
        choices.adminName = QStringLiteral("Mother");
        choices.adminPassword = QStringLiteral("secret1");
        choices.newsServer = QStringLiteral("news.example.net");
        choices.hasEmail = true;
        choices.emailAddress = QStringLiteral("mother@example.net");
        choices.emailPassword = QStringLiteral("mailpass");
        choices.emailServer = QStringLiteral("mail.example.net");
        connection::PppPhonebook phonebook(dir.filePath(QStringLiteral("peers")));
        platform::Registry machine(platform::machineRegistryFile(dir.path()));
        ASSERT_TRUE(
            wizard::CreateInitialData(dir.path(), choices, phonebook, machine, [](const QString&) {
            }).ok());
    }

    // Adds user n with the files of user 1 as a start.
    void addUser(const QString& n, const QString& name, const QString& password,
                 const QString& type, const QString& hours = QString(24, QLatin1Char('Y')),
                 const QString& ratings = {}) {
        // The new user starts from copies of user 1's .bdl, M.bdl and F.bdl files, so logon finds
        // all three files for user n.
        for (const QString& suffix :
             {QStringLiteral(".bdl"), QStringLiteral("M.bdl"), QStringLiteral("F.bdl")})
            ASSERT_TRUE(
                QFile::copy(dir.filePath(QStringLiteral("1") + suffix), dir.filePath(n + suffix)));
        // Opens the system file transacted, so the record and the list line land only at commit,
        // together.
        auto root = store::StorageFile::open(layout.systemFile(), store::Mode::TransactedReadWrite);
        auto users = root->openStorage(QStringLiteral("Users"), store::Mode::ReadWriteExclusive);
        // Copies user 1's record, so every field not set below keeps a value logon accepts.
        store::UserRecord r = *store::ReadUserRecord(layout.systemFile(), QStringLiteral("1"));
        r.Number = n;
        r.Name = name;
        // Stores the hash, and the same hash goes into the user list line below.
        r.Password = *store::hashPassword(password);
        r.UserType = type;
        r.SystemRatingKeys = ratings;
        // Gives every entry of DayHours the same 24-character hour mask: all Y by default, all N
        // in the time test.
        r.DayHours.fill(hours);
        ASSERT_TRUE(store::writeUserRecord(*users, r, true).ok());
        ASSERT_TRUE(
            store::appendUserListLine(*users, {n, name, r.Password, QStringLiteral("NO")}, false)
                .ok());
        ASSERT_TRUE(root->commit().ok());
    }

    // Members are built in declaration order, so session, plain, box and internet exist before
    // login takes references to them.
    struct Attempt {
        Session session;
        RecordingPlain plain;
        dialogs::ScriptedMessageBox box;
        platform::Registry internet;
        Login login;
        // Each attempt captures now by value, so its clock function keeps returning the fixture's
        // time.
        Attempt(const QString& folder, const QDateTime& now)
            : session(folder), internet(folder + QStringLiteral("/internet.ini")),
              login(
                  session, plain, box, internet,
                  [](const QString& file, const store::UserRecord& u) {
                      return filter::LoadSessionFilter(file, u.SystemRatingKeys,
                                                       u.CustomRatingKeys);
                  },
                  [now] { return now; }) {}
    };
    std::unique_ptr<Attempt> attempt() { return std::make_unique<Attempt>(dir.path(), now); }
};

TEST_F(LoginTest, NameAndPasswordChecks) {
    addUser(QStringLiteral("2"), QStringLiteral("Tom"), QStringLiteral("tom1"),
            QStringLiteral("User"));
    // A second Tom with another password. The cases below expect that password to be refused, so
    // only the first Tom in the list is checked.
    addUser(QStringLiteral("3"), QStringLiteral("Tom"), QStringLiteral("other"),
            QStringLiteral("User"));
    struct Case {
        const char* name;
        const char* password;
        LoginOutcome outcome;
        const char* message;
    };
    // mother in lower case is unknown even with Mother's right password, because the name match is
    // case-sensitive.
    const Case cases[] = {
        {"Nobody", "x", LoginOutcome::NoSuchUser, "There is no user by that name."},
        {"mother", "secret1", LoginOutcome::NoSuchUser, "There is no user by that name."},
        {"Mother", "secret", LoginOutcome::WrongPassword, "The Password entered is incorrect."},
        {"Tom", "other", LoginOutcome::WrongPassword, "The Password entered is incorrect."},
        {"Tom", "tom1", LoginOutcome::LoggedOn, nullptr},
        {"Mother", "secret1", LoginOutcome::LoggedOn, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string("/") + c.password);
        // A fresh attempt per case. The previous one has been destroyed, so an earlier successful
        // logon does not block this one.
        auto a = attempt();
        EXPECT_EQ(a->login.LoginUser(QLatin1String(c.name), QLatin1String(c.password)), c.outcome);
        // value(0) is empty when nothing was shown, which matches the null message of the
        // successful cases.
        EXPECT_EQ(a->plain.shown.value(0), c.message ? QLatin1String(c.message) : QString());
        if (c.outcome == LoginOutcome::LoggedOn) {
            EXPECT_EQ(a->session.CurrentUser.Name, QLatin1String(c.name));
        }
    }
}

TEST_F(LoginTest, SuccessfulLogonReadsTheSessionAndRecordsTheDate) {
    addUser(QStringLiteral("2"), QStringLiteral("Tom"), QStringLiteral("tom1"),
            QStringLiteral("User"), QString(24, QLatin1Char('Y')), QStringLiteral(" 1 7 "));
    auto a = attempt();
    ASSERT_EQ(a->login.LoginUser(QStringLiteral("Tom"), QStringLiteral("tom1")),
              LoginOutcome::LoggedOn);
    const Session& s = a->session;
    // These values come from the wizard's choices and defaults, as logon reads them into the
    // session.
    EXPECT_EQ(s.state.ConnectionType, 2);
    EXPECT_EQ(s.state.NewsServer, QStringLiteral("news.example.net"));
    EXPECT_EQ(s.state.Pop3Port, 110);
    EXPECT_TRUE(s.clock->Online);
    EXPECT_TRUE(s.state.BalloonsOn);
    EXPECT_EQ(s.filter.BlockedWords.size(), 159 + 7);
    EXPECT_EQ(s.filter.BlockedGroups.size(), 9);
    ASSERT_TRUE(s.engine);
    EXPECT_TRUE(s.engine->ContainsBlockedWord(QStringLiteral("I love my new NINTENDO!")));
    EXPECT_TRUE(s.engine->IsGroupBlocked(QStringLiteral("alt.sex.stories")));
    // The record on disk has today's date; the session keeps the previous one.
    EXPECT_EQ(store::ReadUserRecord(layout.systemFile(), QStringLiteral("2"))->LastAccess,
              QStringLiteral("261213"));
    // The record on disk gets the fixed time in yymmdd form, while the session still holds the
    // value copied from user 1's record.
    EXPECT_EQ(s.CurrentUser.LastAccess, QStringLiteral("000000"));
    EXPECT_TRUE(QFileInfo(layout.userTmpFolder(QStringLiteral("2"))).isDir());
    // Logon makes the user's temporary folder without read access for others.
    EXPECT_EQ(QFileInfo(layout.userTmpFolder(QStringLiteral("2"))).permissions() &
                  QFileDevice::ReadOther,
              0);
}

TEST_F(LoginTest, ASetUpFolderStartsWithTheSplash) {
    platform::Registry machine(platform::machineRegistryFile(dir.path()));
    EXPECT_EQ(machine.valueAt(QString::fromUtf16(platform::ProgramKey), QStringLiteral("Mail")),
              QStringLiteral("MC"));
    // With the wizard's entries in the machine registry, decideLaunch picks the splash.
    EXPECT_EQ(decideLaunch(dir.path(), machine), LaunchDecision::ShowSplash);
}

TEST_F(LoginTest, SameUserCannotLogOnTwice) {
    auto first = attempt();
    ASSERT_EQ(first->login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")),
              LoginOutcome::LoggedOn);
    auto second = attempt();
    // While first is alive, the user counts as logged on, so the second attempt ends the program
    // with the already-logged-on message.
    EXPECT_EQ(second->login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")),
              LoginOutcome::EndProgram);
    EXPECT_EQ(second->plain.shown.value(0), LoginText::alreadyLoggedOn());
    // Destroying the first attempt releases the logon, so the third attempt succeeds.
    first.reset();
    EXPECT_EQ(attempt()->login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")),
              LoginOutcome::LoggedOn);
}

TEST_F(LoginTest, DamagedMailAndFilesFilesAreRepairedOnlyWithConsent) {
    // Runs first without consent and then with it. Both files are overwritten with junk at the
    // start of each round.
    for (bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        for (const char* f : {"1M.bdl", "1F.bdl"}) {
            QFile file(dir.filePath(QLatin1String(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("damaged");
        }
        auto a = attempt();
        a->plain.answer = consent;
        ASSERT_EQ(a->login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")),
                  LoginOutcome::LoggedOn);
        // Both questions are asked, mail first, and logon succeeds either way.
        EXPECT_EQ(a->plain.asked,
                  (QStringList{LoginText::mailFileDamaged(), LoginText::filesFileDamaged()}));
        // Declining turns off e-mail and downloads for this session and leaves 1M.bdl damaged.
        // Consenting rebuilds it as a storage file.
        EXPECT_EQ(a->session.CurrentUser.EmailType == QStringLiteral("(none)"), !consent);
        EXPECT_EQ(a->session.CurrentUser.DownloadsAllowed == QStringLiteral("False"), !consent);
        EXPECT_EQ(store::StorageFile::isStorageFile(dir.filePath(QStringLiteral("1M.bdl"))),
                  consent);
        if (consent) {
            // A rebuilt mail file starts at message number 0 and has a Trashcan entry.
            auto mail = store::StorageFile::open(dir.filePath(QStringLiteral("1M.bdl")),
                                                 store::Mode::ReadExclusive);
            EXPECT_EQ(mail->openStream(QStringLiteral("Mail\\LastMessageNumber"),
                                       store::Mode::ReadExclusive)
                          ->getString()
                          .valueOr({}),
                      QStringLiteral("0"));
            EXPECT_TRUE(mail->exists(QStringLiteral("Mail\\Trashcan")));
        }
    }
}

TEST_F(LoginTest, TimeChecksOnlyOnAlwaysOnConnections) {
    // All 24 hours are N. The fixture's connection is type 2, so the hour check runs and logon
    // ends the program.
    addUser(QStringLiteral("2"), QStringLiteral("Tom"), QStringLiteral("tom1"),
            QStringLiteral("User"), QString(24, QLatin1Char('N')));
    auto a = attempt();
    EXPECT_EQ(a->login.LoginUser(QStringLiteral("Tom"), QStringLiteral("tom1")),
              LoginOutcome::EndProgram);
    EXPECT_EQ(a->plain.shown.value(0),
              QStringLiteral("Your Access privelges have been suspended by the Administrator."));
}

TEST_F(LoginTest, UnreadableSystemFileEndsTheProgram) {
    // Overwrites the system file with bytes that do not form a storage file.
    QFile f(layout.systemFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a storage file");
    f.close();
    auto a = attempt();
    EXPECT_EQ(a->login.LoginUser(QStringLiteral("Mother"), QStringLiteral("secret1")),
              LoginOutcome::EndProgram);
    EXPECT_EQ(a->plain.shown.value(0), damagedSystemFileMessage());
}

TEST_F(LoginTest, ProxySettings) {
    struct Case {
        const char* enable;
        const char* server;
        bool on;
        const char *httpHost, *ftpHost;
        int httpPort, ftpPort;
        bool warned;
    };
    // Index 0 of ProxyHost and ProxyPort is HTTP and index 1 is FTP. A server without protocol
    // names serves both, a missing port becomes 80, and a protocol left out of a named list gets
    // an empty host and port 0. https entries are ignored, and an empty server warns. Example:
    // "http=a.example:81;...;ftp=b.example" gives a.example on 81 and b.example on 80.
    const Case cases[] = {
        {"0", "proxy:8080", false, "", "", 0, 0, false},
        {"1", "proxy.example.net:8080", true, "proxy.example.net", "proxy.example.net", 8080, 8080,
         false},
        {"1", "proxy.example.net", true, "proxy.example.net", "proxy.example.net", 80, 80, false},
        {"1", "http=a.example:81;https=s.example:443;ftp=b.example", true, "a.example", "b.example",
         81, 80, false},
        {"1", "https=s.example:443;ftp=b.example:21", true, "", "b.example", 0, 21, false},
        {"1", "", true, "", "", 80, 80, true},
        // A single protocol's entry is still that protocol's, not a host called "ftp=b.example".
        {"1", "ftp=b.example:21", true, "", "b.example", 0, 21, false},
        {"1", "https=s.example:8443", true, "", "", 0, 0, false},
        {"1", "https=s.example:8443;http=a.example:81", true, "a.example", "", 81, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        auto a = attempt();
        const QString key = QString::fromUtf16(platform::InternetSettingsKey);
        // The values are written under the internet settings key, which must be made current
        // first.
        a->internet.setCurrentKey(key);
        ASSERT_TRUE(
            a->internet.setValue(QStringLiteral("ProxyEnable"), QLatin1String(c.enable)).ok());
        ASSERT_TRUE(
            a->internet.setValue(QStringLiteral("ProxyServer"), QLatin1String(c.server)).ok());
        const QString exceptions = QStringLiteral("intra;<local>");
        ASSERT_TRUE(a->internet.setValue(QStringLiteral("ProxyOverride"), exceptions).ok());
        // Reads only the proxy values, without a full logon.
        a->login.ReadProxySettings();
        const SessionState& st = a->session.state;
        EXPECT_EQ(st.ProxyOn, c.on);
        EXPECT_EQ(st.ProxyHost[0], QLatin1String(c.httpHost));
        EXPECT_EQ(st.ProxyHost[1], QLatin1String(c.ftpHost));
        EXPECT_EQ(st.ProxyPort[0], c.httpPort);
        EXPECT_EQ(st.ProxyPort[1], c.ftpPort);
        // The exception list is copied only when the proxy is on.
        EXPECT_EQ(st.ProxyOverride, c.on ? exceptions : QString());
        EXPECT_EQ(a->plain.shown.contains(LoginText::noProxyServer()), c.warned);
    }
}

} // namespace
