/*
 * Drives SessionClock through fake ports that record every write and a scripted message box, with
 * the current time read from a settable field. The tests cover the allowance count-down and
 * log-off, the per-day hour grid, login refusals and their messages, and the monthly reset of used
 * minutes. They also cover usage records batched by ten minutes, the dial question and the hour
 * and weekday text helpers. Each test builds a Fixture, sets the time and calls start() before
 * ticking, then inspects what the ports and the box received.
 */
#include "session/sessionclock.h"

#include "support/scriptedmessagebox.h"

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;

namespace {

// Records each port call. travelFails and usageFails make those two writes return an error, so the
// clock's failure paths can be driven.
struct FakePorts : ClockPorts {
    QDateTime clock;
    QStringList travel;
    QStringList usedMinutes;
    QList<int> usage;
    QStringList alerts;
    int hangUps = 0;
    bool ended = false;
    bool usageFails = false;
    bool travelFails = false;

    // The clock sees whatever time the test last stored in clock.
    QDateTime now() const override { return clock; }
    Status writeUsedMinutes(const QString& digits) override {
        usedMinutes << digits;
        return {};
    }
    Status appendTravelLog(const QString& line) override {
        if (travelFails)
            return Error{70, QStringLiteral("Permission denied")};
        travel << line;
        return {};
    }
    Status appendUsageRecord(int minutes, const QDate&, std::uint32_t) override {
        if (usageFails)
            return Error{1, QStringLiteral("held")};
        usage << minutes;
        return {};
    }
    void alert(const QString& text, AlertIcon) override { alerts << text; }
    void hangUp() override { ++hangUps; }
    void endSession() override { ended = true; }
};

// Sunday 13 December 2026.
QDateTime at(int dayOffset, int hour, int minute) {
    // Day offsets count from the Sunday named above, so at(1, ...) is a Monday.
    return QDateTime(QDate(2026, 12, 13).addDays(dayOffset), QTime(hour, minute));
}

// Every day gets the same 24-character hour grid, one character per hour. LastAccess lies in the
// month of at(), so MonthlyReset leaves UsedMinutes alone.
store::UserRecord user(const QString& type, const QString& allowance, const QString& used,
                       const QString& hours = QString::fromUtf16(store::AllHoursAllowed)) {
    store::UserRecord u;
    u.Number = QStringLiteral("2");
    u.Name = QStringLiteral("Tom");
    u.UserType = type;
    u.MonthlyAllowance = allowance;
    u.UsedMinutes = used;
    u.LastAccess = QStringLiteral("261201");
    u.DayHours.fill(hours);
    return u;
}

// Only boxes flagged as notices count, and only their first line is kept.
QStringList notices(const dialogs::ScriptedMessageBox& box) {
    QStringList out;
    for (const auto& m : box.shown())
        if (m.notice)
            out << m.line1;
    return out;
}

// ports, box and record are declared before clock, so they exist when clock is built over them.
// The default connection type is 2.
struct Fixture {
    FakePorts ports;
    dialogs::ScriptedMessageBox box;
    store::UserRecord record;
    SessionClock clock;
    Fixture(store::UserRecord r, QDateTime now, int connection = 2)
        : record(std::move(r)), clock(record, connection, ports, box) {
        ports.clock = now;
    }
};

TEST(SessionClock, AllowanceNoticesThenLogOff) {
    Fixture f(user(QStringLiteral("User"), QStringLiteral("600"), QStringLiteral("0000589")),
              at(0, 9, 0));
    f.clock.start();
    QStringList seen;
    int ticks = 0;
    // Time never moves, so each tick counts one minute. From 589 of 600 used, ticks 1, 6, 9 and 10
    // leave 10, 5, 2 and 1 minutes, and the eleventh returns LoggedOff. The cap of 20 stops the
    // loop if log-off never comes.
    while (f.clock.SessionTick() == SessionClock::Tick::Continue && ticks < 20) {
        ++ticks;
        seen << notices(f.box);
        f.box.clear();
    }
    EXPECT_EQ(ticks, 10) << "the eleventh tick reaches 600 minutes";
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("Ten minutes left"), QStringLiteral("Five minutes left"),
                           QStringLiteral("Two Minutes Left"), QStringLiteral("One Minute Left")}));
    EXPECT_TRUE(f.ports.ended);
    EXPECT_EQ(f.ports.usedMinutes.last(), QStringLiteral("0000600"));
    EXPECT_TRUE(
        f.ports.travel.last().startsWith(QStringLiteral("System Logout: Time all used on ")));
    EXPECT_EQ(
        f.ports.alerts.last(),
        QStringLiteral("All your time has been used for this month.\r\n\r\nSee you next month."));
    EXPECT_EQ(f.ports.usage, (QList<int>{10, 1}))
        << "ten minutes on the tenth tick, the rest at log-off";
}

