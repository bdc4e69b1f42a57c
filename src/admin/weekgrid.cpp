/*
 * Edits the week's 7×24 grid of allowed hours and converts between the editor's fields and the
 * record's stored text. Each click helper reads one cell and writes its opposite across a column,
 * a row or the whole grid, so the cell read decides the direction. The other functions turn day
 * rows into Y/N lines and back, stored minutes into typed hours and back, and minute counts and
 * YYMMDD dates into display text.
 */
#include "admin/weekgrid.h"

namespace hv::admin {

namespace {
WeekGrid filled(bool value) {
    WeekGrid g;
    for (DayRow& row : g)
        row.fill(value);
    return g;
}
} // namespace

WeekGrid allHoursAllowed() {
    return filled(true);
}

WeekGrid noHoursAllowed() {
    return filled(false);
}

void clickHourCaption(WeekGrid& grid, int hour) {
    if (hour < 0 || hour >= 24)
        return;
    // Sunday's cell alone decides, so a mixed column becomes uniform.
    const bool value = !grid[0][size_t(hour)];
    for (DayRow& row : grid)
        row[size_t(hour)] = value;
}

void clickDay(WeekGrid& grid, int day) {
    if (day < 0 || day >= 7)
        return;
    DayRow& row = grid[size_t(day)];
    // The midnight cell decides, so a mixed day becomes uniform.
    row.fill(!row[0]);
}

void flip(WeekGrid& grid, int currentRow) {
    // An out-of-range row falls back to Sunday.
    if (currentRow < 0 || currentRow >= 7)
        currentRow = 0;
    grid = filled(!grid[size_t(currentRow)][0]);
}

QString dayLine(const DayRow& row) {
    QString line;
    line.reserve(24);
    for (bool allowed : row)
        line.append(allowed ? QLatin1Char('Y') : QLatin1Char('N'));
    return line;
}

DayRow dayRow(const QString& line) {
    DayRow row{};
    for (int j = 0; j < 24; ++j)
        row[size_t(j)] = j < line.size() && line.at(j) == QLatin1Char('Y');
    return row;
}

QString allowanceHours(const QString& storedMinutes) {
    const QString t = storedMinutes.trimmed();
    bool ok = false;
    const int minutes = t.toInt(&ok);
    if (t.isEmpty() || !ok || minutes < 0)
        return {};
    // Up to ten significant digits drop trailing zeros: 90 gives "1.5" and 120 gives "2".
    return QString::number(minutes / 60.0, 'g', 10);
}

Result<QString> allowanceMinutes(const QString& typedHours) {
    const QString t = typedHours.trimmed();
    if (t.isEmpty())
        return QStringLiteral("-1");
    bool ok = false;
    const double hours = t.toDouble(&ok);
    if (!ok || hours < 0)
        return Error{13, QStringLiteral("Type mismatch")};
    const double minutes = hours * 60.0;
    // The limit is checked before rounding: 546.1 hours is 32766 minutes and passes; 547 hours is
    // 32820 and fails.
    if (minutes > AllowanceMinutesLimit)
        return Error{6, QStringLiteral("Overflow")};
    return QString::number(qRound(minutes));
}

QString usedHoursText(int minutes) {
    // Negative counts show as zero; 125 gives "2:05".
    minutes = qMax(minutes, 0);
    return QString::number(minutes / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString lastAccessText(const QString& yymmdd, const QLocale& locale) {
    const QString t = yymmdd.trimmed();
    if (t.size() != 6 || t == QLatin1String("000000"))
        return {};
    bool ok = false;
    const int month = t.mid(2, 2).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return {};
    // Example: "970305" gives March, then ". 05, '" and 97.
    return locale.standaloneMonthName(month, QLocale::LongFormat) + QStringLiteral(". ") +
           t.mid(4, 2) + QStringLiteral(", '") + t.left(2);
}

QString hoursAndMinutes(int minutes) {
    // No clamping or padding here: 125 gives "2 hrs 5 mins".
    return QString::number(minutes / 60) + QStringLiteral(" hrs ") + QString::number(minutes % 60) +
           QStringLiteral(" mins");
}

} // namespace hv::admin
