/*
 * Unit tests of the usage report's plain functions. They cover the month distance from today,
 * grouping records into three months with per-user totals and a month total, the compacted record
 * list that rebuilds the same report, and reading records from raw bytes.
 */
#include "admin/usagereport.h"

#include <gtest/gtest.h>

using namespace hv::admin;
using hv::store::UsageRecord;

namespace {

TEST(UsageReport, MonthsAcrossYearAndCentury) {
    // Calendar months are counted, not days: 31 December is one month before 5 January.
    EXPECT_EQ(monthDistance(QDate(2027, 1, 5), QDate(2026, 12, 31)), 1);
    EXPECT_EQ(monthDistance(QDate(2027, 1, 5), QDate(2026, 11, 1)), 2);
    EXPECT_EQ(monthDistance(QDate(2027, 1, 5), QDate(2025, 12, 1)), 13);
    EXPECT_EQ(monthDistance(QDate(2100, 1, 5), QDate(2099, 12, 1)), 1);
    EXPECT_GT(monthDistance(QDate(2027, 1, 5), QDate(2027, 2, 1)), 2); // a future date is out
}

TEST(UsageReport, TotalsAndCompaction) {
    const QString a = QStringLiteral("Ann"), b = QStringLiteral("Bob");
    const QList<UsageRecord> records{
        {QStringLiteral("10"), b, 30, QDate(2027, 1, 2)},
        {QStringLiteral("2"), a, 10, QDate(2027, 1, 3)},
        {QStringLiteral("2"), QStringLiteral("Anne"), 5, QDate(2027, 1, 4)},
        {QStringLiteral("2"), a, 7, QDate(2026, 11, 30)},
    };
    // months[0] is two months back from January 2027, starting 1 November 2026; months[2] is the
    // current month.
    const UsageReport r = buildUsageReport(records, QDate(2027, 1, 20));
    EXPECT_EQ(r.months[0].first, QDate(2026, 11, 1));
    EXPECT_EQ(r.months[0].rows, (QList<UsageRow>{{QStringLiteral("2"), a, 7}}));
    EXPECT_TRUE(r.months[1].rows.isEmpty());
    // By number; the name of the user's last record.
    EXPECT_EQ(r.months[2].rows, (QList<UsageRow>{{QStringLiteral("2"), QStringLiteral("Anne"), 15},
                                                 {QStringLiteral("10"), b, 30}}));
    // 45 = 15 (Ann/Anne, number 2) + 30 (Bob).
    EXPECT_EQ(r.months[2].total, 45);

    // Compaction gives one record per user and month, dated the first of the month: here Ann in
    // November and two users in January, 3 in all.
    const auto compacted = compactedUsage(r);
    ASSERT_EQ(compacted.size(), 3);
    EXPECT_EQ(compacted[0].date, QDate(2026, 11, 1));
    EXPECT_EQ(compacted[1].date, QDate(2027, 1, 1));
    const UsageReport again = buildUsageReport(compacted, QDate(2027, 1, 20));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.months[size_t(i)].rows, r.months[size_t(i)].rows);
}

TEST(UsageReport, BytesAfterTheLastWholeRecordAreIgnored) {
    QByteArray bytes;
    // Each record is four zero bytes followed by its encoded text.
    for (int i = 0; i < 3; ++i)
        bytes += QByteArray(4, '\0') +
                 hv::store::encodeUsageText(
                     {QStringLiteral("1"), QStringLiteral("Ann"), 10, QDate(2027, 1, 1 + i)});
    // The 20 extra bytes leave a length that is not a multiple of 39, so a partial record trails
    // the three whole ones.
    bytes += QByteArray(20, 'x');
    ASSERT_NE(bytes.size() % 39, 0);
    const auto records = usageRecordsFromBytes(bytes);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[2].date, QDate(2027, 1, 3));
}

} // namespace
