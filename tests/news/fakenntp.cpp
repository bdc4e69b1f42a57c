/*
 * Runs a one-connection scripted NNTP server on its own thread. The constructor binds to a free
 * local port, records it, and starts a thread running `serve` with the listening socket moved onto
 * that thread. `serve` sends the greeting, reads command lines and stores each one under the mutex
 * so `received` can be read from the test thread. It writes whatever the script returns and closes
 * the connection when the answer asks it to. The destructor raises `stop_`, which both loops poll,
 * and joins the thread.
 */
#include "fakenntp.h"

#include <QTcpSocket>

namespace hv::news::test {

FakeNntp::FakeNntp(QByteArray greeting, Script script)
    : greeting_(std::move(greeting)), script_(std::move(script)) {
    server_ = std::make_unique<QTcpServer>();
    server_->listen(QHostAddress::LocalHost, 0);
    port_ = server_->serverPort();
    thread_.reset(QThread::create([this] { serve(); }));
    // The socket work in `serve` runs on this thread, so the listener is moved there before it
    // starts.
    server_->moveToThread(thread_.get());
    thread_->start();
}

FakeNntp::~FakeNntp() {
    stop_ = true;
    thread_->wait();
}

QList<QByteArray> FakeNntp::received() const {
    QMutexLocker lock(&mutex_);
    return received_;
}

void FakeNntp::serve() {
    while (!stop_) {
        if (!server_->waitForNewConnection(50))
            continue;
        std::unique_ptr<QTcpSocket> socket(server_->nextPendingConnection());
        // Detaching the socket from the server means that `server_.reset()` below does not delete
        // it while the `unique_ptr` still owns it.
        socket->setParent(nullptr);
        socket->write(greeting_);
        socket->waitForBytesWritten(2000);
        bool open = true;
        while (open && !stop_ && socket->state() == QAbstractSocket::ConnectedState) {
            if (!socket->canReadLine() && !socket->waitForReadyRead(50))
                continue;
            while (open && socket->canReadLine()) {
                const QByteArray line = socket->readLine().trimmed();
                {
                    QMutexLocker lock(&mutex_);
                    received_ << line;
                }
                FakeAnswer answer = script_(line);
                socket->write(answer.bytes);
                // Drains every queued byte before a requested close, so the client sees the whole
                // answer.
                while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(2000)) {
                }
                if (answer.close) {
                    socket->disconnectFromHost();
                    open = false;
                }
            }
        }
        // Only one connection is served; the listener is destroyed, so later connects are refused.
        server_.reset();
        return; // one connection per fake
    }
}

} // namespace hv::news::test
