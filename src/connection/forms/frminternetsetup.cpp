/*
 * Builds the three-tab Internet settings dialog (general, dial-up login, proxy), loads the stored
 * settings into it and saves them back after checking them. load reads an InternetSettings into
 * loaded_, refreshDialers fills the phone book entry list, and showSettings copies loaded_ into
 * the controls. On Save, fromControls starts from loaded_ and overwrites only what the screen
 * holds; checkInternetSettings reports the first bad control and saveInternetSettings writes the
 * result. Add and Change hand a phone book entry to the dialer setup window through the context
 * and relist the entries afterwards, while Remove deletes one from the phone book. The password
 * boxes are filled only for the administrator, and for anyone else, empty boxes keep the stored
 * password.
 */
#include "connection/forms/frminternetsetup.h"

#include "connection/phonebook.h"
#include "dialogs/messagebox.h"
#include "platform/registry.h"
#include "session/forms/centerform.h"
#include "session/session.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Category for the warnings logged when entries cannot be listed or settings cannot be saved.
Q_LOGGING_CATEGORY(lcConnection, "halvoran.connection")

namespace hv::connection {

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& accessible) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setAccessibleName(accessible);
    return e;
}

// The accessible name drops '&', so a caption with a shortcut marker is read without it.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    return c;
}

// Auto-default is off so that Enter presses only the button made default (Save), whichever button
// has focus.
QPushButton* pictureButton(QWidget* parent, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
    b->setToolTip(b->accessibleName());
    b->setAutoDefault(false);
    return b;
}

// A label in front of its box, so a screen reader names the box.
void addRow(QFormLayout* form, const QString& caption, QWidget* box) {
    auto* label = new QLabel(caption, box->parentWidget());
    // The buddy also lets the caption's '&' shortcut move focus to the box.
    label->setBuddy(box);
    form->addRow(label, box);
}

// Help topic numbers: the first tab uses HelpGeneral, the other two use HelpOther.
constexpr int HelpGeneral = 140;
constexpr int HelpOther = 150;

} // namespace

frmInternetSetup::frmInternetSetup(InternetSetupContext& context, QWidget* parent)
    : QDialog(parent), context_(context) {
    setObjectName(QStringLiteral("frmInternetSetup"));
    setWindowTitle(QStringLiteral("Internet Connection Settings"));
    setWindowIcon(session::suiteIcon());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* layout = new QVBoxLayout(this);
    tbSettings = new QTabWidget(this);
    tbSettings->setObjectName(QStringLiteral("tbSettings"));
    tbSettings->setAccessibleName(QStringLiteral("Settings"));
    // The build functions create cmdAdd, chkEnable and the other widgets that the connects below
    // use, so they must run first.
    C[0] = buildGeneral();
    C[1] = buildLogin();
    C[2] = buildProxy();
    tbSettings->addTab(C[0], QStringLiteral("General Settings"));
    tbSettings->addTab(C[1], QStringLiteral("Login Details"));
    tbSettings->addTab(C[2], QStringLiteral("Proxy Server"));
    for (int i = 0; i < 3; ++i)
        C[size_t(i)]->setObjectName(QStringLiteral("C(%1)").arg(i));
    layout->addWidget(tbSettings);

    auto* buttons = new QHBoxLayout;
    cmdSave = pictureButton(this, QStringLiteral("Save"), "cmdSave");
    cmdHelp = pictureButton(this, QStringLiteral("Help"), "cmdHelp");
    cmdCancel = pictureButton(this, QStringLiteral("Cancel"), "cmdCancel");
    cmdSave->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdHelp);
    buttons->addWidget(cmdCancel);
    layout->addLayout(buttons);

    connect(cmdSave, &QPushButton::clicked, this, &frmInternetSetup::cmdSaveClick);
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        session::showHourglass();
        reject();
    });
    connect(cmdHelp, &QPushButton::clicked, this, [this] {
        if (context_.openHelp)
            context_.openHelp(tbSettings->currentIndex() == 0 ? HelpGeneral : HelpOther);
    });
    connect(cmdAdd, &QPushButton::clicked, this, &frmInternetSetup::cmdAddClick);
    connect(cmdChange, &QPushButton::clicked, this, &frmInternetSetup::cmdChangeClick);
    connect(cmdRemove, &QPushButton::clicked, this, &frmInternetSetup::cmdRemoveClick);
    // Either proxy check box re-runs enableProxyBoxes, which reads both of them.
    connect(chkEnable, &QCheckBox::toggled, this, &frmInternetSetup::enableProxyBoxes);
    connect(chkAll, &QCheckBox::toggled, this, &frmInternetSetup::enableProxyBoxes);

    // Tooltips and then the stored settings are applied once every widget exists; the size is
    // fixed after load so it fits the filled controls.
    SetBalloons();
    load();
    setFixedSize(sizeHint());
    session::CenterForm(this);
}

