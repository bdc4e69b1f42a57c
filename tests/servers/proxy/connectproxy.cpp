#include "servers/proxy/connectproxy.h"

#include <QMutex>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace hv::testserver {

struct ConnectProxy::State {
    mutable QMutex mutex;
    QStringList tunnels;
    quint16 port = 0;
    QString realHost;
};

namespace {

// One client: its CONNECT line, then bytes both ways.
void serve(QTcpSocket* client, const std::shared_ptr<ConnectProxy::State>& state) {
    auto* header = new QByteArray;
    QObject::connect(client, &QObject::destroyed, client, [header] { delete header; });
    QObject::connect(client, &QTcpSocket::readyRead, client, [client, header, state] {
        if (client->property("tunnel").toBool())
            return;
        header->append(client->readAll());
        const qsizetype end = header->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> words = header->left(header->indexOf("\r\n")).split(' ');
        const QByteArray rest = header->mid(end + 4);
        if (words.size() < 2 || words[0] != "CONNECT") {
            client->write("HTTP/1.1 405 Only CONNECT\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        const QString target = QString::fromLatin1(words[1]);
        {
            QMutexLocker lock(&state->mutex);
            state->tunnels << target;
        }
        client->setProperty("tunnel", true);
        auto* upstream = new QTcpSocket(client);
        upstream->setProxy(QNetworkProxy::NoProxy);
        QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, rest] {
            client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            if (!rest.isEmpty())
                upstream->write(rest);
            QObject::connect(client, &QTcpSocket::readyRead, upstream,
                             [client, upstream] { upstream->write(client->readAll()); });
            QObject::connect(upstream, &QTcpSocket::readyRead, client,
                             [client, upstream] { client->write(upstream->readAll()); });
            if (client->bytesAvailable())
                upstream->write(client->readAll());
        });
        QObject::connect(upstream, &QTcpSocket::disconnected, client,
                         [client] { client->disconnectFromHost(); });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                         [client](QAbstractSocket::SocketError) {
                             client->write("HTTP/1.1 502 Bad Gateway\r\n\r\n");
                             client->disconnectFromHost();
                         });
        QObject::connect(client, &QTcpSocket::disconnected, upstream,
                         [upstream] { upstream->disconnectFromHost(); });
        const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
        upstream->connectToHost(state->realHost, target.mid(colon + 1).toUShort());
    });
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

} // namespace

ConnectProxy::ConnectProxy(QString realHost)
    : state_(std::make_shared<State>()), thread_(new QThread) {
    state_->realHost = std::move(realHost);
    thread_->start();
    auto* server = new QTcpServer;
    server->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, server, &QObject::deleteLater);
    auto state = state_;
    QMetaObject::invokeMethod(
        server,
        [server, state] {
            QObject::connect(server, &QTcpServer::newConnection, server, [server, state] {
                while (QTcpSocket* c = server->nextPendingConnection())
                    serve(c, state);
            });
            if (server->listen(QHostAddress::LocalHost, 0)) {
                QMutexLocker lock(&state->mutex);
                state->port = server->serverPort();
            }
        },
        Qt::BlockingQueuedConnection);
}

ConnectProxy::~ConnectProxy() {
    thread_->quit();
    thread_->wait();
}

quint16 ConnectProxy::port() const {
    QMutexLocker lock(&state_->mutex);
    return state_->port;
}

QStringList ConnectProxy::tunnels() const {
    QMutexLocker lock(&state_->mutex);
    return state_->tunnels;
}

} // namespace hv::testserver
