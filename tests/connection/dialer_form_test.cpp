/*
 * Drives the dialer setup, Internet settings and dialer windows through their widgets and checks
 * what they save, show and report. Setup tests use a phonebook over a temporary peers directory
 * and a dev directory of empty files. A RecordingPlain captures every message, and a callback
 * records help codes. Dialer tests use a SimulatedModem and callbacks that record connections,
 * dropped-line reasons and saved details. Modal dialogs are answered through whenModal, which
 * waits in the event loop until the named window is the active modal one and then acts on it.
 */
#include "connection/forms/frmdialer.h"
#include "connection/forms/frmdialersetup.h"
#include "connection/forms/frminternetsetup.h"

#include "connection/dialbackend.h"
#include "connection/phonebook.h"
#include "platform/registry.h"
#include "session/session.h"
#include "store/modes.h"
#include "store/storage.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace hv::connection {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Keeps every message text and icon in order; ask also records its text and always answers no.
struct RecordingPlain : session::PlainMessages {
    QStringList shown;
    QList<session::AlertIcon> icons;
    void show(const QString& text, session::AlertIcon icon) override {
        shown << text;
        icons << icon;
    }
    bool ask(const QString& text) override {
        shown << text;
        return false;
    }
};

// Records a test failure when no child has that name, but still returns the null so the caller
// decides whether to go on.
template <class T> T* find(QWidget* w, const QString& name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name.toStdString();
    return c;
}

// Clears first so the typed keys replace the box's text rather than add to it.
void type(QLineEdit* e, const char* text) {
    e->clear();
    QTest::keyClicks(e, q(text));
}

// Acts on the modal window of that name once it shows.
void whenModal(const QString& name, std::function<void(QWidget*)> act) {
    // The zero timer runs once the event loop turns. If the active modal window is not yet the
    // named one, it posts itself again, so it keeps trying until that window opens.
    QTimer::singleShot(0, qApp, [name, act = std::move(act)] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != name) {
            whenModal(name, act);
            return;
        }
        act(w);
    });
}

