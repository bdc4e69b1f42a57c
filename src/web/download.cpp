/*
 * Drives one download from start to close: start makes a private temporary folder, and each hop
 * hands a TransferRequest to the Transfer, whose signals come back here as reply lines, progress
 * and one final TransferResult. onFinished then follows an allowed redirect with a new hop, turns
 * a failure into a message through fail, or hands a whole file on to be stored, played or both.
 * Storing runs on the storing_ thread and returns through a queued call to afterStore on this
 * object's thread. done_ makes later transfer signals do nothing once an outcome is chosen, and
 * ended_ makes end's cleanup, ports_.finish and the ended signal happen at most once.
 */
#include "web/download.h"

#include "scrapbook/storedfiles.h"

#include <QDir>
#include <QLoggingCategory>
#include <QUrl>

#include <chrono>

namespace hv::web {

// Declares the category defined in downloadtransfer.cpp, so failures logged here share the
// transfer's category.
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)

namespace {

QString text(const char* s) {
    return QString::fromUtf8(s);
}

// Second line for failures after which fail deletes the private folder along with any partial
// file.
const char* const NothingKept = "Nothing has been kept.";

// The stored-files file is opened exclusively by whoever writes to it; another window may hold
// it for a moment.
hv::Result<QString> storeWithRetries(const QString& filesPath, const QString& path,
                                     const QString& name) {
    // Five attempts in all: one here and up to four more, 200 ms apart, while the result is an
    // error. A lock held for under about 0.8 s is waited out; after that the last error is
    // returned to the caller.
    hv::Result<QString> result = scrapbook::StoreFileItem(filesPath, path, name);
    for (int attempt = 1; !result && attempt < 5; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        result = scrapbook::StoreFileItem(filesPath, path, name);
    }
    return result;
}

} // namespace

Download::Download(DownloadSpec spec, DownloadPorts& ports, dialogs::MessageBox& messages,
                   QObject* parent)
    : QObject(parent), spec_(std::move(spec)), ports_(ports), messages_(messages) {
    // These connections are the only way transfer events reach this object; Transfer emits them on
    // its own thread through queued calls.
    connect(&transfer_, &Transfer::replyLine, this, &Download::onReplyLine);
    connect(&transfer_, &Transfer::progressed, this, &Download::onProgress);
    connect(&transfer_, &Transfer::finished, this, &Download::onFinished);
}

Download::~Download() {
    // Asks the transfer worker to end, then joins a storing thread still running, since that
    // thread's lambda reads this object's members.
    transfer_.stop();
    if (storing_.joinable())
        storing_.join();
}

void Download::start() {
    // The work folder may not exist yet; if it cannot be made, the QTemporaryDir below is invalid
    // and the download fails before any transfer.
    QDir().mkpath(spec_.workFolder);
    // A folder of its own per download: two downloads of one name never meet, and nobody can
    // place a file or link where the transfer will write.
    workDir_ = std::make_unique<QTemporaryDir>(spec_.workFolder + QLatin1Char('/') +
                                               spec_.userNumber + QStringLiteral("-XXXXXX"));
    if (!workDir_->isValid()) {
        fail(text("The download of ") + spec_.address.fileName +
                 text(" cannot start: the temporary folder cannot be written."),
             {}, QStringLiteral("3087"));
        return;
    }
    // The working copy keeps the parsed, safe name inside the private folder, e.g.
    // <workFolder>/<userNumber>-ab12Cd/report.pdf.
    workingFile_ = workDir_->filePath(spec_.address.fileName);
    startHop(spec_.address.url, true);
}

void Download::startHop(const QString& url, bool first) {
    currentUrl_ = url;
    TransferRequest request;
    request.url = url;
    request.localFile = workingFile_;
    // Only the first hop creates the file exclusively; later hops write to the same path, which
    // the transfer truncates.
    request.createExclusively = first;
    // A redirect may lead to an excepted host, or away from one.
    if (!spec_.proxyExceptions.excepted(QUrl(url).host())) {
        // An excepted host leaves proxyHost empty, which the transfer takes as a direct
        // connection.
        request.proxyHost = spec_.proxyHost;
        request.proxyPort = spec_.proxyPort;
    }
    request.ftpPassword = spec_.ftpPassword;
    // Any URL beginning with "ftp", in any case, gets the FTP start timeout.
    const bool ftp = url.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive);
    request.startTimeoutMs = ftp ? spec_.ftpStartTimeoutMs : spec_.httpStartTimeoutMs;
    request.caFile = spec_.caFile;
    // Straight from an FTP server the data is the file; a proxy answers with a status first.
    answered_ = ftp && request.proxyHost.isEmpty();
    transfer_.start(request);
}

