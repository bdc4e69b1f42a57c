/*
 * Checks CreateInitialData, which builds a family's data folder on first setup. That folder holds
 * a system storage file with users, network settings, ratings and predefined sites; per-user
 * storage files and a dictionary; a Mail value in the folder's registry file; and, for a new
 * dial-up connection, a phonebook entry. The fixture gives each test a temporary folder, a Layout
 * naming the files in it, and a phonebook in the same temporary directory. create() passes an
 * informer that collects messages in `informed`, plus an optional hook that is called with each
 * step's name and can make that step fail. With that hook the tests check that any failure removes
 * every data file, clears the registry value and restores a replaced dial-up entry.
 */
#include "wizard/initialdata.h"

#include "connection/phonebook.h"
#include "filter/ratingstore.h"
#include "platform/registry.h"
#include "store/layout.h"
#include "store/linecodec.h"
#include "store/networksettings.h"
#include "store/password.h"
#include "store/userlist.h"
#include "store/userrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hv::store;
using namespace hv::wizard;
using hv::connection::DialEntry;
using hv::connection::PppPhonebook;
using hv::platform::Registry;

// Lets gtest print QString values as quoted text in failure messages instead of as raw objects.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// Prints a list as its quoted items inside braces, so a mismatched line or name shows in the
// failure output.
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l)
        *os << '"' << s.toStdString() << "\" ";
    *os << '}';
}

namespace {

// Field separator used by the plain and encoded lines that the tests rebuild and split.
const QString Tab = QStringLiteral("\t");

// Base choices for a network connection with no phone details and administrator "Mum". The other
// two builders start from these.
SetupChoices localNetwork() {
    SetupChoices c;
    c.connection = SetupChoices::Connection::LocalNetwork;
    c.newsServer = QStringLiteral("news.example.net");
    c.adminName = QStringLiteral("Mum");
    c.adminPassword = QStringLiteral("pa55word");
    return c;
}

// Choices for a dial-up connection that makes a new phonebook entry with a fixed IP address. It is
// the only builder that sets up a mail account, so the mail fields of the administrator's record
// are filled only in this case.
SetupChoices phoneNewEntry() {
    SetupChoices c = localNetwork();
    c.connection = SetupChoices::Connection::PhoneNewEntry;
    c.dialUserName = QStringLiteral("family");
    c.dialPassword = QStringLiteral("dial-pw");
    c.phoneNumber = QStringLiteral("555-0100");
    c.newEntry.modemName = QStringLiteral("ttyUSB0");
    c.newEntry.deviceType = QStringLiteral("modem");
    c.newEntry.serverAssignedIp = false;
    // Because serverAssignedIp is false, this address goes into the entry, and the saved entry
    // later reports specificIpAddress.
    c.newEntry.ipAddress = QStringLiteral("198.164.226.10");
    c.pop3Port = QStringLiteral("abc"); // written as typed
    c.hasEmail = true;
    c.emailAddress = QStringLiteral("mum@example.net");
    c.emailPassword = QStringLiteral("mail-pw");
    c.emailServer = QStringLiteral("mail.example.net");
    return c;
}

// Choices for dialling through an entry that already exists. The news server is cleared, so that
// field of the network settings comes out empty.
SetupChoices phoneExistingEntry() {
    SetupChoices c = localNetwork();
    c.connection = SetupChoices::Connection::PhoneExistingEntry;
    c.entryName = QStringLiteral("provider");
    c.dialUserName = QStringLiteral("u");
    c.dialPassword = QStringLiteral("p");
    c.phoneNumber = QStringLiteral("1234");
    c.newsServer.clear();
    return c;
}

// Members are built in declaration order: folder and peers are paths inside dir, and layout and
// phonebook are built from them. Moving dir below them would make them use an unset path.
class InitialData : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder = dir.filePath(QStringLiteral("Halvoran"));
    Layout layout{folder};
    QString peers = dir.filePath(QStringLiteral("peers"));
    PppPhonebook phonebook{peers, dir.filePath(QStringLiteral("dev"))};
    QStringList informed;

