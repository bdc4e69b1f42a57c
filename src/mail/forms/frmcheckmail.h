#pragma once

#include "dialogs/messagebox.h"
#include "mail/forms/formparts.h"
#include "mail/retrieval.h"
#include "session/session.h"

#include <QTimer>

#include <atomic>
#include <memory>

class QLabel;
class QPushButton;
class QThread;

namespace hv::mail {

// The retrieval window: the work runs on a worker thread, the labels follow its signals, and
// Stop ends it between messages or at once during a transfer.
class frmCheckMail : public WorkDialog {
    Q_OBJECT
public:
    frmCheckMail(Pop3Account account, RetrievalTarget target, QString address, QString userNumber,
                 dialogs::MessageBox& messages, session::PlainMessages& plain,
                 QWidget* parent = nullptr);
    ~frmCheckMail() override;

    QLabel* lbCM;
    QLabel* lbCMS;
    QLabel* lbCMD;
    QLabel* lbNM;
    QLabel* lbNMS;
    QLabel* lnNMD;
    QLabel* lbS;
    QPushButton* cmdStop;
    QTimer Timer1;

    const RetrievalReport& report() const { return report_; }
    bool finished() const { return finished_; }

Q_SIGNALS:
    void retrievalFinished();

private:
    void start();
    void stopClicked() override;
    void done(const RetrievalReport& report);

    Pop3Account account_;
    RetrievalTarget target_;
    QString address_;
    QString userNumber_;
    dialogs::MessageBox& messages_;
    session::PlainMessages& plain_;
    std::atomic<bool> stop_{false};
    QThread* worker_ = nullptr;
    RetrievalReport report_;
};

} // namespace hv::mail
