// The browser window with the real engine, offscreen, against two loopback servers: one on
// 127.0.0.1 that the user may visit and one on 127.0.0.2 that the user's ratings block.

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

using namespace hv;
using namespace hv::web;
using store::str;

namespace {

// The engine's sandbox cannot run as root; it must be off before the engine starts.
const bool engineReady = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QString S(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QByteArray page(const QString& title, const QString& body) {
    return (S("<html><head><title>") + title + S("</title></head><body>") + body +
            S("</body></html>"))
        .toUtf8();
}

// Servers shared by every test: starting the engine and two servers once keeps the suite quick.
struct Servers {
    testserver::HttpServer allowed{{S("127.0.0.1"), {}, {}, {}}};
    testserver::HttpServer blocked{{S("127.0.0.2"), {}, {}, {}}};
    testserver::HttpServer other{{S("127.0.0.3"), {}, {}, {}}}; // another site, not blocked
    bool ok = false;
    Servers() {
        ok = allowed.start() && blocked.start() && other.start();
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

Servers& servers() {
    static Servers s;
    return s;
}

struct Browser {
    QTemporaryDir dir;
    session::Session session{dir.path()};
    dialogs::ScriptedMessageBox box;
    session::WindowRegistry windows;
    QWebEngineProfile profile; // off the record: each test starts clean
    BrowserState ownState;
    BrowserState& state;
    QStringList downloads;
    QStringList mails;
    QStringList letters;
    frmWeb* form = nullptr;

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
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
    }

    QString url(const char* path) const { return servers().allowed.url(S(path)); }
    QString blockedUrl(const char* path) const { return servers().blocked.url(S(path)); }
    QWebEnginePage* page() const { return form->view()->page(); }

    // Loads an address as a link would and waits until the page is done (checked, or refused
    // before it loaded).
    bool go(const QString& address) {
        QSignalSpy done(form, &frmWeb::pageDone);
        form->Navigate(address);
        return done.wait(15000);
    }
    bool waitForTitle(const QString& title) {
        return QTest::qWaitFor([&] { return page()->title() == title; }, 15000);
    }
    bool waitForMessage(int count) {
        return QTest::qWaitFor([&] { return box.shown().size() >= count; }, 15000);
    }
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

TEST_F(BrowserTest, NavigationsToABlockedSiteAreRefusedWhateverStartsThem) {
    const QString target = servers().blocked.url(S("/index.html"));
    const QString escaped = QString::fromUtf8(QUrl::toPercentEncoding(target));
    struct Case {
        const char* name;
        QString body; // of an allowed page that leads to the blocked one
    };
    const Case cases[] = {
        {"301 redirect", {}},
        {"302 redirect", {}},
        {"meta refresh", {}},
        {"script location", S("<script>location.href='") + target + S("';</script>")},
        {"form post", S("<form id=f method=post action='") + target +
                          S("'><input name=a value=1></form><script>f.submit()</script>")},
        {"pop-up", S("<script>window.open('") + target + S("');</script>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        b.open();
        QString start;
        if (QByteArray(c.name).startsWith("30"))
            start = b.url("/redirect?code=") + QString::fromLatin1(c.name).left(3) + S("&to=") +
                    escaped;
        else if (QByteArray(c.name) == "meta refresh")
            start = b.url("/meta-refresh?delay=0&to=") + escaped;
        else {
            servers().allowed.addFile(S("lead.html"), page(S("Lead"), c.body));
            start = b.url("/lead.html");
        }
        b.form->Navigate(start);
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1, S("The site you have requested has unsuitable material."));
        EXPECT_EQ(b.box.last().helpContext, S("3080"));
        QTest::qWait(300);
        EXPECT_FALSE(b.onBlockedHost()) << b.page()->url().toString().toStdString();
        const QStringList log = b.travelLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().startsWith(S("Web: ") + servers().blocked.url(S("/index.html"))))
            << log.last().toStdString();
    }
}

TEST_F(BrowserTest, NothingOfABlockedSiteShowsInsideAnAllowedPage) {
    const QString pic = servers().blocked.url(S("/pic.png"));
    const QString js = servers().blocked.url(S("/x.js"));
    const QString json = servers().blocked.url(S("/data.json"));
    struct Case {
        const char* name;
        QString body;
    };
    const Case cases[] = {
        {"picture",
         S("<img src='") + pic +
             S("' onload=\"document.title='loaded'\" onerror=\"document.title='blocked'\">")},
        {"script", S("<script src='") + js + S("' onerror=\"document.title='blocked'\"></script>")},
        {"fetch",
         S("<script>fetch('") + json +
             S("').then(()=>document.title='loaded',()=>document.title='blocked')</script>")},
        {"word in a request", S("<img src='/pic.png?q=warez' onerror=\"document.title='blocked'\" "
                                "onload=\"document.title='loaded'\">")},
    };
    servers().allowed.addFile(
        S("pic.png"),
        QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlE"
                               "QVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="),
        "image/png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        b.open();
        servers().allowed.addFile(S("inner.html"), page(S("Inner"), c.body));
        b.form->Navigate(b.url("/inner.html"));
        EXPECT_TRUE(b.waitForTitle(S("blocked"))) << b.page()->title().toStdString();
    }

    // A frame from the blocked site is refused and logged, without a message over the page.
    Browser b;
    b.open();
    servers().allowed.addFile(
        S("framed.html"),
        page(S("Framed"),
             S("<iframe src='") + servers().blocked.url(S("/index.html")) + S("'></iframe>")));
    ASSERT_TRUE(b.go(b.url("/framed.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.travelLog().isEmpty(); }, 10000));
    EXPECT_TRUE(b.travelLog().last().contains(S("127.0.0.2")));
    EXPECT_TRUE(b.box.shown().isEmpty());
}

TEST_F(BrowserTest, ThePageTextCheckRefusesWhatTheEngineShowed) {
    struct Case {
        const char* name;
        QString address;
        QString refused; // the page or frame refused and logged; empty: the page itself
    };
    servers().allowed.addFile(S("titled.html"), page(S("Poker night"), S("clean")));
    // Frames, on this site and on another, whose text holds the word; the page around is clean.
    servers().allowed.addFile(S("inner-word.html"), page(S("Inner"), S("poker")));
    servers().other.addFile(S("inner-word.html"), page(S("Inner"), S("poker")));
    servers().other.addFile(S("long.html"),
                            page(S("Long"), QString(200000, u'a') + S(" a poker game")));
    const QString frameSame = servers().allowed.url(S("/inner-word.html"));
    const QString frameOther = servers().other.url(S("/inner-word.html"));
    const QString frameLong = servers().other.url(S("/long.html"));
    auto framing = [](const QString& inner) {
        return page(S("Outer"), S("clean <iframe src='") + inner + S("'></iframe>"));
    };
    servers().allowed.addFile(S("frame-same.html"), framing(frameSame));
    servers().allowed.addFile(S("frame-other.html"), framing(frameOther));
    servers().allowed.addFile(S("frame-long.html"), framing(frameLong));
    servers().allowed.addFile(
        S("frame-srcdoc.html"),
        page(S("Outer"), S("clean <iframe srcdoc='po&lt;b&gt;&lt;/b&gt;ker'></iframe>")));
    // A page whose loading never ends (a picture that never comes) is read all the same.
    servers().allowed.addFile(
        S("hanging.html"),
        page(S("Hanging"), S("poker <img src='/slow?bytes=100000&delay=1000&chunk=1'>")));
    // Text that comes after the page has loaded: written by a script, or fetched.
    servers().allowed.addFile(
        S("later.html"),
        page(S("Later"), S("<script>setTimeout(function () { document.body.append('po' + "
                           "'ker') }, 500)</script>")));
    // ... also when the page's scripts replace what a watcher in their own world would use.
    servers().allowed.addFile(
        S("sly.html"),
        page(S("Sly"), S("<script>console.log = console.debug = function () {};"
                         "JSON.stringify = function () { return '' };"
                         "window.MutationObserver = function () { return {observe() {}} };"
                         "for (let i = 0; i < 10000; ++i) clearTimeout(i);"
                         "setTimeout(function () { document.body.append('po' + 'ker') }, 500)"
                         "</script>")));
    servers().allowed.addFile(S("data.txt"), "a poker game", "text/plain");
    servers().allowed.addFile(
        S("fetched.html"),
        page(S("Fetched"), S("<p id=p>clean</p><script>window.onload = function () { "
                             "setTimeout(function () { fetch('/data.txt').then(r => r.text())"
                             ".then(t => { p.textContent = t }) }, 300) }</script>")));
    // Text in open shadow roots, and values put into form fields: no change of the document
    // tells of either.
    servers().allowed.addFile(
        S("shadow-later.html"),
        page(S("Shadow"), S("<div id=h>x</div><script>const r = h.attachShadow({mode: 'open'}); "
                            "r.append('clean'); setTimeout(function () { r.append('po' + 'ker') }, "
                            "500)</script>")));
    servers().allowed.addFile(
        S("shadow-attached.html"),
        page(S("Shadow"), S("<div id=h>x</div><script>setTimeout(function () { h.attachShadow("
                            "{mode: 'open'}).innerHTML = '<b>po</b>ker' }, 500)</script>")));
    // Closed shadow roots: asked for through the page's own method, a new frame's or a new
    // window's.
    const QString closedLater = S("r.append('clean'); setTimeout(function () { r.append('po' + "
                                  "'ker') }, 500)</script>");
    servers().allowed.addFile(
        S("shadow-closed.html"),
        page(S("Shadow"),
             S("<div id=h>x</div><script>const r = h.attachShadow({mode: 'closed'}); ") +
                 closedLater));
    servers().allowed.addFile(
        S("shadow-closed-frame.html"),
        page(S("Shadow"), S("<div id=h>x</div><script>const f = document.body.appendChild("
                            "document.createElement('iframe')); const r = f.contentWindow.Element"
                            ".prototype.attachShadow.call(h, {mode: 'closed'}); ") +
                              closedLater));
    servers().allowed.addFile(
        S("shadow-closed-window.html"),
        page(S("Shadow"), S("<div id=h>x</div><script>const w = window.open(''); const r = w."
                            "Element.prototype.attachShadow.call(h, {mode: 'closed'}); ") +
                              closedLater));
    // A root from the markup, asked for again by the page's script, comes back empty but in
    // its own mode.
    servers().allowed.addFile(
        S("markup-filled.html"),
        page(S("Root"), S("<div id=h>x<template shadowroot=closed></template></div><script>"
                          "h.attachShadow({mode: 'open'}).append('po' + 'ker')</script>")));
    // A document the page's script parses is parsed without declared roots: the text stays in
    // a plain template, which the markup check reads (the word made by the script, so that the
    // page's own markup does not hold it).
    servers().allowed.addFile(
        S("markup-parsed.html"),
        page(S("Parsed"), S("<script>const d = new DOMParser().parseFromString('<div>x<template "
                            "shadowroot=closed>a po' + 'ker game</template></div>', 'text/html', "
                            "{includeShadowRoots: true}); document.body.append(d.body.firstChild)"
                            "</script>")));
    servers().allowed.addFile(
        S("markup-mode.html"),
        page(S("Root"), S("<div>x<template shadowrootmode=closed>a poker game</template></div>")));
    servers().allowed.addFile(
        S("value-later.html"),
        page(S("Value"), S("<textarea id=t></textarea><script>window.onload = function () { "
                           "for (let i = 0; i < 10000; ++i) clearInterval(i); setTimeout("
                           "function () { t.value = 'a po' + 'ker game' }, 500) }</script>")));
    servers().other.addFile(
        S("value-frame.html"),
        page(S("Field"), S("<input id=i><script>addEventListener('message', function (e) { "
                           "e.stopImmediatePropagation() }, true); setTimeout(function () { "
                           "i.value = 'po' + 'ker' }, 500)</script>")));
    const QString frameValue = servers().other.url(S("/value-frame.html"));
    servers().allowed.addFile(S("frame-value.html"), framing(frameValue));
    const Case cases[] = {
        {"title", S("/titled.html"), {}},
        {"body in chunks",
         S("/chunked?part=%3Chtml%3E%3Cbody%3Eplay+po&part=ker+today%3C/body%3E"),
         {}},
        {"script-written text",
         S("/echo?type=text/html&body=%3Cscript%3Edocument.write('po'%2B'ker')%3C/script%3E"),
         {}},
        {"frame on the same site", S("/frame-same.html"), frameSame},
        {"frame on another site", S("/frame-other.html"), frameOther},
        {"word at the end of a long frame", S("/frame-long.html"), frameLong},
        {"frame written by its page", S("/frame-srcdoc.html"), {}},
        {"page that never finishes loading", S("/hanging.html"), {}},
        {"text a script adds after load", S("/later.html"), {}},
        {"text fetched after load", S("/fetched.html"), {}},
        {"text added by a page that replaced console, JSON and observers", S("/sly.html"), {}},
        {"text added to an open shadow root after load", S("/shadow-later.html"), {}},
        {"a shadow root attached after load", S("/shadow-attached.html"), {}},
        {"text added to a closed shadow root", S("/shadow-closed.html"), {}},
        {"a closed shadow root made by another frame's method", S("/shadow-closed-frame.html"), {}},
        {"a closed shadow root made by an opened window's method",
         S("/shadow-closed-window.html"),
         {}},
        {"a closed shadow root written in the markup the newer way", S("/markup-mode.html"), {}},
        {"text added to a closed shadow root written in the markup", S("/markup-filled.html"), {}},
        {"a closed shadow root declared in a document a script parsed",
         S("/markup-parsed.html"),
         {}},
        {"a value put into a field by a page that cleared every timer", S("/value-later.html"), {}},
        {"a value put into a field of a frame on another site", S("/frame-value.html"), frameValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        b.open();
        servers().allowed.addFile(S("first.html"), page(S("First"), S("fine")));
        ASSERT_TRUE(b.go(b.url("/first.html")));
        const QString address = servers().allowed.url(c.address);
        const QString refusedAddress = c.refused.isEmpty() ? address : c.refused;
        QSignalSpy refused(b.form, &frmWeb::refused);
        b.form->Navigate(address);
        ASSERT_TRUE(refused.wait(15000));
        EXPECT_EQ(QUrl(refused.at(0).at(0).toString()).toString(QUrl::RemoveQuery),
                  QUrl(refusedAddress).toString(QUrl::RemoveQuery));
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1,
                  S("The site or search you have requested contains unsuitable material."));
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.page()->title() == S("First"); }, 10000));
        EXPECT_EQ(b.form->filter().RefusedPages().size(), 1);
        EXPECT_TRUE(b.travelLog().last().startsWith(S("Web: ") + refused.at(0).at(0).toString()))
            << b.travelLog().last().toStdString();
        EXPECT_EQ(b.box.shown().size(), 1);
        // Asked for again from the same window, it is refused before it loads.
        b.box.clear();
        b.form->Navigate(refused.at(0).at(0).toString());
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1, S("The site you have requested has unsuitable material."));
        EXPECT_EQ(b.page()->title(), S("First"));
    }
}

TEST_F(BrowserTest, WhatAPageSaysAsItIsLeftDoesNotRefuseTheNextPage) {
    // A page and its frame that take a blocked word in as they are left.
    const QString leaving = S("<script>addEventListener('pagehide', function () { "
                              "document.body.append('po' + 'ker') })</script>");
    servers().allowed.addFile(S("leaving-frame.html"), page(S("Frame"), S("clean") + leaving));
    servers().allowed.addFile(
        S("leaving.html"),
        page(S("Leaving"), S("clean <iframe src='/leaving-frame.html'></iframe>") + leaving));
    servers().allowed.addFile(S("next.html"), page(S("Next"), S("fine")));
    Browser b;
    b.open();
    QSignalSpy refused(b.form, &frmWeb::refused);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(b.go(b.url("/leaving.html")));
        ASSERT_TRUE(b.go(b.url("/next.html")));
    }
    QTest::qWait(1500);
    EXPECT_TRUE(refused.isEmpty()) << refused.at(0).at(0).toString().toStdString();
    EXPECT_TRUE(b.box.shown().isEmpty());
    EXPECT_TRUE(b.form->filter().RefusedPages().isEmpty());
    EXPECT_EQ(b.page()->title(), S("Next"));

    // A load that leaves the page in place (an empty answer) does not silence the page.
    servers().allowed.addFile(
        S("stays.html"),
        page(S("Stays"), S("<script>setTimeout(function () { location.href = '/status/204'; "
                           "setTimeout(function () { document.body.append('po' + 'ker') }, 200) "
                           "}, 300)</script>")));
    b.form->Navigate(b.url("/stays.html"));
    ASSERT_TRUE(refused.wait(15000));
    EXPECT_EQ(refused.at(0).at(0).toString(), b.url("/stays.html"));
}

// A loopback server that holds each request until the test answers it.
class HeldServer {
public:
    HeldServer() { server_.listen(QHostAddress(S("127.0.0.1"))); }
    QString url(const char* path) const {
        return S("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(S(path));
    }
    // Waits until a request for the path has come whole (the engine may also open a connection
    // ahead and send nothing on it).
    QTcpSocket* request(const char* path) {
        const QByteArray line = QByteArray("GET ") + path + " ";
        QTcpSocket* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                while (server_.hasPendingConnections())
                    heads_.insert(server_.nextPendingConnection(), {});
                for (auto it = heads_.begin(); it != heads_.end() && !found; ++it) {
                    it.value() += it.key()->readAll();
                    if (it.value().startsWith(line) && it.value().contains("\r\n\r\n"))
                        found = it.key();
                }
                return found != nullptr;
            },
            15000);
        heads_.remove(found);
        return found;
    }
    static void answer(QTcpSocket* socket, const QByteArray& body) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

private:
    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> heads_;
};

