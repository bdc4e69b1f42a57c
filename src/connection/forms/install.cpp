/*
 * Wires the dialer window into the suite. installWindows calls applyProxy with the suite's
 * Internet settings, creates one DialSuite parented to the window registry, and registers a
 * factory that calls DialSuite::create each time the dialer window is asked for. DialSuite picks
 * the dial backend from environment variables and fills a DialerWindowContext whose callbacks read
 * and write the session's dial state and clock. create hooks the session's hang-up to the backend
 * and sets the administrator flag before it builds a window that deletes itself when closed.
 */
#include "connection/forms/install.h"

#include "connection/forms/frmdialer.h"
#include "connection/proxyfactory.h"
#include "session/forms/windowregistry.h"

namespace hv::connection {

namespace {

// Treats an unset variable and an empty one alike, so HALVORAN_PPP_PEERS set to nothing still
// gives the default folder.
QString environmentValue(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

// The dialer's share of the program, alive as long as the window registry; it owns the line.
class DialSuite final : public QObject {
public:
    // Members are built in declaration order: session_, then backend_, then context. That lets
    // context bind *backend_, which already exists by then.
    explicit DialSuite(session::SuiteContext& suite)
        : QObject(&suite.windows), session_(suite.session),
          backend_(makeDialBackend(
              qEnvironmentVariable("HALVORAN_DIAL_BACKEND"),
              PppdSetup{QStringLiteral("/usr/sbin/pppd"),
                        QStringLiteral("/usr/sbin/chat"),
                        environmentValue("HALVORAN_PPP_PEERS", QStringLiteral("/etc/ppp/peers")),
                        {}})),
          context{*backend_, suite.plain, {}, {}, false, {}, {}, {}} {
        // The callbacks capture the session, not this DialSuite.
        session::Session& s = session_;
        context.details = [&s] {
            const session::SessionState& st = s.state;
            // Only an AskDialDetails value of exactly 1 turns on asking; any other number leaves
            // it off.
            return DialDetails{st.DialEntryName, st.DialUserName, st.DialPassword,
                               st.DialPhoneNumber, st.AskDialDetails == 1};
        };
        // Typed details hold for the rest of the session; they are not stored.
        context.keepDetails = [&s](const DialDetails& d) {
            s.state.DialUserName = d.userName;
            s.state.DialPassword = d.password;
            s.state.DialPhoneNumber = d.phoneNumber;
        };
        // Without a clock, connecting marks nothing online.
        context.onConnected = [&s] {
            if (s.clock)
                s.clock->Online = true;
        };
        // A StoredClockPorts with a drop handler gets the reason. Otherwise only the clock's
        // Online flag is cleared.
        context.onLineDropped = [&s](const QString& reason) {
            if (auto* ports = dynamic_cast<session::StoredClockPorts*>(s.clockPorts.get());
                ports && ports->onLineDropped)
                ports->onLineDropped(reason);
            else if (s.clock)
                s.clock->Online = false;
        };
    }

    // Called once the session exists: its hang-up reaches the line.
    QWidget* create() {
        // Each call sets onHangUp again. The raw pointer stays valid while this DialSuite lives,
        // because it owns the backend.
        if (auto* ports = dynamic_cast<session::StoredClockPorts*>(session_.clockPorts.get())) {
            DialBackend* line = backend_.get();
            ports->onHangUp = [line] { line->hangUp(); };
        }
        // A missing clock, or a clock with limits, means the user is not an administrator.
        context.administrator = session_.clock && !session_.clock->hasLimits();
        auto* w = new frmDialer(context);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    }

private:
    session::Session& session_;
    std::unique_ptr<DialBackend> backend_;

public:
    DialerWindowContext context;
};

} // namespace

// The registry, as the QObject parent, deletes DialSuite; the factory holds only a raw pointer to
// it.
void installWindows(session::SuiteContext& suite) {
    applyProxy(suite.internet);
    auto* dial = new DialSuite(suite);
    suite.windows.registerWindow(session::SuiteWindow::Dialer, [dial] { return dial->create(); });
}

} // namespace hv::connection
