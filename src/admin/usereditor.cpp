/*
 * Loads, checks and stores one account of the user editor, working on the Users storage of the
 * system file and on the account's own files. NewUserDefaults and LoadUserProfile fill a
 * UserProfile, and fillChoices adds the rating and site lists with the user's selections. SaveUser
 * validates the profile; for a new account it takes the next number and creates the files through
 * CreateUserFiles. It then writes the record and the rewritten user list and commits the system
 * file once. saveMessage turns each SaveOutcome into dialog lines, and the remaining helpers clear
 * or describe a user's files.
 */
#include "admin/usereditor.h"

#include "admin/accounts.h"
#include "filter/ratingstore.h"
#include "store/password.h"
#include "store/usage.h"
#include "store/userlist.h"
#include "store/userrecord.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <fcntl.h>
#include <unistd.h>

// Evaluates a Status and returns it from the enclosing function when it failed. The
// do/while(false) wrapper makes it a single statement, so it can follow a for or if without
// braces, as in CreateUserFiles' scrapbook loop.
#define HV_TRY(expr)                                                                               \
    do {                                                                                           \
        if (hv::Status s_ = (expr); !s_)                                                           \
            return s_;                                                                             \
    } while (false)

namespace hv::admin {

using namespace hv::store;

namespace {

// One row per list entry, checked when the selection string holds its number; the description
// stays empty.
QList<Choice> ratingChoices(const QList<filter::RatingListEntry>& list, const QString& selection) {
    QList<Choice> rows;
    for (const auto& r : list)
        rows.append({r.number, r.name, {}, filter::assignmentHas(selection, r.number)});
    return rows;
}

// Like ratingChoices, but the site's address takes the name column and its description is kept.
QList<Choice> siteChoices(const QList<filter::PredefinedSite>& list, const QString& selection) {
    QList<Choice> rows;
    for (const auto& s : list)
        rows.append(
            {s.number, s.address, s.description, filter::assignmentHas(selection, s.number)});
    return rows;
}

// The three lists every profile shows, with the user's selections.
Status fillChoices(const Storage& root, UserProfile& p, const QString& systemKeys,
                   const QString& customKeys, const QString& siteKeys) {
    // Only the system rating list is required; its failure ends the load.
    auto system = filter::readSystemRatingList(root);
    if (!system)
        return system.error();
    // The custom list and the sites may be missing in an old file: no rows then.
    auto custom = filter::readCustomRatingList(root);
    auto sites = filter::readPredefinedSiteList(root);
    p.systemRatings = ratingChoices(*system, systemKeys);
    p.customRatings = ratingChoices(custom.valueOr({}), customKeys);
    p.sites = siteChoices(sites.valueOr({}), siteKeys);
    return {};
}

// Every read failure in LoadUserProfile reports this one error, whatever the underlying cause.
Error userFileInUse() {
    return Error{70, QStringLiteral("This user file is currently in use.")};
}

// Whitespace-only text counts as empty.
bool filled(const QString& s) {
    return !s.trimmed().isEmpty();
}

} // namespace

// Short format of the default locale, so the text depends on the machine's locale settings.
QString generalDateTime(const QDateTime& when) {
    return QLocale().toString(when, QLocale::ShortFormat);
}

// The system file is opened for reading only. With empty selection strings every row starts
// unchecked, then only the first system rating is checked.
Result<UserProfile> NewUserDefaults(const Layout& layout, const QString& startingPage) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
    if (!root)
        return root.error();
    UserProfile p;
    p.startingPage = startingPage;
    if (Status s = fillChoices(*root, p, {}, {}, {}); !s)
        return s.error();
    // Guards an empty system list, which would leave nothing to enforce.
    if (!p.systemRatings.isEmpty())
        p.systemRatings.first().enforced = true;
    return p;
}