    // QTemporaryDir makes only the temporary directory itself, so the data folder inside it is
    // created before each test.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder)); }

    // Opens the registry file in the data folder for this call and runs creation. The informer
    // lambda appends every message to `informed` so tests can check what the user would be told.
    hv::Status create(const SetupChoices& c, const StepHook& hook = {}) {
        Registry registry(hv::platform::machineRegistryFile(folder));
        return CreateInitialData(
            folder, c, phonebook, registry, [this](const QString& text) { informed << text; },
            hook);
    }

    // Reads the Mail value under the program key through a new Registry on the same file. The
    // tests expect it empty after a failed creation and "MC" after a successful one.
    QString mailValue() {
        Registry registry(hv::platform::machineRegistryFile(folder));
        return registry.valueAt(QString::fromUtf16(hv::platform::ProgramKey),
                                QStringLiteral("Mail"));
    }

    // Lists files, folders and hidden entries in the data folder but drops registry.ini. The
    // rollback checks then see only data files, and the registry is checked through mailValue
    // instead.
    QStringList dataFiles() {
        QStringList names =
            QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("registry.ini"));
        return names;
    }

    // A stream that cannot be read both records a failure and returns "<unreadable>". The
    // comparison that follows then fails visibly rather than matching an expected empty list.
    static QStringList encoded(const Storage& s, const QString& name) {
        auto lines = readEncodedLines(s, name);
        EXPECT_TRUE(lines.ok()) << name.toStdString();
        return lines.valueOr({QStringLiteral("<unreadable>")});
    }
    static QStringList plain(const Storage& s, const QString& name) {
        auto lines = readLines(s, name);
        EXPECT_TRUE(lines.ok()) << name.toStdString();
        return lines.valueOr({QStringLiteral("<unreadable>")});
    }
    // Names a storage's children, with a trailing "/" for sub-storages, sorted without regard to
    // case. This lets expected lists be written alphabetically whatever order the storage keeps; a
    // failed listing gives an empty list.
    static QStringList names(const Storage& s) {
        QStringList out;
        for (const Entry& e : s.entries().valueOr({}))
            out << e.name + (e.type == ElementType::Storage ? QStringLiteral("/") : QString());
        out.sort(Qt::CaseInsensitive);
        return out;
    }
};

