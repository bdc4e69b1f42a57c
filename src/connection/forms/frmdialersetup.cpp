/*
 * Builds a fixed-size two-tab dialog that creates or changes one phone book entry, fills it from
 * the phone book, and writes it back on Save. The constructor lists the available devices first,
 * then either puts the new entry's name in the name box or loads the existing entry into the
 * controls. loaded_ keeps the whole entry, so save starts from it and overwrites only what the
 * screen shows. Address boxes show the phone book's no-address marker as empty, and the marker is
 * written back whenever a server-assigned option is chosen. openDialerSetup runs the dialog
 * modally and hides the calling window meanwhile.
 */
#include "connection/forms/frmdialersetup.h"
#include "connection/forms/labelledbox.h"

#include "session/forms/centerform.h"
#include "session/session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace hv::connection {

namespace {

// Help topic numbers passed to context_.openHelp; the Help button picks one by the tab that is
// showing.
constexpr int HelpConnection = 160;
constexpr int HelpTcpIp = 170;

// Makes a named check box whose accessible name is its caption, with the given starting state; the
// parent widget owns it.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption, bool checked) {
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(QLatin1String(caption));
    c->setChecked(checked);
    return c;
}

// Same as checkBox but for a radio button; it starts unchecked, and buildTcpIp checks the
// server-assigned choices.
QRadioButton* option(QWidget* parent, const char* name, const char* caption) {
    auto* o = new QRadioButton(QLatin1String(caption), parent);
    o->setObjectName(QLatin1String(name));
    o->setAccessibleName(QLatin1String(caption));
    return o;
}

// A drop-down that only the list chooses from: typed keys and arrows do nothing.
class ModemList final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Keys that move focus, press the dialog's buttons or open the list are passed to the combo
    // box, so they keep their usual effect.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab ||
            event->key() == Qt::Key_Backtab || event->key() == Qt::Key_F4 ||
            (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier))) {
            QComboBox::keyPressEvent(event);
            return;
        }
        // Accepting every other key stops it here, so letters and arrows neither change the chosen
        // modem nor reach the parent.
        event->accept();
    }
};

// The value save writes for an address the server assigns; its content comes from NoAddress.
QString noAddress() {
    return QString::fromUtf16(NoAddress);
}

// A stored address equal to the marker shows as an empty box; any other text shows unchanged.
QString shownAddress(const QString& address) {
    return address == noAddress() ? QString() : address;
}

} // namespace

// EntryChange 0 means a new entry called entry; any other value loads the existing entry of that
// name.
frmDialerSetup::frmDialerSetup(DialerSetupContext& context, int entryChange, const QString& entry,
                               QWidget* parent)
    : QDialog(parent), EntryChange(entryChange), context_(context) {
    setObjectName(QStringLiteral("frmDialerSetup"));
    setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0"));
    setWindowIcon(session::suiteIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    txtEntryName = new QLineEdit(this);
    txtEntryName->setObjectName(QStringLiteral("txtEntryName"));
    txtEntryName->setAccessibleName(QStringLiteral("Dialer Settings For:"));
    auto* nameLabel = new QLabel(QStringLiteral("Dialer Settings For:"), this);
    nameLabel->setBuddy(txtEntryName);
    top->addWidget(nameLabel);
    top->addWidget(txtEntryName);
    layout->addLayout(top);

    tbInternet = new QTabWidget(this);
    tbInternet->setObjectName(QStringLiteral("tbInternet"));
    tbInternet->setAccessibleName(QStringLiteral("Dialer Settings"));
    // Pages are built before the tabs are added, and both must exist before listDevices and
    // loadEntry below fill their controls.
    C[0] = buildConnection();
    C[1] = buildTcpIp();
    C[0]->setObjectName(QStringLiteral("C(0)"));
    C[1]->setObjectName(QStringLiteral("C(1)"));
    tbInternet->addTab(C[0], QStringLiteral("Connection Settings"));
    tbInternet->addTab(C[1], QStringLiteral("TCP/IP Settings"));
    layout->addWidget(tbInternet);

    auto* buttons = new QHBoxLayout;
    const char* captions[3] = {"Save", "Help", "Cancel"};
    buttons->addStretch();
    // Buttons 0 to 2 are Save, Help and Cancel; auto-default is off on all three so that only
    // Save, made default next, answers Enter.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QLatin1String(captions[i]), this);
        b->setObjectName(QStringLiteral("cmdDial(%1)").arg(i));
        b->setAccessibleName(QLatin1String(captions[i]));
        b->setToolTip(QLatin1String(captions[i]));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        cmdDial[size_t(i)] = b;
    }
    cmdDial[0]->setDefault(true);
    layout->addLayout(buttons);
    connect(cmdDial[0], &QPushButton::clicked, this, &frmDialerSetup::save);
    // Help is optional in the context; with no openHelp the button does nothing.
    connect(cmdDial[1], &QPushButton::clicked, this, [this] {
        if (context_.openHelp)
            context_.openHelp(tbInternet->currentIndex() == 0 ? HelpConnection : HelpTcpIp);
    });
    connect(cmdDial[2], &QPushButton::clicked, this, [this] {
        session::showHourglass();
        reject();
        session::showDefaultPointer();
    });

    // The device list must be filled before loadEntry, which looks the entry's device up among its
    // items.
    listDevices();
    if (EntryChange == 0)
        txtEntryName->setText(entry);
    else
        loadEntry(entry);
    // The size is fixed only after the controls hold their values, so the hint reflects the loaded
    // content.
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

QWidget* frmDialerSetup::buildConnection() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    cbModems = new ModemList(page);
    cbModems->setObjectName(QStringLiteral("cbModems"));
    cbModems->setAccessibleName(QStringLiteral("Modem"));
    auto* modemLabel = new QLabel(QStringLiteral("Modem"), page);
    modemLabel->setBuddy(cbModems);
    form->addRow(modemLabel, cbModems);
    v->addLayout(form);
    // Defaults for a new entry: software and IP header compression and default gateway on, the
    // rest off; loadEntry overwrites them for an existing entry.
    chkSC = checkBox(page, "chkSC", "Software Compression", true);
    chkTermB = checkBox(page, "chkTermB", "Terminal Before Dialing", false);
    chkTermA = checkBox(page, "chkTermA", "Terminal After Dialing", false);
    v->addWidget(chkSC);
    v->addWidget(chkTermB);
    v->addWidget(chkTermA);
    auto* other = new QGroupBox(QStringLiteral("Other Connection Settings"), page);
    auto* ov = new QVBoxLayout(other);
    chkIPHC = checkBox(other, "chkIPHC", "IP Header Compression", true);
    chkDG = checkBox(other, "chkDG", "Use Default Gateway", true);
    chkEncry = checkBox(other, "chkEncry", "Require Encrypted Password", false);
    ov->addWidget(chkIPHC);
    ov->addWidget(chkDG);
    ov->addWidget(chkEncry);
    v->addWidget(other);
    return page;
}

