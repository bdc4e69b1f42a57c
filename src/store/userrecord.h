#pragma once

#include "core/error.h"
#include "store/storage.h"

#include <QString>
#include <QStringList>

#include <array>

namespace hv::store {

// One user's record (Users/<n> of the system file), every field as the text decoded from its
// line. The logged-on user's copy is the session's CurrentUser.
struct UserRecord {
    QString Number;                  // 1
    QString Name;                    // 2
    QString Password;                // 3: an Argon2id hash string, never the password
    QString StartingPage;            // 4
    QString UserType;                // 5: "Administrator" or "User"
    QString EmailType;               // 6: "Has an E-Mail Account" or "(none)"
    QString EmailAddress;            // 7
    QString EmailPassword;           // 8
    QString EmailServer;             // 9
    QString SystemRatingKeys;        // 10: "" or " 1 3 "
    QString CustomRatingKeys;        // 11: as 10, one more blank at the end
    QString EnforceRatings;          // 12
    QString ReservedFlag;            // 13
    QString DownloadsAllowed;        // 14
    QString PredefinedOnly;          // 15
    QString PredefinedSiteKeys;      // 16
    QString EmailSizeLimit;          // 17
    QString MonthlyAllowance;        // 18: minutes, "-1" = no limit
    QString UsedMinutes;             // 19: seven digits
    QString LastAccess;              // 20: YYMMDD, "000000" = never
    std::array<QString, 7> DayHours; // 21-27: Sunday first; 24 characters, "Y" = allowed
    QString LastSaved;               // 28: written by the user editor only, not read at login

    // Day 1 (Sunday) to 7 (Saturday).
    QString& dayHours(int day) { return DayHours[size_t(day - 1)]; }
    const QString& dayHours(int day) const { return DayHours[size_t(day - 1)]; }
};

namespace UserLine {
inline constexpr int Password = 3;
inline constexpr int UsedMinutes = 19;
inline constexpr int LastAccess = 20;
inline constexpr int FirstDayHours = 21;
inline constexpr int LoginLines = 27; // what the login reads
inline constexpr int AllLines = 28;   // with the editor's line 28
} // namespace UserLine

inline constexpr char16_t Administrator[] = u"Administrator";
inline constexpr char16_t OrdinaryUser[] = u"User";
inline constexpr char16_t HasEmailAccount[] = u"Has an E-Mail Account";
inline constexpr char16_t NoEmailAccount[] = u"(none)";
inline constexpr char16_t AllHoursAllowed[] = u"YYYYYYYYYYYYYYYYYYYYYYYY";
inline constexpr char16_t NeverLoggedOn[] = u"000000";
inline constexpr char16_t NoMinutesUsed[] = u"0000000";

// The record's decoded lines in order: 27, or 28 with line 28.
QStringList userRecordLines(const UserRecord& record, bool withLastSaved);
// Fields from decoded lines; fails when fewer than 27.
Result<UserRecord> userRecordFromLines(const QStringList& lines);

// Reads and decodes lines 1 to 27 of user number's record from the system file.
Result<UserRecord> ReadUserRecord(const QString& systemFilePath, const QString& number);
// Recreates the record stream in the Users storage and writes its lines (the wizard and the
// user editor; the editor passes withLastSaved).
Status writeUserRecord(const Storage& users, const UserRecord& record, bool withLastSaved,
                       std::uint32_t mode = Mode::CreateReadWrite);
// Rewrites one line of user number's record in place and commits the system file. The encoded
// text must be exactly as long as the line it replaces; the stream keeps its length.
Status UpdateUserLine(const QString& systemFilePath, const QString& number, int line,
                      const QString& text);

} // namespace hv::store
