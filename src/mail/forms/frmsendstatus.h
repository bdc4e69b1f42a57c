#pragma once

#include "dialogs/messagebox.h"
#include "mail/forms/formparts.h"
#include "mail/sendjob.h"
#include "mail/sendrequest.h"
#include "session/forms/suitecontext.h"
#include "session/session.h"

class QLabel;
class QPushButton;

namespace hv::mail {

// The sending window: the work runs on a worker thread, lbDoing follows its steps, and Stop
// closes the window at once, ending the exchange. The report names every refusal with the
// server's words; success is shown only for what a server accepted.
class frmSendStatus : public WorkDialog {
    Q_OBJECT
public:
    frmSendStatus(SendRequest request, SendSettings settings, dialogs::MessageBox& messages,
                  session::PlainMessages& plain, QWidget* parent = nullptr);

    QLabel* ImD;
    QLabel* lbDoing;
    QPushButton* cmdStop;

    // Everything asked for was accepted (false until the work ended, and after Stop).
    bool allAccepted() const { return finished_ && !stopped_ && report_.allAccepted(); }
    const SendReport& report() const { return report_; }

Q_SIGNALS:
    void sendingFinished();

private:
    void stopClicked() override;
    void done(const SendReport& report);

    SendSettings settings_;
    dialogs::MessageBox& messages_;
    session::PlainMessages& plain_;
    SendReport report_;
    bool stopped_ = false;
};

// Shows the sending window modally over parent; true when everything was accepted.
bool sendWithStatus(QWidget* parent, const SendRequest& request, const SendSettings& settings,
                    dialogs::MessageBox& messages, session::PlainMessages& plain);

// The settings of the logged-on user: address, password and server from the user record,
// ports and news server from the session, the administrator's plain-logon permission from the
// network settings.
SendSettings sendSettingsFor(const session::Session& session);

// What the compose window calls to send.
SendFunction makeSendFunction(session::SuiteContext& context);

} // namespace hv::mail
