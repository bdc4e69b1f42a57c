#pragma once

// Whether the system can reach the network, for a session on a local network: there the
// session is online exactly when the network is reachable.

#include <QObject>

#include <functional>
#include <memory>

namespace hv::session {

struct Session;

class NetworkReachability : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkReachability() override = default;

    // False only when the system says the network is gone; when it cannot tell, true.
    virtual bool online() const = 0;

Q_SIGNALS:
    void onlineChanged(bool online);
};

// The system's own view; when no backend is available it keeps answering online.
std::unique_ptr<NetworkReachability> makeSystemReachability(QObject* parent = nullptr);

// On a local network the session's Online follows the reachability from now on; a dial-up
// session is left to its dialer. onChange runs after each change (the main screen's status).
// The following ends with context.
void followReachability(Session& session, NetworkReachability& reachability, QObject* context,
                        std::function<void()> onChange = {});

} // namespace hv::session