QWidget* frmInternetSetup::buildGeneral() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* type = new QGroupBox(QStringLiteral("Connection Type"), page);
    auto* tv = new QVBoxLayout(type);
    const char* captions[2] = {"Connected by a Phone Line", "Connected by a Local Area Network"};
    // Index 0 is phone line and index 1 is local network; showSettings and fromControls rely on
    // this order.
    for (int i = 0; i < 2; ++i) {
        opCT[size_t(i)] = new QRadioButton(QLatin1String(captions[i]), type);
        opCT[size_t(i)]->setObjectName(QStringLiteral("opCT(%1)").arg(i));
        opCT[size_t(i)]->setAccessibleName(QLatin1String(captions[i]));
        tv->addWidget(opCT[size_t(i)]);
    }
    v->addWidget(type);

    auto* defaults = new QGroupBox(QStringLiteral("System Defaults"), page);
    auto* form = new QFormLayout(defaults);
    txtNewsServer = lineEdit(defaults, "txtNewsServer", QStringLiteral("News Server"));
    txtPOP3 = lineEdit(defaults, "txtPOP3", QStringLiteral("POP3 Port"));
    txtSMTP = lineEdit(defaults, "txtSMTP", QStringLiteral("SMTP Port"));
    txtNNTP = lineEdit(defaults, "txtNNTP", QStringLiteral("NNTP Port"));
    // Five characters hold any TCP port number up to 65535.
    for (QLineEdit* port : {txtPOP3, txtSMTP, txtNNTP})
        port->setMaxLength(5);
    addRow(form, QStringLiteral("&News Server"), txtNewsServer);
    addRow(form, QStringLiteral("&POP3 Port"), txtPOP3);
    addRow(form, QStringLiteral("&SMTP Port"), txtSMTP);
    addRow(form, QStringLiteral("NN&TP Port"), txtNNTP);
    // Without TLS a password would cross the network readable; only the administrator may allow it.
    chkPlainMail = checkBox(defaults, "chkPlainMail",
                            QStringLiteral("Allow mail passwords without an encrypted connection"));
    chkPlainNews = checkBox(defaults, "chkPlainNews",
                            QStringLiteral("Allow news passwords without an encrypted connection"));
    form->addRow(chkPlainMail);
    form->addRow(chkPlainNews);
    v->addWidget(defaults);
    return page;
}

