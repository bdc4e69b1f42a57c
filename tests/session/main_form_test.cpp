/*
 * Tests the main screen, the status window and the about box against a real program folder.
 * MainScreen writes a system file and a user file for user 3, scatters temporary files that belong
 * to user 3 and to others, and builds a session clock over stored clock ports with a fixed time
 * and a hang-up counter. Tests register fake windows, script the message box's answers and click
 * the picture buttons. They then read back the usage records, the settings line and the temporary
 * folder. onModal answers a modal window from inside its own event loop, since a click that opens
 * one returns only after it closes.
 */
#include "session/forms/frmabout.h"
#include "session/forms/frmmain.h"
#include "session/forms/frmtime.h"
#include "session/forms/windowregistry.h"

#include "store/layout.h"
#include "store/storage.h"
#include "store/usage.h"
#include "store/userrecord.h"
#include "support/accessibility.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"
#include "support/switchednetwork.h"
#include "support/systemfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;
using store::str;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using hv::testsupport::PlainLog;

// A logged-on user 3 in a program folder of real files, with a main screen over a registry.
struct MainScreen {
    QTemporaryDir dir;
    Session session{dir.path()};
    PlainLog plain;
    dialogs::ScriptedMessageBox box;
    WindowRegistry windows;
    // The codes passed to the form's end callback, in order.
    QList<int> ended;
    int hangUps = 0;
    // Built only by open(), so a test can change the session first.
    std::unique_ptr<frmMain> form;

