#pragma once

// The three-month usage report: the Usage records of the system file totalled per user and
// month, and the stream compacted to one record per user and month.

#include "core/error.h"
#include "store/layout.h"
#include "store/usage.h"

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>

#include <array>

namespace hv::admin {

struct UsageRow {
    QString number;
    QString name; // of the user's last record in that month
    int minutes = 0;
    friend bool operator==(const UsageRow&, const UsageRow&) = default;
};

struct UsageMonth {
    QDate first;          // the first day of the month
    QList<UsageRow> rows; // by user number
    int total = 0;
};

// months[0] two months ago, [1] last month, [2] the current month.
struct UsageReport {
    std::array<UsageMonth, 3> months;
};

// How many months before today's a record's month is, on two-digit years: a record of
// December 99 is one month before January 00.
int monthDistance(const QDate& today, const QDate& record);

UsageReport buildUsageReport(const QList<store::UsageRecord>& records, const QDate& today);
// One record per user and month, dated the first of the month, oldest month first.
QList<store::UsageRecord> compactedUsage(const UsageReport& report);

// Whole records from the stream's bytes; bytes after the last whole record, and records that
// cannot be read, are left out.
QList<store::UsageRecord> usageRecordsFromBytes(const QByteArray& bytes);

// Reads Usage, builds the report and rewrites Usage compacted, in one commit. When the rewrite
// cannot be stored the report is still returned and compacted stays false.
struct OpenedUsage {
    UsageReport report;
    bool compacted = false;
};
Result<OpenedUsage> OpenUsageReport(const store::Layout& layout, const QDate& today);

// "March 2026".
QString monthCaption(const QDate& first, const QLocale& locale = QLocale());

} // namespace hv::admin
