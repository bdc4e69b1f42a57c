/*
 * Checks the week grid helpers used by the user editor and print layout: the caption, day and flip
 * shortcuts on a grid of 7 day rows by 24 hours, Y/N day lines, allowance and time texts, the
 * selection line a record stores, and splitting print lines into pages. Each test builds its own
 * input and compares with literal results, so no state passes between tests.
 */
#include "admin/printlayout.h"
#include "admin/usereditor.h"
#include "admin/weekgrid.h"

#include <gtest/gtest.h>

using namespace hv::admin;

namespace {

// Counts the true cells across every row. A full grid gives 168 (7 days times 24 hours), which the
// tests use as the all-allowed total.
int allowedCount(const WeekGrid& g) {
    int n = 0;
    for (const DayRow& row : g)
        for (bool b : row)
            n += b;
    return n;
}

// Each shortcut writes one value over a whole column, day or grid. The tests pick the starting
// cells so the result shows which cell decides that value.
TEST(WeekGrid, CaptionDayAndFlipShortcuts) {
    WeekGrid g = allHoursAllowed();
    clickHourCaption(g, 3); // Sunday 3 a.m. allowed: forbidden on every day
    for (const DayRow& row : g)
        EXPECT_FALSE(row[3]);
    // Only column 3 is cleared, on all seven days, so 168 - 7 = 161 hours stay allowed.
    EXPECT_EQ(allowedCount(g), 168 - 7);
    clickHourCaption(g, 3); // and back
    EXPECT_EQ(allowedCount(g), 168);

    g = noHoursAllowed();
    // Allowing hour 5 but not hour 0 shows that one stray allowed hour elsewhere in the row does
    // not change what the day click does.
    g[6][5] = true;
    clickDay(g, 6); // Saturday's midnight forbidden: all of Saturday allowed
    EXPECT_EQ(dayLine(g[6]), QString(24, QLatin1Char('Y')));
    clickDay(g, 6);
    EXPECT_EQ(dayLine(g[6]), QString(24, QLatin1Char('N')));

    g = allHoursAllowed();
    // From an all-allowed grid, flip clears everything, and a second flip restores every cell.
    flip(g, 0);
    EXPECT_EQ(allowedCount(g), 0);
    flip(g, 0);
    EXPECT_EQ(allowedCount(g), 168);
    // The current row decides, not Sunday.
    g = noHoursAllowed();
    g[2][0] = true;
    // Inverting cell by cell would leave 167 hours allowed. The count of 0 shows that one value,
    // taken from row 2, is written to every cell.
    flip(g, 2);
    EXPECT_EQ(allowedCount(g), 0);
}

TEST(WeekGrid, DayLines) {
    // A value-initialised row is all false, so it prints as 24 N characters.
    DayRow monday{};
    EXPECT_EQ(dayLine(monday), QStringLiteral("NNNNNNNNNNNNNNNNNNNNNNNN"));
    const DayRow read = dayRow(QStringLiteral("YxYN"));
    EXPECT_TRUE(read[0]);
    EXPECT_FALSE(read[1]); // anything but "Y" is not allowed
    EXPECT_TRUE(read[2]);
    EXPECT_FALSE(read[23]); // a short line allows nothing past its end
}

TEST(WeekGrid, AllowanceAndTimeTexts) {
    struct Case {
        const char* typed;
        const char* stored; // nullptr: refused
    };
    // Typed hours become stored minutes. Empty is stored as -1, 3 gives 180 and 1.5 gives 90. 546
    // gives 32760 and is the largest accepted; 547 (32820 minutes) is refused, as are text and
    // negative numbers.
    for (const Case& c : {Case{"", "-1"}, Case{"3", "180"}, Case{"1.5", "90"}, Case{"546", "32760"},
                          Case{"547", nullptr}, Case{"x", nullptr}, Case{"-2", nullptr}}) {
        SCOPED_TRACE(c.typed);
        const auto minutes = allowanceMinutes(QLatin1String(c.typed));
        ASSERT_EQ(minutes.ok(), c.stored != nullptr);
        if (c.stored) {
            EXPECT_EQ(*minutes, QLatin1String(c.stored));
        }
    }
    // allowanceHours reverses the mapping, so -1 turns back into an empty string.
    EXPECT_EQ(allowanceHours(QStringLiteral("-1")), QString());
    EXPECT_EQ(allowanceHours(QStringLiteral("180")), QStringLiteral("3"));
    EXPECT_EQ(allowanceHours(QStringLiteral("90")), QStringLiteral("1.5"));
    // Minutes are padded to two digits: 125 minutes is 2 hours and 5, giving 2:05.
    EXPECT_EQ(usedHoursText(125), QStringLiteral("2:05"));
    EXPECT_EQ(usedHoursText(0), QStringLiteral("0:00"));
    EXPECT_EQ(hoursAndMinutes(125), QStringLiteral("2 hrs 5 mins"));
    EXPECT_EQ(hoursAndMinutes(60), QStringLiteral("1 hrs 0 mins"));
    const QLocale english(QLocale::English);
    // The six digits read as year, month and day: 970305 gives March 05 of '97 in the English
    // locale. All zeros gives an empty string.
    EXPECT_EQ(lastAccessText(QStringLiteral("970305"), english), QStringLiteral("March. 05, '97"));
    EXPECT_EQ(lastAccessText(QStringLiteral("000000"), english), QString());
}

TEST(SelectionLine, AsTheRecordStoresIt) {
    // Builds Choice rows from a number and a selected flag, leaving the two middle fields at their
    // defaults.
    auto rows = [](std::initializer_list<std::pair<int, bool>> items) {
        QList<Choice> out;
        for (auto [n, on] : items)
            out.append({n, {}, {}, on});
        return out;
    };
    // Selected numbers are joined with single spaces inside a leading and a trailing space. A true
    // second argument adds one more trailing space. With nothing selected the line is empty.
    EXPECT_EQ(selectionLine(rows({{1, true}, {2, false}, {3, true}}), false),
              QStringLiteral(" 1 3 "));
    EXPECT_EQ(selectionLine(rows({{1, false}, {2, true}}), true), QStringLiteral(" 2  "));
    EXPECT_EQ(selectionLine(rows({{1, false}}), true), QString());
    EXPECT_EQ(selectionLine({}, false), QString());
}

TEST(PrintLayout, PagesByLinesWithTheHeadingFirst) {
    QStringList lines;
    for (int i = 0; i < 25; ++i)
        lines << QStringLiteral("line %1").arg(i);
    lines << QString(25, QLatin1Char('x')); // wider than a line of paper
    const QStringList heading{QStringLiteral("Travel Log Printed for User: Tom"),
                              QStringLiteral("Printed on: today")};
    // The page holds ten lines of twenty characters. The 25-character line splits into 20 and 5,
    // so 2 heading lines + 25 short lines + 2 pieces = 29 lines, which need three pages.
    const auto pages = paginateLines(heading, lines, 10, 20);
    ASSERT_EQ(pages.size(), 3); // 2 + 25 + 2 pieces = 29 lines
    EXPECT_EQ(pages[0].mid(0, 2), heading);
    // The 5-character remainder of the split line ends the last page.
    EXPECT_EQ(pages[2].last(), QString(5, QLatin1Char('x')));
    // With no body, the heading alone still makes one page.
    EXPECT_EQ(paginateLines(heading, {}, 10, 20).size(), 1);
    EXPECT_EQ(paginateLines({}, {}, 0, 0).size(), 1); // no endless loop on a degenerate page
}

} // namespace