class DialerSetupForm : public ::testing::Test {
protected:
    // Empty files named like devices; only ttyS0, ttyUSB1 and ttyACM0 end up in the modem list, so
    // tty1 and sda check the filter.
    void SetUp() override {
        QDir(dir.path()).mkpath(q("dev"));
        for (const char* dev : {"ttyS0", "ttyUSB1", "ttyACM0", "tty1", "sda"}) {
            QFile f(dir.filePath(q("dev/") + q(dev)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    QTemporaryDir dir;
    // Declared after dir, so dir is built first and its paths exist when the phonebook is made.
    PppPhonebook phonebook{dir.filePath(q("peers")), dir.filePath(q("dev"))};
    RecordingPlain plain;
    QList<int> help;
    // Each help request lands its code in help.
    DialerSetupContext context{phonebook, plain, [this](int c) { help << c; }};
};

TEST_F(DialerSetupForm, NewEntryIsCheckedAndSavedWithServerAssignedAddresses) {
    frmDialerSetup w(context, 0, q("Provider"));
    w.show();
    EXPECT_EQ(w.windowTitle(), q("Brindell's Halvoran 3.0"));
    EXPECT_TRUE(test::accessibilityProblems(&w).isEmpty())
        << test::accessibilityProblems(&w).join(q("\n")).toStdString();
    QStringList modems;
    for (int i = 0; i < w.cbModems->count(); ++i)
        modems << w.cbModems->itemText(i);
    // Sorted by name, with tty1 and sda left out.
    EXPECT_EQ(modems, (QStringList{q("ttyACM0"), q("ttyS0"), q("ttyUSB1")}));
    EXPECT_EQ(w.txtEntryName->text(), q("Provider"));
    EXPECT_TRUE(w.chkSC->isChecked() && w.chkIPHC->isChecked() && w.chkDG->isChecked());
    EXPECT_FALSE(w.chkTermB->isChecked() || w.chkTermA->isChecked() || w.chkEncry->isChecked());
    EXPECT_TRUE(w.opServerIP->isChecked() && w.opServerDNS->isChecked());

    // Typing does not choose a modem.
    QTest::keyClicks(w.cbModems, q("ttyS0"));
    // cmdDial[0] checks the form and saves; with no modem chosen it refuses first.
    w.cmdDial[0]->click();
    EXPECT_EQ(plain.shown, QStringList{q("You must selected a modem.")});
    w.cbModems->setCurrentIndex(w.cbModems->findText(q("ttyUSB1")));
    w.txtEntryName->clear();
    w.cmdDial[0]->click();
    // The modem is checked before the name; after either refusal the form stays open and nothing
    // is saved.
    EXPECT_EQ(plain.shown.value(1), q("A Name for this dialer setting must be filled in."));
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(phonebook.entryNames()->isEmpty());

    type(w.txtEntryName, "Provider");
    type(w.txtIPAddress, "not an address"); // ignored: the server assigns it
    w.chkSC->setChecked(false);
    w.chkEncry->setChecked(true);
    // Help sends one code per tab: 160 on the first page, 170 after switching to the second.
    w.cmdDial[1]->click();
    w.tbInternet->setCurrentIndex(1);
    w.cmdDial[1]->click();
    EXPECT_EQ(help, (QList<int>{160, 170}));
    w.cmdDial[0]->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    auto saved = phonebook.readEntry(q("Provider"));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->deviceName, q("ttyUSB1"));
    // With server-assigned addresses chosen, the typed address is dropped and both address and
    // primary DNS are stored as 0.0.0.0.
    EXPECT_FALSE(saved->specificIpAddress);
    EXPECT_EQ(saved->ipAddress, q("0.0.0.0"));
    EXPECT_EQ(saved->primaryDns, q("0.0.0.0"));
    EXPECT_FALSE(saved->softwareCompression);
    EXPECT_TRUE(saved->requireEncryptedPassword);
}

TEST_F(DialerSetupForm, ChangeLoadsTheEntryRefusesABadAddressAndCancelKeepsIt) {
    DialEntry e;
    e.name = q("Office");
    e.deviceName = q("ttyS0");
    e.deviceType = q("modem");
    e.phoneNumber = q("5551234");
    e.specificNameServers = true;
    e.primaryDns = q("10.0.0.53");
    e.secondaryDns = q("10.0.0.54");
    e.terminalAfterDialing = true;
    e.ipHeaderCompression = false;
    ASSERT_TRUE(phonebook.saveEntry(e).ok());
    const auto before = phonebook.readEntry(q("Office"));

    // -1 opens an existing entry for change; 0, as in the test above, makes a new one.
    frmDialerSetup w(context, -1, q("Office"));
    w.show();
    EXPECT_EQ(w.txtEntryName->text(), q("Office"));
    EXPECT_EQ(w.cbModems->currentText(), q("ttyS0"));
    EXPECT_TRUE(w.chkTermA->isChecked());
    EXPECT_FALSE(w.chkIPHC->isChecked());
    EXPECT_TRUE(w.opSpecifyDNS->isChecked());
    EXPECT_EQ(w.txtPDNS->text(), q("10.0.0.53"));
    EXPECT_EQ(w.txtSDNS->text(), q("10.0.0.54"));
    EXPECT_TRUE(w.opServerIP->isChecked());

    w.opSpecifyIP->setChecked(true);
    // 300 is above 255 in the third part, so the address check refuses it and the form keeps the
    // text.
    type(w.txtIPAddress, "10.0.300.1");
    w.cmdDial[0]->click();
    EXPECT_EQ(plain.shown, QStringList{q("One of the IP Addresses has been entered incorrectly.\n"
                                         "Here are some examples of proper IP Addresses.\n"
                                         "192.168.1.20     10.0.0.1")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.txtIPAddress->text(), q("10.0.300.1"));
    // cmdDial[2] closes without saving, so the entry read back equals the one before.
    w.cmdDial[2]->click();
    EXPECT_FALSE(w.isVisible());
    auto after = phonebook.readEntry(q("Office"));
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(*after, *before);

    // A good address is kept, and so is the number dialled.
    frmDialerSetup again(context, -1, q("Office"));
    again.opSpecifyIP->setChecked(true);
    type(again.txtIPAddress, "10.0.0.7");
    // Saving a change keeps the fields the form did not touch, such as the phone number.
    again.cmdDial[0]->click();
    after = phonebook.readEntry(q("Office"));
    EXPECT_EQ(after->ipAddress, q("10.0.0.7"));
    EXPECT_EQ(after->phoneNumber, q("5551234"));
}

TEST_F(DialerSetupForm, InternetSettingsAddAndChangeOpenIt) {
    QTemporaryDir other;
    const QString systemFile = other.filePath(q("system.bdl"));
    auto root = store::StorageFile::create(systemFile, store::Mode::CreateWrite);
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(root->createStorage(q("System"), store::Mode::CreateWrite).ok());
    platform::Registry internet{other.filePath(q("internet.ini"))};
    dialogs::ScriptedMessageBox box;
    // The Internet settings window needs a system storage file holding a System storage and an
    // ini-backed registry, both made just above.
    InternetSetupContext settings{systemFile, internet, phonebook, box, plain,
                                  {},         true,     true,      {},  {}};
    QString answer;
    // Returns whatever answer holds when Add is clicked: empty the first time, Provider the
    // second.
    settings.askEntryName = [&answer](QWidget*) { return answer; };
    settings.openDialerSetup = [this](QWidget* parent, const QString& entry, bool change) {
        openDialerSetup(context, parent, entry, change);
    };
    frmInternetSetup w(settings);
    w.show();
    ASSERT_TRUE(w.cmdAdd->isEnabled());
    w.cmdAdd->click(); // an empty name ends here
    EXPECT_EQ(w.lstDialers->count(), 0);

    answer = q("Provider");
    bool hiddenMeanwhile = false;
    // Armed before the click, because Add runs the setup dialog modally and the click returns only
    // after it closes.
    whenModal(q("frmDialerSetup"), [&](QWidget* setup) {
        hiddenMeanwhile = !w.isVisible();
        auto* s = static_cast<frmDialerSetup*>(setup);
        EXPECT_EQ(s->EntryChange, 0);
        EXPECT_EQ(s->txtEntryName->text(), q("Provider"));
        s->cbModems->setCurrentIndex(0);
        s->cmdDial[0]->click();
    });
    w.cmdAdd->click();
    // The settings window hides while the setup dialog runs and shows again after.
    EXPECT_TRUE(hiddenMeanwhile);
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(w.lstDialers->count(), 1);
    EXPECT_EQ(w.lstDialers->item(0)->text(), q("Provider"));

    w.lstDialers->setCurrentRow(0);
    whenModal(q("frmDialerSetup"), [&](QWidget* setup) {
        auto* s = static_cast<frmDialerSetup*>(setup);
        EXPECT_EQ(s->EntryChange, -1);
        // ttyACM0 is index 0 of the sorted modem list, the choice made during Add.
        EXPECT_EQ(s->cbModems->currentText(), q("ttyACM0"));
        s->chkDG->setChecked(false);
        s->cmdDial[0]->click();
    });
    w.cmdChange->click();
    // The change dialog saved with the default gateway box cleared.
    EXPECT_FALSE(phonebook.readEntry(q("Provider"))->useDefaultGateway);
}

// The window reads details from the fixture and writes them back through the context callbacks, so
// a test can change details before opening and read what was saved.
class DialerForm : public ::testing::Test {
protected:
    DialDetails details{q("Provider"), q("family"), q("s3cret"), q("5551234"), false};
    SimulatedModem modem{{}, 5};
    RecordingPlain plain;
    int connections = 0;
    QStringList dropped;
    DialerWindowContext context{modem,
                                plain,
                                [this] { return details; },
                                [this](const DialDetails& d) { details = d; },
                                false,
                                [this] { ++connections; },
                                [this](const QString& reason) { dropped << reason; },
                                {}};

    // One value per status box, in order.
    QList<bool> boxes(frmDialer& w) {
        QList<bool> out;
        for (QCheckBox* c : w.chkStatus)
            out << c->isChecked();
        return out;
    }
};

TEST_F(DialerForm, ConnectsHidesAndReportsALostLine) {
    // Deletes itself on close; the QPointer turns null then, which is how the tests see the window
    // unload.
    auto* w = new frmDialer(context);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmDialer> guard(w);
    EXPECT_EQ(w->windowTitle(), q("Brindell's Halvoran 3.0 - [Dialer]"));
    EXPECT_EQ(find<QPushButton>(w, q("Command1"))->text(), q("Redial"));
    EXPECT_FALSE(find<QWidget>(w, q("F1"))->isEnabled());
    w->open();
    EXPECT_TRUE(test::accessibilityProblems(w).isEmpty())
        << test::accessibilityProblems(w).join(q("\n")).toStdString();
    // On connect the window hides by itself, after ticking all six boxes and calling the connected
    // callback once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
    EXPECT_EQ(boxes(*w), QList<bool>(6, true));
    EXPECT_EQ(connections, 1);
    EXPECT_TRUE(modem.isConnected());
    EXPECT_EQ(modem.lastRequest().userName, q("family"));
    EXPECT_TRUE(plain.shown.isEmpty());

    // The lost line reaches the dropped callback with its text, and the window then unloads.
    modem.dropLine();
    EXPECT_EQ(dropped, QStringList{q("Remote computer disconnected modem.")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000)); // unloaded
}

TEST_F(DialerForm, FailureStaysOpenForRedialAndCancelUnloads) {
    SimulatedScript busy;
    ASSERT_TRUE(simulatedScript(q("noanswer"), busy));
    modem.setScript(busy);
    auto* w = new frmDialer(context);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmDialer> guard(w);
    w->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plain.shown.isEmpty(); }, 5000));
    EXPECT_EQ(plain.shown, QStringList{q("Unable to connect No answer.")});
    EXPECT_EQ(plain.icons.value(0), session::AlertIcon::Exclamation);
    EXPECT_TRUE(w->isVisible());
    // No answer stops after two boxes; the window stays up for a redial, and the alert uses the
    // exclamation icon.
    EXPECT_EQ(boxes(*w), (QList<bool>{true, true, false, false, false, false}));

    modem.setScript({});
    // Command1 is Redial: it clears every box at once, before the new dial ticks them again.
    w->Command1->click();
    EXPECT_EQ(boxes(*w), QList<bool>(6, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections == 1; }, 5000));

