#pragma once

#include "core/error.h"
#include "dialogs/messagebox.h"
#include "store/userrecord.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace hv::session {

enum class AlertIcon { None, Information, Exclamation, Question };

// What the session clock needs from outside: the time, the user's stored minutes, the travel
// log, the usage records, the plain message box, the dialer and the end of the session.
class ClockPorts {
public:
    virtual ~ClockPorts() = default;
    virtual QDateTime now() const = 0;
    virtual Status writeUsedMinutes(const QString& sevenDigits) = 0;
    virtual Status appendTravelLog(const QString& line) = 0;
    virtual Status appendUsageRecord(int minutes, const QDate& day, std::uint32_t commitFlags) = 0;
    virtual void alert(const QString& text, AlertIcon icon) = 0;
    virtual void hangUp() = 0;
    // A forced log-off: save what the exit saves, without asking, and end the program.
    virtual void endSession() = 0;
};

// Weekdays are 1 = Sunday to 7 = Saturday.
int weekdayOf(const QDate& date);
QString hourText(int hour); // "12 am", "1 pm"

// The monthly allowance and the weekly grid of allowed hours of the logged-on user.
class SessionClock {
public:
    SessionClock(store::UserRecord& user, int connectionType, ClockPorts& ports,
                 dialogs::MessageBox& messages);

    bool hasLimits() const; // only an administrator is free of them

    void MonthlyReset();
    bool CheckLoginTime();
    // target true finds the next allowed hour, false the next forbidden one.
    void FindSlot(bool target);
    QString DayText(int weekday) const;
    // dial shows the dialer and tells whether the connection was made. 6 connected, 0 not.
    int AskToDial(const std::function<bool()>& dial);
    Status WriteUsageRecord(std::uint32_t commitFlags);
    // Loads the running counters when the main screen opens.
    void start();
    enum class Tick { Continue, LoggedOff };
    Tick SessionTick();

    // Shown when the travel-log line of a refused logon cannot be written, with the error.
    static QString refusedLogonNotLogged();

    bool Online = false;
    int NextSlotHour = -1;
    int NextSlotDay = 0;
    double MonthMinutes = 0;
    int AllowanceMinutes = -1;
    int SessionMinutes = 0;
    int UsageMinutes = 0;

private:
    bool allowed(int weekday, int hour) const;
    void buildGrid();
    QString sevenDigits() const;
    void recordRefusedLogon(const QString& line);
    void forcedLogOff(QString (*logLine)(const QDateTime&, const QLocale&), const QString& message);

    store::UserRecord& user_;
    int connectionType_;
    ClockPorts& ports_;
    dialogs::MessageBox& messages_;
    std::array<std::array<bool, 24>, 7> grid_{};
};

} // namespace hv::session
