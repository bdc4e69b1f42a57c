/*
 * Builds Screen Two for a new dial-up entry. A dial-in account frame (user name, password twice,
 * phone number, modem) sits beside an address frame with two pairs of radio buttons, each pair
 * choosing a server-assigned or a specific IP or DNS and followed by its text boxes. The modem
 * list comes from the phone book's devices, and each item carries its device type as data. mayGoOn
 * gathers every input into a NewDialerInput for checkNewDialer and, on failure, shows the message,
 * may clear the passwords and focuses the named field. entry returns the modem and address
 * settings.
 */
#include "wizard/forms/frmnewdialer.h"

#include "connection/phonebook.h"
#include "wizard/addresscheck.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace hv::wizard {

namespace {

// Makes a named radio button and adds it to a group. The group, not the shared parent, decides
// exclusivity, so the IP pair and the DNS pair inside one box do not uncheck each other.
QRadioButton* option(QWidget* parent, QButtonGroup* group, const QString& text,
                     const QString& name) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    group->addButton(button);
    return button;
}

} // namespace

frmNewDialer::frmNewDialer(WizardContext& context, QWidget* parent)
    : WizardScreen(context, QStringLiteral("frmNewDialer"), QStringLiteral("Screen Two"), 80,
                   Help | Back | Next | Cancel, false, parent) {
    auto* frames = new QHBoxLayout;
    body()->addLayout(frames);

    auto* account = new QGroupBox(QStringLiteral("I. Dial In Account"), this);
    account->setObjectName(QStringLiteral("fraDialInAccount"));
    auto* grid = new QGridLayout(account);
    userName_ =
        addTextBox(grid, 0, QStringLiteral("1. Dial In User Name"), QStringLiteral("txtUserName"));
    password_ = addPasswordBox(grid, 1, QStringLiteral("2. Dial In Password"),
                               QStringLiteral("txtPassword"));
    password2_ = addPasswordBox(grid, 2, QStringLiteral("Re-Enter Password"),
                                QStringLiteral("txtPassword2"));
    phone_ =
        addTextBox(grid, 3, QStringLiteral("3. Phone Number"), QStringLiteral("txtPhoneNumber"));
    modems_ = new QComboBox(account);
    modems_->setObjectName(QStringLiteral("cbModems"));
    modems_->setAccessibleName(QStringLiteral("4. Modem"));
    auto* modemLabel = new QLabel(QStringLiteral("4. Modem"), account);
    modemLabel->setBuddy(modems_);
    grid->addWidget(modemLabel, 4, 0);
    grid->addWidget(modems_, 4, 1);
    // The stretch on the empty row below the modem keeps the rows packed at the top of the frame.
    grid->setRowStretch(5, 1);
    frames->addWidget(account);

    auto* addresses = new QGroupBox(QStringLiteral("II. IP Addresses"), this);
    addresses->setObjectName(QStringLiteral("fraIPAddresses"));
    auto* column = new QVBoxLayout(addresses);
    auto* ipGroup = new QButtonGroup(this);
    serverIp_ = option(addresses, ipGroup, QStringLiteral("Server assigned IP address"),
                       QStringLiteral("opServerIP(0)"));
    specificIp_ = option(addresses, ipGroup, QStringLiteral("Specify an IP Address"),
                         QStringLiteral("opServerIP(1)"));
    column->addWidget(serverIp_);
    column->addWidget(specificIp_);
    auto* ipGrid = new QGridLayout;
    column->addLayout(ipGrid);
    ip_ = addTextBox(ipGrid, 0, QStringLiteral("IP Address"), QStringLiteral("txtIPAddress"));
    auto* dnsGroup = new QButtonGroup(this);
    serverDns_ =
        option(addresses, dnsGroup, QStringLiteral("Server assigned Domain Name Server(s)"),
               QStringLiteral("opServerDNS(0)"));
    specificDns_ = option(addresses, dnsGroup, QStringLiteral("Specifc Domain Name Server(s)"),
                          QStringLiteral("opServerDNS(1)"));
    column->addWidget(serverDns_);
    column->addWidget(specificDns_);
    auto* dnsGrid = new QGridLayout;
    column->addLayout(dnsGrid);
    primaryDns_ = addTextBox(dnsGrid, 0, QStringLiteral("Primary DNS"), QStringLiteral("txtPDNS"));
    secondaryDns_ =
        addTextBox(dnsGrid, 1, QStringLiteral("Secondary DNS"), QStringLiteral("txtSDNS"));
    column->addStretch(1);
    // Both pairs start on server-assigned. The specific-address boxes stay editable either way,
    // and entry returns their text whatever is chosen.
    serverIp_->setChecked(true);
    serverDns_->setChecked(true);
    frames->addWidget(addresses);

    if (auto devices = context.phonebook.devices()) {
        for (const connection::DialDevice& d : *devices)
            modems_->addItem(d.name, d.type);
    } else {
        // If the devices cannot be listed, the error is shown and the modem list stays empty.
        context.prompts.inform(devices.error().text, PromptIcon::Information);
    }
    // Index -1 leaves no modem preselected, so modemChosen in mayGoOn stays false until the user
    // picks one.
    modems_->setCurrentIndex(-1);
}

bool frmNewDialer::mayGoOn() {
    NewDialerInput in;
    in.userName = userName_->text();
    in.password = password_->text();
    in.password2 = password2_->text();
    in.phoneNumber = phone_->text();
    in.modemChosen = modems_->currentIndex() >= 0;
    in.specificIp = specificIp_->isChecked();
    in.ipAddress = ip_->text();
    in.specificDns = specificDns_->isChecked();
    in.primaryDns = primaryDns_->text();
    in.secondaryDns = secondaryDns_->text();
    const CheckResult failed = checkNewDialer(in);
    if (!failed)
        return true;
    context().prompts.inform(failed->message, failed->icon);
    // Both boxes are cleared together, so the user retypes a fresh matching pair.
    if (failed->clearPasswords) {
        password_->clear();
        password2_->clear();
    }
    QLineEdit* focus = nullptr;
    // A Field value with no box here leaves the focus where it is.
    switch (failed->focus) {
    case Field::UserName:
        focus = userName_;
        break;
    case Field::Password:
        focus = password_;
        break;
    case Field::PhoneNumber:
        focus = phone_;
        break;
    case Field::IpAddress:
        focus = ip_;
        break;
    case Field::PrimaryDns:
        focus = primaryDns_;
        break;
    case Field::SecondaryDns:
        focus = secondaryDns_;
        break;
    default:
        break;
    }
    if (focus)
        focus->setFocus();
    return false;
}

QString frmNewDialer::userName() const {
    return userName_->text();
}
QString frmNewDialer::password() const {
    return password_->text();
}
QString frmNewDialer::phoneNumber() const {
    return phone_->text();
}

NewDialEntry frmNewDialer::entry() const {
    NewDialEntry e;
    e.modemName = modems_->currentText();
    // With no modem chosen, index -1 yields an invalid QVariant whose toString is empty, and
    // currentText is empty too.
    e.deviceType = modems_->currentData().toString();
    e.serverAssignedIp = serverIp_->isChecked();
    e.ipAddress = ip_->text();
    e.serverAssignedDns = serverDns_->isChecked();
    e.primaryDns = primaryDns_->text();
    e.secondaryDns = secondaryDns_->text();
    return e;
}

} // namespace hv::wizard
