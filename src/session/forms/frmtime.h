#pragma once

#include "dialogs/messagebox.h"
#include "session/session.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;

namespace hv::session {

// The online status screen: the connection and the time used, as they were when it opened.
class frmTime : public QDialog {
    Q_OBJECT
public:
    // help opens a help topic (the screen's is 1065); the Help button does nothing without it.
    frmTime(const Session& session, dialogs::HelpOpener help, QWidget* parent = nullptr);

    static constexpr int HelpContext = 1065;

    QLabel* Image1;
    QLabel* lbName;
    std::array<QLabel*, 5> l{};
    QLabel* lbConnectionType;
    QLabel* lbStatus;
    QLabel* lbUsed;
    QLabel* lbAllowed;
    QLabel* lbOnline;
    QPushButton* cmdClose;
    QPushButton* Command1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    dialogs::HelpOpener help_;
};

} // namespace hv::session