TEST_F(BrowserTest, OnlyThePageShownIsRefusedForWhatItShows) {
    Browser b;
    b.open();
    QSignalSpy refused(b.form, &frmWeb::refused);
    // The browser's calls to look again reach no listener of the page or of its frames.
    const QString hearing = S("<script>addEventListener('message', function () { "
                              "document.body.append('po' + 'ker') })</script>");
    servers().other.addFile(S("hearing.html"), page(S("Hearing"), S("clean") + hearing));
    servers().allowed.addFile(S("hearing.html"),
                              page(S("Hearing"), S("clean <iframe src='") +
                                                     servers().other.url(S("/hearing.html")) +
                                                     S("'></iframe>") + hearing));
    ASSERT_TRUE(b.go(b.url("/hearing.html")));
    QTest::qWait(2500);
    EXPECT_TRUE(refused.isEmpty()) << refused.value(0).value(0).toString().toStdString();

    // A frame the page makes while the next page is on its way belongs to this page: when the
    // next page comes, it is not held against it. (The wait for the next page is long enough
    // here for the slowest machine to show it.)
    b.form->setReplacedPageGrace(5000);
    HeldServer held;
    servers().allowed.addFile(
        S("leaving.html"),
        page(S("Leaving"), S("clean <script>addEventListener('message', function (e) { "
                             "document.title = e.data })</script>")));
    const QByteArray lateFrame =
        page(S("Late"), S("po<b></b>ker<script>onload = function () { parent.postMessage("
                          "'framed', '*') }</script>"));
    const QString frameCall = S("document.body.appendChild(document.createElement('iframe'))"
                                ".src = '%1'")
                                  .arg(held.url("/late-frame.html"));
    ASSERT_TRUE(b.go(b.url("/leaving.html")));
    b.page()->runJavaScript(S("location.href = '%1'").arg(held.url("/next.html")));
    QTcpSocket* next = held.request("/next.html");
    ASSERT_NE(next, nullptr);
    b.page()->runJavaScript(frameCall);
    QTcpSocket* frame = held.request("/late-frame.html");
    ASSERT_NE(frame, nullptr);
    HeldServer::answer(frame, lateFrame);
    ASSERT_TRUE(b.waitForTitle(S("framed")));
    HeldServer::answer(next, page(S("Next"), S("fine")));
    ASSERT_TRUE(b.waitForTitle(S("Next")));
    QTest::qWait(1500);
    EXPECT_TRUE(refused.isEmpty()) << refused.value(0).value(0).toString().toStdString();
    EXPECT_TRUE(b.box.shown().isEmpty());
    EXPECT_TRUE(b.form->filter().RefusedPages().isEmpty());
    EXPECT_EQ(b.page()->title(), S("Next"));

    // ... and while the next page does not come, the frame is read as this page's.
    ASSERT_TRUE(b.go(b.url("/leaving.html")));
    b.page()->runJavaScript(S("location.href = '%1'").arg(held.url("/never.html")));
    ASSERT_NE(held.request("/never.html"), nullptr);
    b.page()->runJavaScript(frameCall);
    frame = held.request("/late-frame.html");
    ASSERT_NE(frame, nullptr);
    HeldServer::answer(frame, lateFrame);
    ASSERT_TRUE(refused.wait(15000));
    EXPECT_EQ(refused.at(0).at(0).toString(), held.url("/late-frame.html"));
}

