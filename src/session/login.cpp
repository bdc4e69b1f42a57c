/*
 * Carries one user from name and password to a filled session, or stops with an outcome that tells
 * the login window what to do. LoginUser checks the user list in the system file and copies the
 * network settings into the session state. It then loads the user record, takes a per-user lock
 * and checks the user's files. Next it loads the filter, builds the session clock, records the
 * logon date, makes the temp folders, reads the proxy settings and checks the allowed time. The
 * helper steps read s_.CurrentUser, so LoginUser fills it before calling them.
 */
#include "session/login.h"

#include "session/log.h"
#include "session/startup.h"
#include "store/layout.h"
#include "store/linecodec.h"
#include "store/networksettings.h"
#include "store/password.h"
#include "store/usage.h"
#include "store/userlist.h"

#include <QDir>
#include <QFile>

namespace hv::session {

using namespace hv::store;

namespace LoginText {
QString alreadyLoggedOn() {
    return QStringLiteral("The User you have logged on as is either already logged on,\n"
                          "or your User File has become corrupt.\n\n"
                          "Make sure no one else is logged on as you or\n"
                          "Have the system administrator re-install you.");
}
QString mailFileDamaged() {
    return QStringLiteral("The File that contains your E-Mail messages is missing or is corrupt.\n"
                          "Click 'Yes' to create a new File to hold you E-Mail Messages.\n"
                          "Note: This will also delete ALL your existing messages.\n\n"
                          "Click 'No' to disable e-mail for this session and have some one look at "
                          "the problem later.");
}
QString filesFileDamaged() {
    return QStringLiteral("The File used to store your downloaded files is missing or corrupt.\n\n"
                          "Click 'Yes' to create a new file. This will delete ALL previous "
                          "downloaded files in your scrapbook.\n"
                          "Click 'No' to disable downloading for this session and have some look "
                          "at the problem.");
}
QString tempFolderFailed() {
    return QStringLiteral("Error creating Temp directory.\n"
                          "Either you hard drive is full or has a problem or\n"
                          "You don't have the rights to create a directory.");
}
QString noProxyServer() {
    return QStringLiteral("Connection by Proxy Server is ON but there is no proxy server entered.\n"
                          "The Web Browser will not operate properly without this entry.");
}
} // namespace LoginText

Login::Login(Session& session, PlainMessages& plain, dialogs::MessageBox& messages,
             platform::Registry& internetSettings, FilterLoader loadFilter,
             std::function<QDateTime()> now)
    : s_(session), plain_(plain), messages_(messages), internet_(internetSettings),
      loadFilter_(std::move(loadFilter)), now_(std::move(now)) {}

LoginOutcome Login::LoginUser(const QString& name, const QString& password) {
    const QString systemPath = s_.layout.systemFile();
    NetworkSettings network;
    UserListEntry found;
    {
        // The block closes the system file before ReadUserRecord and UpdateUserLine open it again
        // below.
        auto root = StorageFile::open(systemPath, Mode::TransactedRead);
        if (!root) {
            plain_.show(damagedSystemFileMessage(), AlertIcon::None);
            return LoginOutcome::EndProgram;
        }
        auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
        // A failure to open the Users storage is carried into list as its error, so both failures
        // take the one damaged-file path.
        auto list = users ? readUserList(*users) : Result<QList<UserListEntry>>(users.error());
        if (!list) {
            plain_.show(damagedSystemFileMessage(), AlertIcon::None);
            return LoginOutcome::EndProgram;
        }
        const auto entry = findUser(*list, name);
        if (!entry) {
            plain_.show(QStringLiteral("There is no user by that name."), AlertIcon::Information);
            return LoginOutcome::NoSuchUser;
        }
        // The name is checked before the password, so an unknown name and a wrong password give
        // different messages and focus.
        if (!verifyPassword(entry->password, password)) {
            plain_.show(QStringLiteral("The Password entered is incorrect."),
                        AlertIcon::Information);
            return LoginOutcome::WrongPassword;
        }
        found = *entry;
        auto settings = readNetworkSettings(*root);
        if (!settings) {
            plain_.show(settings.error().display(), AlertIcon::Exclamation);
            return LoginOutcome::EndProgram;
        }
        network = *settings;
    }
    SessionState& st = s_.state;
    // toInt gives 0 for text that is not a number, so an unreadable setting becomes connection
    // type 0 instead of failing.
    st.ConnectionType = network.ConnectionType.toInt();
    st.DialEntryName = network.DialEntryName;
    st.DialUserName = network.DialUserName;
    st.DialPassword = network.DialPassword;
    st.DialPhoneNumber = network.DialPhoneNumber;
    st.AskDialDetails = network.AskDialDetails.toInt();
    st.NewsServer = network.NewsServer;
    st.Pop3Port = network.Pop3Port.toInt();
    st.SmtpPort = network.SmtpPort.toInt();
    st.NntpPort = network.NntpPort.toInt();

    // The record is read by the number from the list entry, after the system file's block has
    // closed.
    auto record = ReadUserRecord(systemPath, found.number);
    if (!record) {
        plain_.show(record.error().display(), AlertIcon::Exclamation);
        return LoginOutcome::EndProgram;
    }
    s_.CurrentUser = *record;

    // One logon per user for the whole session, whatever else holds the files meanwhile.
    s_.userLock =
        std::make_unique<platform::SingleInstance>(s_.layout.userSessionLock(found.number));
    if (!s_.userLock->acquired()) {
        s_.userLock.reset();
        plain_.show(LoginText::alreadyLoggedOn(), AlertIcon::Information);
        return LoginOutcome::EndProgram;
    }
    // CheckUserFiles ends with either EndProgram or LoggedOn. The latter also covers a user who
    // chose to go on without mail or downloads.
    if (CheckUserFiles() == LoginOutcome::EndProgram)
        return LoginOutcome::EndProgram;

    const QString n = s_.CurrentUser.Number;
    // Clearing first stops an earlier logon's signature from carrying over. A missing mail file or
    // an empty stream leaves it empty.
    if (s_.CurrentUser.EmailType != str(NoEmailAccount)) {
        st.Signature.clear();
        if (auto mail = StorageFile::open(s_.layout.userMailFile(n), Mode::ReadExclusive)) {
            auto sig = mail->openStream(QStringLiteral("Mail\\Signature"), Mode::ReadExclusive);
            if (sig && !sig->eof())
                st.Signature = sig->getString().valueOr({});
        }
    }
    // An unreadable setting turns balloons on. A user file that will not open leaves the earlier
    // value.
    if (auto user = StorageFile::open(s_.layout.userFile(n), Mode::ReadExclusive))
        st.BalloonsOn = readBalloonsOn(*user).valueOr(true);

    auto tables = loadFilter_(systemPath, s_.CurrentUser);
    // A failed filter refuses the logon but keeps the window open, so the lock is released here
    // for the next try.
    if (!tables) {
        plain_.show(tables.error().text, AlertIcon::Exclamation);
        s_.userLock.reset();
        return LoginOutcome::Refused;
    }
    s_.filter = *tables;
    s_.engine = std::make_shared<const filter::MatchEngine>(s_.filter);

    // The clock keeps a reference to the ports, and the session then takes ownership of them.
    // Moving the unique_ptr does not move the object, so the reference stays valid.
    auto ports = std::make_unique<StoredClockPorts>(s_, plain_, now_);
    s_.clock = std::make_unique<SessionClock>(s_.CurrentUser, st.ConnectionType, *ports, messages_);
    s_.clockPorts = std::move(ports);

    // Once per logon, whatever the connection, and before today becomes the last access.
    s_.clock->MonthlyReset();
    // A date that cannot be written is only logged, and the logon goes on.
    logDropped(lcSession,
               UpdateUserLine(systemPath, n, UserLine::LastAccess, yymmdd(now_().date())),
               "The date of this logon was not written");

    if (!CreateTempFolder()) {
        plain_.show(LoginText::tempFolderFailed(), AlertIcon::None);
        return LoginOutcome::EndProgram;
    }
    ReadProxySettings();

    // Connection type 1 leaves the clock offline, and only the other types have their time limits
    // checked.
    s_.clock->Online = st.ConnectionType != 1;
    if (st.ConnectionType != 1 && s_.clock->hasLimits() && !s_.clock->CheckLoginTime())
        return LoginOutcome::EndProgram;
    return LoginOutcome::LoggedOn;
}

LoginOutcome Login::CheckUserFiles() {
    const QString n = s_.CurrentUser.Number;
    // A user file that will not open exclusively is taken as another logon holding it, and the
    // program ends.
    if (!StorageFile::open(s_.layout.userFile(n), Mode::ReadExclusive)) {
        plain_.show(LoginText::alreadyLoggedOn(), AlertIcon::Information);
        return LoginOutcome::EndProgram;
    }
    if (!StorageFile::open(s_.layout.userMailFile(n), Mode::ReadExclusive)) {
        // Yes makes a new mail file. No turns e-mail off by changing the user record held in the
        // session.
        if (plain_.ask(LoginText::mailFileDamaged()))
            logDropped(lcSession, createUserMailFile(s_.layout.userMailFile(n)),
                       "The new e-mail file was not made");
        else
            s_.CurrentUser.EmailType = str(NoEmailAccount);
    }
    // This file is opened in write mode, so to pass it must also be writable.
    if (!StorageFile::open(s_.layout.userFilesFile(n), Mode::WriteExclusive)) {
        if (plain_.ask(LoginText::filesFileDamaged()))
            logDropped(lcSession,
                       StorageFile::create(s_.layout.userFilesFile(n), Mode::CreateWrite),
                       "The new stored-files file was not made");
        else
            s_.CurrentUser.DownloadsAllowed = QStringLiteral("False");
    }
    return LoginOutcome::LoggedOn;
}

bool Login::CreateTempFolder() {
    const QString tmp = s_.layout.tmpFolder();
    const QString mine = s_.layout.userTmpFolder(s_.CurrentUser.Number);
    // mkpath also succeeds when the folder already exists, so an existing folder does not fail the
    // logon.
    if (!QDir().mkpath(mine))
        return false;
    // Files from outside wait here: the owner's alone.
    QFile::setPermissions(tmp,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(mine,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void Login::ReadProxySettings() {
    SessionState& st = s_.state;
    const QString key = str(platform::InternetSettingsKey);
    const QString enable = internet_.valueAt(key, QStringLiteral("ProxyEnable"));
    // The value is a number; its first character's code or its text "1" turns the proxy on.
    const bool on =
        !enable.isEmpty() && (enable[0].unicode() == 1 || enable.trimmed() == QLatin1String("1"));
    st.ProxyOn = on;
    if (!on)
        return;
    const QString server = internet_.valueAt(key, QStringLiteral("ProxyServer"));
    // A missing server only warns: the proxy stays on, and the parse below receives empty text.
    if (server.isEmpty())
        plain_.show(LoginText::noProxyServer(), AlertIcon::Information);
    st.ProxyOverride = internet_.valueAt(key, QStringLiteral("ProxyOverride"));
    const ProxyServers proxies = ParseProxyServer(server);
    // Two proxy entries are kept. An entry the server text did not set leaves the earlier host and
    // port in place.
    for (size_t i = 0; i < 2; ++i) {
        if (proxies.set[i]) {
            st.ProxyHost[i] = proxies.host[i];
            st.ProxyPort[i] = proxies.port[i];
        }
    }
}

} // namespace hv::session
