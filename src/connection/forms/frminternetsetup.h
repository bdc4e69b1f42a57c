#pragma once

#include "connection/internetsettings.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hv::dialogs {
class MessageBox;
}
namespace hv::session {
class PlainMessages;
}

namespace hv::connection {

class Phonebook;

// What the Internet settings window needs from outside; tests answer every part of it.
struct InternetSetupContext {
    QString systemFile;
    platform::Registry& internet;
    Phonebook& phonebook;
    dialogs::MessageBox& messages;
    session::PlainMessages& plain;
    std::function<void(int)> openHelp;
    bool balloonsOn = true;
    // Only the administrator sees the stored dial-in password; others start with empty boxes,
    // and leaving them empty keeps it.
    bool administrator = false;
    // Opens the dialer configuration for a new entry (name given) or the selected one; none
    // while this program has no such window.
    std::function<void(QWidget* parent, const QString& entry, bool change)> openDialerSetup;
    // Asks for a new entry's name; the system's input box when not given.
    std::function<QString(QWidget* parent)> askEntryName;
};

class frmInternetSetup final : public QDialog {
public:
    explicit frmInternetSetup(InternetSetupContext& context, QWidget* parent = nullptr);

    void SetBalloons();
    // Lists the system's dial-up entries again, keeping the selection by name.
    void refreshDialers();

    QTabWidget* tbSettings;
    std::array<QWidget*, 3> C{};
    std::array<QRadioButton*, 2> opCT{};
    QLineEdit* txtNewsServer;
    QLineEdit* txtPOP3;
    QLineEdit* txtSMTP;
    QLineEdit* txtNNTP;
    QCheckBox* chkPlainMail;
    QCheckBox* chkPlainNews;
    QListWidget* lstDialers;
    QLineEdit* txtDialinUserName;
    QLineEdit* txtDialinPassword;
    QLineEdit* txtDialinPassword2;
    QLineEdit* txtPhoneNumber;
    QCheckBox* chkAsk;
    QPushButton* cmdAdd;
    QPushButton* cmdChange;
    QPushButton* cmdRemove;
    QCheckBox* chkEnable;
    std::array<QLineEdit*, ProxyRowCount> txtPserver{};
    std::array<QLineEdit*, ProxyRowCount> txtPPort{};
    QCheckBox* chkAll;
    QPlainTextEdit* txtE;
    QCheckBox* chkLocal;
    QCheckBox* chkDefault;
    QPushButton* cmdSave;
    QPushButton* cmdHelp;
    QPushButton* cmdCancel;

private:
    QWidget* buildGeneral();
    QWidget* buildLogin();
    QWidget* buildProxy();
    void load();
    void showSettings(const InternetSettings& s);
    InternetSettings fromControls() const;
    void enableProxyBoxes();
    void cmdSaveClick();
    void cmdAddClick();
    void cmdChangeClick();
    void cmdRemoveClick();

    InternetSetupContext& context_;
    InternetSettings loaded_;
    bool passwordShown_ = false;
};

} // namespace hv::connection