    // By default an ordinary user on connection type 2, with 600 minutes allowed and 125 used, the
    // used minutes written as a 7-character string.
    explicit MainScreen(const QString& userType = str(store::OrdinaryUser), int connectionType = 2,
                        const QString& allowance = QStringLiteral("600"),
                        const QString& used = QStringLiteral("0000125")) {
        store::UserRecord& u = session.CurrentUser;
        u.Number = QStringLiteral("3");
        u.Name = QStringLiteral("Tom");
        u.UserType = userType;
        u.EmailType = str(store::HasEmailAccount);
        u.MonthlyAllowance = allowance;
        u.UsedMinutes = used;
        u.LastAccess = QStringLiteral("261201");
        u.DayHours.fill(str(store::AllHoursAllowed));
        session.state.ConnectionType = connectionType;
        session.state.NewsServer = QStringLiteral("news.example.net");

        // The system file gets this record, so exit and forced logoff can read and rewrite it.
        EXPECT_TRUE(testsupport::writeSystemFile(session.layout.systemFile(), u));
        auto user =
            store::StorageFile::create(session.layout.userFile(u.Number), store::Mode::CreateWrite);
        EXPECT_TRUE(store::writeBalloonsOn(*user, true).ok());

        // Made before the files below, because writeTmp creates no folders.
        QDir().mkpath(session.layout.userTmpFolder(u.Number));
        // 3http.bdl, 3report.zip and 3/3fl.tmp belong to user 3. 4list.tmp and 30notes.txt belong
        // to others; 30notes.txt checks that the match is on the whole number, not just its first
        // digit.
        for (const QString& name : {QStringLiteral("3http.bdl"), QStringLiteral("3report.zip"),
                                    QStringLiteral("4list.tmp"), QStringLiteral("30notes.txt"),
                                    QStringLiteral("3/3fl.tmp")})
            writeTmp(name);

        auto ports = std::make_unique<StoredClockPorts>(
            session, plain, [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
        ports->onHangUp = [this] { ++hangUps; };
        // The clock keeps a reference to *ports, and the object stays the same after the
        // unique_ptr moves into the session on the next line.
        session.clock = std::make_unique<SessionClock>(u, connectionType, *ports, box);
        session.clockPorts = std::move(ports);
        // Type 1 starts offline; every other type starts connected.
        session.clock->Online = connectionType != 1;
    }

    void open() {
        // The end callback records the code instead of quitting, so tests can check it.
        form = std::make_unique<frmMain>(session, box, plain, windows,
                                         [this](int code) { ended << code; });
        form->show();
        // Lets show and the first activation run before the test looks.
        QApplication::processEvents();
    }

    void writeTmp(const QString& name) {
        QFile f(QDir(session.layout.tmpFolder()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    bool tmpExists(const QString& name) const {
        return QFileInfo::exists(QDir(session.layout.tmpFolder()).filePath(name));
    }

    // Buttons are found by the object names Button(0) up to Button(ButtonCount - 1).
    PictureButton* button(int i) const {
        return form->findChild<PictureButton*>(QStringLiteral("Button(%1)").arg(i));
    }
    void click(int i) const { QTest::mouseClick(button(i), Qt::LeftButton); }

    // Minutes of each usage record in the system file, in stored order; empty when the stream
    // cannot be read.
    QList<int> usageMinutes() const {
        auto root =
            store::StorageFile::open(session.layout.systemFile(), store::Mode::TransactedRead);
        auto usage = root->openStream(str(store::Name::Usage), store::Mode::ReadExclusive);
        QList<int> minutes;
        for (const store::UsageRecord& r : store::readUsage(*usage).valueOr({}))
            minutes << r.minutes;
        return minutes;
    }
    // The first line of user 3's settings stream, or empty when it is missing.
    QString settings() const {
        auto root = store::StorageFile::open(session.layout.userFile(QStringLiteral("3")),
                                             store::Mode::ReadExclusive);
        return store::readLines(*root, str(store::Name::Settings)).valueOr({}).value(0);
    }
};

// Registers a plain window and counts how often it is loaded.
struct FakeWindow {
    int loads = 0;
    QPointer<QWidget> last;
    // Each call makes a new widget that deletes itself on close. After closing and event
    // processing, last becomes null and the registry must load the window anew.
    std::function<QWidget*()> factory() {
        return [this] {
            ++loads;
            auto* w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            last = w;
            return w;
        };
    }
};

// Answers the next modal window with what f does to it.
void onModal(std::function<void(QWidget*)> f) {
    // singleShot(0) runs once the modal window's event loop is going, so it must be queued before
    // the click that opens the window.
    QTimer::singleShot(0, qApp, [f = std::move(f)] { f(QApplication::activeModalWidget()); });
}

} // namespace

TEST(MainScreen, LoadsCaptionButtonsBalloonsAndTheMinuteTimer) {
    // Type 1 starts offline, so the minute timer runs only on type 2.
    for (const int connection : {1, 2}) {
        MainScreen m(str(store::OrdinaryUser), connection);
        m.session.state.BalloonsOn = false;
        m.open();
        EXPECT_EQ(m.form->windowTitle(),
                  QStringLiteral("Brindell's Halvoran 3.0   Current User: Tom"));
        // The form takes the size of its background picture.
        EXPECT_EQ(m.form->size(), m.form->MP->pixmap().size());
        for (int i = 0; i < ButtonCount; ++i) {
            ASSERT_NE(m.button(i), nullptr) << i;
            EXPECT_EQ(m.button(i)->accessibleName(), buttonCaption(i));
            EXPECT_TRUE(m.button(i)->toolTip().isEmpty()) << "balloons are off";
            EXPECT_FALSE(m.button(i)->picture().isNull());
        }
        EXPECT_EQ(m.form->Timer1.isActive(), connection != 1) << connection;
        if (connection != 1) {
            EXPECT_EQ(m.form->Timer1.interval(), 60000);
        }
        EXPECT_EQ(m.session.clock->MonthMinutes, 125) << "loaded from the used minutes";
        EXPECT_EQ(m.session.clock->AllowanceMinutes, 600);

        // Activate rereads the balloon setting, so tooltips appear without reopening the form.
        m.session.state.BalloonsOn = true;
        m.form->Activate();
        EXPECT_EQ(m.button(ButtonMail)->toolTip(), QStringLiteral("E-Mail"));
    }
}

TEST(MainScreen, ButtonLooksFollowTheMouse) {
    MainScreen m;
    m.open();
    // The cache key tells which of the Normal, Over and ClickOn pictures a button currently shows.
    const auto key = [&](int i) { return m.button(i)->picture().cacheKey(); };
    QTest::mouseMove(m.button(ButtonStatus), QPoint(20, 20));
    EXPECT_EQ(m.form->hotButton(), ButtonStatus);
    EXPECT_EQ(key(ButtonStatus), m.form->Over[ButtonStatus].cacheKey());
    QTest::mouseMove(m.button(ButtonExit), QPoint(20, 20));
    EXPECT_EQ(key(ButtonStatus), m.form->Normal[ButtonStatus].cacheKey());
    EXPECT_EQ(key(ButtonExit), m.form->Over[ButtonExit].cacheKey());
    QTest::mousePress(m.button(ButtonExit), Qt::LeftButton);
    EXPECT_EQ(key(ButtonExit), m.form->ClickOn[ButtonExit].cacheKey());
    QTest::mouseRelease(m.button(ButtonExit), Qt::LeftButton); // asks to exit; No by default
    // Moving onto the background clears the hot button and restores the normal picture.
    QTest::mouseMove(m.form->MP, QPoint(5, 5));
    EXPECT_EQ(m.form->hotButton(), -1);
    EXPECT_EQ(key(ButtonExit), m.form->Normal[ButtonExit].cacheKey());
    EXPECT_TRUE(m.ended.isEmpty());
}

TEST(MainScreen, ButtonsWaitForTheirWindowsAndShowWindowSwitches) {
    MainScreen m;
    m.open();
    // No window is registered for these four, so their buttons stay disabled.
    for (int i : {ButtonBrowser, ButtonMail, ButtonNews, ButtonScrapbook})
        EXPECT_FALSE(m.button(i)->isEnabled()) << i;
    // Their refusals need no window: a network user cannot dial, a user cannot administer.
    for (int i : {ButtonStatus, ButtonDial, ButtonAdministration, ButtonExit})
        EXPECT_TRUE(m.button(i)->isEnabled()) << i;

    FakeWindow browser;
    int shownAgain = 0;
    // Registering the browser enables its button. The third function counts its calls and shows
    // the window.
    m.windows.registerWindow(SuiteWindow::Browser, {browser.factory(), {}, [&](QWidget* w) {
                                                        ++shownAgain;
                                                        w->show();
                                                    }});
    ASSERT_TRUE(m.button(ButtonBrowser)->isEnabled());
    m.click(ButtonBrowser);
    ASSERT_EQ(browser.loads, 1);
    EXPECT_TRUE(browser.last->isVisible());
    EXPECT_FALSE(m.form->isVisible()) << "the main screen hides while the browser is open";

    // Numbers with no loaded window (9, -1 and the unregistered mail window) change nothing, and
    // the main screen stays hidden.
    m.windows.ShowWindow(9);
    m.windows.ShowWindow(-1);
    m.windows.ShowWindow(windowNumber(SuiteWindow::Mail)); // not there
    EXPECT_FALSE(m.form->isVisible());
    // Closing deletes the browser later, and processEvents lets that happen before window 0 brings
    // back the main screen.
    browser.last->close();
    QApplication::processEvents();
    m.windows.ShowWindow(0);
    EXPECT_TRUE(m.form->isVisible());
    EXPECT_FALSE(m.form->isMinimized());
    // The browser has been deleted, so the factory runs a second time, and by now the show
    // function has run once.
    m.windows.ShowWindow(windowNumber(SuiteWindow::Browser));
    EXPECT_EQ(browser.loads, 2) << "a closed window is loaded anew";
    EXPECT_EQ(shownAgain, 1);
    browser.last->close();
}

// The shipped program registers no windows yet: every refusal still shows, from the real buttons.
TEST(MainScreen, RefusalsShowWithoutTheirWindows) {
    const struct {
        const char* what;
        int button;
        std::function<void(MainScreen&)> arrange;
        QString text;
        QString help;
    } cases[] = {
        {"no e-mail address", ButtonMail,
         [](MainScreen& m) { m.session.CurrentUser.EmailType = str(store::NoEmailAccount); },
         QStringLiteral("You have not been assigned an E-Mail address by the Administrator."),
         QStringLiteral("3000")},
        {"no news server", ButtonNews, [](MainScreen& m) { m.session.state.NewsServer.clear(); },
         QStringLiteral("A news server has not been configured by the Administrator."),
         QStringLiteral("3001")},
        {"local network", ButtonDial, [](MainScreen&) {},
         QStringLiteral("You are not configured for Dial Up."), QStringLiteral("3003")},
        {"not the administrator", ButtonAdministration, [](MainScreen&) {},
         QStringLiteral("Only the Administrator can use this option."), QStringLiteral("3004")},
    };
    // Each case gets a fresh screen, and arrange changes the session before open. The click must
    // show exactly one OK box with its help context, while the main screen stays and no wait
    // cursor is left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MainScreen m;
        c.arrange(m);
        m.open();
        ASSERT_TRUE(m.button(c.button)->isEnabled());
        m.click(c.button);
        ASSERT_EQ(m.box.shown().size(), 1);
        EXPECT_EQ(m.box.last().style, dialogs::StyleOk);
        EXPECT_EQ(m.box.last().line1, c.text);
        EXPECT_EQ(m.box.last().helpContext, c.help);
        EXPECT_TRUE(m.form->isVisible());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST(MainScreen, PictureButtonsAnswerEnterAndSpaceAndShowTheirFocus) {
    MainScreen m;
    m.open();
    QApplication::setActiveWindow(m.form.get());
    PictureButton* exit = m.button(ButtonExit);
    const QImage unfocused = exit->grab().toImage();
    exit->setFocus();
    ASSERT_TRUE(exit->hasFocus());
    const QImage focused = exit->grab().toImage();
    // The ring runs along the edge of the picture, where the artwork is plain.
    int changed = 0;
    for (int x = 0; x < focused.width(); ++x)
        changed += focused.pixel(x, 4) != unfocused.pixel(x, 4);
    EXPECT_GT(changed, focused.width() / 2) << "a ring along the whole top edge";

    // Each key opens the exit question, and answering No each time keeps the program running.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        m.box.clear();
        m.box.scriptAnswer(dialogs::AnswerNo);
        QTest::keyClick(exit, key);
        ASSERT_EQ(m.box.shown().size(), 1) << key;
        EXPECT_EQ(m.box.last().line1, QStringLiteral("Are you sure you want to exit ?"));
    }
    EXPECT_TRUE(m.ended.isEmpty());
}

TEST(MainScreen, WindowsAreNamedForScreenReaders) {
    MainScreen m;
    m.open();
    EXPECT_EQ(test::accessibilityProblems(m.form.get()), QStringList());

    QStringList status;
    QStringList values;
    // Inside the modal loop, reads the accessible names of the value labels (lb followed by a
    // capital), except lbName, then closes the window.
    onModal([&](QWidget* w) {
        status = test::accessibilityProblems(w);
        for (QLabel* value :
             w->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^lb[A-Z]"))))
            if (value->objectName() != QStringLiteral("lbName"))
                values << value->accessibleName();
        w->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    m.click(ButtonStatus);
    EXPECT_EQ(status, QStringList());
    values.sort();
    // 125 used minutes show as 2:05 hrs, and the 600-minute allowance shows as 10 hrs.
    EXPECT_EQ(values,
              QStringList({QStringLiteral("Connection Status: Connected"),
                           QStringLiteral("Connection Type: LAN or Other Dialer Connection"),
                           QStringLiteral("Time Allowed This Month: 10 hrs"),
                           QStringLiteral("Time Online This Session: 0 mins"),
                           QStringLiteral("Time Used this Month: 2:05 hrs")}));

    frmAbout about;
    about.show();
    EXPECT_EQ(test::accessibilityProblems(&about), QStringList());
}

TEST(MainScreen, MailButtonRefusesAUserWithoutAnAddress) {
    MainScreen m;
    m.session.CurrentUser.EmailType =
        str(store::NoEmailAccount); // the mail file's repair was declined
    FakeWindow mail;
    m.windows.registerWindow(SuiteWindow::Mail, mail.factory());
    m.open();
    m.click(ButtonMail);
    ASSERT_EQ(m.box.shown().size(), 1);
    EXPECT_EQ(m.box.last().style, dialogs::StyleOk);
    EXPECT_EQ(m.box.last().line1,
              QStringLiteral("You have not been assigned an E-Mail address by the Administrator."));
    EXPECT_EQ(m.box.last().helpContext, QStringLiteral("3000"));
    EXPECT_EQ(mail.loads, 0);
    EXPECT_TRUE(m.form->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainScreen, OnlyTheAdministratorOpensTheAdministrationMenu) {
    const struct {
        QString type;
        bool opens;
    } cases[] = {{QStringLiteral("User"), false},
                 {QStringLiteral("Guest"), false},
                 {QStringLiteral("administrator"), false},
                 {QStringLiteral("Administrator"), true}};
    // Only the exact type Administrator opens the menu; a lower-case administrator is refused like
    // any other user.
    for (const auto& c : cases) {
        MainScreen m(c.type);
        FakeWindow admin;
        m.windows.registerWindow(SuiteWindow::Administration, admin.factory());
        m.open();
        m.click(ButtonAdministration);
        EXPECT_EQ(admin.loads, c.opens ? 1 : 0) << c.type.toStdString();
        if (!c.opens) {
            ASSERT_EQ(m.box.shown().size(), 1);
            EXPECT_EQ(m.box.last().line1,
                      QStringLiteral("Only the Administrator can use this option."));
            EXPECT_EQ(m.box.last().helpContext, QStringLiteral("3004"));
        } else {
            EXPECT_TRUE(m.box.shown().isEmpty());
            admin.last->close();
        }
    }
}

TEST(StatusScreen, LocalNetworkStatusFollowsTheSystem) {
    MainScreen m;
    m.open();
    SwitchedNetwork network;
    // The form follows the switched network, so the status label and goOnline on a local network
    // track its state.
    m.form->followNetwork(network);
    const auto shownStatus = [&] {
        QString text;
        onModal([&](QWidget* w) {
            text = w->findChild<QLabel*>(QStringLiteral("lbStatus"))->text();
            w->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        });
        m.click(ButtonStatus);
        return text;
    };
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online);
        network.set(online);
        EXPECT_EQ(shownStatus(),
                  online ? QStringLiteral("Connected") : QStringLiteral("Not Connected"));
        EXPECT_EQ(goOnline(m.session, m.box), online);
    }
}

TEST(StatusScreen, ShowsTheTimesAsTheyWereWhenOpened) {
    MainScreen m;
    m.open();
    // The times are set after open, and the status window reads them when it opens: 125 minutes
    // shows as 2:05 hrs, 90 as 1.5 hrs and 7 as 7 mins.
    m.session.clock->MonthMinutes = 125;
    m.session.clock->AllowanceMinutes = 90;
    m.session.clock->SessionMinutes = 7;
    QMap<QString, QString> seen;
    onModal([&](QWidget* w) {
        ASSERT_NE(qobject_cast<frmTime*>(w), nullptr);
        for (const char* name : {"lbConnectionType", "lbStatus", "lbUsed", "lbAllowed", "lbOnline"})
            seen[QLatin1String(name)] = w->findChild<QLabel*>(QLatin1String(name))->text();
        seen[QStringLiteral("title")] = w->windowTitle();
        w->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    });
    m.click(ButtonStatus);
    EXPECT_EQ(seen.value(QStringLiteral("title")), QStringLiteral("Connection Status"));
    EXPECT_EQ(seen.value(QStringLiteral("lbConnectionType")),
              QStringLiteral("LAN or Other Dialer Connection"));
    EXPECT_EQ(seen.value(QStringLiteral("lbStatus")), QStringLiteral("Connected"));
    EXPECT_EQ(seen.value(QStringLiteral("lbUsed")), QStringLiteral("2:05 hrs"));
    EXPECT_EQ(seen.value(QStringLiteral("lbAllowed")), QStringLiteral("1.5 hrs"));
    EXPECT_EQ(seen.value(QStringLiteral("lbOnline")), QStringLiteral("7 mins"));
    EXPECT_TRUE(m.form->isVisible()) << "the main screen stays";

    // An allowance of -1 means no limit; type 1 while offline shows Not Connected and the dial-up
    // connection type.
    m.session.clock->AllowanceMinutes = -1;
    m.session.clock->Online = false;
    m.session.state.ConnectionType = 1;
    QList<int> helped;
    frmTime status(m.session, [&](int context) { helped << context; });
    EXPECT_EQ(status.lbAllowed->text(), QStringLiteral("No Time Restrictions"));
    EXPECT_EQ(status.lbStatus->text(), QStringLiteral("Not Connected"));
    EXPECT_EQ(status.lbConnectionType->text(), QStringLiteral("Microsoft's Pre-Installed Dialer"));
    // The help button passes the window's help context to the callback.
    status.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_EQ(helped, QList<int>{1065});
}

TEST(AboutBox, ShowsTheProductAndCloses) {
    frmAbout about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Halvoran"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("GVL"))->text(),
              QStringLiteral("Brindell's Halvoran 3.0"));
    about.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
    EXPECT_FALSE(about.isVisible());
}

TEST(MainScreen, AnsweringNoToTheExitLeavesEverythingAsItWas) {
    MainScreen m;
    // Answering No saves nothing: no usage record is written, the settings line keeps its value,
    // user 3's temporary files stay and the timer keeps running.
    m.session.state.BalloonsOn = false;
    m.open();
    m.box.scriptAnswer(dialogs::AnswerNo);
    m.click(ButtonExit);
    ASSERT_EQ(m.box.shown().size(), 1);
    EXPECT_EQ(m.box.last().line1, QStringLiteral("Are you sure you want to exit ?"));
    EXPECT_EQ(m.box.last().style, dialogs::StyleYesNo);
    EXPECT_EQ(m.box.last().helpContext, QStringLiteral("3005"));
    EXPECT_TRUE(m.ended.isEmpty());
    EXPECT_TRUE(m.form->isVisible());
    EXPECT_TRUE(m.form->Timer1.isActive());
    EXPECT_TRUE(m.usageMinutes().isEmpty());
    EXPECT_EQ(m.settings(), QStringLiteral("-1"));
    EXPECT_TRUE(m.tmpExists(QStringLiteral("3http.bdl")));
    EXPECT_TRUE(m.tmpExists(QStringLiteral("3/3fl.tmp")));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainScreen, ExitSavesCleansUpAndEnds) {
    const struct {
        int connection;
        bool online;
        QList<int> usage;
        int hangUps;
    } cases[] = {{2, true, {0}, 0}, {1, true, {0}, 1}, {1, false, {}, 0}};
    for (const auto& c : cases) {
        MainScreen m(str(store::OrdinaryUser), c.connection);
        m.session.state.BalloonsOn = false;
        m.open();
        m.session.clock->Online = c.online;
        FakeWindow dialer;
        m.windows.registerWindow(SuiteWindow::Dialer, dialer.factory());
        int scrapbookSaves = 0;
        // The scrapbook is saved once because ScrapbookChanged is set.
        m.windows.saveScrapbook = [&] { ++scrapbookSaves; };
        m.session.state.ScrapbookChanged = true;
        m.box.scriptAnswer(dialogs::AnswerYes);
        m.click(ButtonExit);
        const std::string at = "connection " + std::to_string(c.connection);
        EXPECT_EQ(m.ended, QList<int>{0}) << at;
        EXPECT_EQ(m.usageMinutes(), c.usage) << at << ": a record of 0 minutes only when online";
        EXPECT_EQ(m.hangUps, c.hangUps) << at;
        EXPECT_EQ(scrapbookSaves, 1);
        // Exit writes 0 to the settings line, removes user 3's temporary files and folder, and
        // stops the timer.
        EXPECT_EQ(m.settings(), QStringLiteral("0")) << at;
        EXPECT_FALSE(m.tmpExists(QStringLiteral("3http.bdl")));
        EXPECT_FALSE(m.tmpExists(QStringLiteral("3report.zip")));
        EXPECT_FALSE(m.tmpExists(QStringLiteral("3")));
        EXPECT_TRUE(m.tmpExists(QStringLiteral("4list.tmp"))) << "another user's file stays";
        EXPECT_TRUE(m.tmpExists(QStringLiteral("30notes.txt"))) << "user 30's file stays";
        EXPECT_FALSE(m.form->isVisible());
        EXPECT_FALSE(m.form->Timer1.isActive());
    }
}

TEST(MainScreen, HangingUpWritesTheMinutesAndTheExitNoMore) {
    MainScreen m(str(store::OrdinaryUser), 1);
    m.session.clock->Online = true;
    m.open();
    FakeWindow dialer;
    m.windows.registerWindow(SuiteWindow::Dialer, dialer.factory());
    // The timer is started here, so the hang-up can be seen to stop it.
    m.form->Timer1.start(60000);
    // These 3 minutes become one usage record when the line is hung up, and the later exit adds
    // none.
    m.session.clock->UsageMinutes = 3;
    m.box.scriptAnswer(dialogs::AnswerYes);
    m.click(ButtonDial);
    EXPECT_EQ(m.box.last().line1, QStringLiteral("You are currently connected."));
    EXPECT_EQ(m.box.last().line2, QStringLiteral("Do you wish to hang up ?"));
    EXPECT_EQ(m.box.last().helpContext, QStringLiteral("3002"));
    EXPECT_EQ(m.hangUps, 1);
    EXPECT_FALSE(m.session.clock->Online);
    EXPECT_FALSE(m.form->Timer1.isActive());
    EXPECT_EQ(m.plain.shown, QStringList{QStringLiteral("Your Internet connection has ended.")});
    EXPECT_EQ(m.usageMinutes(), QList<int>{3});

    m.box.scriptAnswer(dialogs::AnswerYes);
    m.click(ButtonExit);
    EXPECT_EQ(m.usageMinutes(), QList<int>{3}) << "no record once offline";
    EXPECT_EQ(m.ended, QList<int>{0});
}

TEST(MainScreen, LostLineStopsTheClockAndOthersAskToDialAgain) {
    MainScreen m(str(store::OrdinaryUser), 1);
    m.session.clock->Online = true;
    m.open();
    FakeWindow dialer;
    m.windows.registerWindow(SuiteWindow::Dialer, dialer.factory());
    ASSERT_NE(m.windows.load(SuiteWindow::Dialer), nullptr);
    m.form->Timer1.start(60000);
    m.session.clock->UsageMinutes = 2;
    // The stored ports expose the line-dropped hook for the test to call.
    auto* ports = dynamic_cast<StoredClockPorts*>(m.session.clockPorts.get());
    ASSERT_TRUE(ports && ports->onLineDropped);
    ports->onLineDropped(QStringLiteral("Remote computer disconnected modem."));
    EXPECT_FALSE(m.session.clock->Online);
    EXPECT_FALSE(m.form->Timer1.isActive());
    EXPECT_EQ(m.usageMinutes(), QList<int>{2});
    // The reason for the drop follows the ended-connection text after a newline.
    EXPECT_EQ(m.plain.shown, QStringList{QStringLiteral("Your Internet connection has ended.\n"
                                                        "Remote computer disconnected modem.")});
    // The dialer is unloaded through deferred delete, so those events are run before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialer.last.isNull()) << "the dialer is unloaded";

    // Mail and news ask through the session before they go out.
    ASSERT_TRUE(m.session.askToDial);
    m.box.scriptAnswer(dialogs::AnswerNo);
    // On dial-up while offline, goOnline asks to dial, and answering No returns false.
    EXPECT_FALSE(goOnline(m.session, m.box));
    EXPECT_EQ(m.box.last().line1, QStringLiteral("You are not connected."));
    // On type 2, goOnline succeeds without asking anything.
    m.session.state.ConnectionType = 2;
    const int asked = int(m.box.shown().size());
    EXPECT_TRUE(goOnline(m.session, m.box));
    EXPECT_EQ(int(m.box.shown().size()), asked);
}

TEST(MainScreen, DialUpBrowserAsksToDialFirst) {
    MainScreen m(str(store::OrdinaryUser), 1);
    FakeWindow browser, dialer;
    m.windows.registerWindow(SuiteWindow::Browser, browser.factory());
    m.windows.registerWindow(SuiteWindow::Dialer, dialer.factory());
    m.open();
    // No refuses to dial, so neither the browser nor the dialer loads.
    m.box.scriptAnswer(dialogs::AnswerNo);
    m.click(ButtonBrowser);
    EXPECT_EQ(m.box.last().line1, QStringLiteral("You are not connected."));
    EXPECT_EQ(browser.loads, 0);
    EXPECT_EQ(dialer.loads, 0);
    EXPECT_TRUE(m.form->isVisible());

    m.session.state.ConnectionType = 2;
    m.click(ButtonDial);
    EXPECT_EQ(m.box.last().line1, QStringLiteral("You are not configured for Dial Up."));
    EXPECT_EQ(m.box.last().helpContext, QStringLiteral("3003"));
}

TEST(MainScreen, ForcedLogOffSavesWithoutAskingAndEnds) {
    // 599 of 600 minutes are used, so the next timer tick uses the last one.
    MainScreen m(str(store::OrdinaryUser), 2, QStringLiteral("600"), QStringLiteral("0000599"));
    m.session.state.BalloonsOn = false;
    m.open();
    // A 1 ms timer makes the tick come at once. QTRY processes events for up to 2 s until the form
    // ends.
    m.form->Timer1.start(1);
    QTRY_COMPARE_WITH_TIMEOUT(m.ended.size(), 1, 2000);
    EXPECT_FALSE(m.form->Timer1.isActive());
    EXPECT_TRUE(m.box.shown().isEmpty()) << "nothing is asked";
    ASSERT_EQ(m.plain.shown.size(), 1);
    EXPECT_TRUE(m.plain.shown.first().startsWith(QStringLiteral("All your time has been used")));
    // The forced exit writes a 1-minute usage record and stores 600 as the used minutes.
    EXPECT_EQ(m.usageMinutes(), QList<int>{1});
    EXPECT_EQ(m.settings(), QStringLiteral("0"));
    EXPECT_FALSE(m.tmpExists(QStringLiteral("3report.zip")));
    auto user = store::ReadUserRecord(m.session.layout.systemFile(), QStringLiteral("3"));
    ASSERT_TRUE(user.ok());
    EXPECT_EQ(user->UsedMinutes, QStringLiteral("0000600"));
}

TEST(MainScreen, AnAddressFromTheCommandLineWaitsForTheBrowser) {
    MainScreen m;
    m.session.state.CommandLineAddress = QStringLiteral("http://www.example.org/");
    m.open();
    QApplication::setActiveWindow(m.form.get());
    // With no browser registered, the address waits; registering the browser afterwards loads it
    // once.
    m.form->Activate();
    EXPECT_TRUE(m.form->isVisible());
    EXPECT_TRUE(m.box.shown().isEmpty());
    FakeWindow browser;
    m.windows.registerWindow(SuiteWindow::Browser, browser.factory());
    EXPECT_EQ(browser.loads, 1) << "the address reaches the browser once it is there";
    if (browser.last)
        browser.last->close();
}

TEST(MainScreen, AnAddressFromTheCommandLineOpensTheBrowserOnActivation) {
    MainScreen m;
    m.session.state.CommandLineAddress = QStringLiteral("http://www.example.org/");
    FakeWindow browser;
    m.windows.registerWindow(SuiteWindow::Browser, browser.factory());
    m.open();
    // With the browser already registered, activation opens it and hides the main screen.
    m.form->Activate();
    EXPECT_EQ(browser.loads, 1);
    ASSERT_TRUE(browser.last);
    EXPECT_TRUE(browser.last->isVisible());
    EXPECT_FALSE(m.form->isVisible());
    browser.last->close();
}