    // A new dial, cancelled with Escape while it runs.
    modem.hangUp();
    // The first connection is hung up first, so the second dial starts from an idle modem.
    auto* second = new frmDialer(context);
    second->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmDialer> secondGuard(second);
    second->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->chkStatus[0]->isChecked(); }, 5000));
    // Escape cancels the running dial: the window unloads and the modem never connects, so
    // connections stays 1.
    QTest::keyClick(second, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondGuard.isNull(); }, 5000));
    // The extra wait gives a late connect time to show before the checks.
    QTest::qWait(100);
    EXPECT_FALSE(modem.isConnected());
    EXPECT_EQ(connections, 1);
    // The first window may still exist hidden; closing it lets it delete itself.
    if (guard)
        guard->close();
}

TEST_F(DialerForm, DialInfoAsksChecksAndKeepsTheTypedDetails) {
    details.askEveryTime = true;
    details.phoneNumber.clear();
    QStringList seen;
    // An empty user name is refused first. The phone number, cleared above, is refused next.
    // Return on the filled number box then submits the dialog.
    whenModal(q("frmDialInfo"), [&](QWidget* dialog) {
        auto* info = static_cast<frmDialInfo*>(dialog);
        EXPECT_EQ(info->windowTitle(), q("Dialing Info"));
        EXPECT_EQ(info->lbDialerName->text(), q("Provider"));
        EXPECT_EQ(info->txtUserName->text(), q("family"));
        // Not the administrator: the stored password is not put in the box.
        EXPECT_TRUE(info->txtPassword->text().isEmpty());
        EXPECT_EQ(info->txtPassword->echoMode(), QLineEdit::Password);
        info->txtUserName->clear();
        info->cmdOK->click();
        type(info->txtUserName, "family");
        info->cmdOK->click();
        type(info->txtPhoneNumber, "5559876");
        QTest::keyClick(info->txtPhoneNumber, Qt::Key_Return);
    });
    auto* w = new frmDialer(context);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return connections == 1; }, 5000));
    EXPECT_EQ(plain.shown, (QStringList{q("A User Name must be filled in."),
                                        q("A Phone Number must be filled in.")}));
    EXPECT_EQ(modem.lastRequest().phoneNumber, q("5559876"));
    EXPECT_EQ(modem.lastRequest().password, q("s3cret")); // the empty box kept it
    EXPECT_EQ(details.phoneNumber, q("5559876"));
    w->close();
}

TEST_F(DialerForm, NoEntryChosen) {
    // With no entry chosen, the window shows the message and unloads without dialing.
    details.entryName.clear();
    auto* w = new frmDialer(context);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmDialer> guard(w);
    w->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
    EXPECT_EQ(plain.shown, QStringList{q("A Dialup entry has not been selected.\n"
                                         "Has the administrator select one.")});
    EXPECT_EQ(connections, 0);
}

} // namespace
} // namespace hv::connection
