#pragma once

// The user editor's weekly grid of allowed hours and the texts of its time fields.

#include "core/error.h"

#include <QLocale>
#include <QString>

#include <array>

namespace hv::admin {

using DayRow = std::array<bool, 24>;    // hour 0 first; true = may be online
using WeekGrid = std::array<DayRow, 7>; // Sunday first

WeekGrid allHoursAllowed();
WeekGrid noHoursAllowed();

// Clicking an hour's caption: every day gets the opposite of Sunday's value for that hour.
void clickHourCaption(WeekGrid& grid, int hour);
// Clicking a day's label: the whole day gets the opposite of its midnight hour.
void clickDay(WeekGrid& grid, int day);
// "Flip": when the current row's midnight hour is allowed nothing is, else everything is.
void flip(WeekGrid& grid, int currentRow);

// A record's day line: 24 characters, "Y" allowed, "N" not; any other character reads as not.
QString dayLine(const DayRow& row);
DayRow dayRow(const QString& line);

// The monthly allowance as stored (minutes, "-1" none) shown in hours: "" for none, 90 as "1.5".
QString allowanceHours(const QString& storedMinutes);
// The typed hours as stored minutes: empty gives "-1". Fails for text that is not a number and
// for more minutes than the clock's 16-bit count holds (547 hours and up).
Result<QString> allowanceMinutes(const QString& typedHours);
inline constexpr int AllowanceMinutesLimit = 32767;

// Minutes used as "2:05".
QString usedHoursText(int minutes);
// The last access (YYMMDD) as "March. 05, '97"; "" for "000000" or an unreadable value.
QString lastAccessText(const QString& yymmdd, const QLocale& locale = QLocale());
// A month's minutes as the usage report shows them: "2 hrs 5 mins".
QString hoursAndMinutes(int minutes);

} // namespace hv::admin
