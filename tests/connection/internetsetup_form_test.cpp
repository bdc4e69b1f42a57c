/*
 * Drives frmInternetSetup through its widgets against a temporary system file, an INI registry and
 * a PPP phonebook, all in a temporary directory. Message boxes and plain messages are recorded
 * instead of shown. Each fixture test starts from wizard settings for a phone connection through
 * entry "Home" and two phonebook entries, optionally writes proxy values to the registry, opens
 * the form, then inspects widgets or what was saved. The last test reaches the same form through
 * the administration menu built by the window registry.
 */
#include "connection/forms/frminternetsetup.h"

#include "admin/forms/frmsetupmain.h"
#include "admin/forms/installwindows.h"
#include "session/forms/suitecontext.h"
#include "session/forms/windowregistry.h"

#include "connection/phonebook.h"
#include "platform/registry.h"
#include "session/session.h"
#include "store/modes.h"
#include "store/storage.h"
#include "support/scriptedmessagebox.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hv::connection {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Records every text shown or asked. Questions take their answers from the front of answers.
struct RecordingPlain : session::PlainMessages {
    QStringList shown;
    QList<bool> answers; // Yes/No questions, in order; a question without one fails the test
    void show(const QString& text, session::AlertIcon) override { shown << text; }
    bool ask(const QString& text) override {
        shown << text;
        EXPECT_FALSE(answers.isEmpty()) << "unanswered: " << text.toStdString();
        // Returns No when no answer is queued, so the test can go on after reporting the failure.
        return answers.isEmpty() ? false : answers.takeFirst();
    }
};

class InternetSetupForm : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString systemFile = dir.filePath(q("system.bdl"));
    QString key = QString::fromUtf16(platform::InternetSettingsKey);
    platform::Registry internet{dir.filePath(q("internet.ini"))};
    PppPhonebook phonebook{dir.filePath(q("peers")), dir.filePath(q("dev"))};
    dialogs::ScriptedMessageBox box;
    RecordingPlain plain;
    QList<int> helpOpened;
    // The help callback records each help context number the form opens.
    InternetSetupContext context{
        systemFile, internet, phonebook, box, plain, [this](int c) { helpOpened << c; },
        true,       true,     {},        {}};

    void SetUp() override {
        // SetUp runs before the test body, so a test can still change administrator before calling
        // open().
        context.administrator = true;
        auto root = store::StorageFile::create(systemFile, store::Mode::CreateWrite);
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root->createStorage(q("System"), store::Mode::CreateWrite).ok());
        store::NetworkSettings wizard;
        wizard.ConnectionType = q("1");
        wizard.DialEntryName = q("Home");
        wizard.DialUserName = q("dialer");
        wizard.DialPassword = q("s3cret");
        wizard.DialPhoneNumber = q("555");
        wizard.AskDialDetails = q("0");
        ASSERT_TRUE(store::writeNetworkSettings(*root, wizard).ok());
        for (const char* name : {"Home", "Office"}) {
            DialEntry e;
            e.name = q(name);
            e.deviceName = q("ttyS0");
            e.deviceType = q("modem");
            ASSERT_TRUE(phonebook.saveEntry(e).ok());
        }
    }

    // Selects the internet settings key, then writes the three values the form reads on opening.
    void setProxy(const char* enable, const char* server, const char* bypass) {
        internet.setCurrentKey(key);
        ASSERT_TRUE(internet.setValue(q("ProxyEnable"), q(enable)).ok());
        ASSERT_TRUE(internet.setValue(q("ProxyServer"), q(server)).ok());
        ASSERT_TRUE(internet.setValue(q("ProxyOverride"), q(bypass)).ok());
    }

    // The form is shown so that visibility checks and simulated mouse clicks behave as on screen.
    std::unique_ptr<frmInternetSetup> open() {
        auto w = std::make_unique<frmInternetSetup>(context);
        w->show();
        return w;
    }

    // Reports the widget name when it is missing and then returns null.
    template <class T> static T* find(QWidget* w, const QString& name) {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }

    // Typing key by key fires the same edit signals a user would.
    static void type(QLineEdit* e, const char* text) {
        e->clear();
        QTest::keyClicks(e, q(text));
    }

    // On a failed load, the failure is recorded and empty default settings are returned.
    store::NetworkSettings stored() {
        auto s = store::loadNetworkSettings(systemFile);
        EXPECT_TRUE(s.ok());
        return s.valueOr({});
    }
};