// The value of a script run in the page's own frame.
QVariant evaluate(Browser& b, const QString& script) {
    QVariant result;
    bool done = false;
    b.page()->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

TEST_F(BrowserTest, AWordTypedIntoAFieldRefusesThePage) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("typing.html"), page(S("Typing"), S("<input id=i>")));
    ASSERT_TRUE(b.go(b.url("/typing.html")));
    QSignalSpy refused(b.form, &frmWeb::refused);
    QApplication::setActiveWindow(b.form);
    QWidget* keys = b.form->view()->focusProxy();
    ASSERT_NE(keys, nullptr);
    keys->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys->hasFocus() && b.form->isActiveWindow(); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return evaluate(b, S("i.focus(); document.hasFocus()")).toBool(); }, 10000));
    // The first key may come before the page is ready for keys: typed until one arrives.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QTest::keyClick(keys, Qt::Key_Space);
            return !evaluate(b, S("i.value")).toString().isEmpty();
        },
        10000));
    QTest::keyClicks(keys, S("a po"));
    QTest::keyClicks(keys, S("ker game"));
    ASSERT_TRUE(refused.wait(15000));
    EXPECT_EQ(refused.at(0).at(0).toString(), b.url("/typing.html"));
    ASSERT_TRUE(b.waitForMessage(1));
    EXPECT_TRUE(b.travelLog().last().startsWith(S("Web: ") + b.url("/typing.html")))
        << b.travelLog().last().toStdString();
}

