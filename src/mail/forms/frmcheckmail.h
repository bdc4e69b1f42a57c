#pragma once

#include "dialogs/messagebox.h"
#include "mail/forms/formparts.h"
#include "mail/retrieval.h"
#include "session/session.h"

class QLabel;
class QPushButton;

namespace hv::mail {

// The retrieval window: the work runs on a worker thread, the labels follow its signals, and
// Stop ends it between messages or at once during a transfer.
class frmCheckMail : public WorkDialog {
    Q_OBJECT
public:
    frmCheckMail(Pop3Account account, RetrievalTarget target, QString address, QString userNumber,
                 dialogs::MessageBox& messages, session::PlainMessages& plain,
                 QWidget* parent = nullptr);

    QLabel* lbCM;
    QLabel* lbCMS;
    QLabel* lbCMD;
    QLabel* lbNM;
    QLabel* lbNMS;
    QLabel* lnNMD;
    QLabel* lbS;
    QPushButton* cmdStop;

    const RetrievalReport& report() const { return report_; }
    bool finished() const { return finished_; }

Q_SIGNALS:
    void retrievalFinished();

private:
    void stopClicked() override;
    void done(const RetrievalReport& report);

    Pop3Account account_;
    QString address_;
    QString userNumber_;
    dialogs::MessageBox& messages_;
    session::PlainMessages& plain_;
    RetrievalReport report_;
};

} // namespace hv::mail