// One case per connection kind, each with the ten encoded lines expected in NetworkSettings. The
// first line is "2" on a network and "1" by phone. The second is "NONE" or the entry's name,
// followed by the dial user, password and number. The eighth line is the POP3 port, which is "110"
// unless one was typed, as with "abc" in the new-entry case.
TEST_F(InitialData, SystemFileHoldsTheAdministratorSettingsRatingsAndSites) {
    struct Case {
        SetupChoices choices;
        QStringList network;
    };
    const Case cases[] = {
        {localNetwork(),
         {QStringLiteral("2"),
          QStringLiteral("NONE"),
          {},
          {},
          {},
          QStringLiteral("0"),
          QStringLiteral("news.example.net"),
          QStringLiteral("110"),
          QStringLiteral("25"),
          QStringLiteral("119")}},
        {phoneNewEntry(),
         {QStringLiteral("1"), QStringLiteral("Halvoran Dialer"), QStringLiteral("family"),
          QStringLiteral("dial-pw"), QStringLiteral("555-0100"), QStringLiteral("0"),
          QStringLiteral("news.example.net"), QStringLiteral("abc"), QStringLiteral("25"),
          QStringLiteral("119")}},
        {phoneExistingEntry(),
         {QStringLiteral("1"), QStringLiteral("provider"), QStringLiteral("u"), QStringLiteral("p"),
          QStringLiteral("1234"), QStringLiteral("0"), QString(), QStringLiteral("110"),
          QStringLiteral("25"), QStringLiteral("119")}},
    };
    for (const Case& c : cases) {
        // Labels each case by the entry name in its second settings line.
        SCOPED_TRACE(c.network[1].toStdString());
        // The folder is rebuilt for each case because creation refuses to replace an existing
        // system file, as the last test shows.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const hv::Status made = create(c.choices);
        ASSERT_TRUE(made.ok()) << made.error().display().toStdString();

        auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
        ASSERT_TRUE(root.ok());
        EXPECT_EQ(names(*root), (QStringList{QStringLiteral("PredefinedSites/"),
                                             QStringLiteral("Ratings/"), QStringLiteral("System/"),
                                             QStringLiteral("Usage"), QStringLiteral("Users/")}));
        // Usage must exist and be empty; getSize falls back to -1, so a stream that cannot be
        // opened does not pass as size 0.
        EXPECT_EQ(root->openStream(str(Name::Usage), Mode::ReadExclusive)->getSize().valueOr(-1),
                  0);

        // Users: counter, the padded list line, the administrator's 27 lines.
        auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
        EXPECT_EQ(encoded(*users, str(Name::LastUserNumber)), QStringList{QStringLiteral("1")});
        const QStringList list = encoded(*users, str(Name::UserList));
        ASSERT_EQ(list.size(), 1);
        // The single user-list line is padded to at least PaddedUserLineWidth characters before
        // being parsed back into its fields.
        EXPECT_GE(list[0].size(), PaddedUserLineWidth);
        const UserListEntry entry = parseUserListLine(list[0]);
        EXPECT_EQ(entry.number, QStringLiteral("1"));
        EXPECT_EQ(entry.name, QStringLiteral("Mum"));
        EXPECT_EQ(entry.deleted, QStringLiteral("NO"));
        // The stored password passes verifyPassword only for the exact text; dropping its last
        // character is refused, so it is not a prefix match.
        EXPECT_TRUE(verifyPassword(entry.password, QStringLiteral("pa55word")));
        EXPECT_FALSE(verifyPassword(entry.password, QStringLiteral("pa55wor")));

        const QStringList record = encoded(*users, QStringLiteral("1"));
        ASSERT_EQ(record.size(), 27);
        // The third record line holds the same stored password as the list line.
        EXPECT_EQ(record[2], entry.password);
        const bool mail = c.choices.hasEmail;
        QStringList expected{QStringLiteral("1"),
                             QStringLiteral("Mum"),
                             entry.password,
                             QStringLiteral("http://www.brindell.example/"),
                             QStringLiteral("Administrator"),
                             mail ? QStringLiteral("Has an E-Mail Account")
                                  : QStringLiteral("(none)"),
                             mail ? QStringLiteral("mum@example.net") : QString(),
                             mail ? QStringLiteral("mail-pw") : QString(),
                             mail ? QStringLiteral("mail.example.net") : QString(),
                             QString(),
                             QString(),
                             QStringLiteral("0"),
                             QStringLiteral("1"),
                             QStringLiteral("1"),
                             QStringLiteral("0"),
                             QString(),
                             QString(),
                             QStringLiteral("-1"),
                             QStringLiteral("0000000"),
                             QStringLiteral("000000")};
        // Seven lines of 24 'Y's, one per day, follow the twenty lines above, which makes the 27
        // lines asserted.
        for (int day = 0; day < 7; ++day)
            expected << QStringLiteral("YYYYYYYYYYYYYYYYYYYYYYYY");
        EXPECT_EQ(record, expected);

        // System: helpers (plain) and the network settings (10 encoded lines).
        auto system = root->openStorage(str(Name::System), Mode::ReadExclusive);
        // Helper program paths are built under a Helpers folder inside the data folder, using '/'
        // separators.
        const QString helpers = QDir(folder).filePath(QStringLiteral("Helpers"));
        EXPECT_EQ(
            plain(*system, str(Name::Helpers)),
            (QStringList{
                QStringLiteral("Adobe Acrobat") + Tab + helpers +
                    QStringLiteral("/Acrobat/acroread.exe") + Tab + QStringLiteral("pdf") + Tab +
                    Tab + QStringLiteral("Play and Save") + Tab + QStringLiteral("System"),
                QStringLiteral("Apple QuickTime") + Tab + helpers +
                    QStringLiteral("/QuickTime/play32.exe") + Tab + QStringLiteral("mov") + Tab +
                    Tab + QStringLiteral("Play and Save") + Tab + QStringLiteral("System")}));
        EXPECT_EQ(encoded(*system, str(Name::NetworkSettings)), c.network);
        // The settings reader must accept whatever was written for every connection kind,
        // including the typed port "abc".
        EXPECT_TRUE(readNetworkSettings(*root).ok());

        // Ratings.
        auto sr = root->openStorage(str(Path::SystemRatings), Mode::ReadExclusive);
        EXPECT_EQ(encoded(*sr, str(Name::LastSRNumber)), QStringList{QStringLiteral("1")});
        const QStringList ratingNames{QStringLiteral("Highly Offensive/Sexual"),
                                      QStringLiteral("Offensive"),
                                      QStringLiteral("Revealing Clothing"),
                                      QStringLiteral("Hate/Racism"),
                                      QStringLiteral("Violence"),
                                      QStringLiteral("Medical/Body Parts"),
                                      QStringLiteral("Games"),
                                      QStringLiteral("Illegal Drugs")};
        // The rating list holds lines of the form "n<Tab>name" for ratings 1 to 8, in the order of
        // ratingNames.
        QStringList ratingList;
        for (int n = 1; n <= 8; ++n)
            ratingList << QString::number(n) + Tab + ratingNames[n - 1];
        EXPECT_EQ(encoded(*sr, str(Name::SystemRatingList)), ratingList);
        // words with flag 1, words with flag 0, sites, groups
        const std::array<int, 4> counts[] = {{13, 146, 0, 9}, {4, 10, 0, 0}, {2, 25, 0, 0},
                                             {6, 42, 4, 0},   {2, 7, 0, 0},  {3, 24, 0, 0},
                                             {0, 7, 0, 0},    {1, 73, 1, 0}};
        // Each criterion line is sorted by its first letter: W lines by a trailing Tab then 1 or
        // 0, S lines that hold "://", and N lines longer than one character. Any other line is a
        // failure. Rating 1, for example, must give 13, 146, 0 and 9 in that order.
        for (int n = 1; n <= 8; ++n) {
            SCOPED_TRACE(n);
            std::array<int, 4> got{};
            for (const QString& line : encoded(*sr, QString::number(n))) {
                if (line.startsWith(QLatin1Char('W')) && line.endsWith(Tab + QStringLiteral("1")))
                    ++got[0];
                else if (line.startsWith(QLatin1Char('W')) &&
                         line.endsWith(Tab + QStringLiteral("0")))
                    ++got[1];
                else if (line.startsWith(QLatin1Char('S')) && line.contains(QStringLiteral("://")))
                    ++got[2];
                else if (line.startsWith(QLatin1Char('N')) && line.size() > 1)
                    ++got[3];
                else
                    ADD_FAILURE() << "unexpected criterion " << line.toStdString();
            }
            EXPECT_EQ(got, counts[n - 1]);
            // Every rating n also has a stream named n followed by 'D' that holds one description
            // line starting with "Blocks ".
            const QStringList description = encoded(*sr, QString::number(n) + QLatin1Char('D'));
            ASSERT_EQ(description.size(), 1);
            EXPECT_TRUE(description[0].startsWith(QStringLiteral("Blocks ")));
        }
        // Rating 7 is the one checked line by line: seven word criteria, all flagged 0.
        EXPECT_EQ(encoded(*sr, QStringLiteral("7")),
                  (QStringList{QStringLiteral("Watari\t0"), QStringLiteral("Wcommodore 64\t0"),
                               QStringLiteral("Wgenesis\t0"), QStringLiteral("Wnintendo\t0"),
                               QStringLiteral("Wsega\t0"), QStringLiteral("Wsony playstation\t0"),
                               QStringLiteral("Wvirgin games\t0")}));
        EXPECT_EQ(encoded(*sr, QStringLiteral("7D")),
                  QStringList{QStringLiteral("Blocks video game groups")});
        // The custom-rating storage starts with counter 0 and an empty list.
        auto custom = root->openStorage(str(Path::CustomRating), Mode::ReadExclusive);
        EXPECT_EQ(names(*custom), (QStringList{QStringLiteral("CustomRatingList"),
                                               QStringLiteral("LastCRNumber")}));
        EXPECT_EQ(encoded(*custom, str(Name::LastCRNumber)), QStringList{QStringLiteral("0")});
        EXPECT_TRUE(encoded(*custom, str(Name::CustomRatingList)).isEmpty());

        // Predefined sites: eleven, numbered 1 to 11, counter 11.
        auto sites = root->openStorage(str(Name::PredefinedSites), Mode::ReadExclusive);
        const QStringList siteLines = encoded(*sites, str(Name::PredefinedSiteList));
        // Each site line has three Tab-separated fields: its number, which matches its position,
        // an http address and a description.
        ASSERT_EQ(siteLines.size(), 11);
        for (int n = 1; n <= 11; ++n) {
            const QStringList f = siteLines[n - 1].split(Tab);
            ASSERT_EQ(f.size(), 3);
            EXPECT_EQ(f[0], QString::number(n));
            EXPECT_TRUE(f[1].startsWith(QStringLiteral("http://")));
        }
        EXPECT_EQ(siteLines[0].split(Tab)[2], QStringLiteral("The Home of Brindell Software Ltd."));
        EXPECT_EQ(siteLines[10].split(Tab)[2], QStringLiteral("Family Site."));
        EXPECT_EQ(encoded(*sites, str(Name::LastPDNumber)), QStringList{QStringLiteral("11")});
        // The stored counter reads back as 11, so the next site added would be numbered 12.
        EXPECT_EQ(readCounter(*sites, str(Name::LastPDNumber)).valueOr(0) + 1, 12);

        // The filter's own readers agree.
        auto storedRatings = hv::filter::readSystemRatingList(*root);
        ASSERT_TRUE(storedRatings.ok());
        ASSERT_EQ(storedRatings->size(), 8);
        EXPECT_EQ(storedRatings->at(3),
                  (hv::filter::RatingListEntry{4, QStringLiteral("Hate/Racism")}));
        auto siteList = hv::filter::readPredefinedSiteList(*root);
        ASSERT_TRUE(siteList.ok());
        ASSERT_EQ(siteList->size(), 11);
        EXPECT_EQ(siteList->at(6).description, QStringLiteral("Can you say 'Legomania'."));

        // The record reads back through the login's reader.
        root->release();
        users->release();
        system->release();
        sr->release();
        custom->release();
        sites->release();
        auto admin = ReadUserRecord(layout.systemFile(), QStringLiteral("1"));
        ASSERT_TRUE(admin.ok());
        EXPECT_EQ(admin->UserType, QStringLiteral("Administrator"));
        // The Mail value is "MC" whether or not an email account was chosen: the network case has
        // none and the new-entry case has one.
        EXPECT_EQ(mailValue(), QStringLiteral("MC"));
    }
}

