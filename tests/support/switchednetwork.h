#pragma once

// A network whose reachability a test switches by hand.

#include "session/reachability.h"

namespace hv::session {

class SwitchedNetwork final : public NetworkReachability {
public:
    bool online() const override { return online_; }
    void set(bool online) {
        online_ = online;
        Q_EMIT onlineChanged(online);
    }

private:
    bool online_ = true;
};

} // namespace hv::session
