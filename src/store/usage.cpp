/*
 * Converts usage records to and from their fixed 35-byte text, appends them to a Usage stream and
 * reads them back, and builds the travel-log lines. encodeUsageText pads each field through field
 * and decodeUsageText slices the same offsets back, so the widths 5, 20, 4 and 6 must agree in
 * both. appendUsage writes each record at the stream's current end, while readUsage walks the
 * stream in 39-byte steps.
 */
#include "store/usage.h"

#include "store/layout.h"

#include <algorithm>

namespace hv::store {

namespace {

// Takes at most width characters, writes each one outside 32..255 as '?', then pads to width:
// field("42", 5, ' ', false) gives "42   " and field("75", 4, '0', true) gives "0075".
QByteArray field(const QString& text, int width, char pad, bool padLeft) {
    QByteArray bytes;
    bytes.reserve(width);
    for (QChar c : text.left(width))
        bytes += c.unicode() < 256 && c.unicode() >= 32 ? char(c.unicode()) : '?';
    const QByteArray fill(width - bytes.size(), pad);
    return padLeft ? fill + bytes : bytes + fill;
}

} // namespace

QString yymmdd(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("yyMMdd")) : QStringLiteral("000000");
}

// Needs six characters that parse as three numbers; the year is 2000 plus the first two, and an
// impossible month or day, as in "000000", gives an invalid date, which yymmdd writes back as
// "000000".
QDate fromYymmdd(const QString& text) {
    if (text.size() != 6)
        return {};
    bool a = false, b = false, c = false;
    const int yy = text.left(2).toInt(&a), mm = text.mid(2, 2).toInt(&b),
              dd = text.mid(4, 2).toInt(&c);
    if (!a || !b || !c)
        return {};
    return QDate(2000 + yy, mm, dd);
}

QByteArray encodeUsageText(const UsageRecord& record) {
    const int minutes = std::clamp(record.minutes, 0, UsageMaxMinutes);
    return field(record.userNumber, 5, ' ', false) + field(record.userName, 20, ' ', false) +
           field(QString::number(minutes), 4, '0', true) + field(yymmdd(record.date), 6, '0', true);
}

Result<UsageRecord> decodeUsageText(const QByteArray& bytes) {
    if (bytes.size() != UsageTextSize && bytes.size() != UsageRecordSize)
        return makeError(Errc::ReadFault, QStringLiteral("not a usage record"));
    // Keeping the last 35 bytes drops a 39-byte record's 4-byte prefix; the offsets 0, 5, 25 and
    // 29 match the widths encodeUsageText writes.
    const QByteArray text = bytes.right(UsageTextSize);
    UsageRecord r;
    r.userNumber = QString::fromLatin1(text.left(5)).trimmed();
    r.userName = QString::fromLatin1(text.mid(5, 20)).trimmed();
    bool ok = false;
    r.minutes = QString::fromLatin1(text.mid(25, 4)).trimmed().toInt(&ok);
    // Non-numeric minutes fail with error 13, while an unreadable date does not fail and leaves an
    // invalid date.
    if (!ok)
        return Error{13, QStringLiteral("Type mismatch")};
    r.date = fromYymmdd(QString::fromLatin1(text.mid(29, 6)));
    return r;
}

Status appendUsage(Stream& usage, const UsageRecord& record) {
    UsageRecord part = record;
    // The do-while writes one record even for zero or negative minutes; 25000 minutes become
    // records of 9999, 9999 and 5002.
    int left = std::max(record.minutes, 0);
    do {
        part.minutes = std::min(left, UsageMaxMinutes);
        left -= part.minutes;
        auto size = usage.getSize();
        if (!size)
            return size.error();
        if (Status s = usage.variantPut(*size, encodeUsageText(part)); !s)
            return s;
    } while (left > 0);
    return {};
}

Result<QList<UsageRecord>> readUsage(const Stream& usage) {
    auto size = usage.getSize();
    if (!size)
        return size.error();
    QList<UsageRecord> out;
    // Trailing bytes shorter than a whole record are left unread, and one undecodable record fails
    // the whole read.
    for (std::int64_t at = 0; at + UsageRecordSize <= *size; at += UsageRecordSize) {
        auto bytes = usage.get(at, UsageRecordSize);
        if (!bytes)
            return bytes.error();
        auto record = decodeUsageText(*bytes);
        if (!record)
            return record.error();
        out << *record;
    }
    return out;
}

Status appendUsage(const QString& systemFilePath, const UsageRecord& record) {
    auto root = StorageFile::open(systemFilePath, Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    auto usage = root->openStream(str(Name::Usage), Mode::ReadWriteExclusive);
    if (!usage)
        return usage.error();
    if (Status s = appendUsage(*usage, record); !s)
        return s;
    return root->commit(CommitDefault);
}

namespace TravelLine {

QString dateTime(const QDateTime& when, const QLocale& locale) {
    return locale.toString(when, QLocale::ShortFormat);
}

QString loginTimeAllUsed(const QDateTime& when, const QLocale& locale) {
    return QStringLiteral("Login: Tried to login at ") + dateTime(when, locale) +
           QStringLiteral(", time all used.");
}

QString loginRestrictedTime(const QDateTime& when, const QLocale& locale) {
    return QStringLiteral("Login: Tried to login during restricted time on ") +
           dateTime(when, locale);
}

QString dateChange(const QString& lastAccess, const QDate& today) {
    const QString last = lastAccess.trimmed();
    // Inserts slashes into the trimmed stored date without checking it: "240315" becomes
    // "24/03/15".
    const QString lastText =
        last.left(2) + QLatin1Char('/') + last.mid(2, 2) + QLatin1Char('/') + last.mid(4, 2);
    return QStringLiteral("Date Change: Last Time On: ") + lastText +
           QStringLiteral("Then logged on at: ") + today.toString(QStringLiteral("yy/MM/dd"));
}

QString logoutTimeAllUsed(const QDateTime& when, const QLocale& locale) {
    return QStringLiteral("System Logout: Time all used on ") + dateTime(when, locale);
}

QString logoutRestrictedTime(const QDateTime& when, const QLocale& locale) {
    return QStringLiteral("System Logout: Restricted Time of Day has been reached on ") +
           dateTime(when, locale);
}

} // namespace TravelLine

} // namespace hv::store