QWidget* frmInternetSetup::buildLogin() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    auto* frame = new QGroupBox(page);
    auto* form = new QFormLayout(frame);
    lstDialers = new QListWidget(frame);
    lstDialers->setObjectName(QStringLiteral("lstDialers"));
    lstDialers->setAccessibleName(QStringLiteral("Dialer Configurations"));
    addRow(form, QStringLiteral("&Dialer Configurations"), lstDialers);
    txtDialinUserName = lineEdit(frame, "txtDialinUserName", QStringLiteral("User Name"));
    txtDialinPassword = lineEdit(frame, "txtDialinPassword", QStringLiteral("Password"));
    txtDialinPassword2 = lineEdit(frame, "txtDialinPassword2", QStringLiteral("Re-Enter Password"));
    for (QLineEdit* p : {txtDialinPassword, txtDialinPassword2})
        p->setEchoMode(QLineEdit::Password);
    txtPhoneNumber = lineEdit(frame, "txtPhoneNumber", QStringLiteral("Phone Number"));
    addRow(form, QStringLiteral("&User Name"), txtDialinUserName);
    addRow(form, QStringLiteral("&Password"), txtDialinPassword);
    addRow(form, QStringLiteral("&Re-Enter Password"), txtDialinPassword2);
    addRow(form, QStringLiteral("P&hone Number"), txtPhoneNumber);
    chkAsk = checkBox(frame, "chkAsk", QStringLiteral("Ask user for dialing details"));
    form->addRow(chkAsk);
    v->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    cmdAdd = pictureButton(page, QStringLiteral("Add"), "cmdAdd");
    cmdChange = pictureButton(page, QStringLiteral("Change"), "cmdChange");
    cmdRemove = pictureButton(page, QStringLiteral("Remove"), "cmdRemove");
    // The dialer configuration window belongs to another screen; without it there is
    // nothing to hand an entry to.
    cmdAdd->setEnabled(bool(context_.openDialerSetup));
    cmdChange->setEnabled(bool(context_.openDialerSetup));
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdChange);
    buttons->addWidget(cmdRemove);
    v->addLayout(buttons);
    return page;
}

