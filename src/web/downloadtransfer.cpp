/*
 * Runs one libcurl transfer on a worker thread and reports back to the owning object's thread.
 * runTransfer opens the local file and sets up an easy handle whose three callbacks share a Run as
 * context; it then performs the transfer and turns libcurl's code, the HTTP status and the byte
 * counts into one TransferEnd. Transfer owns the worker: start stops and joins any earlier one,
 * then runs runTransfer with a fresh stop flag and posts reply lines, throttled progress and the
 * final result as queued signals. stop only sets that flag; the progress callback checks it and
 * aborts.
 */
#include "web/downloadtransfer.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace hv::web {

// Debug messages, such as the one at the end of runTransfer, are off unless enabled by logging
// rules.
Q_LOGGING_CATEGORY(lcTransfer, "halvoran.web.downloads", QtInfoMsg)

namespace {

void initialiseLibrary() {
    static std::once_flag once;
    // call_once keeps the process-wide libcurl setup to a single, thread-safe call.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lives on runTransfer's stack for the whole perform call; written counts only bytes that reached
// the file.
struct Run {
    const TransferRequest& request;
    const std::atomic<bool>& stop;
    const TransferObserver& observer;
    CURL* curl = nullptr;
    int fd = -1;
    bool http = true;
    qint64 written = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    bool timedOut = false;
    QElapsedTimer clock = {};
};

size_t onWrite(char* data, size_t size, size_t count, void* context) {
    auto* run = static_cast<Run*>(context);
    const size_t n = size * count;
    if (run->http) {
        // The bodies of redirects and error pages are not the file.
        long code = 0;
        curl_easy_getinfo(run->curl, CURLINFO_RESPONSE_CODE, &code);
        // Returning n unwritten tells libcurl the body was consumed while discarding it, so
        // written stays 0 for such replies.
        if (code < 200 || code >= 300)
            return n;
    }
    size_t done = 0;
    // Loops over short writes and interrupted calls; returning 0 makes libcurl abort, and
    // writeFailed then decides the result.
    while (done < n) {
        const ssize_t w = ::write(run->fd, data + done, n - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            run->writeFailed = true;
            run->writeErrno = errno;
            return 0;
        }
        done += size_t(w);
    }
    run->written += qint64(n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* run = static_cast<Run*>(context);
    const size_t n = size * count;
    if (run->observer.replyLine) {
        // Every reply line passes here, HTTP headers and FTP server replies alike; the blank line
        // ending HTTP headers is dropped.
        const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
        if (!line.isEmpty())
            run->observer.replyLine(line);
    }
    return n;
}

int onProgress(void* context, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto* run = static_cast<Run*>(context);
    // A nonzero return makes libcurl abort the transfer.
    if (run->stop.load())
        return 1;
    // Only the start is guarded: once data flows, a stalled transfer waits for the user.
    if (run->written == 0 && run->clock.elapsed() > run->request.startTimeoutMs) {
        run->timedOut = true;
        return 1;
    }
    if (run->observer.progress)
        run->observer.progress(run->written, total > 0 ? qint64(total) : -1);
    return 0;
}

TransferEnd endOf(CURLcode code, long status) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return TransferEnd::Unreachable;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM:
        return TransferEnd::Incomplete;
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return TransferEnd::FtpFileMissing;
    case CURLE_FTP_COULDNT_RETR_FILE:
        // A 550 reply means the file is missing; other retrieval failures stay generic.
        return status == 550 ? TransferEnd::FtpFileMissing : TransferEnd::Failed;
    case CURLE_LOGIN_DENIED:
        return TransferEnd::FtpLoginRefused;
    default:
        return TransferEnd::Failed;
    }
}

} // namespace