Result<UserProfile> LoadUserProfile(const Layout& layout, const QString& number) {
    UserRecord r;
    UserProfile p;
    {
        // root goes out of scope at the end of this block, before the user file is opened below.
        auto root = StorageFile::open(layout.systemFile(), Mode::TransactedRead);
        if (!root)
            return userFileInUse();
        auto users = root->openStorage(str(Name::Users), Mode::ReadExclusive);
        if (!users)
            return userFileInUse();
        // The record is looked up by account number; a missing or unreadable record reports the
        // file as in use.
        auto lines = readEncodedLines(*users, number);
        if (!lines)
            return userFileInUse();
        auto record = userRecordFromLines(*lines);
        if (!record)
            return userFileInUse();
        r = *record;
        // The Users storage is released before fillChoices reads the other lists from the same
        // root.
        users->release();
        if (Status s =
                fillChoices(*root, p, r.SystemRatingKeys, r.CustomRatingKeys, r.PredefinedSiteKeys);
            !s)
            return s.error();
    }
    p.number = number;
    p.name = r.Name;
    p.storedPasswordHash = r.Password;
    p.startingPage = r.StartingPage;
    p.userType = r.UserType;
    p.emailType = r.EmailType;
    p.emailAddress = r.EmailAddress;
    p.storedEmailPassword = r.EmailPassword;
    p.emailServer = r.EmailServer;
    // Flags are stored as "1"; any other text, including an empty line, reads as false.
    p.enforceRatings = r.EnforceRatings == QLatin1String("1");
    p.allowDownloads = r.DownloadsAllowed == QLatin1String("1");
    p.predefinedOnly = r.PredefinedOnly == QLatin1String("1");
    p.emailSizeLimit = r.EmailSizeLimit;
    // Stored minutes become the hours text of the box, e.g. "90" becomes "1.5" and "-1" becomes
    // empty.
    p.perMonth = allowanceHours(r.MonthlyAllowance);
    // Text that is not a number reads as 0 minutes.
    p.usedMinutes = r.UsedMinutes.trimmed().toInt();
    p.lastAccess = r.LastAccess.trimmed();
    for (int d = 0; d < 7; ++d)
        p.hours[size_t(d)] = dayRow(r.DayHours[size_t(d)]);

    // The user file is read only for its travel log; failing to open it reports the file as in
    // use, as above.
    auto user = StorageFile::open(layout.userFile(number), Mode::TransactedRead);
    if (!user)
        return userFileInUse();
    auto log = readLines(*user, str(Path::TravelLog));
    if (!log)
        return userFileInUse();
    p.travelLog = *log;
    return p;
}

// Numbers are collected in row order from the checked rows only; formatAssignment makes the line,
// with the list kind deciding its spacing.
QString selectionLine(const QList<Choice>& rows, bool customRatings) {
    QList<int> numbers;
    for (const Choice& c : rows)
        if (c.enforced)
            numbers.append(c.number);
    return filter::formatAssignment(numbers, customRatings ? filter::AssignmentList::CustomRatings
                                                           : filter::AssignmentList::SystemRatings);
}

// Every message uses style 1. ListFailed carries no help context, and a value outside the
// enumerators gets an empty message.
EditorMessage saveMessage(SaveOutcome outcome) {
    const QString problem = QStringLiteral("Problem:");
    switch (outcome) {
    case SaveOutcome::Saved:
        return {1,
                QStringLiteral("User Profile Saved."),
                QStringLiteral("Changes will take effect the next time this user logs on."),
                {},
                QStringLiteral("2016")};
    case SaveOutcome::EmptyName:
        return {
            1, QStringLiteral("A user name must be filled in."), {}, {}, QStringLiteral("2013")};
    case SaveOutcome::PasswordsDiffer:
        return {1,
                QStringLiteral("The passwords entered are not the same."),
                {},
                {},
                QStringLiteral("2014")};
    case SaveOutcome::EmailIncomplete:
        return {1,
                QStringLiteral("The E-mail server, address and password must be filled in."),
                {},
                {},
                QStringLiteral("2015")};
    case SaveOutcome::NameTaken:
        return {1,
                QStringLiteral("Another user already has this name."),
                QStringLiteral("Please choose a different user name."),
                {},
                QStringLiteral("2018")};
    case SaveOutcome::LastAdministrator:
        return {1,
                QStringLiteral("This is the only Administrator account."),
                QStringLiteral("Its user type must stay \"Administrator\"."),
                {},
                QStringLiteral("2019")};
    case SaveOutcome::RecordFailed:
        return {1, problem, QStringLiteral("Cannot save this user profile."),
                QStringLiteral("Wait a minute and click the save button again."),
                QStringLiteral("2010")};
    case SaveOutcome::ListFailed:
        return {1,
                problem,
                QStringLiteral("Cannot save user profile."),
                QStringLiteral("Wait a minute then click the save button again"),
                {}};
    case SaveOutcome::NumberFailed:
        return {1, problem, QStringLiteral("Halvoran cannot save this user profile."),
                QStringLiteral("Wait a minute then click to save button again."),
                QStringLiteral("2010")};
    }
    return {};
}