// After creation, no name in the folder contains ".hsetupw". The system, user, user-files, mail
// and dictionary files must grant read and write to the owner only. Qt sets the User flags as well
// as the Owner flags when the current user owns the file, so both pairs are in the mask.
TEST_F(InitialData, UserFilesDictionaryAndRegistryAreMadeOwnerOnly) {
    ASSERT_TRUE(create(localNetwork()).ok());
    EXPECT_EQ(dataFiles().filter(QStringLiteral(".hsetupw")), QStringList());
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadUser | QFileDevice::WriteUser;
    for (const QString& path :
         {layout.systemFile(), layout.userFile(QStringLiteral("1")),
          layout.userFilesFile(QStringLiteral("1")), layout.userMailFile(QStringLiteral("1")),
          layout.userDictionaryFile(QStringLiteral("1"))}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path).permissions(), ownerOnly);
    }

    auto user = StorageFile::open(layout.userFile(QStringLiteral("1")), Mode::ReadWriteExclusive);
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(names(*user),
              (QStringList{QStringLiteral("News/"), QStringLiteral("Scapbook/"),
                           QStringLiteral("Settings"), QStringLiteral("TravelLog/")}));
    EXPECT_EQ(plain(*user, str(Name::Settings)), QStringList{QStringLiteral("-1")});
    // Each of the user file's three storages holds exactly the listed streams, and every one of
    // them is created empty.
    const std::pair<const char16_t*, QStringList> storages[] = {
        {Name::TravelLog, {QStringLiteral("History"), QStringLiteral("TravelLog")}},
        {Name::News,
         {QStringLiteral("FilteredList"), QStringLiteral("NewsInfo"),
          QStringLiteral("Subscribed")}},
        {Name::Scapbook,
         {QStringLiteral("Email"), QStringLiteral("Notepad"), QStringLiteral("Sites")}},
    };
    for (const auto& [storage, streams] : storages) {
        auto s = user->openStorage(str(storage), Mode::ReadExclusive);
        ASSERT_TRUE(s.ok());
        EXPECT_EQ(names(*s), streams);
        for (const QString& stream : streams)
            EXPECT_TRUE(plain(*s, stream).isEmpty());
    }

    auto files =
        StorageFile::open(layout.userFilesFile(QStringLiteral("1")), Mode::ReadWriteExclusive);
    ASSERT_TRUE(files.ok());
    EXPECT_TRUE(names(*files).isEmpty());

    auto mailFile =
        StorageFile::open(layout.userMailFile(QStringLiteral("1")), Mode::ReadWriteExclusive);
    ASSERT_TRUE(mailFile.ok());
    // The mail file holds one storage with both message counters at "0" and three empty folders.
    auto mail = mailFile->openStorage(str(Name::Mail), Mode::ReadExclusive);
    EXPECT_EQ(names(*mail),
              (QStringList{QStringLiteral("LastMessageNumber"), QStringLiteral("LastMessageSent"),
                           QStringLiteral("Received/"), QStringLiteral("Sent/"),
                           QStringLiteral("Trashcan/")}));
    EXPECT_EQ(plain(*mail, str(Name::LastMessageNumber)), QStringList{QStringLiteral("0")});
    EXPECT_EQ(plain(*mail, str(Name::LastMessageSent)), QStringList{QStringLiteral("0")});

    QFile dictionary(layout.userDictionaryFile(QStringLiteral("1")));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    // The dictionary is split on newlines into five pieces; its first line is the header shown,
    // and its fourth piece is empty.
    const QList<QByteArray> words = dictionary.readAll().split('\n');
    EXPECT_EQ(words.size(), 5);
    EXPECT_EQ(words[0], "VTSpell*Extended,0");
    EXPECT_EQ(words[3], "");

    EXPECT_EQ(mailValue(), QStringLiteral("MC"));
    // valueOr gives a non-empty list on a failed read, so only a phonebook that really has no
    // entries passes for a network connection.
    EXPECT_TRUE(
        phonebook.entryNames().valueOr({QStringLiteral("x")}).isEmpty()); // no entry for a LAN
}