TEST(SessionClock, HourGridWarnsThenLogsOffAtTheNextHour) {
    // Only the hour starting at 15:00 is barred, and -1 sets no monthly allowance.
    QString hours(24, QLatin1Char('Y'));
    hours[15] = QLatin1Char('N');
    Fixture f(user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0000000"), hours),
              at(0, 14, 45));
    f.clock.start();
    QStringList seen;
    // Minute 60 is 15:00. Notices count down to the barred hour at 14:50, 14:55 and 14:59, with no
    // two-minute notice on this path.
    for (int minute = 46; minute <= 60; ++minute) {
        f.ports.clock = at(0, 14, 0).addSecs(minute * 60);
        if (f.clock.SessionTick() == SessionClock::Tick::LoggedOff)
            break;
        for (const QString& n : notices(f.box))
            seen << QStringLiteral("%1 %2").arg(minute).arg(n);
        f.box.clear();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("50 Ten Minutes Left"),
                                 QStringLiteral("55 Five Minutes Left"),
                                 QStringLiteral("59 One Minute Left")}));
    EXPECT_TRUE(f.ports.ended) << "logged off at the first tick of 15:00";
    EXPECT_EQ(f.ports.alerts.last(),
              QStringLiteral("Your Restricted Time Zone has been reached.\r\n\r\nSee you later."));
    EXPECT_TRUE(f.ports.travel.last().startsWith(
        QStringLiteral("System Logout: Restricted Time of Day has been reached on ")));
}

TEST(SessionClock, DialUpLogOffHangsUpFirst) {
    Fixture f(user(QStringLiteral("User"), QStringLiteral("5"), QStringLiteral("0000004")),
              at(0, 9, 0), 1);
    f.clock.start();
    // With 4 of 5 minutes used, the first tick reaches the allowance. On dial-up (type 1) the
    // log-off calls hangUp exactly once.
    EXPECT_EQ(f.clock.SessionTick(), SessionClock::Tick::LoggedOff);
    EXPECT_EQ(f.ports.hangUps, 1);
}

