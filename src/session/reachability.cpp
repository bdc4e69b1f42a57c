/*
 * Watches the system's network information backend and keeps a cached online flag. On a local
 * network, changes to that flag are copied into the session clock's Online. goOnline uses the
 * cached flag, or on dial-up the dialer, to let a window onto the network. followReachability
 * stores a raw pointer to the reachability object in the session.
 */
#include "session/reachability.h"

#include "session/log.h"
#include "session/session.h"

#include <QNetworkInformation>

namespace hv::session {

namespace {

// Only a network the system knows to be gone counts as offline: "local only" may still reach
// the Internet through a proxy, and an unknown state must not lock the family out.
bool reachable(QNetworkInformation::Reachability r) {
    return r != QNetworkInformation::Reachability::Disconnected;
}

class SystemReachability final : public NetworkReachability {
public:
    explicit SystemReachability(QObject* parent) : NetworkReachability(parent) {
        // A backend that is already loaded is reused. When none can be loaded, info_ stays null
        // and online_ keeps its default of true.
        if (!QNetworkInformation::instance() && !QNetworkInformation::loadBackendByFeatures(
                                                    QNetworkInformation::Feature::Reachability)) {
            qCInfo(lcSession) << "No network information backend; assuming online";
            return;
        }
        info_ = QNetworkInformation::instance();
        online_ = reachable(info_->reachability());
        connect(info_, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) {
                    const bool now = reachable(r);
                    // Only a real change is signalled: going from Online to Local maps to true
                    // both times and emits nothing.
                    if (now == online_)
                        return;
                    online_ = now;
                    Q_EMIT onlineChanged(now);
                });
    }
    bool online() const override { return online_; }

private:
    QNetworkInformation* info_ = nullptr;
    bool online_ = true;
};

} // namespace

QString notConnectedToNetwork() {
    return QStringLiteral("This computer is not connected to a network.");
}

QString notConnectedAdvice() {
    return QStringLiteral("Check the network cable or wireless connection, then try again.");
}

bool goOnline(Session& session, dialogs::MessageBox& messages) {
    // ConnectionType 1 is dial-up, and reachability is not consulted. Without askToDial the
    // clock's Online decides, and the answer is false when there is no clock.
    if (session.state.ConnectionType == 1) {
        if (session.askToDial)
            return session.askToDial();
        return session.clock && session.clock->Online;
    }
    if (!session.reachability || session.reachability->online())
        return true;
    messages.showMessage(dialogs::StyleOk, notConnectedToNetwork(), notConnectedAdvice());
    return false;
}

std::unique_ptr<NetworkReachability> makeSystemReachability(QObject* parent) {
    return std::make_unique<SystemReachability>(parent);
}

void followReachability(Session& session, NetworkReachability& reachability, QObject* context,
                        std::function<void()> onChange) {
    session.reachability = &reachability;
    // The pointer is stored even for dial-up, but a dial-up session's Online is left to the dialer
    // and no connection is made.
    if (session.state.ConnectionType == 1)
        return;
    const auto apply = [&session, onChange](bool online) {
        if (session.clock)
            session.clock->Online = online;
        if (onChange)
            onChange();
    };
    // Applies the current state at once, so Online is right before any signal arrives. The
    // connection ends when context is destroyed.
    apply(reachability.online());
    QObject::connect(&reachability, &NetworkReachability::onlineChanged, context, apply);
}

} // namespace hv::session