// A closed root the parser makes from the markup is out of reach of every script, so its text
// could not be checked: it is not shown, and what the host holds besides is.
TEST_F(BrowserTest, AClosedShadowRootWrittenInTheMarkupIsNotShown) {
    const QString closed = S("<div id=h>light<template shadowroot=closed>a poker game</template>");
    servers().allowed.addFile(S("markup-root.html"), page(S("Root"), closed + S(" more</div>")));
    servers().allowed.addFile(
        S("markup-root-frame.html"),
        page(S("Framed"), S("<iframe id=f src='/markup-root.html'></iframe>")));
    // The page's own observer hears of the host taken out, and puts it back.
    servers().allowed.addFile(
        S("markup-root-back.html"),
        page(S("Back"), S("<script>new MutationObserver(function (records) { for (const r of "
                          "records) if (r.target.id === 'h' && !r.target.isConnected) "
                          "setTimeout(function () { document.body.append(r.target) }, 200) })"
                          ".observe(document, {childList: true, subtree: true})</script>") +
                            closed + S(" more</div>")));
    // ... or into a shadow root of its own, which the document's observers do not see.
    servers().allowed.addFile(
        S("markup-root-inside.html"),
        page(S("Inside"),
             S("<div id=p></div><script>const mine = p.attachShadow({mode: 'open'}); new "
               "MutationObserver(function (records) { for (const r of records) if (r.target.id "
               "=== 'h' && !r.target.isConnected) { window.old = r.target; mine.append(r.target) "
               "} }).observe(document, {childList: true, subtree: true})</script>") +
                 closed + S(" more</div>")));
    // ... a closed root declared inside an open one, out of sight of the document's observers;
    servers().allowed.addFile(
        S("markup-root-nested.html"),
        page(S("Nested"), S("<div id=h>light<template shadowroot=open><div>x") + closed +
                              S("</div></div></template> more</div>")));
    // The host's later children come half a second after its root; the word is written so that
    // the address does not hold it.
    QString hiddenInAddress = closed;
    hiddenInAddress.replace(S("poker"), S("po&#107;er"));
    const QString pieces =
        S("/chunked?delay=500&part=") +
        QString::fromLatin1(QUrl::toPercentEncoding(S("<html><body>") + hiddenInAddress)) +
        S("&part=") + QString::fromLatin1(QUrl::toPercentEncoding(S(" more</div></body>")));
    struct Case {
        const char* name;
        QString address;
        QString document;       // the host's document, as the page's own script finds it
        bool intoRoots = false; // the hosts inside open roots are looked at too
    };
    const Case cases[] = {
        {"in the page", S("/markup-root.html"), S("document")},
        {"in a frame", S("/markup-root-frame.html"), S("f.contentDocument")},
        {"before the rest of the host comes", pieces, S("document")},
        {"put back by the page", S("/markup-root-back.html"), S("document")},
        {"put by the page into a root of its own", S("/markup-root-inside.html"), S("document")},
        {"inside an open root", S("/markup-root-nested.html"), S("document"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser b;
        b.open();
        QSignalSpy refused(b.form, &frmWeb::refused);
        ASSERT_TRUE(b.go(servers().allowed.url(c.address)));
        // A host shown has no root or an open one (the page's roots are made open). Asked for
        // a root, a host with one from the markup hands it over, emptied, in its own mode.
        const QString probe =
            S("(function () { let text = ''; function look(under) { for (const h of "
              "under.querySelectorAll('div')) { let r; try { r = h.shadowRoot || "
              "h.attachShadow({mode: 'open'}) } catch (e) { return false } if (r.mode !== "
              "'open') return false; text += h.textContent; if (") +
            S(c.intoRoots ? "true" : "false") +
            S(" && !look(r)) return false } return true } return look(") + c.document +
            S(") ? text : 'still closed' })()");
        QString shown;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown = evaluate(b, probe).toString();
                return shown == S("light more");
            },
            10000))
            << shown.toStdString();
        QTest::qWait(500);
        EXPECT_EQ(evaluate(b, probe).toString(), S("light more"));
        // A host taken out shows nothing wherever the page puts it.
        EXPECT_EQ(evaluate(b, S("window.old ? old.getBoundingClientRect().height : 0")).toDouble(),
                  0.0);
        EXPECT_TRUE(refused.isEmpty());
    }
}