TransferResult runTransfer(const TransferRequest& request, const std::atomic<bool>& stop,
                           const TransferObserver& observer) {
    initialiseLibrary();
    TransferResult result;
    Run run{request, stop, observer};
    const bool ftp = request.url.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    // An HTTP proxy fetches an ftp address itself and answers in HTTP: its status decides, and
    // an error page it sends is not the file.
    run.http = !ftp || !request.proxyHost.isEmpty();

    const QByteArray localFile = request.localFile.toLocal8Bit();
    // Owner only and never executable, whatever arrives.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW |
                      (request.createExclusively ? O_EXCL : 0);
    run.fd = ::open(localFile.constData(), flags, 0600);
    if (run.fd < 0) {
        result.detail = QString::fromLocal8Bit(std::strerror(errno));
        return result;
    }

    run.curl = curl_easy_init();
    if (!run.curl) {
        ::close(run.fd);
        result.detail = QStringLiteral("the transfer library could not start");
        return result;
    }
    CURL* curl = run.curl;
    const QByteArray url = request.url.toUtf8();
    const QByteArray proxy =
        request.proxyHost.isEmpty()
            ? QByteArray()
            : (request.proxyHost + QLatin1Char(':') + QString::number(request.proxyPort)).toUtf8();
    const QByteArray user = request.ftpUser.toUtf8();
    const QByteArray password = request.ftpPassword.toUtf8();
    const QByteArray caFile = request.caFile.toLocal8Bit();

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Redirects come back to Download as results, so every target passes its filter before the
    // next hop.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An empty proxy also keeps the environment's proxy variables out: the suite's settings rule.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());
    // The connect timeout matches the start timeout; onProgress then guards the time until the
    // first byte.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.startTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Halvoran/3.0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &run);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &run);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &run);
    if (ftp) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L); // plain passive mode (227)
    }
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

    run.clock.start();
    const CURLcode code = curl_easy_perform(curl);
    ::close(run.fd);

    result.bytes = run.written;
    // Read before cleanup, which frees the handle and the location string it owns.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t announced = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK)
        result.announced = announced;
    char* location = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
        result.location = QString::fromUtf8(location);
    result.detail = QString::fromUtf8(curl_easy_strerror(code));
    curl_easy_cleanup(curl);

    // A last report bypasses no throttle here; Transfer still posts one more after the result.
    if (observer.progress)
        observer.progress(result.bytes, result.announced);
    // Order decides: a stop wins over everything, then the start timeout, a write failure,
    // libcurl's code, and the HTTP status. E.g. 302 with a Location is Redirect, 302 without is
    // HttpError, and 200 announcing 10000 bytes but writing 8000 is Incomplete.
    if (stop.load()) {
        result.end = TransferEnd::Stopped;
    } else if (run.timedOut) {
        result.end = TransferEnd::Unreachable;
    } else if (run.writeFailed) {
        result.end = TransferEnd::Failed;
        result.detail = QString::fromLocal8Bit(std::strerror(run.writeErrno));
    } else if (code != CURLE_OK) {
        result.end = endOf(code, result.status);
    } else if (run.http && result.status >= 300 && result.status < 400) {
        result.end = result.location.isEmpty() ? TransferEnd::HttpError : TransferEnd::Redirect;
    } else if (run.http && (result.status < 200 || result.status >= 300)) {
        result.end = TransferEnd::HttpError;
    } else if (result.announced >= 0 && result.bytes != result.announced) {
        result.end = TransferEnd::Incomplete;
    } else {
        result.end = TransferEnd::Complete;
    }
    qCDebug(lcTransfer) << "transfer ended" << int(result.end) << result.status << result.bytes;
    return result;
}

// Each run gets its own flag; the worker holds it by shared pointer, so replacing shared_ never
// frees a flag still in use.
struct Transfer::Shared {
    std::atomic<bool> stop{false};
};

Transfer::Transfer(QObject* parent) : QObject(parent), shared_(std::make_shared<Shared>()) {}

Transfer::~Transfer() {
    shared_->stop = true;
    if (worker_.joinable())
        worker_.join();
}

void Transfer::start(const TransferRequest& request) {
    // At most one worker runs: the old one is stopped and joined before the flag is replaced.
    if (worker_.joinable()) {
        shared_->stop = true;
        worker_.join();
    }
    shared_ = std::make_shared<Shared>();
    finished_ = false;
    worker_ = std::thread([this, request, shared = shared_] {
        QElapsedTimer sincePost;
        sincePost.start();
        TransferObserver observer;
        observer.replyLine = [this](const QByteArray& line) {
            QMetaObject::invokeMethod(
                this, [this, line] { Q_EMIT replyLine(line); }, Qt::QueuedConnection);
        };
        // Progress is posted at most once per 100 ms; sincePost lives in the worker lambda for the
        // whole run.
        observer.progress = [this, &sincePost](qint64 bytes, qint64 total) {
            if (sincePost.elapsed() < 100)
                return;
            sincePost.restart();
            QMetaObject::invokeMethod(
                this, [this, bytes, total] { Q_EMIT progressed(bytes, total); },
                Qt::QueuedConnection);
        };
        const TransferResult result = runTransfer(request, shared->stop, observer);
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // The final figures are always sent, unthrottled, just before finished.
                finished_ = true;
                Q_EMIT progressed(result.bytes, result.announced);
                Q_EMIT finished(result);
            },
            Qt::QueuedConnection);
    });
}

void Transfer::stop() {
    // The worker ends at its next progress callback and reports Stopped through finished.
    shared_->stop = true;
}

} // namespace hv::web
