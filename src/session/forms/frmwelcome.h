#pragma once

#include "session/login.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hv::session {

// The login window.
class frmWelcome : public QDialog {
    Q_OBJECT
public:
    // Without a login the window only shows itself (the splash test).
    explicit frmWelcome(Login* login = nullptr, PlainMessages* plain = nullptr,
                        QWidget* parent = nullptr);

    QLabel* p1;
    QLabel* l0;
    QLabel* l1;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdLogin;
    QPushButton* cmdExit;

Q_SIGNALS:
    void loggedOn();
    void endProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override; // Escape and the window's close do what Exit does

private:
    void onLogin();
    void onExit();

    Login* login_;
    PlainMessages* plain_;
};

// The platform's plain message box.
class QtPlainMessages final : public PlainMessages {
public:
    explicit QtPlainMessages(QWidget* parent = nullptr) : parent_(parent) {}
    void show(const QString& text, AlertIcon icon) override;
    bool ask(const QString& text) override;

private:
    QWidget* parent_;
};

} // namespace hv::session
