#pragma once

// What the user editor loads, checks and saves: one account's record, its line in the user list
// and, for a new account, its number and files.

#include "admin/weekgrid.h"
#include "core/error.h"
#include "store/layout.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hv::admin {

// A row of the ratings grid or of the predefined-sites grid.
struct Choice {
    int number = 0;
    QString name; // the rating's name or the site's address
    QString description;
    bool enforced = false;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// The editor's fields. Stored passwords are never shown: the boxes open empty and an empty box
// keeps what is stored.
struct UserProfile {
    QString number = QStringLiteral("0"); // "0" for a new account
    QString name;
    QString password; // the two boxes, as typed
    QString password2;
    QString userType = QStringLiteral("User");
    QString emailType = QStringLiteral("(none)");
    QString emailServer;
    QString emailAddress;
    QString emailPassword; // as typed; empty keeps storedEmailPassword
    QString startingPage;
    QString emailSizeLimit;
    bool allowDownloads = true;
    bool enforceRatings = true;
    bool predefinedOnly = false;
    QList<Choice> systemRatings;
    QList<Choice> customRatings;
    QList<Choice> sites;
    WeekGrid hours = allHoursAllowed();
    QString perMonth; // hours, empty = no limit
    int usedMinutes = 0;
    QString lastAccess = QStringLiteral("000000");
    QStringList travelLog;

    // Kept from loading, for the boxes left empty.
    QString storedPasswordHash;
    QString storedEmailPassword;

    bool isNew() const { return number.toInt() == 0; }
};

// A new account's defaults: every hour allowed, the first system rating enforced, no e-mail.
Result<UserProfile> NewUserDefaults(const store::Layout& layout, const QString& startingPage);
// An existing account, with its travel log.
Result<UserProfile> LoadUserProfile(const store::Layout& layout, const QString& number);

// The selection line of a block of rows: " 1 3 ", custom ratings one blank more, "" for none.
QString selectionLine(const QList<Choice>& rows, bool customRatings);

enum class SaveOutcome {
    Saved,
    EmptyName,         // 2013
    PasswordsDiffer,   // 2014
    EmailIncomplete,   // 2015
    NameTaken,         // another account has the name
    LastAdministrator, // the last administrator would become an ordinary user
    RecordFailed,      // nothing was stored
    ListFailed,        // nothing was stored
    NumberFailed,      // nothing was stored
};

struct SaveResult {
    SaveOutcome outcome = SaveOutcome::Saved;
    QString number; // the account's number once saved
    QString detail; // for the log; never a secret
};

// Everything a failed save tells the administrator: style, lines and help context.
struct EditorMessage {
    int style = 1;
    QString line1, line2, line3;
    QString helpContext;
};
EditorMessage saveMessage(SaveOutcome outcome);

// Checks, then writes the record and the list line in one commit; a new account also gets its
// number and its files first. Nothing of the system file changes unless everything does.
SaveResult SaveUser(const store::Layout& layout, const UserProfile& profile, const QDateTime& now);

// The new account's files: user file, mail file, stored-files file and dictionary. Files of
// that number left by an earlier failed save are replaced.
Status CreateUserFiles(const store::Layout& layout, const QString& number, const QDateTime& now);

// The user file's travel log, emptied.
Status ClearTravelLog(const store::Layout& layout, const QString& number);
// The stored-files file, created anew and empty.
Status ClearScrapbookFiles(const store::Layout& layout, const QString& number);
// "12 k  " from the stored-files file's size; "0 k  " when it is missing.
QString scrapbookSizeText(const store::Layout& layout, const QString& number);
// "User File Details:" and the user's files.
QString fileDetailsText(const store::Layout& layout, const QString& number);

// The general date format of this system, as line 28 and the travel log's first line use it.
QString generalDateTime(const QDateTime& when);

} // namespace hv::admin
