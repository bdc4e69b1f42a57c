#pragma once

// One dial from start to end: the details it needs, the six steps it shows, Redial and Cancel.

#include "connection/dialbackend.h"

#include <QObject>
#include <QTimer>

#include <array>

namespace hv::connection {

struct DialDetails {
    QString entryName;
    QString userName;
    QString password;
    QString phoneNumber;
    bool askEveryTime = false;
    bool complete() const {
        return !userName.isEmpty() && !password.isEmpty() && !phoneNumber.isEmpty();
    }
};

// What a dial needs from the window that shows it.
class DialerPorts {
public:
    virtual ~DialerPorts() = default;
    // The system message box; error true shows the error icon, otherwise information.
    virtual void alert(const QString& line1, const QString& line2, bool error) = 0;
    // Asks for the details (they arrive filled with the stored ones); the answer may leave them
    // unchanged.
    virtual void askDetails(DialDetails& details) = 0;
    virtual void beep() = 0;
    // The connection is made: the session is online and its clock counts.
    virtual void connected() = 0;
    // A second after the connection: the window gets out of the way.
    virtual void hideAfterConnect() = 0;
    // The line was lost while online.
    virtual void lineDropped(int error) = 0;
    // The dial ended without a connection and without a failure to show (unload).
    virtual void unload() = 0;
};

inline constexpr int DialStepCount = 6;

class Dialer final : public QObject {
    Q_OBJECT
public:
    Dialer(DialBackend& backend, DialDetails details, DialerPorts& ports,
           QObject* parent = nullptr);
    ~Dialer() override;

    // Starts a dial a moment later, as the window's load does.
    void start(int delayMs = 250);
    void Redial();
    void Cancel();
    // Ends the connection, as a hang-up from outside does.
    void hangUp();

    bool busy() const { return busy_; }
    bool isConnected() const { return connected_; }
    const std::array<bool, DialStepCount>& steps() const { return steps_; }
    const DialDetails& details() const { return details_; }

Q_SIGNALS:
    void stepsChanged();

private:
    void dialTick();
    void onStatus(int state, int error);

    DialBackend& backend_;
    DialDetails details_;
    DialerPorts& ports_;
    QTimer DialerT;
    QTimer Timer1;
    std::array<bool, DialStepCount> steps_{};
    bool busy_ = false;
    bool connected_ = false;
};

} // namespace hv::connection