TEST_F(BrowserTest, ARefusedFirstPageLeavesABlankPage) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("cards.html"), page(S("Cards"), S("poker")));
    QSignalSpy refused(b.form, &frmWeb::refused);
    b.form->Navigate(b.url("/cards.html"));
    ASSERT_TRUE(refused.wait(15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.page()->url() == QUrl(S("about:blank")); }, 10000));
}

TEST_F(BrowserTest, BackIsNotFilteredAgainButForwardIs) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("one.html"), page(S("One"), S("1")));
    servers().allowed.addFile(S("two.html"), page(S("Two"), S("2")));
    ASSERT_TRUE(b.go(b.url("/one.html")));
    ASSERT_TRUE(b.go(b.url("/two.html")));
    QSignalSpy done(b.form, &frmWeb::pageDone);
    b.form->cmdWBClick(0);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(b.page()->title(), S("One"));
    EXPECT_EQ(b.form->history().entries().size(), 2);
    b.form->cmdWBClick(1);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(b.page()->title(), S("Two"));
    // A Back at the start of the engine's history leaves nothing set for the next page.
    Browser fresh;
    fresh.open();
    fresh.form->cmdWBClick(0);
    EXPECT_FALSE(fresh.form->LastCommand);
}

// The README's pictures: the browser on a local page, and a refusal over it.
void saveBrowserPictures(Browser& b, const QString& folder) {
    QTest::qWait(1000);
    const QPixmap window = b.form->grab();
    ASSERT_TRUE(window.save(folder + S("/browser.png")));
    dialogs::frmMsgbox box({}, b.form);
    box.fill(dialogs::StyleOk, WebText::refusedBefore(), {}, {}, S("3080"));
    box.show();
    QTest::qWait(300);
    QPixmap refusal = window;
    QPainter painter(&refusal);
    const QPixmap message = box.grab();
    painter.drawPixmap((refusal.width() - message.width()) / 2,
                       (refusal.height() - message.height()) / 2, message);
    painter.end();
    ASSERT_TRUE(refusal.save(folder + S("/browser-refusal.png")));
}