// Builds the user file, then the mail file, the stored-files file and the dictionary, in that
// order. Any failure returns at once and leaves the files already made. The scoped block ends the
// user file's handle before the other files are touched.
Status CreateUserFiles(const Layout& layout, const QString& n, const QDateTime& now) {
    {
        // Large pages: the user file holds the group list, a long stream replaced whole.
        auto root = StorageFile::create(layout.userFile(n), Mode::CreateWrite, Pages::Large);
        if (!root)
            return root.error();
        // Balloons start switched on in a new user file.
        HV_TRY(writeBalloonsOn(*root, true, Mode::CreateWrite));
        auto travel = root->createStorage(str(Name::TravelLog), Mode::CreateWrite);
        if (!travel)
            return travel.error();
        HV_TRY(writeLines(*travel, str(Name::History), {}, Mode::CreateWrite));
        HV_TRY(writeLines(*travel, str(Name::TravelLog),
                          {QStringLiteral("User Created: ") + generalDateTime(now)},
                          Mode::CreateWrite));
        auto news = root->createStorage(str(Name::News), Mode::CreateWrite);
        if (!news)
            return news.error();
        HV_TRY(writeLines(*news, str(Name::Subscribed), {}, Mode::CreateWrite));
        HV_TRY(writeLines(*news, str(Name::FilteredList), {}, Mode::CreateWrite));
        // NewsInfo starts as three empty lines, where the other news streams start with none.
        HV_TRY(writeLines(*news, str(Name::NewsInfo), {QString(), QString(), QString()},
                          Mode::CreateWrite));
        auto scrapbook = root->createStorage(str(Name::Scapbook), Mode::CreateWrite);
        if (!scrapbook)
            return scrapbook.error();
        // The three scrapbook streams each start empty.
        for (const char16_t* s : {Name::Sites, Name::Notepad, Name::Email})
            HV_TRY(writeLines(*scrapbook, str(s), {}, Mode::CreateWrite));
    }
    HV_TRY(createUserMailFile(layout.userMailFile(n)));
    // The stored-files file is created and released at once; it starts with no content.
    if (auto files = StorageFile::create(layout.userFilesFile(n), Mode::CreateWrite); !files)
        return files.error();

    const QByteArray text = "VTSpell*Extended,0\nHalvoran\nBrindell\n\n";
    const QByteArray path = QFile::encodeName(layout.userDictionaryFile(n));
    // O_TRUNC lets a dictionary left by an earlier failed save be overwritten, and mode 0600
    // limits the file to its owner.
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error{75, QStringLiteral("Path/File access error")};
    // A short write counts as a failure; the descriptor is closed either way before the result is
    // checked.
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!ok)
        return Error{57, QStringLiteral("Device I/O error")};
    return {};
}