// A new entry saves placeholders "0", "*" and "0" instead of the typed user, password and number;
// those go only into the network settings. Its device and fixed IP address are saved as chosen.
TEST_F(InitialData, NewDialUpEntryHoldsNoRealDetailsAndAFailedSaveIsOnlyReported) {
    ASSERT_TRUE(create(phoneNewEntry()).ok());
    auto entry = phonebook.readEntry(QStringLiteral("Halvoran Dialer"));
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->userName, QStringLiteral("0"));
    EXPECT_EQ(entry->password, QStringLiteral("*"));
    EXPECT_EQ(entry->phoneNumber, QStringLiteral("0"));
    EXPECT_EQ(entry->deviceName, QStringLiteral("ttyUSB0"));
    EXPECT_TRUE(entry->specificIpAddress);
    EXPECT_EQ(entry->ipAddress, QStringLiteral("198.164.226.10"));
    EXPECT_FALSE(entry->specificNameServers);
    EXPECT_EQ(entry->primaryWins, QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(informed.isEmpty());

    // On a fresh folder, an IP address with an octet of 300 makes the entry save fail. Creation
    // still succeeds: the error is only passed to the informer, and the system file and registry
    // value are still written.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    SetupChoices bad = phoneNewEntry();
    bad.newEntry.ipAddress = QStringLiteral("300.1.1.1");
    ASSERT_TRUE(create(bad).ok());
    EXPECT_EQ(informed,
              QStringList{QStringLiteral("An IP address is not valid. Unknown RAS Error.")});
    EXPECT_TRUE(QFileInfo::exists(layout.systemFile()));
    EXPECT_EQ(mailValue(), QStringLiteral("MC"));
}