QWidget* frmInternetSetup::buildProxy() {
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    chkEnable =
        checkBox(page, "chkEnable", QStringLiteral("Enable connect through a proxy server"));
    v->addWidget(chkEnable);
    auto* servers = new QGroupBox(QStringLiteral("Servers"), page);
    auto* grid = new QGridLayout(servers);
    grid->addWidget(new QLabel(QStringLiteral("Address of proxy use"), servers), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port"), servers), 0, 2);
    // Grid row 0 holds the column headings, so proxy row i goes in grid row i + 1, and chkAll goes
    // below the last row at ProxyRowCount + 1, across all three columns.
    for (int i = 0; i < ProxyRowCount; ++i) {
        const QString label = proxyLabel(i);
        auto* lb = new QLabel(label, servers);
        lb->setObjectName(QStringLiteral("lbproxy(%1)").arg(i));
        txtPserver[size_t(i)] = new QLineEdit(servers);
        txtPserver[size_t(i)]->setObjectName(QStringLiteral("txtPserver(%1)").arg(i));
        txtPserver[size_t(i)]->setAccessibleName(label + QStringLiteral(" proxy address"));
        txtPPort[size_t(i)] = new QLineEdit(servers);
        txtPPort[size_t(i)]->setObjectName(QStringLiteral("txtPPort(%1)").arg(i));
        txtPPort[size_t(i)]->setAccessibleName(label + QStringLiteral(" proxy port"));
        txtPPort[size_t(i)]->setMaxLength(5);
        lb->setBuddy(txtPserver[size_t(i)]);
        grid->addWidget(lb, i + 1, 0);
        grid->addWidget(txtPserver[size_t(i)], i + 1, 1);
        grid->addWidget(txtPPort[size_t(i)], i + 1, 2);
    }
    chkAll =
        checkBox(servers, "chkAll", QStringLiteral("Use the same proxy server for all protocols"));
    grid->addWidget(chkAll, ProxyRowCount + 1, 0, 1, 3);
    v->addWidget(servers);

    auto* exceptions = new QGroupBox(QStringLiteral("Exceptions"), page);
    auto* ev = new QVBoxLayout(exceptions);
    auto* lbE =
        new QLabel(QStringLiteral("Do not use proxy for addresses beginning with:"), exceptions);
    txtE = new QPlainTextEdit(exceptions);
    txtE->setObjectName(QStringLiteral("txtE"));
    txtE->setAccessibleName(lbE->text());
    // Tab moves focus instead of inserting a tab character, so the exceptions box does not trap
    // keyboard users.
    txtE->setTabChangesFocus(true);
    txtE->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtE->setMaximumHeight(60);
    lbE->setBuddy(txtE);
    ev->addWidget(lbE);
    ev->addWidget(txtE);
    ev->addWidget(new QLabel(QStringLiteral("Use semicolons (;) to seperate entries"), exceptions));
    chkLocal = checkBox(exceptions, "chkLocal",
                        QStringLiteral("Do not use proxy for local (intranet) addresses"));
    ev->addWidget(chkLocal);
    v->addWidget(exceptions);
    // The mail library opens its own connections, which no proxy setting reaches.
    auto* mailNote = new QLabel(
        QStringLiteral("Mail does not go through the proxy server: it connects to the mail "
                       "servers directly."),
        page);
    mailNote->setObjectName(QStringLiteral("lbMailProxy"));
    mailNote->setWordWrap(true);
    v->addWidget(mailNote);
    chkDefault = checkBox(page, "chkDefault", QStringLiteral("Default for all computers on LAN"));
    // Hidden, but still set by showSettings and read by fromControls, so the stored value is
    // written back as it was loaded.
    chkDefault->hide();
    v->addWidget(chkDefault);
    return page;
}

void frmInternetSetup::SetBalloons() {
    // Tooltips are set only when balloons are on; an empty string removes them.
    const bool on = context_.balloonsOn;
    cmdSave->setToolTip(on ? QStringLiteral("Click to save the Internet and Modem Settings.")
                           : QString());
    cmdCancel->setToolTip(on ? QStringLiteral("Click to cancel changes and exit.") : QString());
}

void frmInternetSetup::refreshDialers() {
    // The entry to select after relisting is the one now highlighted or, on the first fill, the
    // entry the settings name, so a refresh after Add, Change or Remove keeps the choice where
    // that entry still exists.
    const QString selected = lstDialers->currentItem() ? lstDialers->currentItem()->text()
                                                       : loaded_.network.DialEntryName;
    lstDialers->clear();
    auto names = context_.phonebook.entryNames();
    if (!names) {
        // On failure the list stays cleared and only a warning is logged; with no entry selected,
        // fromControls saves an empty entry name.
        qCWarning(lcConnection) << "dial-up entries could not be listed:" << names.error().number;
        return;
    }
    for (const QString& name : *names) {
        lstDialers->addItem(name);
        if (name == selected)
            lstDialers->setCurrentRow(lstDialers->count() - 1);
    }
}

void frmInternetSetup::load() {
    auto settings = loadInternetSettings(context_.systemFile, context_.internet);
    // When loading fails, the message is shown and loaded_ stays default-constructed except for
    // hasProxyLines, so the boxes show defaults and Save can still write.
    if (!settings) {
        // Nothing to edit; the boxes keep their defaults so the administrator can still save.
        context_.plain.show(settings.error().display(), session::AlertIcon::Information);
        loaded_.network.hasProxyLines = true;
    } else {
        loaded_ = *settings;
    }
    refreshDialers();
    showSettings(loaded_);
    // When the proxy is marked enabled but the ProxyServer value under InternetSettingsKey is
    // empty, the noProxyServer notice is shown.
    if (loaded_.proxy.enabled && context_.internet
                                     .valueAt(QString::fromUtf16(platform::InternetSettingsKey),
                                              QStringLiteral("ProxyServer"))
                                     .isEmpty())
        context_.plain.show(InternetText::noProxyServer(), session::AlertIcon::Information);
}

void frmInternetSetup::showSettings(const InternetSettings& s) {
    const store::NetworkSettings& n = s.network;
    // dialsItself picks the phone-line option, index 0; anything else checks local network.
    opCT[n.dialsItself() ? 0 : 1]->setChecked(true);
    txtDialinUserName->setText(n.DialUserName);
    // Only the administrator gets the stored password, masked; for others both boxes stay empty,
    // which fromControls and cmdSaveClick treat as keeping the stored one.
    passwordShown_ = context_.administrator;
    if (passwordShown_) {
        txtDialinPassword->setText(n.DialPassword);
        txtDialinPassword2->setText(n.DialPassword);
    }
    txtPhoneNumber->setText(n.DialPhoneNumber);
    // AskDialDetails is stored as the text 1 or 0.
    chkAsk->setChecked(n.AskDialDetails == QLatin1String("1"));
    txtNewsServer->setText(n.NewsServer);
    txtPOP3->setText(n.Pop3Port);
    txtSMTP->setText(n.SmtpPort);
    txtNNTP->setText(n.NntpPort);
    chkPlainMail->setChecked(s.plainLogon.mail);
    chkPlainNews->setChecked(s.plainLogon.news);
    // Stored as -1 when on and 0 when off (see fromControls); negating does not change the nonzero
    // test, so any nonzero number checks the box.
    chkDefault->setChecked(-n.DefaultForAllComputers.toInt() != 0);

    const ProxyFields& p = s.proxy;
    {
        // Both boxes are set with signals blocked so enableProxyBoxes does not run between the two
        // changes; the single call at the end applies their combined state.
        const QSignalBlocker a(chkEnable), b(chkAll);
        chkEnable->setChecked(p.enabled);
        chkAll->setChecked(p.sameForAll);
    }
    for (int i = 0; i < ProxyRowCount; ++i) {
        txtPserver[size_t(i)]->setText(p.rows[size_t(i)].server);
        txtPPort[size_t(i)]->setText(p.rows[size_t(i)].port);
    }
    txtE->setPlainText(p.exceptions);
    chkLocal->setChecked(p.local);
    enableProxyBoxes();
}

void frmInternetSetup::enableProxyBoxes() {
    const bool on = chkEnable->isChecked();
    for (int i = 0; i < ProxyRowCount; ++i) {
        // Row 0 is editable whenever the proxy is on, and the other rows only when each protocol
        // has its own server. Example: with the proxy enabled and sameForAll set, only row 0 is
        // enabled; with the proxy disabled, no row is.
        const bool row = on && (i == 0 || !chkAll->isChecked());
        txtPserver[size_t(i)]->setEnabled(row);
        txtPPort[size_t(i)]->setEnabled(row);
    }
    chkAll->setEnabled(on);
    txtE->setEnabled(on);
    chkLocal->setEnabled(on);
}

InternetSettings frmInternetSetup::fromControls() const {
    // Starting from loaded_ keeps the fields the screen does not show as they were loaded.
    InternetSettings s = loaded_;
    store::NetworkSettings& n = s.network;
    n.ConnectionType =
        QString::fromUtf16(opCT[0]->isChecked() ? store::PhoneLine : store::LocalNetwork);
    n.DialEntryName = lstDialers->currentItem() ? lstDialers->currentItem()->text() : QString();
    // Login fields are taken as typed, while the server name, ports, proxy rows and exceptions are
    // trimmed.
    n.DialUserName = txtDialinUserName->text();
    // Boxes left empty by someone who was not shown the password keep the stored one.
    if (passwordShown_ || !txtDialinPassword->text().isEmpty() ||
        !txtDialinPassword2->text().isEmpty())
        n.DialPassword = txtDialinPassword->text();
    n.DialPhoneNumber = txtPhoneNumber->text();
    n.AskDialDetails = chkAsk->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    n.NewsServer = txtNewsServer->text().trimmed();
    n.Pop3Port = txtPOP3->text().trimmed();
    n.SmtpPort = txtSMTP->text().trimmed();
    n.NntpPort = txtNNTP->text().trimmed();
    // -1 for on and 0 for off, the form that showSettings reads back.
    n.DefaultForAllComputers = QString::number(chkDefault->isChecked() ? -1 : 0);
    s.plainLogon = {chkPlainMail->isChecked(), chkPlainNews->isChecked()};

    ProxyFields& p = s.proxy;
    p.enabled = chkEnable->isChecked();
    p.sameForAll = chkAll->isChecked();
    for (int i = 0; i < ProxyRowCount; ++i)
        p.rows[size_t(i)] = {txtPserver[size_t(i)]->text().trimmed(),
                             txtPPort[size_t(i)]->text().trimmed()};
    p.exceptions = txtE->toPlainText().trimmed();
    p.local = chkLocal->isChecked();
    return s;
}

void frmInternetSetup::cmdSaveClick() {
    const InternetSettings s = fromControls();
    // The second password to compare is the confirm box when the password comes from the boxes;
    // otherwise it is the stored password, which matches itself. Example: a non-administrator who
    // leaves both boxes empty passes the check and keeps the stored password.
    const QString second = passwordShown_ || !txtDialinPassword->text().isEmpty() ||
                                   !txtDialinPassword2->text().isEmpty()
                               ? txtDialinPassword2->text()
                               : s.network.DialPassword;
    // A problem names a control by object name; the tab containing it is brought forward, the
    // control gets focus, and nothing is saved.
    if (auto problem = checkInternetSettings(s, second)) {
        context_.plain.show(problem->text, session::AlertIcon::Information);
        if (auto* box = findChild<QWidget*>(problem->control)) {
            for (int i = 0; i < 3; ++i)
                if (C[size_t(i)]->isAncestorOf(box))
                    tbSettings->setCurrentIndex(i);
            box->setFocus();
        }
        return;
    }
    session::showHourglass();
    const Status saved = saveInternetSettings(context_.systemFile, context_.internet, s);
    session::showDefaultPointer();
    // A failed save logs the error number, shows its text and keeps the dialog open; only success
    // shows the updated notice and closes the dialog.
    if (!saved.ok()) {
        qCWarning(lcConnection) << "Internet settings not saved:" << saved.error().number;
        context_.messages.showMessage(dialogs::StyleOk, saved.error().display(), {}, {},
                                      QStringLiteral("2999"));
        return;
    }
    context_.messages.showMessage(dialogs::StyleOk, InternetText::updated1(),
                                  InternetText::updated2(), {}, QStringLiteral("2060"));
    accept();
}

void frmInternetSetup::cmdAddClick() {
    if (!context_.openDialerSetup)
        return;
    const QString prompt = QStringLiteral("Enter a name for this dialer setting.");
    // A context hook can supply the name; otherwise a text prompt asks for it. Cancel or blank
    // input gives an empty name and stops here.
    const QString name =
        (context_.askEntryName ? context_.askEntryName(this)
                               : QInputDialog::getText(this, windowTitle(), prompt))
            .trimmed();
    if (name.isEmpty())
        return;
    // false asks the setup window for a new entry with this name; the list is reread afterwards so
    // the new entry appears.
    context_.openDialerSetup(this, name, false);
    refreshDialers();
}

void frmInternetSetup::cmdChangeClick() {
    if (!lstDialers->currentItem()) {
        context_.plain.show(InternetText::notSelectedToChange(), session::AlertIcon::Information);
        return;
    }
    // With no setup window in the context, Change only relists; the button is disabled in that
    // case anyway.
    if (context_.openDialerSetup)
        context_.openDialerSetup(this, lstDialers->currentItem()->text(), true);
    refreshDialers();
}

void frmInternetSetup::cmdRemoveClick() {
    if (!lstDialers->currentItem()) {
        context_.plain.show(InternetText::nothingToRemove(), session::AlertIcon::Information);
        return;
    }
    // Removal happens only after the user confirms; a failure shows the phone book's error number.
    if (context_.plain.ask(InternetText::confirmRemove())) {
        const Status removed = context_.phonebook.removeEntry(lstDialers->currentItem()->text());
        if (!removed.ok())
            context_.plain.show(QString::number(removed.error().number) +
                                    QStringLiteral(" RAS Error"),
                                session::AlertIcon::Information);
    }
    // The list is reread whether or not anything was removed.
    refreshDialers();
}

} // namespace hv::connection
