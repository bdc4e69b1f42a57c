#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace hv::testserver {

// A small HTTP(S) server for the tests (http_server.py beside this file), started on a loopback
// address and a free port; it serves files from a folder plus the routes the script lists
// (redirects, status codes, slow, chunked and cut bodies, large streams, meta refresh, echo).
// Stopped by its process id when this object goes.
class HttpServer {
public:
    struct Options {
        QString host = QStringLiteral("127.0.0.1"); // any 127.x.y.z address
        QString root;                               // folder served; empty: a fresh temporary one
        QString certificateFile;                    // PEM; with keyFile, serve HTTPS
        QString keyFile;
    };

    HttpServer();
    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Starts the server and waits until it listens. False (and errorText()) when it did not.
    bool start();
    void stop();

    bool isRunning() const;
    QString errorText() const { return error_; }
    QString host() const { return options_.host; }
    quint16 port() const { return port_; }
    QString root() const { return options_.root; }
    // "http://host:port" + path (https when serving TLS); path starts with "/".
    QString url(const QString& path) const;

    // Puts a file under the served folder (sub-folders made as needed); contentType, when given,
    // is what the server announces for it.
    bool addFile(const QString& relativePath, const QByteArray& content,
                 const QByteArray& contentType = {});

    // A self-signed certificate for localhost and 127.0.0.1 kept with these sources, for HTTPS.
    static QString testCertificateFile();
    static QString testKeyFile();

private:
    Options options_;
    std::unique_ptr<QTemporaryDir> ownRoot_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
};

} // namespace hv::testserver
