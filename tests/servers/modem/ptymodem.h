#pragma once

// A simulated modem on a pseudo-terminal, run as a Python helper for the dialling tests.

#include <QProcess>
#include <QString>

#include <memory>

namespace hv::testserver {

class PtyModem {
public:
    PtyModem() = default;
    ~PtyModem();
    PtyModem(const PtyModem&) = delete;
    PtyModem& operator=(const PtyModem&) = delete;

    // result: "connect", "nocarrier", "busy" or "noanswer", what a dial is answered with.
    bool start(const QString& result);
    void stop();
    // The terminal a dialler opens, once started.
    QString device() const { return device_; }
    QString errorString() const { return error_; }

private:
    std::unique_ptr<QProcess> process_;
    QString device_;
    QString error_;
};

} // namespace hv::testserver
