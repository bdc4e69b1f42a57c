#pragma once

// The logic of one download window: the transfer, its redirects and time-outs, the figures the
// window shows, Stop, and what happens to the file once it has arrived whole.

#include "core/error.h"
#include "dialogs/messagebox.h"
#include "session/proxyexceptions.h"
#include "web/downloadfile.h"
#include "web/downloadtransfer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace hv::web {

struct DownloadChoice {
    bool play = false; // open with the desktop's viewer once it has arrived
    bool save = true;  // keep it in the stored files
};

struct DownloadSpec {
    DownloadAddress address;
    DownloadChoice choice;
    QString workFolder;    // the user's own temporary folder
    QString userNumber;    // working copies begin with it
    QString userFilesPath; // the stored-files file
    QString proxyHost;     // empty: direct
    int proxyPort = 0;
    session::ProxyExceptions proxyExceptions; // hosts reached direct, checked on every hop
    QString ftpPassword; // the user's e-mail address, for the anonymous FTP logon
    int httpStartTimeoutMs = 35000;
    int ftpStartTimeoutMs = 30000;
    int maxRedirects = 5;
    QString caFile; // extra trusted certificates; empty: the system's
};

enum class AddressVerdict { Allowed, Blocked, NotPredefined };

// What the download needs from its window and the session.
class DownloadPorts {
public:
    virtual ~DownloadPorts() = default;
    virtual void showStatus(const QString& text) = 0;
    virtual void showTotal(const QString& text) = 0;
    virtual void showReceived(const QString& kilobytes) = 0;
    virtual void showRate(const QString& text) = 0;
    // The filter's answer for an address a redirect leads to.
    virtual AddressVerdict check(const QString& address) = 0;
    // Writes the travel-log line of a refused address.
    virtual void logRefused(const QString& address) = 0;
    // Opens a received file with the desktop's viewer; false when that could not be started.
    virtual bool openFile(const QString& path) = 0;
    // The platform's "Problem" box, when a file could not be opened.
    virtual void showProblem() = 0;
    // Something was put into the stored files.
    virtual void stored(const QString& itemName) = 0;
    // The download is over: close the window.
    virtual void finish() = 0;
};

class Download : public QObject {
    Q_OBJECT
public:
    Download(DownloadSpec spec, DownloadPorts& ports, dialogs::MessageBox& messages,
             QObject* parent = nullptr);
    ~Download() override;

    void start();
    // Stop, as the window's button asks: once data has arrived the user confirms first.
    // True when the download has ended, false when the user chose to go on.
    bool stop();

    bool dataArrived() const { return received_ > 0; }
    bool isDone() const { return done_; }
    const DownloadSpec& spec() const { return spec_; }
    // The working copy the transfer writes into.
    QString workingFile() const { return workingFile_; }

Q_SIGNALS:
    // The file was handled or the download ended; the window has been told to close.
    void ended();

private:
    void startHop(const QString& url, bool first);
    void onReplyLine(const QByteArray& line);
    void onProgress(qint64 bytes, qint64 total);
    void onFinished(const TransferResult& result);
    void storeDownload();
    void storeThen(bool playAfter);
    void afterStore(const hv::Result<QString>& name, bool playAfter);
    void play(bool saved);
    void fail(const QString& line1, const QString& line2, const QString& help);
    void end();

    DownloadSpec spec_;
    DownloadPorts& ports_;
    dialogs::MessageBox& messages_;
    Transfer transfer_;
    std::unique_ptr<QTemporaryDir> workDir_;
    QString workingFile_;
    QString currentUrl_;
    int redirects_ = 0;
    qint64 received_ = 0;
    bool answered_ = false; // the reply under way is the file, not a redirect or an error page
    QElapsedTimer sinceFirstData_;
    bool done_ = false;
    bool ended_ = false;
    std::thread storing_;
};

} // namespace hv::web