TEST_F(InternetSetupForm, ShowsTheStoredSettingsAndSelectsTheEntry) {
    setProxy("1", "proxy.example:8080", "a.example;<local>;b.example");
    auto w = open();
    // ConnectionType "1" selects opCT(0); "2" selects opCT[1], as the administration test shows.
    EXPECT_TRUE(find<QRadioButton>(w.get(), q("opCT(0)"))->isChecked());
    ASSERT_NE(w->lstDialers->currentItem(), nullptr);
    EXPECT_EQ(w->lstDialers->currentItem()->text(), q("Home"));
    EXPECT_EQ(w->txtDialinPassword->text(), q("s3cret"));
    // The wizard record set no POP3 port, yet the box shows 110.
    EXPECT_EQ(w->txtPOP3->text(), q("110"));
    EXPECT_TRUE(w->chkEnable->isChecked());
    EXPECT_TRUE(w->chkAll->isChecked());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(find<QLineEdit>(w.get(), QStringLiteral("txtPserver(%1)").arg(i))->text(),
                  q("proxy.example"));
        EXPECT_EQ(find<QLineEdit>(w.get(), QStringLiteral("txtPPort(%1)").arg(i))->text(),
                  q("8080"));
        // With one server for all, only row 0 can be edited, and rows 1 to 3 mirror it.
        EXPECT_EQ(w->txtPserver[size_t(i)]->isEnabled(), i == 0);
    }
    EXPECT_TRUE(w->txtPserver[4]->text().isEmpty());
    EXPECT_EQ(w->txtE->toPlainText(), q("a.example;b.example"));
    EXPECT_TRUE(w->chkLocal->isChecked());
    EXPECT_TRUE(w->chkDefault->isHidden());
    // No warning appears, because the enabled proxy has a server.
    EXPECT_TRUE(plain.shown.isEmpty());

    // Unchecking "the same for all" frees the other rows; disabling the proxy locks them all.
    QTest::mouseClick(w->chkAll, Qt::LeftButton, {}, QPoint(4, w->chkAll->height() / 2));
    EXPECT_TRUE(w->txtPserver[4]->isEnabled());
    // A change made in code must also update the enabled state of the rows and the exceptions box.
    w->chkEnable->setChecked(false);
    EXPECT_FALSE(w->txtPserver[0]->isEnabled());
    EXPECT_FALSE(w->txtE->isEnabled());
}

