/*
 * Builds the first family data for a new program folder: the system file with users, system
 * settings, ratings and predefined sites, plus the administrator's user, user files, mail and
 * dictionary files. Everything is written into a hidden temporary folder inside the program
 * folder, then renamed into place with the system file last, so a half-built setup never looks set
 * up. CreateInitialData then adds the dial-up entry when chosen, sets the program key's Mail value
 * and publishes; a later failure takes back the entry and the registry value. A StepHook runs
 * before each named step and can stop the run by returning a failed status.
 */
#include "wizard/initialdata.h"

#include "connection/phonebook.h"
#include "filter/ratingstore.h"
#include "platform/registry.h"
#include "store/layout.h"
#include "store/networksettings.h"
#include "store/password.h"
#include "store/userlist.h"
#include "store/userrecord.h"
#include "wizard/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace hv::wizard {

using namespace hv::store;

namespace {

// Every file created here is for user number 1, the administrator.
const QString AdminNumber = QStringLiteral("1");

// Reads a Qt resource as UTF-8 lines, dropping a trailing carriage return and every empty line, so
// "a\r\n\r\nb" gives "a" and "b"; an unreadable resource gives an empty list, which callers report
// as a missing seed.
QStringList seedLines(const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (QString line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

Error seedMissing(const QString& what) {
    return Error{53, QStringLiteral("File not found: ") + what};
}

// Builder writes every new file under the staging layout, while paths stored inside them, such as
// helper locations, use the installed layout, so the contents stay right once the files are moved.
class Builder {
public:
    Builder(const QString& staging, const QString& programFolder, const SetupChoices& choices,
            const StepHook& hook)
        : staged_(staging), installed_(programFolder), choices_(choices), hook_(hook) {}

    Status systemFile();
    Status userFiles();
    Status dictionary();

private:
    // With no hook every step succeeds; a hook's failure ends the current builder method at once
    // through HV_TRY.
    Status step(const QString& name) const { return hook_ ? hook_(name) : Status(); }
    Status users(const Storage& root);
    Status system(const Storage& root);
    Status ratings(const Storage& root);
    Status predefinedSites(const Storage& root);
    NetworkSettings networkSettings() const;

    Layout staged_;
    Layout installed_;
    // Both are references, so the choices and the hook must outlive the builder, as they do within
    // CreateInitialData.
    const SetupChoices& choices_;
    const StepHook& hook_;
};

// Evaluates a Status and returns it from the enclosing function when it is a failure; the do-while
// makes the macro a single statement.
#define HV_TRY(expr)                                                                               \
    do {                                                                                           \
        if (hv::Status s_ = (expr); !s_)                                                           \
            return s_;                                                                             \
    } while (false)

// The usage stream, users, system, ratings and predefined sites are made in this order inside one
// root, and the final commit stores the tree; ratings also commits after each rating and
// description it writes.
Status Builder::systemFile() {
    HV_TRY(step(QStringLiteral("system file")));
    auto root = StorageFile::create(staged_.systemFile(), Mode::CreateReadWrite);
    if (!root)
        return root.error();
    if (auto usage = root->createStream(str(Name::Usage), Mode::CreateReadWrite); !usage)
        return usage.error();
    HV_TRY(users(*root));
    HV_TRY(system(*root));
    HV_TRY(ratings(*root));
    HV_TRY(predefinedSites(*root));
    return root->commit(CommitDefault);
}

// The user list line and the user record share one hash, computed once; a hashing failure stops
// after the counter but before the list line.
Status Builder::users(const Storage& root) {
    HV_TRY(step(QStringLiteral("users")));
    auto users = root.createStorage(str(Name::Users), Mode::CreateReadWrite);
    if (!users)
        return users.error();
    // The last user number starts at 1 because the administrator takes number 1.
    HV_TRY(writeCounter(*users, str(Name::LastUserNumber), 1));
    auto hash = hashPassword(choices_.adminPassword);
    if (!hash)
        return hash.error();
    HV_TRY(appendUserListLine(*users, UserListEntry{AdminNumber, choices_.adminName, *hash}, true));

    UserRecord r;
    r.Number = AdminNumber;
    r.Name = choices_.adminName;
    r.Password = *hash;
    r.StartingPage = choices_.startingPage;
    r.UserType = str(Administrator);
    r.EmailType = str(choices_.hasEmail ? HasEmailAccount : NoEmailAccount);
    if (choices_.hasEmail) {
        r.EmailAddress = choices_.emailAddress;
        r.EmailPassword = choices_.emailPassword;
        r.EmailServer = choices_.emailServer;
    }
    r.EnforceRatings = QStringLiteral("0");
    r.ReservedFlag = QStringLiteral("1");
    r.DownloadsAllowed = QStringLiteral("1");
    r.PredefinedOnly = QStringLiteral("0");
    r.MonthlyAllowance = QStringLiteral("-1");
    r.UsedMinutes = str(NoMinutesUsed);
    r.LastAccess = str(NeverLoggedOn);
    r.DayHours.fill(str(AllHoursAllowed));
    return writeUserRecord(*users, r, false);
}

// Each connection choice sets a type and an entry name: a new phone entry uses the wizard's fixed
// entry name, an existing one the chosen name, and a local network the marker for no wizard entry.
// Dial details and ports are copied whatever the choice.
NetworkSettings Builder::networkSettings() const {
    NetworkSettings s;
    using C = SetupChoices::Connection;
    switch (choices_.connection) {
    case C::PhoneNewEntry:
        s.ConnectionType = str(PhoneLine);
        s.DialEntryName = str(NewEntryName);
        break;
    case C::PhoneExistingEntry:
        s.ConnectionType = str(PhoneLine);
        s.DialEntryName = choices_.entryName;
        break;
    case C::LocalNetwork:
        s.ConnectionType = str(LocalNetwork);
        s.DialEntryName = str(NoEntryByWizard);
        break;
    }
    s.DialUserName = choices_.dialUserName;
    s.DialPassword = choices_.dialPassword;
    s.DialPhoneNumber = choices_.phoneNumber;
    s.AskDialDetails = QStringLiteral("0");
    s.NewsServer = choices_.newsServer;
    s.Pop3Port = choices_.pop3Port;
    s.SmtpPort = choices_.smtpPort;
    s.NntpPort = choices_.nntpPort;
    return s;
}

Status Builder::system(const Storage& root) {
    HV_TRY(step(QStringLiteral("system")));
    auto system = root.createStorage(str(Name::System), Mode::CreateReadWrite);
    if (!system)
        return system.error();
    const QChar tab(u'\t');
    // Each helper line has six tab-separated fields: name, the helper's path under the installed
    // program folder, the file extension, an empty field and two fixed words.
    const auto helper = [&](const QString& name, const QStringList& path, const QString& ext) {
        return QStringList{name,      installed_.under(path),          ext,
                           QString(), QStringLiteral("Play and Save"), QStringLiteral("System")}
            .join(tab);
    };
    HV_TRY(writeLines(*system, str(Name::Helpers),
                      {helper(QStringLiteral("Adobe Acrobat"),
                              {QStringLiteral("Helpers"), QStringLiteral("Acrobat"),
                               QStringLiteral("acroread.exe")},
                              QStringLiteral("pdf")),
                       helper(QStringLiteral("Apple QuickTime"),
                              {QStringLiteral("Helpers"), QStringLiteral("QuickTime"),
                               QStringLiteral("play32.exe")},
                              QStringLiteral("mov"))}));
    // Network settings go to the root, not to the System storage made above.
    return writeNetworkSettings(root, networkSettings());
}

// Writes a stream through the rating format's own writer.
template <class Write>
Status writeStream(const Storage& storage, const QString& name, Write write) {
    auto stream = storage.createStream(name, Mode::CreateReadWrite);
    if (!stream)
        return stream.error();
    return write(*stream);
}

// System ratings are numbered from 1 in the order of systemRatingNames(); the list entry, the
// criteria stream and the description stream of rating n all use that number.
Status Builder::ratings(const Storage& root) {
    HV_TRY(step(QStringLiteral("system ratings")));
    auto ratings = root.createStorage(str(Name::Ratings), Mode::CreateReadWrite);
    if (!ratings)
        return ratings.error();
    auto systemRatings = ratings->createStorage(str(Name::SystemRatings), Mode::CreateReadWrite);
    if (!systemRatings)
        return systemRatings.error();
    HV_TRY(writeCounter(*systemRatings, str(Name::LastSRNumber), 1));
    const QStringList names = systemRatingNames();
    QList<filter::RatingListEntry> list;
    for (int n = 1; n <= names.size(); ++n)
        list.append({n, names[n - 1]});
    HV_TRY(writeStream(*systemRatings, str(Name::SystemRatingList),
                       [&](Stream& s) { return filter::writeRatingList(s, list); }));
    // Rating n's criteria come from the seed resource ratings/n.txt; lines that do not parse are
    // dropped, and a rating left with no criterion fails the whole build as a missing seed file.
    for (int n = 1; n <= names.size(); ++n) {
        HV_TRY(step(QStringLiteral("system rating %1").arg(n)));
        QList<filter::Criterion> criteria;
        for (const QString& line : systemRatingCriteria(n)) {
            if (auto c = filter::parseCriterionLine(line))
                criteria.append(*c);
        }
        if (criteria.isEmpty())
            return seedMissing(QStringLiteral("ratings/%1.txt").arg(n));
        HV_TRY(writeStream(*systemRatings, filter::ratingStreamName(n),
                           [&](Stream& s) { return filter::writeCriteria(s, criteria); }));
        // The root is committed after each rating and after each description, so streams already
        // written are stored before the next one starts.
        HV_TRY(root.commit(CommitDefault));
    }
    const QStringList descriptions = systemRatingDescriptions();
    for (int n = 1; n <= descriptions.size(); ++n) {
        HV_TRY(writeStream(*systemRatings, filter::descriptionStreamName(n), [&](Stream& s) {
            return filter::writeDescription(s, descriptions[n - 1]);
        }));
        HV_TRY(root.commit(CommitDefault));
    }

    // Custom ratings start empty: counter 0 and a list stream created with nothing written to it.
    HV_TRY(step(QStringLiteral("custom ratings")));
    auto custom = ratings->createStorage(str(Name::CustomRating), Mode::CreateReadWrite);
    if (!custom)
        return custom.error();
    HV_TRY(writeCounter(*custom, str(Name::LastCRNumber), 0));
    return writeStream(*custom, str(Name::CustomRatingList), [](Stream&) { return Status(); });
}

// Each seed line must be a number and two more fields, separated by tabs, so "7\tx\ty" gives site
// 7; another field count or a non-numeric first field fails the step with a type-mismatch error.
Status Builder::predefinedSites(const Storage& root) {
    HV_TRY(step(QStringLiteral("predefined sites")));
    auto storage = root.createStorage(str(Name::PredefinedSites), Mode::CreateReadWrite);
    if (!storage)
        return storage.error();
    QList<filter::PredefinedSite> sites;
    for (const QString& line : predefinedSiteLines()) {
        const QStringList f = line.split(QLatin1Char('\t'));
        bool ok = false;
        const int number = f.value(0).toInt(&ok);
        if (f.size() != 3 || !ok)
            return Error{13, QStringLiteral("Type mismatch: predefined-sites.txt")};
        sites.append({number, f[1], f[2]});
    }
    // An empty or missing seed file fails here, before last() is read below.
    if (sites.isEmpty())
        return seedMissing(QStringLiteral("predefined-sites.txt"));
    HV_TRY(writeStream(*storage, str(Name::PredefinedSiteList),
                       [&](Stream& s) { return filter::writePredefinedSites(s, sites); }));
    // The counter is the number of the last site written.
    return writeCounter(*storage, str(Name::LastPDNumber), sites.last().number);
}

// Creates the administrator's user file, user files file and mail file in turn; the inner block
// ends the user file's root object before the next file is made.
Status Builder::userFiles() {
    HV_TRY(step(QStringLiteral("user file")));
    {
        // Large pages: the user file holds the group list, a long stream replaced whole.
        auto root =
            StorageFile::create(staged_.userFile(AdminNumber), Mode::CreateWrite, Pages::Large);
        if (!root)
            return root.error();
        HV_TRY(writeBalloonsOn(*root, true, Mode::CreateWrite));
        // Each entry pairs a storage with the streams made empty inside it; the travel log storage
        // holds a stream of its own name.
        const std::pair<const char16_t*, QList<const char16_t*>> storages[] = {
            {Name::TravelLog, {Name::TravelLog, Name::History}},
            {Name::News, {Name::Subscribed, Name::FilteredList, Name::NewsInfo}},
            {Name::Scapbook, {Name::Sites, Name::Notepad, Name::Email}},
        };
        for (const auto& [storage, streams] : storages) {
            auto made = root->createStorage(str(storage), Mode::CreateWrite);
            if (!made)
                return made.error();
            for (const char16_t* stream : streams) {
                if (auto s = made->createStream(str(stream), Mode::CreateWrite); !s)
                    return s.error();
            }
        }
    }
    HV_TRY(step(QStringLiteral("user files file")));
    if (auto root = StorageFile::create(staged_.userFilesFile(AdminNumber), Mode::CreateWrite);
        !root)
        return root.error();

    HV_TRY(step(QStringLiteral("user mail file")));
    return createUserMailFile(staged_.userMailFile(AdminNumber));
}

// Writes a fixed dictionary text, creating the file with mode 0600 and refusing an existing one
// through O_EXCL, and flushes it with fsync before reporting success.
Status Builder::dictionary() {
    HV_TRY(step(QStringLiteral("dictionary")));
    const QByteArray text = "VTSpell*Extended,0\nHalvoran\nBrindell\n\n";
    const QByteArray path = QFile::encodeName(staged_.userDictionaryFile(AdminNumber));
    const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{75, QStringLiteral("Path/File access error")};
    // A short write fails just as a failed fsync does; the descriptor is closed either way.
    const bool ok =
        ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        return Error{57, QStringLiteral("Device I/O error")};
    return {};
}

// Moves the staged files into the program folder, the system file last: until it is there the
// suite counts as never set up. A failure takes back what was moved.
Status publish(const Layout& staged, const Layout& installed, const StepHook& hook) {
    const QString n = AdminNumber;
    const std::pair<QString, QString> moves[] = {
        {staged.userFile(n), installed.userFile(n)},
        {staged.userFilesFile(n), installed.userFilesFile(n)},
        {staged.userMailFile(n), installed.userMailFile(n)},
        {staged.userDictionaryFile(n), installed.userDictionaryFile(n)},
        {staged.systemFile(), installed.systemFile()},
    };
    QStringList moved;
    Status result;
    // For each file: run the hook, delete stale -wal and -shm files beside the target, then
    // rename; rename replaces an existing target on one file system, which holds because staging
    // is a folder inside the program folder.
    for (const auto& [from, to] : moves) {
        if (hook) {
            result = hook(QStringLiteral("publish ") + QFileInfo(to).fileName());
            if (!result)
                break;
        }
        // A journal left beside an old file of that name must not be applied to the new one.
        for (const char* suffix : {"-wal", "-shm"})
            ::unlink((QFile::encodeName(to) + suffix).constData());
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            result = Error{75, QStringLiteral("Path/File access error: ") + to};
            break;
        }
        moved << to;
    }
    // On failure only files already renamed are deleted from the program folder, while the ones
    // not reached stay in staging; since the system file comes last, a failed publish never leaves
    // it in place.
    if (!result) {
        for (const QString& path : moved)
            QFile::remove(path);
    }
    return result;
}

} // namespace

QStringList systemRatingCriteria(int number) {
    return seedLines(QStringLiteral(":/seed/ratings/%1.txt").arg(number));
}

QStringList predefinedSiteLines() {
    return seedLines(QStringLiteral(":/seed/predefined-sites.txt"));
}

QStringList systemRatingNames() {
    return {QStringLiteral("Highly Offensive/Sexual"),
            QStringLiteral("Offensive"),
            QStringLiteral("Revealing Clothing"),
            QStringLiteral("Hate/Racism"),
            QStringLiteral("Violence"),
            QStringLiteral("Medical/Body Parts"),
            QStringLiteral("Games"),
            QStringLiteral("Illegal Drugs")};
}

QStringList systemRatingDescriptions() {
    return {
        QStringLiteral("Blocks vulgar language and groups that describe explicit sexual activity "
                       "and pornography."),
        QStringLiteral("Blocks sexual references and slang that are offensive to some."),
        QStringLiteral("Blocks groups and language describing sexual clothing."),
        QStringLiteral("Blocks groups that promote bigotry and racist language."),
        QStringLiteral("Blocks language describing extreme violence."),
        QStringLiteral(
            "Blocks groups containing references to sexual body parts using proper medical terms."),
        QStringLiteral("Blocks video game groups"),
        QStringLiteral("Blocks groups and language that promote the use of illegal drugs."),
    };
}

// Saves the wizard's fixed-name dial entry from the new-entry choices and returns whether that
// worked; a failure is reported through inform, when set, and not as a Status.
bool CreateDialUpEntry(const SetupChoices& choices, connection::Phonebook& phonebook,
                       const Inform& inform) {
    const NewDialEntry& in = choices.newEntry;
    connection::DialEntry e;
    e.name = QString::fromUtf16(NewEntryName);
    // The real dial-in details stay in Network Settings; the suite hands them over when it dials.
    e.phoneNumber = QStringLiteral("0");
    e.userName = QStringLiteral("0");
    e.password = QStringLiteral("*");
    e.deviceName = in.modemName;
    e.deviceType = in.deviceType;
    // Address and name servers are copied only when the server does not assign them.
    e.specificIpAddress = !in.serverAssignedIp;
    if (e.specificIpAddress)
        e.ipAddress = in.ipAddress;
    e.specificNameServers = !in.serverAssignedDns;
    if (e.specificNameServers) {
        e.primaryDns = in.primaryDns;
        e.secondaryDns = in.secondaryDns;
    }
    Status saved = phonebook.saveEntry(e);
    if (!saved && inform)
        inform(saved.error().text + QStringLiteral(" Unknown RAS Error."));
    return saved.ok();
}

// Refuses a folder that already has a system file, even as a dangling link, then builds in a
// staging folder that QTemporaryDir removes, with whatever is left in it, when this function
// returns.
Status CreateInitialData(const QString& programFolder, const SetupChoices& choices,
                         connection::Phonebook& phonebook, platform::Registry& machineRegistry,
                         const Inform& inform, const StepHook& beforeStep) {
    const Layout installed(programFolder);
    // Never over a family's existing data.
    if (QFileInfo(installed.systemFile()).exists() || QFileInfo(installed.systemFile()).isSymLink())
        return Error{58, QStringLiteral("File already exists: ") + installed.systemFile()};
    // QTemporaryDir replaces XXXXXX with a unique suffix; the folder sits inside the program
    // folder.
    QTemporaryDir staging(QDir(programFolder).filePath(QStringLiteral(".hsetupw-XXXXXX")));
    if (!staging.isValid())
        return Error{75, QStringLiteral("Path/File access error: ") + programFolder};

    Builder builder(staging.path(), programFolder, choices, beforeStep);
    HV_TRY(builder.systemFile());
    HV_TRY(builder.userFiles());
    HV_TRY(builder.dictionary());

    // The entry goes back to what it was when a later step fails: removed, or the one it
    // replaced restored.
    const QString entryName = QString::fromUtf16(NewEntryName);
    // replacedEntry keeps an entry of the same name that existed before; entrySaved is set only
    // when the new entry was saved, so a failed save is never undone.
    std::optional<connection::DialEntry> replacedEntry;
    bool entrySaved = false;
    const auto undoEntry = [&] {
        if (!entrySaved)
            return;
        // Undo failures are only logged; the caller gets the original failure.
        logDropped(lcWizard,
                   replacedEntry ? phonebook.saveEntry(*replacedEntry)
                                 : phonebook.removeEntry(entryName),
                   "Undoing the new dial-up entry failed");
    };

    const auto entryAndRegistry = [&]() -> Status {
        if (choices.connection == SetupChoices::Connection::PhoneNewEntry) {
            HV_TRY(beforeStep ? beforeStep(QStringLiteral("dial-up entry")) : Status());
            if (auto old = phonebook.readEntry(entryName))
                replacedEntry = *old;
            // A failed save does not stop the run: inform has already reported it, and setup goes
            // on to the registry and publish steps, whose failures trigger undoEntry.
            entrySaved = CreateDialUpEntry(choices, phonebook, inform);
        }

        HV_TRY(beforeStep ? beforeStep(QStringLiteral("registry")) : Status());
        const QString mail = QStringLiteral("Mail");
        machineRegistry.setCurrentKey(QString::fromUtf16(platform::ProgramKey));
        // The old Mail value is read first so a failed publish can put it back, or delete it when
        // there was none.
        const bool hadMail = machineRegistry.hasValue(mail);
        const QString oldMail = machineRegistry.getValueData(mail);
        // If setting the value fails, publish is not tried and only the entry is undone.
        HV_TRY(machineRegistry.setValue(mail, QStringLiteral("MC")));

        Status published = publish(Layout(staging.path()), installed, beforeStep);
        if (!published)
            logDropped(lcWizard,
                       hadMail ? machineRegistry.setValue(mail, oldMail)
                               : machineRegistry.deleteValue(mail),
                       "Restoring the program key's Mail value failed");
        return published;
    };
    Status made = entryAndRegistry();
    if (!made)
        undoEntry();
    return made;
}

} // namespace hv::wizard
