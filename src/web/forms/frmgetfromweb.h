#pragma once

#include "session/forms/suitecontext.h"
#include "web/download.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace hv::web {

// One download's window: where from, what, how far; Back to Browser and Stop. Modeless; any
// number may run at once, and each closes itself when its file has been handled.
class frmGetFromWeb final : public QDialog, private DownloadPorts {
    Q_OBJECT
public:
    frmGetFromWeb(session::SuiteContext& context, DownloadSpec spec, QWidget* parent = nullptr);
    ~frmGetFromWeb() override;

    // Starts the transfer once the window is up.
    void startDownload();
    Download& download() { return *download_; }

Q_SIGNALS:
    // An item was put into the stored files; the scrapbook reads its list again.
    void itemStored(const QString& name);

protected:
    void reject() override; // Escape and Stop
    void closeEvent(QCloseEvent* event) override;

private:
    void showStatus(const QString& text) override;
    void showTotal(const QString& text) override;
    void showReceived(const QString& kilobytes) override;
    void showRate(const QString& text) override;
    AddressVerdict check(const QString& address) override;
    void logRefused(const QString& address) override;
    bool openFile(const QString& path) override;
    void showProblem() override;
    void stored(const QString& itemName) override;
    void finish() override;

    session::SuiteContext& context_;
    std::unique_ptr<Download> download_;
    QLabel* lbHost = nullptr;
    QLabel* lbName = nullptr;
    QLabel* lbStatus = nullptr;
    QLabel* lbBytes = nullptr;
    QLabel* lbTotal = nullptr;
    QLabel* lbT = nullptr;
    QPushButton* cmdReturn = nullptr;
    QPushButton* cmdCancel = nullptr;
    bool finished_ = false;
};

} // namespace hv::web