// Each listed step is failed in turn through the hook with error 57, and creation must return that
// same error. Checking `seen` proves the hook was called for that step, so a step that never ran
// cannot make the test pass. No data file, registry value or dial-up entry may remain afterwards.
TEST_F(InitialData, AFailureAnywhereLeavesNoDataFileBehind) {
    const QString steps[] = {QStringLiteral("users"),
                             QStringLiteral("system rating 5"),
                             QStringLiteral("predefined sites"),
                             QStringLiteral("user mail file"),
                             QStringLiteral("dictionary"),
                             QStringLiteral("registry"),
                             QStringLiteral("publish 1M.bdl"),
                             QStringLiteral("publish brindell.bdl")};
    for (const QString& failing : steps) {
        SCOPED_TRACE(failing.toStdString());
        QStringList seen;
        const hv::Status made = create(phoneNewEntry(), [&](const QString& step) -> hv::Status {
            seen << step;
            if (step == failing)
                return hv::Error{57, QStringLiteral("Device I/O error")};
            return {};
        });
        ASSERT_FALSE(made.ok());
        EXPECT_EQ(made.error().number, 57);
        EXPECT_TRUE(seen.contains(failing));
        EXPECT_EQ(dataFiles(), QStringList());
        EXPECT_TRUE(mailValue().isEmpty());
        EXPECT_FALSE(phonebook.readEntry(QStringLiteral("Halvoran Dialer")).ok())
            << "the wizard's dial-up entry goes with the files";
    }
}