QWidget* frmDialerSetup::buildTcpIp() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* ip = new QGroupBox(page);
    auto* ipv = new QVBoxLayout(ip);
    opServerIP = option(ip, "opServerIP", "Server assigned IP address");
    opSpecifyIP = option(ip, "opSpecifyIP", "Specify an IP Address");
    ipv->addWidget(opServerIP);
    ipv->addWidget(opSpecifyIP);
    auto* ipForm = new QFormLayout;
    txtIPAddress = labelledBox(ipForm, ip, "txtIPAddress", "IP Address");
    ipv->addLayout(ipForm);
    v->addWidget(ip);

    auto* dns = new QGroupBox(page);
    auto* dv = new QVBoxLayout(dns);
    opServerDNS = option(dns, "opServerDNS", "Server assigned Name Server Addresses");
    opSpecifyDNS = option(dns, "opSpecifyDNS", "Specify name server addresses");
    dv->addWidget(opServerDNS);
    dv->addWidget(opSpecifyDNS);
    auto* dnsForm = new QFormLayout;
    txtPDNS = labelledBox(dnsForm, dns, "txtPDNS", "Primary DNS");
    txtSDNS = labelledBox(dnsForm, dns, "txtSDNS", "Secondary DNS");
    txtPWINS = labelledBox(dnsForm, dns, "txtPWINS", "Primary WINS");
    txtSWIN = labelledBox(dnsForm, dns, "txtSWIN", "Secondary WINS");
    dv->addLayout(dnsForm);
    v->addWidget(dns);
    // Server-assigned is the starting choice for both groups; with it chosen, save ignores the
    // address boxes.
    opServerIP->setChecked(true);
    opServerDNS->setChecked(true);
    return page;
}

void frmDialerSetup::listDevices() {
    cbModems->clear();
    // When the phone book cannot list devices the list is left empty, and save then refuses for
    // lack of a modem.
    devices_ = context_.phonebook.devices().valueOr({});
    QStringList names;
    for (const DialDevice& d : devices_)
        names << d.name;
    // Names are sorted for display while devices_ keeps the phone book's order; save matches by
    // name, so that order does not matter there.
    names.sort();
    cbModems->addItems(names);
    // No modem is preselected, so a new entry must have one chosen before save accepts it.
    cbModems->setCurrentIndex(-1);
}

