/*
 * Implements the clock's ports on the session's stored files, always for session_.CurrentUser as
 * it is at the time of each call. Hang-up and the end of the session are forwarded to callbacks
 * the main screen sets later; until then they do nothing.
 */
#include "session/session.h"

#include "store/travellog.h"
#include "store/usage.h"

namespace hv::session {

StoredClockPorts::StoredClockPorts(Session& session, PlainMessages& plain,
                                   std::function<QDateTime()> now)
    : session_(session), plain_(plain), now_(std::move(now)) {}

Status StoredClockPorts::writeUsedMinutes(const QString& sevenDigits) {
    return store::UpdateUserLine(session_.layout.systemFile(), session_.CurrentUser.Number,
                                 store::UserLine::UsedMinutes, sevenDigits);
}

Status StoredClockPorts::appendTravelLog(const QString& line) {
    return store::AppendTravelLog(session_.layout.userFile(session_.CurrentUser.Number), line);
}

// The commit flags are not passed on. The record carries the current user's number and name, the
// minutes and the day.
Status StoredClockPorts::appendUsageRecord(int minutes, const QDate& day, std::uint32_t) {
    return store::appendUsage(session_.layout.systemFile(),
                              store::UsageRecord{session_.CurrentUser.Number,
                                                 session_.CurrentUser.Name, minutes, day});
}

void StoredClockPorts::hangUp() {
    if (onHangUp)
        onHangUp();
}

void StoredClockPorts::endSession() {
    if (onEndSession)
        onEndSession();
}

} // namespace hv::session