void Download::onReplyLine(const QByteArray& line) {
    if (done_)
        return;
    // Each hop's status line resets answered_: "HTTP/1.1 302 Found" gives 302 and false, so a
    // redirect body shows no figures; "HTTP/1.1 200 OK" gives true.
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> words = line.split(' ');
        const int status = words.size() > 1 ? words[1].toInt() : 0;
        answered_ = status >= 200 && status < 300;
        ports_.showStatus(text("Found Server . . ."));
        return;
    }
    // Other lines are read as FTP replies by their three-digit code; codes not listed leave the
    // status text unchanged.
    const QByteArray code = line.left(3);
    if (code == "220")
        ports_.showStatus(text("Anonymous login OK."));
    else if (code == "331")
        ports_.showStatus(text("Guest OK"));
    else if (code == "230")
        ports_.showStatus(text("Logged In"));
    else if (code == "227")
        ports_.showStatus(text("Passive connection OK"));
    else if (code == "150" || code == "125")
        ports_.showStatus(text("Receiving file"));
}

void Download::onProgress(qint64 bytes, qint64 total) {
    if (done_ || !answered_)
        return;
    // A negative total means the size is unknown and leaves the shown total as it was.
    if (total >= 0)
        ports_.showTotal(kilobytesText(total));
    if (bytes <= 0)
        return;
    // The rate clock starts at the first nonzero count, so connection setup does not lower the
    // rate.
    if (received_ == 0)
        sinceFirstData_.start();
    received_ = bytes;
    ports_.showReceived(kilobytesText(bytes));
    const QString rate = rateText(bytes, sinceFirstData_.elapsed());
    if (!rate.isEmpty())
        ports_.showRate(rate);
}

void Download::onFinished(const TransferResult& result) {
    if (done_)
        return;
    const QString& name = spec_.address.fileName;
    switch (result.end) {
    case TransferEnd::Complete:
        storeDownload();
        return;
    case TransferEnd::Redirect:
        // redirects_ counts over the whole download: with maxRedirects 5, the sixth redirect
        // fails.
        if (++redirects_ > spec_.maxRedirects) {
            fail(text("The download of ") + name + text(" was sent on too many times."),
                 text(NothingKept), QStringLiteral("3087"));
            return;
        }
        // Every redirect target passes the ports' filter before another hop; only Allowed goes on,
        // into the same working file.
        switch (ports_.check(result.location)) {
        case AddressVerdict::Allowed:
            startHop(result.location, false);
            return;
        case AddressVerdict::Blocked:
            ports_.logRefused(result.location);
            fail(text("The site you have requested has unsuitable material."), {},
                 QStringLiteral("3080"));
            return;
        case AddressVerdict::NotPredefined:
            fail(text("The site you are trying to go to is not in your predefined site list."), {},
                 QStringLiteral("3083"));
            return;
        }
        return;
    case TransferEnd::Stopped:
        // A Stopped result following stop() is dropped by the done_ check above, so this case is
        // reached only when done_ was not yet set, and it closes without a message.
        done_ = true;
        end();
        return;
    case TransferEnd::Unreachable:
        fail(text("Server cannot be reached or is too busy to download ") + name, {},
             QStringLiteral("3087"));
        return;
    case TransferEnd::FtpFileMissing:
        fail(text("The file you want no longer exists on this server."), {},
             QStringLiteral("3088"));
        return;
    case TransferEnd::FtpLoginRefused:
        fail(text("Your IP Adress cannot be resloved by a DNS."),
             text("Either your DNS is to slow or your domain is not registered."),
             QStringLiteral("3089"));
        return;
    case TransferEnd::HttpError:
        // 404 and 410 read as a missing file; any other status is shown with its number, e.g.
        // "(403)".
        if (result.status == 404 || result.status == 410) {
            fail(text("The file you want no longer exists on this server."), {},
                 QStringLiteral("3088"));
        } else {
            fail(text("The server did not send ") + name + text(" (") +
                     QString::number(result.status) + text(")."),
                 text(NothingKept), QStringLiteral("3087"));
        }
        return;
    case TransferEnd::Incomplete:
        fail(text("The download of ") + name + text(" was cut off before the whole file arrived."),
             text(NothingKept), QStringLiteral("3087"));
        return;
    case TransferEnd::Failed:
        qCWarning(lcTransfer) << "download failed:" << result.detail;
        fail(text("The download of ") + name + text(" failed: ") + result.detail, text(NothingKept),
             QStringLiteral("3087"));
        return;
    }
}

