#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hv::session {

// The login window.
class frmWelcome : public QDialog {
    Q_OBJECT
public:
    explicit frmWelcome(QWidget* parent = nullptr);

    QLabel* p1;
    QLabel* l0;
    QLabel* l1;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdLogin;
    QPushButton* cmdExit;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace hv::session
