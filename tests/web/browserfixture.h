/*
 * Sets up an offscreen browser window for the window tests. A single Servers instance, built on
 * first use by servers(), serves files from three loopback hosts. Each Browser creates a temporary
 * session with a fixed current user, a filter that blocks two words and the second host, a
 * travel-log stream and a predefined-site list. A test builds a Browser and calls open() to create
 * the frmWeb form, whose hooks record downloads and mail in lists. It then drives the form with
 * go(), waits with waitForTitle() or waitForMessage(), and reads results through page(),
 * travelLog() or evaluate().
 */
#pragma once

// The browser window with the real engine, offscreen, against loopback servers: one on
// 127.0.0.1 that the user may visit, one on 127.0.0.2 that the user's ratings block and one on
// 127.0.0.3, another site that is not blocked. Shared by the browser's window tests.

#include "web/forms/frmweb.h"
#include "web/forms/web.h"

#include "dialogs/forms/frmmsgbox.h"
#include "filter/engine.h"
#include "filter/ratingstore.h"
#include "platform/launcher.h"
#include "platform/registry.h"
#include "servers/http/httpserver.h"
#include "session/forms/windowregistry.h"
#include "store/layout.h"
#include "store/storage.h"
#include "support/scriptedmessagebox.h"
#include "support/suiteports.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace browsertest {

using namespace hv;
using namespace hv::web;
using store::str;