TEST_F(BrowserTest, TheLocationListFiltersTypedText) {
    Browser b;
    b.open();
    servers().allowed.addFile(
        S("index.html"),
        S("<html><head><title>Kids' corner</title></head><body style='background:#fdf5e3;"
          "font-family:sans-serif'><h1>Welcome to the kids' corner</h1><p>Stories, puzzles and "
          "drawings for the whole family.</p><ul><li><a href='/stories.html'>Stories</a></li>"
          "<li><a href='/puzzles.html'>Puzzles</a></li></ul></body></html>")
            .toUtf8());
    ASSERT_TRUE(b.go(b.url("/index.html")));
    EXPECT_EQ(b.page()->title(), S("Kids' corner"));
    auto* edit = b.form->cbSiteList->lineEdit();
    struct Case {
        QString typed;
        const char* message;
    };
    const Case cases[] = {
        {b.url("/search?q=warez"),
         "The site or search you have requested has unsuitable material."},
        {S("127.0.0.2:") + QString::number(servers().blocked.port()) + S("/index.html"),
         "The site you have requested has unsuitable material."},
        {S("http:\\\\127.0.0.2:") + QString::number(servers().blocked.port()) + S("/"),
         "The site you have requested has unsuitable material."},
        {S("javascript:document.title='x'"),
         "This address cannot be opened in the browser window."},
        {S("view-source:") + b.url("/"), "This address cannot be opened in the browser window."},
        {S("file:///etc/passwd"), "This address cannot be opened in the browser window."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        b.box.clear();
        edit->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1, S(c.message));
        EXPECT_FALSE(b.onBlockedHost());
    }
    EXPECT_EQ(b.page()->title(), S("Kids' corner"));
    if (const QByteArray folder = qgetenv("HALVORAN_BROWSER_PICTURES"); !folder.isEmpty())
        saveBrowserPictures(b, QString::fromLocal8Bit(folder));
}

