// The browser window's check of what a page shows: its text, frames, shadow roots and
// fields, and which page a report counts against.

#include "web/browserfixture.h"

using namespace browsertest;

namespace {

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
} // namespace