// The engine's sandbox cannot run as root; it must be off before the engine starts.
inline const bool engineReady = [] {
    // Runs once at static initialisation, because engineReady is an inline variable. The variables
    // must be set before the engine reads them, and the shared-contexts attribute must be set
    // before the QApplication is constructed.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

inline QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Wraps a title and body in a minimal HTML document encoded as UTF-8. For example, page("Blocked",
// "blocked page") serves a page whose title the engine reports as "Blocked".
inline QByteArray page(const QString& title, const QString& body) {
    return (S("<html><head><title>") + title + S("</title></head><body>") + body +
            S("</body></html>"))
        .toUtf8();
}

// Servers shared by every test: starting the engine and two servers once keeps the suite quick.
struct Servers {
    testserver::HttpServer allowed{{S("127.0.0.1"), {}, {}, {}}};
    testserver::HttpServer blocked{{S("127.0.0.2"), {}, {}, {}}};
    testserver::HttpServer other{{S("127.0.0.3"), {}, {}, {}}}; // another site, not blocked
    // True only if all three servers started; && stops at the first failure, so later servers are
    // then not started.
    bool ok = false;
    Servers() {
        ok = allowed.start() && blocked.start() && other.start();
        // Only the blocked host gets files here: a page, an image, a script that sets the title to
        // 'loaded' when it runs, and a JSON file, each served with its own content type.
        blocked.addFile(S("index.html"), page(S("Blocked"), S("blocked page")));
        blocked.addFile(
            S("pic.png"),
            QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4"
                                   "2mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
            "image/png");
        blocked.addFile(S("x.js"), "document.title='loaded';", "application/javascript");
        blocked.addFile(S("data.json"), "{}", "application/json");
    }
};

inline Servers& servers() {
    // The function-local static is built on first call and lives for the rest of the process, so
    // every test shares the same servers.
    static Servers s;
    return s;
}

struct Browser {
    QTemporaryDir dir;
    // Declared after dir because members initialise in declaration order, and the session needs
    // the temporary directory's path.
    session::Session session{dir.path()};
    dialogs::ScriptedMessageBox box;
    session::WindowRegistry windows;
    QWebEngineProfile profile; // off the record: each test starts clean
    BrowserState ownState;
    // Bound before the constructor body runs, either to ownState or to a caller's state, so two
    // Browser objects can share one BrowserState.
    BrowserState& state;
    QStringList downloads;
    QStringList mails;
    QStringList letters;
    frmWeb* form = nullptr;

    // The flags become "1" or "0" in the user record. The predefined list written at the end
    // stores the allowed server's /kids/ address as entry 1, so servers() must be built before
    // this runs.
    explicit Browser(bool predefinedOnly = false, const QString& siteKeys = {},
                     bool downloadsAllowed = true, BrowserState* shared = nullptr)
        : state(shared ? *shared : ownState) {
        store::UserRecord& u = session.CurrentUser;
        u.Number = S("3");
        u.Name = S("Tom");
        u.EmailType = str(store::HasEmailAccount);
        u.DownloadsAllowed = downloadsAllowed ? S("1") : S("0");
        u.PredefinedOnly = predefinedOnly ? S("1") : S("0");
        u.PredefinedSiteKeys = siteKeys;
        filter::SessionFilter f;
        f.BlockedWords = {{S("warez"), false}, {S("poker"), false}};
        f.BlockedSites = {S("http://127.0.0.2")};
        session.engine = std::make_unique<filter::MatchEngine>(f);

        auto user =
            store::StorageFile::create(session.layout.userFile(u.Number), store::Mode::CreateWrite);
        auto log = user->createStorage(str(store::Name::TravelLog), store::Mode::CreateReadWrite);
        EXPECT_TRUE(
            log->createStream(str(store::Name::TravelLog), store::Mode::CreateReadWrite).ok());
        auto system =
            store::StorageFile::create(session.layout.systemFile(), store::Mode::CreateReadWrite);
        auto sites =
            system->createStorage(filter::predefinedSitesPath(), store::Mode::CreateReadWrite);
        auto list =
            sites->createStream(str(store::Name::PredefinedSiteList), store::Mode::CreateReadWrite);
        EXPECT_TRUE(
            filter::writePredefinedSites(*list, {{1, servers().allowed.url(S("/kids/")), S("Kids")},
                                                 {2, S("http://www.other.example/"), S("Other")}})
                .ok());
    }
    // form stays null until open() is called, and deleting null does nothing.
    ~Browser() { delete form; }

    void open() {
        BrowserHooks hooks;
        hooks.startDownload = [this](const QString& a) { downloads << a; };
        hooks.composeMail = [this](const QString& to, const QString& subject,
                                   const QString& letter) {
            mails << to + S("|") + subject;
            letters << letter;
        };
        form = new frmWeb(session, box, windows, profile, hooks, state);
        // With delete-on-close off, closing the window leaves the form alive for the destructor to
        // delete.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
    }

    QString url(const char* path) const { return servers().allowed.url(S(path)); }
    QString blockedUrl(const char* path) const { return servers().blocked.url(S(path)); }
    QWebEnginePage* page() const { return form->view()->page(); }

    // Loads an address as a link would and waits until the page is done (checked, or refused
    // before it loaded).
    bool go(const QString& address) {
        // The spy is created before Navigate so it is already listening when the page finishes.
        // go() returns false if pageDone does not arrive within 15 seconds.
        QSignalSpy done(form, &frmWeb::pageDone);
        form->Navigate(address);
        return done.wait(15000);
    }
    bool waitForTitle(const QString& title) {
        return QTest::qWaitFor([&] { return page()->title() == title; }, 15000);
    }
    bool waitForMessage(int count) {
        // Counts every message shown since the Browser was built, not only those shown after the
        // call.
        return QTest::qWaitFor([&] { return box.shown().size() >= count; }, 15000);
    }
    // Reopens the user file and returns the log's lines, or an empty list when the log storage or
    // stream is missing or cannot be read.
    QStringList travelLog() const {
        auto root =
            store::StorageFile::open(session.layout.userFile(S("3")), store::Mode::ReadExclusive);
        auto log = root->openStorage(str(store::Name::TravelLog), store::Mode::ReadExclusive);
        if (!log || !log->exists(str(store::Name::TravelLog)))
            return {};
        return store::readLines(*log, str(store::Name::TravelLog)).valueOr({});
    }
    bool onBlockedHost() const { return page()->url().host() == S("127.0.0.2"); }
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(servers().ok); }
};

// The value of a script run in the page's own frame.
inline QVariant evaluate(Browser& b, const QString& script) {
    QVariant result;
    bool done = false;
    // Waits up to 10 seconds for the asynchronous result; on time-out a null QVariant is returned.
    b.page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

} // namespace browsertest
