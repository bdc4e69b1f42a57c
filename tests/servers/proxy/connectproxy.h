#pragma once

// A tiny HTTP proxy on loopback for the tests: it tunnels each CONNECT to the host and port
// asked for, forwards plain requests for an absolute http address, fetches an absolute ftp
// address itself and answers in HTTP, and records all of them, so a test can tell what went
// through it.

#include <QString>
#include <QStringList>

#include <memory>

class QThread;

namespace hv::testserver {

class ConnectProxy {
public:
    // Listening when port() is not 0. Every tunnel and forward goes to realHost (at the port asked
    // for), so tests may ask for names that only the proxy knows, as a real proxy's resolver would.
    explicit ConnectProxy(QString realHost = QStringLiteral("127.0.0.1"));
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy&) = delete;
    ConnectProxy& operator=(const ConnectProxy&) = delete;

    quint16 port() const;
    // "host:port" of every tunnel asked for so far.
    QStringList tunnels() const;
    // The absolute address (without name and password) of every plain request forwarded so far.
    QStringList forwards() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    std::unique_ptr<QThread> thread_;
};

} // namespace hv::testserver