// Checks that need no storage (name, matching passwords, e-mail fields, allowance) run first, so
// rejecting them never opens the system file. Example: an empty name returns EmptyName with no
// number and no detail.
SaveResult SaveUser(const Layout& layout, const UserProfile& p, const QDateTime& now) {
    if (!filled(p.name))
        return {SaveOutcome::EmptyName, {}, {}};
    if (p.password != p.password2)
        return {SaveOutcome::PasswordsDiffer, {}, {}};
    // An empty e-mail password box keeps the stored one, so an existing account passes the e-mail
    // check without retyping.
    const QString emailPassword =
        p.emailPassword.isEmpty() ? p.storedEmailPassword : p.emailPassword;
    const bool hasEmail = p.emailType != str(NoEmailAccount);
    if (hasEmail && (!filled(p.emailServer) || !filled(p.emailAddress) || emailPassword.isEmpty()))
        return {SaveOutcome::EmailIncomplete, {}, {}};
    // Hours the allowance cannot hold stop the save as RecordFailed before anything is opened.
    auto allowance = allowanceMinutes(p.perMonth);
    if (!allowance)
        return {SaveOutcome::RecordFailed, {}, allowance.error().display()};

    // Before an account number exists, a new account's failure to open is reported as
    // NumberFailed.
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedReadWrite);
    if (!root)
        return {p.isNew() ? SaveOutcome::NumberFailed : SaveOutcome::RecordFailed,
                {},
                root.error().display()};
    auto users = root->openStorage(str(Name::Users), Mode::ReadWriteExclusive);
    if (!users)
        return {p.isNew() ? SaveOutcome::NumberFailed : SaveOutcome::RecordFailed,
                {},
                users.error().display()};
    auto list = readUserList(*users);
    if (!list)
        return {SaveOutcome::ListFailed, {}, list.error().display()};

    // The name is what the logon looks up, so it has to lead to one account only.
    for (const UserListEntry& e : *list)
        if (e.name == p.name && e.number != p.number)
            return {SaveOutcome::NameTaken, {}, {}};

    // The record is built from scratch; only UsedMinutes and LastAccess come from outside the
    // profile.
    UserRecord r;
    QString n = p.number;
    // The counter is read and written inside the system file's transaction. Example:
    // LastUserNumber 41 gives the account number 42 and stores 42.
    if (p.isNew()) {
        auto last = readCounter(*users, str(Name::LastUserNumber));
        if (!last)
            return {SaveOutcome::NumberFailed, {}, last.error().display()};
        n = QString::number(*last + 1);
        if (Status s = writeCounter(*users, str(Name::LastUserNumber), *last + 1); !s)
            return {SaveOutcome::NumberFailed, {}, s.error().display()};
        // The account's files are written outside the system file's transaction. When a later step
        // fails nothing is committed, so the next try gets the same number and replaces these
        // files.
        if (Status s = CreateUserFiles(layout, n, now); !s)
            return {SaveOutcome::NumberFailed, {}, s.error().display()};
        r.UsedMinutes = str(NoMinutesUsed);
        // A new account's last access is today's date as YYMMDD.
        r.LastAccess = yymmdd(now.date());
    } else {
        // The session clock and the logon rewrite these two lines in place meanwhile: keep
        // what is stored now, not what was read when the editor opened.
        auto lines = readEncodedLines(*users, n);
        // A failed read of the lines becomes a failed record result, so both cases leave through
        // the same check.
        auto stored = lines ? userRecordFromLines(*lines) : Result<UserRecord>(lines.error());
        if (!stored)
            return {SaveOutcome::RecordFailed, {}, stored.error().display()};
        r.UsedMinutes = stored->UsedMinutes;
        r.LastAccess = stored->LastAccess;
        // Demoting an administrator is allowed only while another listed account is still an
        // administrator, judged by the stored records.
        if (stored->UserType == str(Administrator) && p.userType != str(Administrator)) {
            const bool another =
                std::any_of(list->cbegin(), list->cend(), [&](const UserListEntry& e) {
                    return e.number != n && isAdministrator(*users, e.number);
                });
            if (!another)
                return {SaveOutcome::LastAdministrator, {}, {}};
        }
    }

    // A typed password is hashed, an empty box keeps the stored hash, and with no stored hash, as
    // for a new account, even an empty password is hashed.
    QString hash = p.storedPasswordHash;
    if (!p.password.isEmpty() || hash.isEmpty()) {
        auto made = hashPassword(p.password);
        if (!made)
            return {SaveOutcome::RecordFailed, {}, made.error().display()};
        hash = *made;
    }

    r.Number = n;
    r.Name = p.name;
    r.Password = hash;
    r.StartingPage = p.startingPage;
    r.UserType = p.userType;
    r.EmailType = p.emailType;
    // Without an e-mail account the address, password and server are stored empty.
    r.EmailAddress = hasEmail ? p.emailAddress : QString();
    r.EmailPassword = hasEmail ? emailPassword : QString();
    r.EmailServer = hasEmail ? p.emailServer : QString();
    r.SystemRatingKeys = selectionLine(p.systemRatings, false);
    r.CustomRatingKeys = selectionLine(p.customRatings, true);
    r.EnforceRatings = p.enforceRatings ? QStringLiteral("1") : QStringLiteral("0");
    r.ReservedFlag = QStringLiteral("1");
    r.DownloadsAllowed = p.allowDownloads ? QStringLiteral("1") : QStringLiteral("0");
    r.PredefinedOnly = p.predefinedOnly ? QStringLiteral("1") : QStringLiteral("0");
    QList<int> siteNumbers;
    for (const Choice& c : p.sites)
        if (c.enforced)
            siteNumbers.append(c.number);
    r.PredefinedSiteKeys =
        filter::formatAssignment(siteNumbers, filter::AssignmentList::PredefinedSites);
    r.EmailSizeLimit = p.emailSizeLimit;
    r.MonthlyAllowance = *allowance;
    for (int d = 0; d < 7; ++d)
        r.DayHours[size_t(d)] = dayLine(p.hours[size_t(d)]);
    r.LastSaved = QStringLiteral("User created: ") + generalDateTime(now);

    // SaveUserRecord
    if (Status s = writeUserRecord(*users, r, true); !s)
        return {SaveOutcome::RecordFailed, {}, s.error().display()};

    // RewriteUserList: the account's line in its place, or at the end for a new account.
    const UserListEntry line{n, p.name, hash, QStringLiteral("NO")};
    // Existing accounts keep their place: the line with the same number is replaced. A new
    // account's line goes at the end.
    QList<UserListEntry> rewritten = *list;
    if (p.isNew()) {
        rewritten.append(line);
    } else {
        for (UserListEntry& e : rewritten)
            if (e.number == n)
                e = line;
    }
    if (Status s = writeUserList(*users, rewritten); !s)
        return {SaveOutcome::ListFailed, {}, s.error().display()};
    // Users is released before the root commits. A failed commit is reported as ListFailed, and
    // then nothing written above is kept.
    users->release();
    if (Status s = root->commit(); !s)
        return {SaveOutcome::ListFailed, {}, s.error().display()};
    // The number is returned so a new account's editor can show the number it was given.
    return {SaveOutcome::Saved, n, {}};
}