TEST(SessionClock, LoginChecks) {
    QString none(24, QLatin1Char('N'));
    QString fromMondayOne(24, QLatin1Char('N'));
    // This grid allows only 13:00. It is given to day 2 alone, and Sunday is day 1, so it is
    // Monday's.
    fromMondayOne[13] = QLatin1Char('Y');
    QString morningOnly(24, QLatin1Char('N'));
    for (int h = 0; h < 12; ++h)
        morningOnly[h] = QLatin1Char('Y');
    struct Case {
        const char* name;
        store::UserRecord record;
        QDateTime now;
        bool allowed;
        QString alert; // empty: none
        QString travel;
    };
    store::UserRecord mondayOnly =
        user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0"), none);
    mondayOnly.dayHours(2) = fromMondayOne;
    // An all-'N' grid refuses with the suspension text. A grid with some allowed hour refuses and
    // names the next day and hour. An allowed login reports what remains: 600 - 75 = 525 minutes,
    // shown as 8 hours and 45 minutes, plus the hour the grid ends the session.
    const Case cases[] = {
        {"all hours, no allowance",
         user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0")),
         at(0, 10, 0),
         true,
         {},
         {}},
        {"grid allows nothing",
         user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0"), none),
         at(0, 10, 0), false,
         QStringLiteral("Your Access privelges have been suspended by the Administrator."),
         QStringLiteral("Login: Tried to login during restricted time on ")},
        {"Sunday, next allowed Monday 1 pm", mondayOnly, at(0, 10, 0), false,
         QStringLiteral("You are not allowed on the system right now!\r\r\n\r\nBut can go on at on "
                        "Monday at 1 pm\r"),
         QStringLiteral("Login: Tried to login during restricted time on ")},
        {"time all used",
         user(QStringLiteral("User"), QStringLiteral("60"), QStringLiteral("0000060")),
         at(0, 10, 0), false, QStringLiteral("You have used up all your time this month."),
         QStringLiteral("Login: Tried to login at ")},
        {"allowance left and off at noon",
         user(QStringLiteral("User"), QStringLiteral("600"), QStringLiteral("0000075"),
              morningOnly),
         at(0, 10, 0),
         true,
         QStringLiteral("You have,\r\r8 hours and 45 minutes left out of\r10 hours and 0 minutes "
                        "allotted this month."
                        "\r\n\r\nHalvoran will log you off Today at 12 pm\r\r"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f(c.record, c.now);
        EXPECT_EQ(f.clock.CheckLoginTime(), c.allowed);
        // value(0) gives an empty string when no alert was raised, which matches the cases that
        // expect none.
        EXPECT_EQ(f.ports.alerts.value(0), c.alert);
        if (c.travel.isEmpty()) {
            EXPECT_TRUE(f.ports.travel.isEmpty());
        } else {
            ASSERT_EQ(f.ports.travel.size(), 1);
            EXPECT_TRUE(f.ports.travel[0].startsWith(c.travel)) << f.ports.travel[0].toStdString();
        }
    }
}

// The administrator learns of a refused logon from its travel-log line alone: a line that cannot
// be written is told to the person at the screen and logged, beside the refusal itself.
TEST(SessionClock, RefusedLogonThatTheTravelLogCannotTakeIsReported) {
    // Static, so the capture-free lambda, which converts to a plain handler function, can still
    // reach it.
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& text) {
            logged << QString::fromLatin1(context.category) + QLatin1Char(' ') + text;
        });
    // Two refusals: allowance used up, and an all-'N' grid.
    const store::UserRecord cases[] = {
        user(QStringLiteral("User"), QStringLiteral("60"), QStringLiteral("0000060")),
        user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0"),
             QString(24, QLatin1Char('N'))),
    };
    for (const store::UserRecord& record : cases) {
        logged.clear();
        Fixture f(record, at(0, 10, 0));
        f.ports.travelFails = true;
        EXPECT_FALSE(f.clock.CheckLoginTime());
        // The first alert starts with refusedLogonNotLogged and carries the write error's code and
        // text. Exactly one log message, in the session category, carries them too.
        ASSERT_EQ(f.ports.alerts.size(), 2);
        EXPECT_TRUE(f.ports.alerts[0].startsWith(SessionClock::refusedLogonNotLogged()));
        EXPECT_TRUE(f.ports.alerts[0].contains(QStringLiteral("70 Permission denied")));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].startsWith(QStringLiteral("halvoran.session ")));
        EXPECT_TRUE(logged[0].contains(QStringLiteral("70 Permission denied")));
    }
    // Puts back the handler found at the start, so later tests log as before.
    qInstallMessageHandler(previous);
}

TEST(SessionClock, MonthlyReset) {
    struct Case {
        const char* lastAccess;
        QDateTime now;
        bool resets;
        QString travel;
    };
    // A last access in this month leaves the count alone, and an earlier month resets it. A last
    // access later than now also resets, and only that case writes a Date Change travel line
    // showing both dates.
    const Case cases[] = {
        {"261201", at(0, 9, 0), false, {}},
        {"261130", at(0, 9, 0), true, {}},
        {"000000", at(0, 9, 0), true, {}}, // the first logon after set-up
        {"270115", at(0, 9, 0), true,
         QStringLiteral("Date Change: Last Time On: 27/01/15Then logged on at: 26/12/13")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastAccess);
        Fixture f(user(QStringLiteral("User"), QStringLiteral("600"), QStringLiteral("0000123")),
                  c.now);
        f.record.LastAccess = QLatin1String(c.lastAccess);
        // A reset shows as seven zero digits written to the port and "0" stored in the record.
        f.clock.MonthMinutes = 123;
        f.clock.MonthlyReset();
        EXPECT_EQ(f.ports.usedMinutes,
                  c.resets ? QStringList{QStringLiteral("0000000")} : QStringList{});
        EXPECT_EQ(f.record.UsedMinutes, c.resets ? QStringLiteral("0") : QStringLiteral("0000123"));
        EXPECT_EQ(f.ports.travel.join(u'|').toStdString(), c.travel.toStdString());
    }
}

