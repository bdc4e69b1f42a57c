#pragma once

// One HTTP(S) or FTP transfer into a local file on a worker thread, through libcurl.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace hv::web {

struct TransferRequest {
    QString url;                    // http, https or ftp; anything else is refused
    QString localFile;              // written from its start; created when missing
    bool createExclusively = false; // fail when localFile exists (the first hop of a download)
    QString proxyHost;              // empty: no proxy
    int proxyPort = 0;
    QString ftpUser = QStringLiteral("anonymous");
    QString ftpPassword;        // never logged
    int startTimeoutMs = 35000; // no answer and no data within this: the server is unreachable
    QString caFile;             // extra trusted certificates (tests); empty: the system's
};

enum class TransferEnd {
    Complete,        // a 2xx answer or FTP 226, with the announced length when there was one
    Redirect,        // a 3xx answer with a Location: nothing followed by itself
    Stopped,         // stopped by the caller
    Unreachable,     // no connection, or no answer nor data within the start time-out
    HttpError,       // an answer other than 2xx or 3xx (status holds it)
    FtpFileMissing,  // FTP 550
    FtpLoginRefused, // FTP 530
    Incomplete,      // the connection ended before the whole file arrived
    Failed,          // anything else (detail holds the library's text)
};

struct TransferResult {
    TransferEnd end = TransferEnd::Failed;
    long status = 0;       // last HTTP status or FTP reply
    qint64 bytes = 0;      // body bytes written to the file
    qint64 announced = -1; // the size the server announced, -1 when none
    QString location;      // for Redirect: the absolute address to go on to
    QString detail;
};

// Progress as the worker sees it: called on the worker thread, often.
struct TransferObserver {
    // A reply line from the server: an HTTP status or header line, an FTP control reply.
    std::function<void(const QByteArray& line)> replyLine;
    // Body bytes so far and the announced total (-1 unknown).
    std::function<void(qint64 bytes, qint64 total)> progress;
};

// Runs one transfer to its end on the calling thread. stop may be set from any thread; the
// transfer then ends promptly with TransferEnd::Stopped. Redirects are not followed.
TransferResult runTransfer(const TransferRequest& request, const std::atomic<bool>& stop,
                           const TransferObserver& observer = {});

// runTransfer on a worker thread, reporting on the thread that owns this object. Progress is
// passed on at most every 100 ms, always once more before finished. Destroying the object
// stops the transfer and waits for the worker.
class Transfer : public QObject {
    Q_OBJECT
public:
    explicit Transfer(QObject* parent = nullptr);
    ~Transfer() override;

    void start(const TransferRequest& request);
    void stop();
    bool running() const { return worker_.joinable() && !finished_; }

Q_SIGNALS:
    void replyLine(const QByteArray& line);
    void progressed(qint64 bytes, qint64 total);
    void finished(const hv::web::TransferResult& result);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    bool finished_ = false;
};

} // namespace hv::web