TEST_F(BrowserTest, PredefinedOnlyStaysOnItsSites) {
    servers().allowed.addFile(S("kids/index.html"), page(S("Kids"), S("<a href='/adult/'>x</a>")));
    servers().allowed.addFile(S("adult/index.html"), page(S("Adult"), S("x")));
    Browser b(true, S(" 1 "));
    b.open();
    b.form->Timer1.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.form->cbSiteList->count() == 1; }, 5000));
    EXPECT_EQ(b.form->cbSiteList->itemText(0), b.url("/kids/"));
    ASSERT_TRUE(b.go(b.url("/kids/index.html")));
    const QString outside[] = {
        b.url("/adult/index.html"),
        b.url("/redirect?code=302&to=/adult/index.html"),
        b.url("/kids/..%2fadult/index.html"),
    };
    for (const QString& address : outside) {
        SCOPED_TRACE(address.toStdString());
        b.box.clear();
        b.form->Navigate(address);
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().helpContext, S("3083"));
        EXPECT_EQ(b.page()->title(), S("Kids"));
    }
    EXPECT_TRUE(b.form->history().entries().isEmpty());

    Browser none(true, {});
    none.open();
    none.form->Timer1.start(0);
    ASSERT_TRUE(none.waitForMessage(1));
    EXPECT_EQ(none.box.last().helpContext, S("3082"));
    EXPECT_FALSE(none.form->isVisible());
}