// A phonebook entry with the wizard's name exists before creation. Failing the "publish
// brindell.bdl" step, after the new entry has been written, must bring back the old number, user
// and device.
TEST_F(InitialData, AFailureAfterTheEntryRestoresTheEntryItReplaced) {
    DialEntry before;
    before.name = QStringLiteral("Halvoran Dialer");
    before.phoneNumber = QStringLiteral("5550100");
    before.userName = QStringLiteral("old");
    before.password = QStringLiteral("old-pw");
    before.deviceName = QStringLiteral("ttyS0");
    before.deviceType = QStringLiteral("modem");
    ASSERT_TRUE(phonebook.saveEntry(before).ok());
    const hv::Status made = create(phoneNewEntry(), [](const QString& step) -> hv::Status {
        if (step == QStringLiteral("publish brindell.bdl"))
            return hv::Error{57, QStringLiteral("Device I/O error")};
        return {};
    });
    ASSERT_FALSE(made.ok());
    auto entry = phonebook.readEntry(QStringLiteral("Halvoran Dialer"));
    ASSERT_TRUE(entry.ok());
    EXPECT_EQ(entry->phoneNumber, QStringLiteral("5550100"));
    EXPECT_EQ(entry->userName, QStringLiteral("old"));
    EXPECT_EQ(entry->deviceName, QStringLiteral("ttyS0"));
}

// Creation fails when a system file already exists, and it leaves that file's bytes unchanged. The
// folder then holds only the file written here, which shows the system file is named brindell.bdl.
TEST_F(InitialData, RefusesToReplaceAnExistingSystemFile) {
    QFile existing(layout.systemFile());
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("family data");
    existing.close();
    EXPECT_FALSE(create(localNetwork()).ok());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), "family data");
    EXPECT_EQ(dataFiles(), QStringList{QStringLiteral("brindell.bdl")});
}

} // namespace
