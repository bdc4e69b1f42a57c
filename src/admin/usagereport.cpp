/*
 * Turns the system file's raw Usage stream into a three-month report and writes the stream back
 * shrunk. OpenUsageReport reads the whole stream, usageRecordsFromBytes cuts it into fixed-size
 * records, buildUsageReport sums minutes per user for each of the last three months, and
 * compactedUsage flattens the report into one record per user and month that replace the stream.
 * The read and the rewrite share one transacted open of the system file, and the rewrite counts
 * only once its commit succeeds.
 */
#include "admin/usagereport.h"

#include "admin/accounts.h"

#include <map>

namespace hv::admin {

using namespace hv::store;

int monthDistance(const QDate& today, const QDate& record) {
    const int now = (today.year() % 100) * 12 + today.month();
    const int then = (record.year() % 100) * 12 + record.month();
    // Two-digit years wrap the count every 1200 months, and the double modulo keeps it in 0..1199.
    // Example: today January 2000 gives 1 and a December 1999 record gives 99*12+12=1200;
    // (1-1200)%1200 is -1199, +1200 is 1, so one month. A record one month ahead gives 1199.
    return ((now - then) % 1200 + 1200) % 1200;
}

UsageReport buildUsageReport(const QList<UsageRecord>& records, const QDate& today) {
    UsageReport report;
    const QDate current(today.year(), today.month(), 1);
    // Slot i is i-2 months from today's month, so slot 2 is the current month, matching the 2 -
    // distance index below.
    for (int i = 0; i < 3; ++i)
        report.months[size_t(i)].first = current.addMonths(i - 2);
    // Per month: user number -> row, ordered by the number's value.
    std::array<std::map<qlonglong, UsageRow>, 3> byUser;
    for (const UsageRecord& r : records) {
        if (!r.date.isValid())
            continue;
        const int distance = monthDistance(today, r.date);
        // Records dated ahead of today wrap to large distances and are dropped here too.
        if (distance > 2)
            continue;
        // The map orders rows by numeric value, so "10" follows "9". A row keeps the name of the
        // last record seen and sums the minutes of all its records.
        UsageRow& row = byUser[size_t(2 - distance)][r.userNumber.toLongLong()];
        row.number = r.userNumber;
        row.name = r.userName;
        row.minutes += r.minutes;
    }
    for (int i = 0; i < 3; ++i) {
        UsageMonth& m = report.months[size_t(i)];
        // The map's key order gives each month's rows ascending by user number.
        for (const auto& [key, row] : byUser[size_t(i)]) {
            m.rows.append(row);
            m.total += row.minutes;
        }
    }
    return report;
}

QList<UsageRecord> compactedUsage(const UsageReport& report) {
    QList<UsageRecord> out;
    for (const UsageMonth& m : report.months)
        for (const UsageRow& row : m.rows)
            out.append({row.number, row.name, row.minutes, m.first});
    return out;
}

QList<UsageRecord> usageRecordsFromBytes(const QByteArray& bytes) {
    QList<UsageRecord> out;
    out.reserve(bytes.size() / UsageRecordSize);
    // The loop condition stops before a trailing partial record.
    for (qsizetype at = 0; at + UsageRecordSize <= bytes.size(); at += UsageRecordSize) {
        if (auto r = decodeUsageText(bytes.mid(at, UsageRecordSize)))
            out.append(*r);
    }
    return out;
}

Result<OpenedUsage> OpenUsageReport(const Layout& layout, const QDate& today) {
    auto root = StorageFile::open(layout.systemFile(), Mode::TransactedReadWrite);
    if (!root)
        return root.error();
    QList<UsageRecord> records;
    if (root->exists(str(Name::Usage))) {
        auto usage = root->openStream(str(Name::Usage), Mode::ReadExclusive);
        if (!usage)
            return usage.error();
        auto size = usage->getSize();
        if (!size)
            return size.error();
        auto bytes = usage->get(0, *size);
        if (!bytes)
            return bytes.error();
        records = usageRecordsFromBytes(*bytes);
    }
    // compacted starts false, and every failure from here on only logs and returns the report
    // already built.
    OpenedUsage opened{buildUsageReport(records, today), false};

    auto usage = root->createStream(str(Name::Usage), Mode::CreateReadWrite);
    if (!usage) {
        qCWarning(lcAdmin) << "the usage records could not be compacted:"
                           << usage.error().display();
        return opened;
    }
    for (const UsageRecord& r : compactedUsage(opened.report)) {
        if (Status s = appendUsage(*usage, r); !s) {
            qCWarning(lcAdmin) << "the usage records could not be compacted:"
                               << s.error().display();
            return opened;
        }
    }
    usage->release();
    // The stream is released before the root's commit, and only a successful commit marks the
    // report compacted.
    opened.compacted = root->commit().ok();
    return opened;
}

// The standalone month name plus the four-digit year.
QString monthCaption(const QDate& first, const QLocale& locale) {
    return locale.standaloneMonthName(first.month(), QLocale::LongFormat) + QLatin1Char(' ') +
           QString::number(first.year());
}

} // namespace hv::admin
