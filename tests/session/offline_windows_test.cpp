// Every window that goes on to the network, on a local network the system reports as gone:
// each says so in the one message and starts nothing.

#include "mail/forms/emailfrm.h"
#include "mail/forms/frmsendmail.h"
#include "news/forms/frmgetnewsgroup.h"
#include "news/forms/frmgetnewslist.h"
#include "news/forms/frmnews.h"
#include "news/forms/frmsubscribe.h"
#include "news/forms/install.h"
#include "news/grouplist.h"
#include "platform/registry.h"
#include "session/forms/frmmain.h"
#include "session/forms/suitecontext.h"
#include "session/forms/windowregistry.h"
#include "store/layout.h"
#include "store/storage.h"
#include "store/userrecord.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"
#include "support/switchednetwork.h"
#include "support/systemfile.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace hv;
using namespace hv::session;
using store::str;

namespace {

using hv::testsupport::NoLauncher;
using hv::testsupport::PlainLog;

// The number serves as the current user's Number and also names that user's files in the layout,
// so the record and the files created below line up.
const QString User = QStringLiteral("3");
// The only subscribed group; the news-window case expects exactly one row in the subscribed list.
const QString Group = QStringLiteral("rec.pets");

// A logged-on user on a local network with the program's own mail and news windows, a stand-in
// browser and a sending window that counts what it is given.
struct Suite {
    // Declared first because session, help and internet are built from its path, and members are
    // constructed in declaration order.
    QTemporaryDir dir;
    Session session{dir.path()};
    PlainLog plain;
    dialogs::ScriptedMessageBox box;
    WindowRegistry windows;
    dialogs::ApplicationHelp help{dir.path()};
    NoLauncher launcher;
    platform::Registry internet{dir.filePath(QStringLiteral("internet.ini"))};
    // The context holds references to the members above, so it must be declared after all of them.
    SuiteContext context{session, box, plain, windows, help, launcher, internet};
    SwitchedNetwork network;
    // Counters read by the cases' started checks; a value above zero means the window reached the
    // point of doing its work.
    int browserLoads = 0;
    int sends = 0;
    QStringList modals; // windows that came up modally
    QTimer modalWatch;
    // Declared last so it is destroyed first, before the registry, network and message box it was
    // given.
    std::unique_ptr<frmMain> main;

    Suite() {
        store::UserRecord& u = session.CurrentUser;
        u.Number = User;
        u.Name = QStringLiteral("Tom");
        u.UserType = str(store::OrdinaryUser);
        u.EmailType = str(store::HasEmailAccount);
        u.EmailAddress = QStringLiteral("tom@example.org");
        u.EmailServer = QStringLiteral("127.0.0.1");
        u.MonthlyAllowance = QStringLiteral("600");
        u.UsedMinutes = QStringLiteral("0000125");
        u.LastAccess = QStringLiteral("261201");
        u.DayHours.fill(str(store::AllHoursAllowed));
        session.state.ConnectionType = 2;
        // Should anything go out after all, it meets a closed port at once.
        session.state.NewsServer = QStringLiteral("127.0.0.1");
        session.state.Pop3Port = 1;
        session.state.NntpPort = 1;

        // Each file is checked with EXPECT, so a failed write is reported but construction carries
        // on and the case still runs.
        EXPECT_TRUE(testsupport::writeSystemFile(session.layout.systemFile(), u));
        EXPECT_TRUE(
            store::StorageFile::create(session.layout.userFile(User), store::Mode::CreateWrite)
                .ok());
        EXPECT_TRUE(store::createUserMailFile(session.layout.userMailFile(User)).ok());
        EXPECT_TRUE(
            store::StorageFile::create(session.layout.userFilesFile(User), store::Mode::CreateWrite)
                .ok());
        // Writes the one group as the subscription list in the user's file, which the news case
        // expects to see as a single row.
        EXPECT_TRUE(news::writeSubscribed(session.layout.userFile(User), {Group}).ok());

        // The clock function always returns the same moment, so every case sees the same time of
        // day.
        auto ports = std::make_unique<StoredClockPorts>(
            session, plain, [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 30)); });
        // The clock takes a reference to the ports object, so the ports are moved into the session
        // only afterwards; moving a unique_ptr keeps the object at the same address, so the
        // reference stays valid.
        session.clock = std::make_unique<SessionClock>(u, 2, *ports, box);
        session.clockPorts = std::move(ports);
        session.clock->Online = true;

        mail::ComposeHooks hooks;
        // The hook counts each call and reports success, so any call at all makes the compose case
        // count as started.
        hooks.send = [this](QWidget*, const mail::SendRequest&) {
            ++sends;
            return true;
        };
        mail::installWindows(context, std::move(hooks));
        news::installWindows(context);
        // Each load adds one to browserLoads; WA_DeleteOnClose makes closing the window free it.
        windows.registerWindow(SuiteWindow::Browser, [this] {
            ++browserLoads;
            auto* w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });

        // A window that waits modally would hold the test; note it and close it.
        QObject::connect(&modalWatch, &QTimer::timeout, &modalWatch, [this] {
            // Checked every 20 ms. The class name from metaObject includes the namespace, which is
            // the form the Get Mail case compares against.
            if (QWidget* w = QApplication::activeModalWidget()) {
                modals << QString::fromLatin1(w->metaObject()->className());
                // Closing the modal window lets its nested event loop return, so the act function
                // can finish.
                w->close();
            }
        });
        modalWatch.start(20);

