/*
 * Enforces the logged-on user's monthly minute allowance and weekly grid of allowed hours. The
 * grid is built from the user record's day strings and read by CheckLoginTime and SessionTick.
 * FindSlot searches the grid for the next allowed or forbidden hour. forcedLogOff saves the
 * counters, logs and alerts through the ports, then ends the session. start must run before the
 * first SessionTick, and each tick counts as one minute.
 */
#include "session/sessionclock.h"

#include "session/log.h"

#include "store/usage.h"

namespace hv::session {

namespace {

const QString CR = QStringLiteral("\r");
const QString CRLF = QStringLiteral("\r\n");

// 135 minutes gives "2 hours and 15 minutes".
QString durationText(int minutes) {
    return QString::number(minutes / 60) + QStringLiteral(" hours and ") +
           QString::number(minutes % 60) + QStringLiteral(" minutes");
}

// An empty allowance means no limit, like "-1".
int allowanceOf(const QString& text) {
    // Text that is not a number, such as "" or "abc", gives -1, the same as no limit; "  90 "
    // gives 90.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

int weekdayOf(const QDate& date) {
    // Qt numbers Monday 1 to Sunday 7. Taking % 7 + 1 turns Sunday 7 into 1, Monday 1 into 2 and
    // Saturday 6 into 7.
    return date.dayOfWeek() % 7 + 1;
}

// 0 gives "12 am", 11 gives "11 am" and 13 gives "1 pm".
QString hourText(int hour) {
    if (hour == 0)
        return QStringLiteral("12 am");
    if (hour < 12)
        return QString::number(hour) + QStringLiteral(" am");
    if (hour == 12)
        return QStringLiteral("12 pm");
    return QString::number(hour - 12) + QStringLiteral(" pm");
}

SessionClock::SessionClock(store::UserRecord& user, int connectionType, ClockPorts& ports,
                           dialogs::MessageBox& messages)
    : user_(user), connectionType_(connectionType), ports_(ports), messages_(messages) {
    // A dial-up session starts offline until a dial succeeds; any other connection starts online.
    Online = connectionType != 1;
    buildGrid();
}

bool SessionClock::hasLimits() const {
    return user_.UserType != QString::fromUtf16(store::Administrator);
}

void SessionClock::buildGrid() {
    for (int day = 1; day <= 7; ++day) {
        const QString& hours = user_.dayHours(day);
        for (int h = 0; h < 24; ++h)
            grid_[size_t(day - 1)][size_t(h)] = h < hours.size() && hours[h] == QLatin1Char('Y');
    }
}

bool SessionClock::allowed(int weekday, int hour) const {
    // Expects weekday 1 to 7 and hour 0 to 23; there is no range check.
    return grid_[size_t(weekday - 1)][size_t(hour)];
}

void SessionClock::MonthlyReset() {
    const QDate today = ports_.now().date();
    const QString last = user_.LastAccess.trimmed();
    const int lastYear = last.left(2).toInt();
    const int lastMonth = last.mid(2, 2).toInt();
    // LastAccess starts with two-digit year then month, and months are counted as month + 12 ×
    // year. Last "2403" with today in May 2024 gives (5+288)-(3+288) = 2, so a reset runs. A
    // negative value means the stored month lies ahead, and the date change is logged first.
    const int elapsed = (today.month() + 12 * (today.year() % 100)) - (lastMonth + 12 * lastYear);
    if (elapsed == 0)
        return;
    if (elapsed < 0)
        logDropped(lcSession, ports_.appendTravelLog(store::TravelLine::dateChange(last, today)),
                   "The travel log did not take the date change");
    logDropped(lcSession, ports_.writeUsedMinutes(QString::fromUtf16(store::NoMinutesUsed)),
               "The monthly reset of the used minutes was not written");
    // The in-memory counters are cleared even when the write failed.
    user_.UsedMinutes = QStringLiteral("0");
    MonthMinutes = 0;
}

void SessionClock::FindSlot(bool target) {
    const QDateTime now = ports_.now();
    const int today = weekdayOf(now.date());
    // NextSlotHour stays -1 when no hour in the week matches target.
    NextSlotHour = -1;
    for (int day = today; day <= 7; ++day) {
        for (int h = day == today ? now.time().hour() : 0; h < 24; ++h) {
            if (allowed(day, h) == target) {
                NextSlotDay = day;
                NextSlotHour = h;
                return;
            }
        }
    }
    // Wraps round from Sunday through today. If it is Friday 22:00 and nothing is allowed until
    // Monday at 8, the first loop finds nothing and this one gives day 2, hour 8.
    for (int day = 1; day <= today; ++day) {
        for (int h = 0; h < 24; ++h) {
            if (allowed(day, h) == target) {
                NextSlotDay = day;
                NextSlotHour = h;
                return;
            }
        }
    }
}

QString SessionClock::DayText(int weekday) const {
    if (weekday == weekdayOf(ports_.now().date()))
        return QStringLiteral("Today");
    static const char* const names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    // names is indexed by weekday - 1, with 1 being Sunday.
    return QStringLiteral("on ") + QLatin1String(names[weekday - 1]);
}

bool SessionClock::CheckLoginTime() {
    // Rebuilt here so hours changed in the user record since construction take effect.
    buildGrid();
    NextSlotHour = -1;
    const QDateTime now = ports_.now();
    if (allowed(weekdayOf(now.date()), now.time().hour())) {
        QString allowancePart;
        const int allowance = allowanceOf(user_.MonthlyAllowance);
        if (allowance != -1) {
            const int used = user_.UsedMinutes.toInt();
            // With an allowance of 600, 600 used minutes refuses. 545 used minutes reports "0
            // hours and 55 minutes left out of 10 hours and 0 minutes".
            if (used >= allowance) {
                recordRefusedLogon(store::TravelLine::loginTimeAllUsed(now));
                ports_.alert(QStringLiteral("You have used up all your time this month."),
                             AlertIcon::Exclamation);
                return false;
            }
            allowancePart = QStringLiteral("You have,") + CR + CR + durationText(allowance - used) +
                            QStringLiteral(" left out of") + CR + durationText(allowance) +
                            QStringLiteral(" allotted this month.");
        }
        QString logOffPart;
        // The next forbidden hour is the log-off time. If none is found, every hour is allowed and
        // no log-off line is shown.
        FindSlot(false);
        if (NextSlotHour != -1) {
            logOffPart = QStringLiteral("Halvoran will log you off ") + DayText(NextSlotDay) +
                         QStringLiteral(" at ") + hourText(NextSlotHour) + CR + CR;
        }
        // An unlimited user whose hours are all allowed sees no alert.
        if (!allowancePart.isEmpty() || !logOffPart.isEmpty())
            ports_.alert(allowancePart + CRLF + CRLF + logOffPart, AlertIcon::Information);
        return true;
    }
    // The refusal is logged before the user is told. If no allowed hour exists anywhere in the
    // grid, the user is shown the suspended message.
    FindSlot(true);
    recordRefusedLogon(store::TravelLine::loginRestrictedTime(now));
    if (NextSlotHour == -1) {
        ports_.alert(
            QStringLiteral("Your Access privelges have been suspended by the Administrator."),
            AlertIcon::Exclamation);
    } else {
        ports_.alert(QStringLiteral("You are not allowed on the system right now!") + CR + CRLF +
                         CRLF + QStringLiteral("But can go on at ") + DayText(NextSlotDay) +
                         QStringLiteral(" at ") + hourText(NextSlotHour) + CR,
                     AlertIcon::Information);
    }
    return false;
}

void SessionClock::recordRefusedLogon(const QString& line) {
    // The administrator learns of refused logons only from this line: when it cannot be
    // written, the person at the screen is told, so the refusal is not lost without a trace.
    const Status logged = ports_.appendTravelLog(line);
    if (logged)
        return;
    qCCritical(lcSession, "A refused logon was not written to the travel log: %s",
               qUtf8Printable(logged.error().display()));
    ports_.alert(refusedLogonNotLogged() + CRLF + CRLF + logged.error().display(),
                 AlertIcon::Exclamation);
}

QString SessionClock::refusedLogonNotLogged() {
    return QStringLiteral("This refused logon could not be written to the travel log. "
                          "Please tell the Administrator.");
}

int SessionClock::AskToDial(const std::function<bool()>& dial) {
    // An online session answers yes without asking.
    if (Online)
        return dialogs::AnswerYes;
    if (messages_.showMessage(dialogs::StyleYesNo, QStringLiteral("You are not connected."),
                              QStringLiteral("Do you wish to dial at this time ?")) !=
        dialogs::AnswerYes)
        return 0;
    // The monthly reset ran once at login; running it again here would repeat its log line.
    if (hasLimits() && !CheckLoginTime())
        return 0;
    // Online takes the dial result, so a failed dial leaves the session offline.
    Online = dial();
    return Online ? dialogs::AnswerYes : 0;
}

Status SessionClock::WriteUsageRecord(std::uint32_t commitFlags) {
    Status s = ports_.appendUsageRecord(UsageMinutes, ports_.now().date(), commitFlags);
    // Cleared only on success, so minutes that failed to write are carried into the next record.
    if (s)
        UsageMinutes = 0;
    return s;
}

void SessionClock::start() {
    // An empty allowance is stored back as "-1" before it is read.
    if (user_.MonthlyAllowance.trimmed().isEmpty())
        user_.MonthlyAllowance = QStringLiteral("-1");
    MonthMinutes = user_.UsedMinutes.toInt();
    // An administrator gets -1 whatever allowance is stored.
    AllowanceMinutes = hasLimits() ? allowanceOf(user_.MonthlyAllowance) : -1;
    UsageMinutes = 0;
}

QString SessionClock::sevenDigits() const {
    // MonthMinutes 75 gives "0000075".
    return QStringLiteral("%1").arg(qint64(MonthMinutes), 7, 10, QLatin1Char('0'));
}

void SessionClock::forcedLogOff(QString (*logLine)(const QDateTime&, const QLocale&),
                                const QString& message) {
    // On dial-up, the line is hung up before anything is saved.
    if (connectionType_ == 1) {
        ports_.hangUp();
        Online = false;
    }
    // A held system file is tried a few times, not forever.
    for (int attempt = 0; attempt < 5 && !ports_.writeUsedMinutes(sevenDigits()); ++attempt) {
    }
    // Writes any minutes not yet in a usage record.
    if (UsageMinutes > 0)
        logDropped(lcSession, WriteUsageRecord(store::CommitOverwrite),
                   "The usage record of a forced log-off was not written");
    logDropped(lcSession, ports_.appendTravelLog(logLine(ports_.now(), QLocale())),
               "The travel log did not take a forced log-off");
    ports_.alert(message, AlertIcon::Information);
    // Called last, after the saves and the alert.
    ports_.endSession();
}

SessionClock::Tick SessionClock::SessionTick() {
    MonthMinutes += 1;
    SessionMinutes += 1;
    UsageMinutes += 1; // counted before a log-off so that its record holds this minute too

    if (AllowanceMinutes != -1) {
        // The allowance is checked before the hours. With an allowance of 600 and 599 minutes
        // before the tick, this tick reaches 600 and logs off.
        if (MonthMinutes >= AllowanceMinutes) {
            forcedLogOff(&store::TravelLine::logoutTimeAllUsed,
                         QStringLiteral("All your time has been used for this month.") + CRLF +
                             CRLF + QStringLiteral("See you next month."));
            return Tick::LoggedOff;
        }
        const int left = AllowanceMinutes - int(MonthMinutes);
        // Only 10, 5, 2 and 1 minutes left give a notice: an allowance of 600 with 590 used gives
        // "Ten minutes left".
        const char* notice = left == 1    ? "One Minute Left"
                             : left == 2  ? "Two Minutes Left"
                             : left == 5  ? "Five minutes left"
                             : left == 10 ? "Ten minutes left"
                                          : nullptr;
        if (notice)
            messages_.showNotice(dialogs::StyleOk, QLatin1String(notice));
    }

    if (hasLimits()) {
        const QDateTime now = ports_.now();
        const int day = weekdayOf(now.date());
        const int hour = now.time().hour();
        if (allowed(day, hour)) {
            // The next hour wraps: Saturday (7) at 23 becomes Sunday (1) at 0.
            const int nextDay = hour == 23 ? day % 7 + 1 : day;
            const int nextHour = (hour + 1) % 24;
            const int left = 60 - now.time().minute();
            // At 14:55, left is 5, so a notice is shown when 15:00 is forbidden. Here only 10, 5
            // and 1 minutes give a notice.
            if (!allowed(nextDay, nextHour) && (left == 1 || left == 5 || left == 10)) {
                messages_.showNotice(dialogs::StyleOk, left == 1 ? QStringLiteral("One Minute Left")
                                                       : left == 5
                                                           ? QStringLiteral("Five Minutes Left")
                                                           : QStringLiteral("Ten Minutes Left"));
            }
        } else {
            forcedLogOff(&store::TravelLine::logoutRestrictedTime,
                         QStringLiteral("Your Restricted Time Zone has been reached.") + CRLF +
                             CRLF + QStringLiteral("See you later."));
            return Tick::LoggedOff;
        }
    }

    // Runs on every tick that does not log off.
    logDropped(lcSession, ports_.writeUsedMinutes(sevenDigits()),
               "The used minutes were not written");
    // Usage records are written in batches of ten or more minutes.
    if (UsageMinutes >= 10) // a failure keeps the minutes for the next try
        logDropped(lcSession, WriteUsageRecord(store::CommitOverwrite),
                   "A usage record was not written");
    return Tick::Continue;
}

} // namespace hv::session
