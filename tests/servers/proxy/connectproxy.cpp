/*
 * Runs an HTTP proxy for the tests on a thread of its own. A QTcpServer on a system-chosen
 * loopback port hands each client to serve, which reads the request header. A CONNECT is
 * tunnelled, an ftp address is fetched with libcurl, and a plain http request is rewritten and
 * forwarded. Every upstream connection goes to realHost whatever host the client named, and only
 * the port is kept. The port and the tunnels and forwards seen live in a shared State that the
 * accessors read under its mutex from the test's thread.
 */
#include "servers/proxy/connectproxy.h"

#include <QMutex>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

namespace hv::testserver {

// tunnels, forwards and port change only under the mutex; realHost is set before the server starts
// and is only read after that.
struct ConnectProxy::State {
    mutable QMutex mutex;
    QStringList tunnels;
    QStringList forwards;
    quint16 port = 0;
    QString realHost;
};

namespace {

// Bytes both ways between the client and its upstream once the first request is on its way;
// first is sent upstream as soon as the connection stands.
void pipe(QTcpSocket* client, const QString& host, quint16 port, const QByteArray& greeting,
          const QByteArray& first) {
    // As a child of client, upstream is deleted with the client; NoProxy keeps the proxy from
    // sending its own traffic through an application proxy.
    auto* upstream = new QTcpSocket(client);
    upstream->setProxy(QNetworkProxy::NoProxy);
    // The greeting (the 200 for a CONNECT) and the first request are sent, and the relaying is
    // wired, only once upstream is connected. Bytes the client sent in the meantime are still
    // buffered and are flushed right after, so none are lost.
    QObject::connect(upstream, &QTcpSocket::connected, client, [client, upstream, greeting, first] {
        if (!greeting.isEmpty())
            client->write(greeting);
        if (!first.isEmpty())
            upstream->write(first);
        QObject::connect(client, &QTcpSocket::readyRead, upstream,
                         [client, upstream] { upstream->write(client->readAll()); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        if (client->bytesAvailable())
            upstream->write(client->readAll());
    });
    // Whatever upstream still holds is passed on before the client is closed.
    QObject::connect(upstream, &QTcpSocket::disconnected, client, [client, upstream] {
        client->write(upstream->readAll());
        client->disconnectFromHost();
    });
    QObject::connect(upstream, &QTcpSocket::errorOccurred, client,
                     [client, upstream](QAbstractSocket::SocketError) {
                         // Errors once the connection stands, and the server closing, pass
                         // silently; any other error while not connected, such as a refused
                         // connect, gets a 502.
                         if (upstream->state() == QAbstractSocket::ConnectedState ||
                             upstream->error() == QAbstractSocket::RemoteHostClosedError)
                             return;
                         client->write("HTTP/1.1 502 Bad Gateway\r\n\r\n");
                         client->disconnectFromHost();
                     });
    QObject::connect(client, &QTcpSocket::disconnected, upstream,
                     [upstream] { upstream->disconnectFromHost(); });
    upstream->connectToHost(host, port);
}

// A plain request for an absolute address, rewritten for the server itself: the path alone on
// the request line, and one request per connection so each one is seen here.
QByteArray originRequest(const QList<QByteArray>& words, const QByteArray& header,
                         const QUrl& url) {
    QByteArray out = words[0] + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (url.path().isEmpty())
        out += '/';
    out += ' ' + (words.size() > 2 ? words[2] : QByteArray("HTTP/1.1")) + "\r\n";
    // Header lines after the request line are copied with CRLF. Blank lines and the Connection,
    // Proxy-Connection and Keep-Alive lines are dropped in any letter case, and a single
    // "Connection: close" is added.
    for (const QByteArray& line : header.split('\n').mid(1)) {
        const QByteArray l = line.trimmed();
        const QByteArray name = l.left(l.indexOf(':')).toLower();
        if (l.isEmpty() || name == "connection" || name == "proxy-connection" ||
            name == "keep-alive")
            continue;
        out += l + "\r\n";
    }
    return out + "Connection: close\r\n\r\n";
}

// libcurl write callback: appends each chunk to the QByteArray given as WRITEDATA and reports
// every byte as taken, so the transfer goes on.
size_t collect(char* data, size_t size, size_t count, void* into) {
    static_cast<QByteArray*>(into)->append(data, qsizetype(size * count));
    return size * count;
}

// What an HTTP proxy answers to a GET for an ftp address: it fetches the file itself, logging on
// with the name and password the address carries (anonymous when none), and sends it back in
// HTTP; a missing file is a 404 with a page of its own, any other failure a 502.
QByteArray fetchFtp(const QString& realHost, const QUrl& asked) {
    // The host is replaced by realHost, and the credentials move from the URL into libcurl's user
    // name and password options.
    QUrl url(asked);
    url.setHost(realHost);
    url.setUserInfo({});
    const QByteArray address = url.toEncoded();
    const QByteArray user = asked.userName(QUrl::FullyDecoded).isEmpty()
                                ? QByteArray("anonymous")
                                : asked.userName(QUrl::FullyDecoded).toUtf8();
    const QByteArray password = asked.password(QUrl::FullyDecoded).toUtf8();
    QByteArray body;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    // An empty proxy string keeps libcurl from using a proxy from the environment; with EPSV off,
    // passive transfers use PASV.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    QByteArray status = "200 OK";
    // Example: a missing file gives 404 with a fixed page, and a transfer that passes the 10 s
    // limit gives 502. The Content-Length matches the body that is sent.
    if (code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_FTP_COULDNT_RETR_FILE) {
        status = "404 Not Found";
        body = "<html><body>The file is not on the FTP server.</body></html>";
    } else if (code != CURLE_OK) {
        status = "502 Bad Gateway";
        body = "<html><body>The FTP server failed.</body></html>";
    }
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// One client: a CONNECT line and then bytes both ways, or one plain request forwarded.
void serve(QTcpSocket* client, const std::shared_ptr<ConnectProxy::State>& state) {
    // The header buffer lives on the heap so the handler can grow it across readyRead calls; it is
    // freed when the client object is destroyed.
    auto* header = new QByteArray;
    QObject::connect(client, &QObject::destroyed, client, [header] { delete header; });
    QObject::connect(client, &QTcpSocket::readyRead, client, [client, header, state] {
        // Once a request has been handled, later bytes belong to pipe or to nobody, so this
        // handler ignores them.
        if (client->property("served").toBool())
            return;
        header->append(client->readAll());
        const qsizetype end = header->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Nothing happens until the blank line that ends the header arrives; bytes after it, rest,
        // go on as the start of the tunnel data or the body.
        const QList<QByteArray> words = header->left(header->indexOf("\r\n")).split(' ');
        const QByteArray rest = header->mid(end + 4);
        if (words.size() >= 2 && words[0] == "CONNECT") {
            const QString target = QString::fromLatin1(words[1]);
            {
                QMutexLocker lock(&state->mutex);
                state->tunnels << target;
            }
            client->setProperty("served", true);
            const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
            // The port is the text after the last colon of the target, so "example.org:443" gives
            // 443, yet the connection goes to realHost.
            pipe(client, state->realHost, target.mid(colon + 1).toUShort(),
                 "HTTP/1.1 200 Connection established\r\n\r\n", rest);
            return;
        }
        const QUrl url(QString::fromLatin1(words.value(1)), QUrl::StrictMode);
        if (words.size() >= 2 && url.isValid() && url.scheme() == QLatin1String("ftp")) {
            {
                QMutexLocker lock(&state->mutex);
                // The address is recorded without its user info, so the list carries no password.
                state->forwards << url.toString(QUrl::RemoveUserInfo);
            }
            client->setProperty("served", true);
            client->write(fetchFtp(state->realHost, url));
            client->disconnectFromHost();
            return;
        }
        // Anything else, an https address or a malformed request line among them, gets a 400 and
        // is closed.
        if (words.size() < 2 || !url.isValid() || url.scheme() != QLatin1String("http")) {
            client->write("HTTP/1.1 400 Bad Request\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        {
            QMutexLocker lock(&state->mutex);
            state->forwards << url.toString();
        }
        client->setProperty("served", true);
        // url.port(80) gives 80 when the address names no port.
        pipe(client, state->realHost, quint16(url.port(80)), {},
             originRequest(words, header->left(end), url) + rest);
    });
    // deleteLater on disconnect frees the client, its upstream child and the header buffer.
    QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
}

} // namespace

ConnectProxy::ConnectProxy(QString realHost)
    : state_(std::make_shared<State>()), thread_(new QThread) {
    state_->realHost = std::move(realHost);
    thread_->start();
    // The server is made here, moved to the proxy thread and set up there by a blocking call, so
    // port() already holds a value when the constructor returns. That value is 0 if listen failed.
    auto* server = new QTcpServer;
    server->moveToThread(thread_.get());
    // The server is deleted once the thread finishes.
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
    // Quitting finishes the thread, which deletes the server; the wait makes sure the thread has
    // stopped before its QThread object is destroyed.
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

QStringList ConnectProxy::forwards() const {
    QMutexLocker lock(&state_->mutex);
    return state_->forwards;
}

} // namespace hv::testserver