TEST_F(InternetSetupForm, PerProtocolEntriesSaveWithTheirPorts) {
    setProxy("1", "http=p1.example:81;ftp=p2.example", "");
    auto w = open();
    EXPECT_FALSE(w->chkAll->isChecked());
    // The ftp entry had no port and is shown with 80.
    EXPECT_EQ(w->txtPPort[2]->text(), q("80"));
    EXPECT_TRUE(w->txtPserver[1]->text().isEmpty());
    // Checking the second plain-logon box stores the later lines "0", "-1".
    w->chkPlainNews->setChecked(true);
    QTest::mouseClick(w->cmdSave, Qt::LeftButton);
    ASSERT_EQ(box.shown().size(), 1);
    EXPECT_EQ(box.last().line1, q("System Settings Updated."));
    // A successful save shows exactly one box, with help context 2060, and then closes the form.
    EXPECT_EQ(box.last().helpContext, q("2060"));
    EXPECT_EQ(internet.valueAt(key, q("ProxyServer")), q("http=p1.example:81;ftp=p2.example:80"));
    EXPECT_EQ(internet.valueAt(key, q("ProxyEnable")), q("1"));
    const store::NetworkSettings s = stored();
    EXPECT_EQ(s.DialEntryName, q("Home"));
    EXPECT_EQ(s.DialPassword, q("s3cret"));
    EXPECT_EQ(s.laterLines, (QStringList{q("0"), q("-1")}));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(InternetSetupForm, LocalNetworkAndEmptyProxyRows) {
    setProxy("0", "http=p1.example:81", "");
    auto w = open();
    // Picking the local-network option stores ConnectionType "2", which discards the selected
    // "Home" entry as "~none~".
    w->opCT[1]->setChecked(true);
    // Emptying the only filled row leaves ProxyServer empty, even though the loaded value had an
    // http entry.
    w->txtPserver[0]->clear();
    w->txtPPort[0]->clear();
    w->chkLocal->setChecked(true);
    QTest::mouseClick(w->cmdSave, Qt::LeftButton);
    EXPECT_EQ(internet.valueAt(key, q("ProxyServer")), QString());
    EXPECT_EQ(internet.valueAt(key, q("ProxyOverride")), q(";<local>"));
    EXPECT_EQ(internet.valueAt(key, q("ProxyEnable")), q("0"));
    const store::NetworkSettings s = stored();
    EXPECT_EQ(s.ConnectionType, q("2"));
    EXPECT_EQ(s.DialEntryName, q("~none~")); // "Home" was still selected
}

TEST_F(InternetSetupForm, RefusedSavesLeaveEverythingAsItWas) {
    struct Case {
        const char* what;
        std::function<void(frmInternetSetup&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"bad port", [](frmInternetSetup& w) { type(w.txtSMTP, "0"); },
         "The SMTP Port must be a whole number from 1 to 65535."},
        {"passwords", [](frmInternetSetup& w) { type(w.txtDialinPassword2, "other"); },
         "The passwords entered are not the same."},
        {"no dialer", [](frmInternetSetup& w) { w.lstDialers->setCurrentRow(-1); },
         "You have selected 'Connect by Phone'\nBut there is no Dialer selected."},
    };
    // Each case opens a fresh form. The previous one is destroyed when w goes out of scope at the
    // end of the iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plain.shown.clear();
        auto w = open();
        c.change(*w);
        QTest::mouseClick(w->cmdSave, Qt::LeftButton);
        // A refusal goes through the plain messages, never the message box, and the form stays
        // open.
        EXPECT_EQ(plain.shown, QStringList{q(c.message)});
        EXPECT_TRUE(box.shown().isEmpty());
        EXPECT_TRUE(w->isVisible());
        // The wizard record had no proxy lines and the registry no ProxyEnable, so finding neither
        // proves nothing was written.
        EXPECT_FALSE(stored().hasProxyLines);
        // hasValue takes only a value name, so the key is selected first.
        internet.setCurrentKey(key);
        EXPECT_FALSE(internet.hasValue(q("ProxyEnable")));
    }
}

// A user who is not an administrator sees empty password boxes. Saving with both boxes empty keeps
// the stored password.
TEST_F(InternetSetupForm, PasswordIsNotShownToOthersAndEmptyBoxesKeepIt) {
    context.administrator = false;
    auto w = open();
    EXPECT_TRUE(w->txtDialinPassword->text().isEmpty());
    EXPECT_TRUE(w->txtDialinPassword2->text().isEmpty());
    QTest::mouseClick(w->cmdSave, Qt::LeftButton);
    EXPECT_EQ(stored().DialPassword, q("s3cret"));
}

