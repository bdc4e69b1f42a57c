/*
 * Runs one dial for a window. DialerT delays the start, and dialTick checks the details, asks for
 * them if needed, and then calls the backend. onStatus turns the backend's reports into ticked
 * steps, a connection, a failure alert or a lost line. busy_ marks a dial in progress and
 * connected_ a line held; both decide which reports count, and every end of a dial clears them.
 */
#include "connection/dialer.h"

#include "connection/dialerrors.h"
#include "connection/log.h"

namespace hv::connection {

Dialer::Dialer(DialBackend& backend, DialDetails details, DialerPorts& ports, QObject* parent)
    : QObject(parent), backend_(backend), details_(std::move(details)), ports_(ports) {
    DialerT.setObjectName(QStringLiteral("DialerT"));
    DialerT.setSingleShot(true);
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    Timer1.setInterval(1000);
    connect(&DialerT, &QTimer::timeout, this, &Dialer::dialTick);
    connect(&Timer1, &QTimer::timeout, this, [this] { ports_.hideAfterConnect(); });
    connect(&backend_, &DialBackend::status, this, &Dialer::onStatus);
}

Dialer::~Dialer() = default;

void Dialer::start(int delayMs) {
    DialerT.start(delayMs);
}

// busy_ is set before the backend's hangUp() and dial(), so the reports that follow are taken as
// this dial's.
void Dialer::dialTick() {
    busy_ = true;
    backend_.hangUp();
    if (details_.entryName.isEmpty()) {
        busy_ = false;
        ports_.alert(QStringLiteral("A Dialup entry has not been selected."),
                     QStringLiteral("Has the administrator select one."), false);
        ports_.unload();
        return;
    }
    if (!details_.complete() || details_.askEveryTime) {
        ports_.askDetails(details_);
        if (!details_.complete()) {
            busy_ = false;
            ports_.unload();
            return;
        }
    }
    qCInfo(lcConnection) << "Dialling";
    backend_.dial(DialRequest{details_.entryName, details_.userName, details_.password,
                              details_.phoneNumber});
}

void Dialer::onStatus(int state, int error) {
    // Disconnected means a lost line when connected, is ignored when no dial is in progress (as
    // after Cancel or hangUp), and is a failed dial otherwise.
    if (state == DialState::Disconnected) {
        if (connected_) {
            connected_ = false;
            busy_ = false;
            Timer1.stop();
            qCInfo(lcConnection) << "The line was lost, error" << error;
            ports_.lineDropped(error);
            return;
        }
        if (!busy_)
            return;
        backend_.hangUp();
        busy_ = false;
        qCInfo(lcConnection) << "The dial failed, error" << error;
        ports_.alert(unableToConnect(error), {}, true);
        return;
    }
    if (!busy_ || connected_)
        return;
    // Connected ticks both the fifth and sixth boxes, so a dial whose backend skips LogonNetwork
    // still shows every step done; stepsChanged fires only when a box is newly ticked.
    static constexpr std::pair<int, int> boxes[] = {
        {DialState::OpenPort, 0},
        {DialState::ConnectDevice, 1},
        {DialState::AllDevicesConnected, 2},
        {DialState::Authenticated, 3},
        {DialState::LogonNetwork, 4},
        {DialState::Connected, 4},
        {DialState::Connected, 5},
    };
    bool changed = false;
    for (const auto& [s, box] : boxes) {
        if (s == state && !steps_[size_t(box)]) {
            steps_[size_t(box)] = true;
            changed = true;
        }
    }
    if (changed)
        Q_EMIT stepsChanged();
    if (state == DialState::Connected) {
        connected_ = true;
        qCInfo(lcConnection) << "Connected";
        ports_.connected();
        Timer1.start();
    }
}

// While a dial runs, Redial only beeps; otherwise the boxes are cleared at once and the dial
// starts 250 ms later.
void Dialer::Redial() {
    if (busy_) {
        ports_.beep();
        return;
    }
    steps_.fill(false);
    Q_EMIT stepsChanged();
    DialerT.start(250);
}

void Dialer::Cancel() {
    DialerT.stop();
    backend_.hangUp();
    busy_ = false;
    connected_ = false;
    ports_.unload();
}

void Dialer::hangUp() {
    DialerT.stop();
    Timer1.stop();
    backend_.hangUp();
    busy_ = false;
    connected_ = false;
}

} // namespace hv::connection