        // Built after the mail, news and browser windows are registered; the int callback does
        // nothing.
        main = std::make_unique<frmMain>(session, box, plain, windows, [](int) {});
        // The main window must follow the network before it is switched off, or it would miss the
        // change.
        main->followNetwork(network);
        main->show();
        network.set(false);
    }
    ~Suite() {
        for (SuiteWindow w : {SuiteWindow::Compose, SuiteWindow::Message, SuiteWindow::News,
                              SuiteWindow::Mail, SuiteWindow::Browser})
            windows.unload(w);
        // Runs pending deleteLater calls now, so unloaded windows are destroyed while the members
        // they refer to still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <class W> W* open(SuiteWindow window) {
        EXPECT_TRUE(windows.open(window));
        // qobject_cast returns null when nothing is loaded or the type differs, which the cases
        // treat as an unreachable window.
        return qobject_cast<W*>(windows.loaded(window));
    }
};

struct Case {
    const char* name;
    // Does what the user does; returns false when the window could not be reached.
    std::function<bool(Suite&)> act;
    // Whether the window started its network work.
    std::function<bool(Suite&)> started;
};

// Each case builds a fresh Suite, so counters, shown messages and modal names never carry from one
// case to the next.
TEST(OfflineLocalNetwork, EachWindowSaysSoAndStartsNothing) {
    const Case cases[] = {
        {"browser from the main screen",
         [](Suite& s) {
             // The button is found by its object name, Button(n), where n is ButtonBrowser.
             QTest::mouseClick(
                 s.main->findChild<PictureButton*>(QStringLiteral("Button(%1)").arg(ButtonBrowser)),
                 Qt::LeftButton);
             return true;
         },
         [](Suite& s) { return s.browserLoads > 0; }},
        {"Get Mail",
         [](Suite& s) {
             auto* mailWindow = s.open<mail::EMailFrm>(SuiteWindow::Mail);
             if (!mailWindow)
                 return false;
             mailWindow->cmdMail[mail::EMailFrm::GetMail]->click();
             // 60 ms gives the 20 ms modal watch about three ticks to catch and note a retrieval
             // window.
             QTest::qWait(60); // a retrieval window would be up by now
             return true;
         },
         [](Suite& s) { return s.modals.contains(QStringLiteral("hv::mail::frmCheckMail")); }},
        {"Send in the compose window",
         [](Suite& s) {
             mail::ComposeRequest request;
             request.to = QStringLiteral("kid@example.org");
             request.subject = QStringLiteral("Hello");
             request.letter = QStringLiteral("See you at four.");
             if (!mail::openCompose(s.windows, request))
                 return false;
             auto* compose =
                 qobject_cast<mail::frmSendMail*>(s.windows.loaded(SuiteWindow::Compose));
             compose->cmdMail[mail::frmSendMail::Send]->click();
             return true;
         },
         [](Suite& s) { return s.sends > 0; }},
        {"Messages in the news window",
         [](Suite& s) {
             auto* newsWindow = s.open<news::frmNews>(SuiteWindow::News);
             if (!newsWindow || newsWindow->lstSubscribed->count() != 1)
                 return false;
             newsWindow->lstSubscribed->setCurrentRow(0);
             newsWindow->cmdGetNews->click();
             return true;
         },
         [](Suite& s) {
             auto* newsWindow = qobject_cast<news::frmNews*>(s.windows.loaded(SuiteWindow::News));
             return newsWindow->findChild<news::frmGetNewsGroup*>() != nullptr;
         }},
        {"the news list's download",
         [](Suite& s) {
             auto* newsWindow = s.open<news::frmNews>(SuiteWindow::News);
             if (!newsWindow)
                 return false;
             s.box.scriptAnswer(dialogs::AnswerYes); // the list is blank: download it
             newsWindow->cmdSubscribe->click();
             // Waits up to 2000 ms for the scripted answer to be used; if no question takes it,
             // the case returns false and the ASSERT stops this case.
             return QTest::qWaitFor([&] { return s.box.pendingAnswers() == 0; }, 2000);
         },
         [](Suite& s) {
             auto* newsWindow = qobject_cast<news::frmNews*>(s.windows.loaded(SuiteWindow::News));
             return newsWindow->findChild<news::frmGetNewsList*>() != nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Suite s;
        ASSERT_TRUE(c.act(s));
        // Handles any events still queued from the click before the checks read the results.
        QApplication::processEvents();
        int times = 0;
        // Only messages whose first line matches exactly are counted; other messages are ignored.
        for (const dialogs::ShownMessage& m : s.box.shown()) {
            if (m.line1 != QStringLiteral("This computer is not connected to a network."))
                continue;
            ++times;
            EXPECT_EQ(
                m.line2,
                QStringLiteral("Check the network cable or wireless connection, then try again."));
            EXPECT_EQ(m.style, dialogs::StyleOk);
        }
        // Exactly one: no message fails this check, and so does the same message shown twice.
        EXPECT_EQ(times, 1);
        EXPECT_FALSE(c.started(s));
        // Any modal window that came up fails the case; the joined class names appear in the
        // failure text.
        EXPECT_TRUE(s.modals.isEmpty()) << s.modals.join(u' ').toStdString();
    }
}

} // namespace
