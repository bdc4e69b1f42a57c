#pragma once

// A scripted NNTP server for faults a real server does not produce: it sends the greeting,
// then answers each command line with what the script returns, on a thread of its own.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QTcpServer>
#include <QThread>

#include <functional>
#include <memory>

namespace hv::news::test {

struct FakeAnswer {
    QByteArray bytes;
    bool close = false; // close the connection after sending
};

class FakeNntp {
public:
    using Script = std::function<FakeAnswer(const QByteArray& command)>;
    FakeNntp(QByteArray greeting, Script script);
    ~FakeNntp();

    quint16 port() const { return port_; }
    QList<QByteArray> received() const;

private:
    void serve();
    QByteArray greeting_;
    Script script_;
    quint16 port_ = 0;
    std::unique_ptr<QThread> thread_;
    std::atomic_bool stop_{false};
    mutable QMutex mutex_;
    QList<QByteArray> received_;
    std::unique_ptr<QTcpServer> server_;
};

} // namespace hv::news::test
