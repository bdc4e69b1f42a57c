#pragma once

#include "connection/dialer.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace hv::session {
class PlainMessages;
}

namespace hv::connection {

// What the dialer window needs from the session.
struct DialerWindowContext {
    DialBackend& backend;
    session::PlainMessages& plain;
    // The session's dialling values; the details typed into the dialog replace them.
    std::function<DialDetails()> details;
    std::function<void(const DialDetails&)> keepDetails;
    // The stored password may be shown (as stars) only to the administrator.
    bool administrator = false;
    // The connection is made: the session is online and its clock counts.
    std::function<void()> onConnected;
    // The line was lost while online; the text says why.
    std::function<void(const QString& reason)> onLineDropped;
    // Asks for the details; the dialing info dialog when not given.
    std::function<void(DialDetails&)> askDetails;
};

// Asks for the dial-in name, password and number of the entry about to be dialled.
class frmDialInfo final : public QDialog {
public:
    frmDialInfo(DialDetails& details, session::PlainMessages& plain, bool administrator,
                QWidget* parent = nullptr);

    QLabel* lbDialerName;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QLineEdit* txtPhoneNumber;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void ok();

    DialDetails& details_;
    session::PlainMessages& plain_;
    bool passwordShown_;
};

// Dials the session's entry and shows how far it got; stays loaded, hidden, while online,
// because it holds the line.
class frmDialer final : public QDialog, private DialerPorts {
public:
    explicit frmDialer(DialerWindowContext& context, QWidget* parent = nullptr);
    ~frmDialer() override;

    Dialer& dialer() { return dialer_; }
    void reject() override;

    QGroupBox* F1;
    std::array<QCheckBox*, DialStepCount> chkStatus{};
    QPushButton* Command1;
    QPushButton* cmdQuit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void alert(const QString& line1, const QString& line2, bool error) override;
    void askDetails(DialDetails& details) override;
    void beep() override;
    void connected() override;
    void hideAfterConnect() override;
    void lineDropped(int error) override;
    void unload() override;
    void showSteps();

    DialerWindowContext& context_;
    Dialer dialer_;
    bool closing_ = false;
};

} // namespace hv::connection
