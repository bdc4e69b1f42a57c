#pragma once

#include "connection/phonebook.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace hv::session {
class PlainMessages;
}

namespace hv::connection {

struct DialerSetupContext {
    Phonebook& phonebook;
    session::PlainMessages& plain;
    std::function<void(int)> openHelp;
};

// Creates or changes one phone book entry: its modem, connection and TCP/IP settings.
class frmDialerSetup final : public QDialog {
public:
    // entry: the new entry's name (EntryChange 0) or the entry to change (-1).
    frmDialerSetup(DialerSetupContext& context, int EntryChange, const QString& entry,
                   QWidget* parent = nullptr);

    const int EntryChange;

    QLineEdit* txtEntryName;
    QTabWidget* tbInternet;
    std::array<QWidget*, 2> C{};
    QComboBox* cbModems;
    QCheckBox* chkSC;
    QCheckBox* chkTermB;
    QCheckBox* chkTermA;
    QCheckBox* chkIPHC;
    QCheckBox* chkDG;
    QCheckBox* chkEncry;
    QRadioButton* opServerIP;
    QRadioButton* opSpecifyIP;
    QLineEdit* txtIPAddress;
    QRadioButton* opServerDNS;
    QRadioButton* opSpecifyDNS;
    QLineEdit* txtPDNS;
    QLineEdit* txtSDNS;
    QLineEdit* txtPWINS;
    QLineEdit* txtSWIN;
    std::array<QPushButton*, 3> cmdDial{};

private:
    QWidget* buildConnection();
    QWidget* buildTcpIp();
    void listDevices();
    void loadEntry(const QString& name);
    void save();

    DialerSetupContext& context_;
    QList<DialDevice> devices_;
    DialEntry loaded_; // what the entry held, so settings the screen does not show are kept
};

// Shows the dialer configuration modally over the Internet settings window, which hides
// meanwhile; true when an entry was saved.
bool openDialerSetup(DialerSetupContext& context, QWidget* settingsWindow, const QString& entry,
                     bool change);

} // namespace hv::connection