// Only the exact type Administrator skips both the all-'N' grid and the used-up allowance. The
// tick still counts the minute and writes 0000005, zero-padded to seven digits.
TEST(SessionClock, AdministratorHasNoLimitsButIsCounted) {
    Fixture f(user(QStringLiteral("Administrator"), QStringLiteral("5"), QStringLiteral("0000004"),
                   QString(24, QLatin1Char('N'))),
              at(0, 9, 0));
    f.clock.start();
    EXPECT_EQ(f.clock.SessionTick(), SessionClock::Tick::Continue);
    EXPECT_EQ(f.ports.usedMinutes.last(), QStringLiteral("0000005"));
    // Any type other than exactly "Administrator" is limited.
    Fixture g(user(QStringLiteral("administrator"), QStringLiteral("5"), QStringLiteral("0000004")),
              at(0, 9, 0));
    g.clock.start();
    EXPECT_EQ(g.clock.SessionTick(), SessionClock::Tick::LoggedOff);
}

// Ten ticks with the usage port failing keep all ten minutes pending in UsageMinutes. The eleventh
// tick, with the port working again, writes a single record of 11 and clears the counter.
TEST(SessionClock, FailedUsageRecordKeepsItsMinutesAndAddsNone) {
    Fixture f(user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0")), at(0, 9, 0));
    f.clock.start();
    f.ports.usageFails = true;
    for (int i = 0; i < 10; ++i)
        (void)f.clock.SessionTick();
    EXPECT_EQ(f.clock.UsageMinutes, 10);
    f.ports.usageFails = false;
    (void)f.clock.SessionTick();
    EXPECT_EQ(f.ports.usage, QList<int>{11});
    EXPECT_EQ(f.clock.UsageMinutes, 0);
}

// On dial-up, AskToDial returns 0 after No and 6 after Yes. When the predicate returns false it
// returns 6 without asking. None of these calls writes used minutes.
TEST(SessionClock, AskToDial) {
    Fixture f(user(QStringLiteral("User"), QStringLiteral("-1"), QStringLiteral("0")), at(0, 9, 0),
              1);
    f.box.scriptAnswer(dialogs::AnswerNo);
    EXPECT_EQ(f.clock.AskToDial([] { return true; }), 0);
    EXPECT_EQ(f.box.last().line1, QStringLiteral("You are not connected."));
    EXPECT_EQ(f.box.last().line2, QStringLiteral("Do you wish to dial at this time ?"));
    f.box.scriptAnswer(dialogs::AnswerYes);
    EXPECT_EQ(f.clock.AskToDial([] { return true; }), 6);
    EXPECT_EQ(f.clock.AskToDial([] { return false; }), 6) << "online already: no question";
    EXPECT_TRUE(f.ports.usedMinutes.isEmpty()) << "no second monthly reset when dialing";
}

// hourText maps 0-23 to a 12-hour form, with 0 as 12 am and 12 as 12 pm. weekdayOf counts Sunday
// as 1 through Saturday as 7.
TEST(SessionClock, TextHelpers) {
    EXPECT_EQ(hourText(0), QStringLiteral("12 am"));
    EXPECT_EQ(hourText(11), QStringLiteral("11 am"));
    EXPECT_EQ(hourText(12), QStringLiteral("12 pm"));
    EXPECT_EQ(hourText(23), QStringLiteral("11 pm"));
    EXPECT_EQ(weekdayOf(QDate(2026, 12, 13)), 1);
    EXPECT_EQ(weekdayOf(QDate(2026, 12, 19)), 7);
}

} // namespace