TEST_F(BrowserTest, MailNewsAndFiles) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("start.html"), page(S("Start"), S("s")));
    ASSERT_TRUE(b.go(b.url("/start.html")));
    b.form->Navigate(S("mailto:ann@example.org?subject=Hi"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.mails.isEmpty(); }, 5000));
    EXPECT_EQ(b.mails, QStringList{S("ann@example.org|Hi")});
    // Links clicked inside a page reach the compose window the same way, never the desktop.
    servers().allowed.addFile(
        S("links.html"),
        page(S("Links"), S("<a id=plain href='mailto:bob@example.org'>Bob</a> <a id=subject "
                           "href='mailto:cy@example.org?subject=Hello%20there'>Cy</a>")));
    ASSERT_TRUE(b.go(b.url("/links.html")));
    for (const char* link : {"plain", "subject"}) {
        const qsizetype before = b.mails.size();
        b.page()->runJavaScript(S("document.getElementById('%1').click()").arg(S(link)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.mails.size() > before; }, 5000)) << link;
    }
    EXPECT_EQ(b.mails, (QStringList{S("ann@example.org|Hi"), S("bob@example.org|"),
                                    S("cy@example.org|Hello there")}));
    EXPECT_EQ(b.page()->title(), S("Links"));
    // ... and so do links inside a frame.
    servers().allowed.addFile(S("mail-frame.html"),
                              page(S("Inner"), S("<a id=m href='mailto:dee@example.org?subject="
                                                 "From%20a%20frame'>Dee</a>")));
    servers().allowed.addFile(S("framed-links.html"),
                              page(S("Framed"), S("<iframe src='/mail-frame.html'></iframe>")));
    ASSERT_TRUE(b.go(b.url("/framed-links.html")));
    b.page()->runJavaScript(
        S("document.querySelector('iframe').contentDocument.getElementById('m').click()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.mails.size() == 4; }, 5000));
    EXPECT_EQ(b.mails.last(), S("dee@example.org|From a frame"));
    EXPECT_EQ(b.page()->title(), S("Framed"));
    b.form->Navigate(S("news:alt.test"));
    ASSERT_TRUE(b.waitForMessage(1));
    EXPECT_EQ(b.box.last().helpContext, S("3084"));
    b.form->Navigate(b.url("/files/report.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.downloads.isEmpty(); }, 5000));
    EXPECT_EQ(b.downloads, QStringList{b.url("/files/report.zip")});
    // A response the engine would save by itself goes to the downloads window as well.
    b.form->Navigate(b.url("/echo?type=application/octet-stream&filename=data.bin&body=x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.downloads.size() == 2; }, 10000));
    EXPECT_EQ(b.page()->title(), S("Framed"));

    Browser no(false, {}, false);
    no.open();
    no.form->Navigate(no.url("/echo?type=application/octet-stream&filename=data.bin&body=x"));
    ASSERT_TRUE(no.waitForMessage(1));
    EXPECT_EQ(no.box.last().helpContext, S("3086"));
    no.form->Navigate(no.url("/files/report.zip"));
    ASSERT_TRUE(no.waitForMessage(2));
    EXPECT_EQ(no.box.last().helpContext, S("3086"));
    EXPECT_TRUE(no.downloads.isEmpty());
}

TEST_F(BrowserTest, HistoryIsKeptAcrossWindowsAndTheToolbarIsNamed) {
    Browser b;
    b.open();
    for (int i = 0; i < frmWeb::ButtonCount; ++i) {
        auto* button = b.form->findChild<QToolButton*>(S("cmdWB(%1)").arg(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), frmWeb::buttonCaption(i));
        EXPECT_EQ(button->toolTip(), frmWeb::balloonText(i));
    }
    b.session.state.BalloonsOn = false;
    b.form->SetWebBalloons();
    EXPECT_TRUE(b.form->cmdWB[0]->toolTip().isEmpty());

    // The program's command-line address opens at the start, once.
    servers().allowed.addFile(S("h.html"), page(S("H"), S("h")));
    b.session.state.CommandLineAddress = b.url("/h.html");
    b.session.CurrentUser.StartingPage = b.url("/start-page.html");
    QSignalSpy done(b.form, &frmWeb::pageDone);
    b.form->Timer1.start(0);
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(b.page()->title(), S("H"));
    EXPECT_TRUE(b.session.state.CommandLineAddress.isEmpty());
    EXPECT_EQ(b.form->cbSiteList->count(), 1);
    b.form->cmdWBClick(9);
    EXPECT_EQ(b.session.state.NextWindow, 0);
    BrowserHistory stored;
    ASSERT_TRUE(stored.LoadHistory(b.session.layout.userFile(S("3"))).ok());
    EXPECT_EQ(stored.entries(), QStringList{b.url("/h.html")});
}

TEST_F(BrowserTest, MailPageAndTheWayBackFromMail) {
    BrowserState shared;
    servers().allowed.addFile(S("letter.html"), page(S("Letter"), S("line one<br>line two")));
    {
        Browser b(false, {}, true, &shared);
        b.open();
        ASSERT_TRUE(b.go(b.url("/letter.html")));
        b.form->MailPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !b.letters.isEmpty(); }, 5000));
        EXPECT_EQ(b.letters[0], S("The following text is from ") + b.url("/letter.html") +
                                    S("\r\n\r\nline one\r\nline two"));
        QAction* mail = nullptr;
        for (QAction* a : b.form->findChildren<QAction*>())
            if (a->text() == S("Halvoran Mail"))
                mail = a;
        ASSERT_NE(mail, nullptr);
        mail->trigger();
        EXPECT_EQ(b.session.state.NextWindow, 1);
        EXPECT_EQ(shared.ReturnAddress, b.url("/letter.html"));
    }
    Browser again(false, {}, true, &shared);
    again.session.CurrentUser.StartingPage = again.url("/start-page.html");
    again.open();
    QSignalSpy done(again.form, &frmWeb::pageDone);
    again.form->Timer1.start(0);
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(again.page()->title(), S("Letter"));
}

using hv::testsupport::NoLauncher;
using hv::testsupport::PlainLog;

TEST_F(BrowserTest, InstalledAsWindowTwoWithTheUsersOwnProfile) {
    Browser b;
    PlainLog plain;
    dialogs::ApplicationHelp help(b.dir.path());
    NoLauncher launcher;
    platform::Registry internet(b.dir.filePath(S("internet.ini")));
    session::SuiteContext context{b.session, b.box, plain, b.windows, help, launcher, internet};
    QStringList started;
    installWindows(context, {[&](const QString& a) { started << a; }, {}, {}, {}});
    ASSERT_TRUE(b.windows.isRegistered(session::SuiteWindow::Browser));

    servers().allowed.addFile(S("cmd.html"), page(S("Cmd"), S("c")));
    b.session.state.CommandLineAddress = b.url("/cmd.html");
    ASSERT_TRUE(b.windows.open(session::SuiteWindow::Browser));
    auto* form = qobject_cast<frmWeb*>(b.windows.loaded(session::SuiteWindow::Browser));
    ASSERT_NE(form, nullptr);
    QWebEngineProfile* profile = form->view()->page()->profile();
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(profileFolder(b.dir.path(), S("3"))));
    EXPECT_NE(profileFolder(b.dir.path(), S("3")), profileFolder(b.dir.path(), S("4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->view()->page()->title() == S("Cmd"); }, 15000));
    EXPECT_TRUE(b.session.state.CommandLineAddress.isEmpty());

    form->Navigate(b.url("/files/pack.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    EXPECT_EQ(started, QStringList{b.url("/files/pack.zip")});

    QPointer<frmWeb> gone(form);
    form->cmdWBClick(9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
}

} // namespace