bool Download::stop() {
    if (done_)
        return true;
    // Before any data has arrived no confirmation is asked; a No answer returns false and the
    // transfer goes on.
    if (dataArrived() &&
        messages_.showMessage(dialogs::StyleYesNo,
                              text("Are you sure you want to stop this download."), {}, {},
                              QStringLiteral("3090")) != dialogs::AnswerYes)
        return false;
    if (done_) // it ended while the question was up
        return true;
    // done_ is set before stopping so the Stopped result that follows is ignored and the window
    // closes from here.
    done_ = true;
    transfer_.stop();
    end();
    return true;
}

void Download::storeDownload() {
    // Set first, so progress or reply signals still queued are ignored while the file is stored or
    // played.
    done_ = true;
    if (spec_.choice.save)
        storeThen(true);
    else
        play(false);
}

void Download::storeThen(bool playAfter) {
    // Storing a large file takes a while: off the window's thread.
    storing_ = std::thread([this, playAfter] {
        hv::Result<QString> name =
            storeWithRetries(spec_.userFilesPath, workingFile_, spec_.address.fileName);
        // The result goes back through a queued call, so afterStore and every message run on this
        // object's thread.
        QMetaObject::invokeMethod(
            this, [this, name, playAfter] { afterStore(name, playAfter); }, Qt::QueuedConnection);
    });
}

void Download::afterStore(const hv::Result<QString>& name, bool playAfter) {
    // The thread has already posted this call as its last step, so the join does not wait long.
    if (storing_.joinable())
        storing_.join();
    if (!name) {
        messages_.showMessage(dialogs::StyleOk, name.error().display(), {}, {},
                              QStringLiteral("2999"));
    } else {
        ports_.stored(*name);
    }
    // play learns whether the store succeeded; after a failed store it asks again whether to keep
    // the file.
    if (playAfter && spec_.choice.play) {
        play(name.ok());
        return;
    }
    // The notice is shown only when nothing is played afterwards.
    if (name)
        messages_.showNotice(dialogs::StyleOk,
                             *name + text(" has been downloaded into the scrapbook."));
    end();
}

void Download::play(bool saved) {
    const QString& name = spec_.address.fileName;
    // Judged from the received content and from the name, so a harmless-looking name with runnable
    // content is refused.
    if (!checkPlayable(workingFile_, name).playable) {
        const QString why = text("Only documents, pictures, sounds and videos are opened.");
        if (saved) {
            messages_.showMessage(
                dialogs::StyleOk,
                name + text(" has been kept in the scrapbook but cannot be played."), why);
            end();
            return;
        }
        if (messages_.showMessage(dialogs::StyleYesNo, name + text(" cannot be played."), why,
                                  text("Do you wish to keep it in your scrapbook?")) ==
            dialogs::AnswerYes) {
            // playAfter false, so afterStore ends without playing again.
            storeThen(false);
            return;
        }
        end();
        return;
    }
    // The viewer reads the working copy after we are gone; the session's end removes it.
    workDir_->setAutoRemove(false);
    if (!ports_.openFile(workingFile_))
        ports_.showProblem();
    end();
}

void Download::fail(const QString& line1, const QString& line2, const QString& help) {
    done_ = true;
    // Resetting workDir_ deletes the private folder with any partial file before the message is
    // shown.
    workDir_.reset();
    messages_.showMessage(dialogs::StyleOk, line1, line2, {}, help);
    end();
}

void Download::end() {
    // A second route to the end, such as a Stopped result after a failure, does nothing here.
    if (ended_)
        return;
    ended_ = true;
    // After a store or a failure the working copy is removed here; after play it is kept.
    if (workDir_ && workDir_->autoRemove())
        workDir_.reset();
    ports_.finish();
    Q_EMIT ended();
}

} // namespace hv::web
