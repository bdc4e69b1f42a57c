#pragma once

#include "filter/engine.h"
#include "filter/sessionfilter.h"
#include "platform/programfolder.h"
#include "session/sessionclock.h"
#include "session/sessionstate.h"
#include "store/layout.h"
#include "store/userrecord.h"

#include <memory>

namespace hv::session {

class NetworkReachability;

// Everything one logon holds for the life of the program: the user, the session's values, the
// filter tables, the clock and the lock that keeps the same user from logging on twice.
struct Session {
    explicit Session(const QString& programFolder) : layout(programFolder) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    store::Layout layout;
    store::UserRecord CurrentUser;
    SessionState state;
    filter::SessionFilter filter;
    // Compiled from the tables once per logon; every window asks it, never the tables. Shared,
    // so work on another thread keeps the one it started with until it ends.
    std::shared_ptr<const filter::MatchEngine> engine;
    std::unique_ptr<ClockPorts> clockPorts;
    std::unique_ptr<SessionClock> clock;
    std::unique_ptr<platform::SingleInstance> userLock;
    // On a dial-up connection: asks to dial (when offline) and tells whether the session is
    // online now. Given by the main screen; windows that go online ask it when ConnectionType
    // is 1.
    std::function<bool()> askToDial;
    // On a local network: whether the system can reach the network; none means assume so.
    const NetworkReachability* reachability = nullptr;
};

// Whether a window may go on to the network now. On a local network only while the system can
// reach it; when it cannot, the user is told so through messages. On a dial-up connection only
// when online, after offering to dial. Defined in reachability.cpp.
bool goOnline(Session& session, dialogs::MessageBox& messages);

// What the user is told when the local network is gone.
QString notConnectedToNetwork();
QString notConnectedAdvice();

// The platform's plain message box, as the login and the clock use it.
class PlainMessages {
public:
    virtual ~PlainMessages() = default;
    virtual void show(const QString& text, AlertIcon icon) = 0;
    virtual bool ask(const QString& text) = 0; // question icon, Yes and No
};

// The clock's ports on the real files of a session; hang-up and the end of the session are
// given by the main screen once it exists.
class StoredClockPorts final : public ClockPorts {
public:
    StoredClockPorts(Session& session, PlainMessages& plain, std::function<QDateTime()> now);

    QDateTime now() const override { return now_(); }
    Status writeUsedMinutes(const QString& sevenDigits) override;
    Status appendTravelLog(const QString& line) override;
    Status appendUsageRecord(int minutes, const QDate& day, std::uint32_t commitFlags) override;
    void alert(const QString& text, AlertIcon icon) override { plain_.show(text, icon); }
    void hangUp() override;
    void endSession() override;

    std::function<void()> onHangUp;
    std::function<void()> onEndSession;
    // The dial-up line was lost while online; the text says why. Given by the main screen.
    std::function<void(const QString& reason)> onLineDropped;

private:
    Session& session_;
    PlainMessages& plain_;
    std::function<QDateTime()> now_;
};

} // namespace hv::session