TEST_F(InternetSetupForm, RemoveAsksAndRefreshesTheList) {
    auto w = open();
    w->lstDialers->setCurrentRow(1); // Office
    // Answering No leaves both entries. Answering Yes removes "Office" from the list and the
    // phonebook.
    plain.answers = {false};
    QTest::mouseClick(w->cmdRemove, Qt::LeftButton);
    EXPECT_EQ(w->lstDialers->count(), 2);
    plain.answers = {true};
    QTest::mouseClick(w->cmdRemove, Qt::LeftButton);
    ASSERT_EQ(w->lstDialers->count(), 1);
    EXPECT_EQ(w->lstDialers->item(0)->text(), q("Home"));
    EXPECT_EQ(phonebook.entryNames().valueOr({}), QStringList{q("Home")});
    // With nothing selected, the form reports this without asking. A question here would fail,
    // since no answer is queued.
    w->lstDialers->setCurrentRow(-1);
    QTest::mouseClick(w->cmdRemove, Qt::LeftButton);
    EXPECT_EQ(plain.shown.last(), q("There is no dialer configuration to remove."));
}

TEST_F(InternetSetupForm, EnabledProxyWithoutServerWarnsAndHelpFollowsTheTab) {
    setProxy("1", "", "");
    auto w = open();
    // Opening with the proxy on but no server warns exactly once.
    ASSERT_EQ(plain.shown.size(), 1);
    EXPECT_TRUE(plain.shown[0].startsWith(q("Connection by Proxy Server is ON")));
    QTest::mouseClick(w->cmdHelp, Qt::LeftButton);
    w->tbSettings->setCurrentIndex(2);
    QTest::mouseClick(w->cmdHelp, Qt::LeftButton);
    // The help context follows the current tab: 140 on the first tab, 150 on tab index 2.
    EXPECT_EQ(helpOpened, (QList<int>{140, 150}));
    // Escape closes the form without saving.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(stored().hasProxyLines);
}

} // namespace
} // namespace hv::connection

namespace hv::connection {
namespace {

// The administration menu's Network button opens this window on the program's system file
// and the menu comes back when it closes.
TEST(InternetSetupFromAdministration, NetworkButtonOpensTheWindow) {
    // Refuses every launch, so nothing external is started.
    struct NoLauncher : platform::Launcher {
        bool start(const QString&, const QStringList&) override { return false; }
    } launcher;
    QTemporaryDir dir;
    // The variable is set before the session and windows are built.
    qputenv("HALVORAN_PPP_PEERS", dir.filePath(q("peers")).toUtf8());
    session::Session s(dir.path());
    {
        auto root = store::StorageFile::create(s.layout.systemFile(), store::Mode::CreateWrite);
        ASSERT_TRUE(root.ok());
        ASSERT_TRUE(root->createStorage(q("System"), store::Mode::CreateWrite).ok());
        store::NetworkSettings wizard;
        wizard.ConnectionType = q("2");
        wizard.DialEntryName = q("NONE");
        wizard.NewsServer = q("news.example");
        ASSERT_TRUE(store::writeNetworkSettings(*root, wizard).ok());
    }
    dialogs::ScriptedMessageBox box;
    RecordingPlain plain;
    dialogs::ApplicationHelp help(dir.path());
    session::WindowRegistry windows;
    platform::Registry internet(dir.filePath(q("internet.ini")));
    session::SuiteContext suite{s, box, plain, windows, help, launcher, internet};
    QWidget mainScreen;
    windows.setMainScreen(&mainScreen);
    admin::installWindows(suite);
    ASSERT_TRUE(windows.open(session::SuiteWindow::Administration));
    auto* menu =
        qobject_cast<admin::frmSetupMain*>(windows.loaded(session::SuiteWindow::Administration));
    ASSERT_TRUE(menu);
    // cmdSetup[3] is the Network button.
    ASSERT_TRUE(menu->cmdSetup[3]->isEnabled());
    menu->cmdSetup[3]->click();
    auto* w = menu->findChild<frmInternetSetup*>();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    // The menu hides while the setup window is open.
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(w->txtNewsServer->text(), q("news.example"));
    EXPECT_TRUE(w->opCT[1]->isChecked());
    w->cmdCancel->click();
    // Flushes the deleteLater calls that closing queued; only then does the menu become visible
    // again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(plain.shown.isEmpty());
    menu->cmdSetup[5]->click();
    // Deferred deletions are flushed again, so objects the second button queues are deleted while
    // the test's locals still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace hv::connection