// Unlike SaveUser, this opens the user file in a non-transacted mode and issues no commit.
Status ClearTravelLog(const Layout& layout, const QString& number) {
    auto root = StorageFile::open(layout.userFile(number), Mode::ReadWriteExclusive);
    if (!root)
        return root.error();
    auto travel = root->openStorage(str(Name::TravelLog), Mode::ReadWriteExclusive);
    if (!travel)
        return travel.error();
    return writeLines(*travel, str(Name::TravelLog), {});
}

Status ClearScrapbookFiles(const Layout& layout, const QString& number) {
    // Creating the file again leaves it empty; nothing is written before the handle is returned.
    auto root = StorageFile::create(layout.userFilesFile(number), Mode::CreateWrite);
    if (!root)
        return root.error();
    return {};
}

QString scrapbookSizeText(const Layout& layout, const QString& number) {
    const QFileInfo info(layout.userFilesFile(number));
    // Whole kilobytes, truncated: a file of 1500 bytes shows "1 k  ".
    const qint64 k = info.exists() ? info.size() / 1024 : 0;
    return QString::number(k) + QStringLiteral(" k  ");
}

QString fileDetailsText(const Layout& layout, const QString& n) {
    // The real paths: on this system the case of a file name counts.
    return QStringLiteral("User File Details:\n\nUser Number is: ") + n + QLatin1Char('\n') +
           QStringLiteral("Mail File: ") + layout.userMailFile(n) + QLatin1Char('\n') +
           QStringLiteral("Scapbook File: ") + layout.userFile(n) + QLatin1Char('\n') +
           QStringLiteral("Scapbook Files File: ") + layout.userFilesFile(n) + QLatin1Char('\n');
}

} // namespace hv::admin