void frmDialerSetup::loadEntry(const QString& name) {
    session::showHourglass();
    // When the entry cannot be read only its name is kept in loaded_; the controls stay at their
    // defaults.
    auto entry = context_.phonebook.readEntry(name);
    txtEntryName->setText(name);
    if (entry) {
        loaded_ = *entry;
        const DialEntry& e = *entry;
        const int at = cbModems->findText(e.deviceName);
        if (at < 0 && !e.deviceName.isEmpty())
            cbModems->addItem(e.deviceName); // a device not plugged in now stays the entry's
        // Searches again so that a device just appended is selected too.
        cbModems->setCurrentIndex(cbModems->findText(e.deviceName));
        chkTermB->setChecked(e.terminalBeforeDialing);
        chkTermA->setChecked(e.terminalAfterDialing);
        chkDG->setChecked(e.useDefaultGateway);
        chkEncry->setChecked(e.requireEncryptedPassword);
        (e.specificIpAddress ? opSpecifyIP : opServerIP)->setChecked(true);
        txtIPAddress->setText(shownAddress(e.ipAddress));
        (e.specificNameServers ? opSpecifyDNS : opServerDNS)->setChecked(true);
        txtPDNS->setText(shownAddress(e.primaryDns));
        txtSDNS->setText(shownAddress(e.secondaryDns));
        txtPWINS->setText(shownAddress(e.primaryWins));
        txtSWIN->setText(shownAddress(e.secondaryWins));
        chkIPHC->setChecked(e.ipHeaderCompression);
        chkSC->setChecked(e.softwareCompression);
    } else {
        loaded_.name = name;
    }
    session::showDefaultPointer();
}

void frmDialerSetup::save() {
    // Checks run modem first, then name; each failure shows a notice and leaves the dialog open.
    const QString modem = cbModems->currentText().trimmed();
    if (modem.isEmpty()) {
        context_.plain.show(QStringLiteral("You must selected a modem."),
                            session::AlertIcon::Information);
        return;
    }
    const QString name = txtEntryName->text().trimmed();
    if (name.isEmpty()) {
        context_.plain.show(QStringLiteral("A Name for this dialer setting must be filled in."),
                            session::AlertIcon::Information);
        return;
    }
    session::showHourglass();
    DialEntry e = loaded_; // number and dial-in details stay as the entry has them
    e.name = name;
    e.deviceName = modem;
    // The entry's own type survives only if the modem is unchanged and the type is set, else it
    // starts as modem; a listed device of that name then overrides either. Example: an entry on an
    // unplugged device X with type T, X kept: devices_ has no X, so T stays.
    e.deviceType = loaded_.deviceName == modem && !loaded_.deviceType.isEmpty()
                       ? loaded_.deviceType
                       : QStringLiteral("modem");
    for (const DialDevice& d : devices_) {
        if (d.name == modem)
            e.deviceType = d.type;
    }
    e.terminalBeforeDialing = chkTermB->isChecked();
    e.terminalAfterDialing = chkTermA->isChecked();
    e.useDefaultGateway = chkDG->isChecked();
    e.requireEncryptedPassword = chkEncry->isChecked();
    e.specificIpAddress = opSpecifyIP->isChecked();
    // Each address is written only under the specify option; otherwise the marker replaces
    // whatever the box holds.
    e.ipAddress = e.specificIpAddress ? txtIPAddress->text().trimmed() : noAddress();
    e.specificNameServers = opSpecifyDNS->isChecked();
    // The lambda reads e.specificNameServers, so that field must be set on the line above before
    // the four calls.
    const auto address = [&](QLineEdit* box) {
        return e.specificNameServers ? box->text().trimmed() : noAddress();
    };
    e.primaryDns = address(txtPDNS);
    e.secondaryDns = address(txtSDNS);
    e.primaryWins = address(txtPWINS);
    e.secondaryWins = address(txtSWIN);
    e.ipHeaderCompression = chkIPHC->isChecked();
    e.softwareCompression = chkSC->isChecked();
    // The phone book rejects a badly formed address with MalformedAddress; the dialog itself does
    // not check the address text.
    const Status saved = context_.phonebook.saveEntry(e);
    session::showDefaultPointer();
    if (saved.ok()) {
        // Accepted only on success, which openDialerSetup reports as true.
        accept();
        return;
    }
    if (saved.error().number == PhonebookError::MalformedAddress) {
        context_.plain.show(QStringLiteral("One of the IP Addresses has been entered incorrectly.\n"
                                           "Here are some examples of proper IP Addresses.\n"
                                           "192.168.1.20     10.0.0.1"),
                            session::AlertIcon::Information);
        return;
    }
    // Any other failure shows the phone book's own error text plus a generic suffix; the dialog
    // stays open for another try.
    context_.plain.show(saved.error().text + QStringLiteral(" Unknown RAS Error."),
                        session::AlertIcon::Information);
}

// change true passes EntryChange -1 so the named entry is loaded; false starts a new entry with
// that name.
bool openDialerSetup(DialerSetupContext& context, QWidget* settingsWindow, const QString& entry,
                     bool change) {
    frmDialerSetup setup(context, change ? -1 : 0, entry, settingsWindow);
    // The settings window is hidden for the modal run and shown again afterwards whether the
    // dialog was saved or cancelled; with no settings window the dialog has no parent.
    if (settingsWindow)
        settingsWindow->hide();
    const bool saved = setup.exec() == QDialog::Accepted;
    if (settingsWindow)
        settingsWindow->show();
    return saved;
}

} // namespace hv::connection
