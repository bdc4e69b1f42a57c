#pragma once

// What the session clock records: the Usage records of the system file and the travel-log
// lines of the session core.

#include "core/error.h"
#include "store/storage.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>

namespace hv::store {

// One Usage record: 35 characters, one byte each, after a 4-byte prefix.
struct UsageRecord {
    QString userNumber; // width 5, left-aligned
    QString userName;   // width 20, left-aligned
    int minutes = 0;    // width 4, zero-padded
    QDate date;         // YYMMDD
    friend bool operator==(const UsageRecord&, const UsageRecord&) = default;
};

inline constexpr int UsageTextSize = 35;
inline constexpr int UsageRecordSize = 39;
inline constexpr int UsageMaxMinutes = 9999;

// The 35 bytes. Each character is one byte: a name character outside Latin-1 becomes "?", so
// the widths hold whatever the name. Minutes are clamped to 0..9999.
QByteArray encodeUsageText(const UsageRecord& record);
// From the 35 bytes, or a whole 39-byte record (its last 35 bytes); fields trimmed.
Result<UsageRecord> decodeUsageText(const QByteArray& bytes);

// Appends records at the end of an open Usage stream. Minutes beyond the field's 9999 are
// split over several records of the same date, so no minute is lost.
Status appendUsage(Stream& usage, const UsageRecord& record);
// Every record of an open Usage stream, read in steps of 39 bytes.
Result<QList<UsageRecord>> readUsage(const Stream& usage);
// Opens the system file (transacted read-write), appends and commits.
Status appendUsage(const QString& systemFilePath, const UsageRecord& record);

// Dates as the usage record and the date-change line write them.
QString yymmdd(const QDate& date);
QDate fromYymmdd(const QString& text);

// The session core's travel-log lines. Date and time are given, in the locale's short format.
namespace TravelLine {
QString dateTime(const QDateTime& when, const QLocale& locale = QLocale());
QString loginTimeAllUsed(const QDateTime& when, const QLocale& locale = QLocale());
QString loginRestrictedTime(const QDateTime& when, const QLocale& locale = QLocale());
// lastAccess as stored (YYMMDD); both dates written YY/MM/DD.
QString dateChange(const QString& lastAccess, const QDate& today);
QString logoutTimeAllUsed(const QDateTime& when, const QLocale& locale = QLocale());
QString logoutRestrictedTime(const QDateTime& when, const QLocale& locale = QLocale());
} // namespace TravelLine

} // namespace hv::store
