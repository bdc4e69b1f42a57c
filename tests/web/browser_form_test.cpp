// The browser window: navigation, the location list, predefined-only mode, mail, news and
// files, history and the window's place in the suite.

#include "web/browserfixture.h"

using namespace browsertest;

namespace {

// Each case opens a fresh window and starts from an allowed address. The cases differ in how they
// lead to the blocked server: the redirect endpoint, the meta-refresh endpoint, or a lead page
// whose script, form or pop-up sends the browser there.
TEST_F(BrowserTest, NavigationsToABlockedSiteAreRefusedWhateverStartsThem) {
    const QString target = servers().blocked.url(S("/index.html"));
    // Percent-encoding keeps the target's own slashes, colon and path inside the single to=
    // parameter of the redirect and meta-refresh endpoints.
    const QString escaped = QString::fromUtf8(QUrl::toPercentEncoding(target));
    struct Case {
        const char* name;
        QString body; // of an allowed page that leads to the blocked one
    };
    // The redirect and meta-refresh cases need no body, because their starting address is built
    // from the case name instead of a lead page.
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
        // For names starting with "30", the first three characters become the status passed as
        // code=. For example, "302 redirect" gives /redirect?code=302&to=… on the allowed server.
        if (QByteArray(c.name).startsWith("30"))
            start = b.url("/redirect?code=") + QString::fromLatin1(c.name).left(3) + S("&to=") +
                    escaped;
        else if (QByteArray(c.name) == "meta refresh")
            start = b.url("/meta-refresh?delay=0&to=") + escaped;
        else {
            // Every lead-page case writes to the same file name, lead.html, so each case replaces
            // the previous case's body before its window navigates.
            servers().allowed.addFile(S("lead.html"), page(S("Lead"), c.body));
            start = b.url("/lead.html");
        }
        b.form->Navigate(start);
        // Whichever way the navigation was started, it must end in exactly one message box with
        // the text and help context expected for a refused site.
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1, S("The site you have requested has unsuitable material."));
        EXPECT_EQ(b.box.last().helpContext, S("3080"));
        // The extra 300 ms gives a late navigation time to land, so the check that the page is not
        // on the blocked host is not made too early.
        QTest::qWait(300);
        EXPECT_FALSE(b.onBlockedHost()) << b.page()->url().toString().toStdString();
        // The last travel-log entry must name the blocked address that was attempted, not the
        // allowed page that led there.
        const QStringList log = b.travelLog();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().startsWith(S("Web: ") + servers().blocked.url(S("/index.html"))))
            << log.last().toStdString();
    }
}

// Each embedded-resource case sets the document title to "blocked" on failure, and some set it to
// "loaded" on success, so waiting for "blocked" shows the request did not go through. The last
// case asks the allowed server itself, with a filtered word only in the query.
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
    // The picture exists on the allowed server, so in the word-in-a-request case the load can fail
    // only because of its query.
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
    // The travel log is the only sign that the frame was refused, so the test waits for an entry.
    // That entry must name the blocked server's host, while the scripted box stays empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.travelLog().isEmpty(); }, 10000));
    EXPECT_TRUE(b.travelLog().last().contains(S("127.0.0.2")));
    EXPECT_TRUE(b.box.shown().isEmpty());
}

// The filtered word is in the very first page, so there is no earlier page to fall back to and the
// view must end on about:blank.
TEST_F(BrowserTest, ARefusedFirstPageLeavesABlankPage) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("cards.html"), page(S("Cards"), S("poker")));
    // The spy is made before Navigate so that a refusal emitted quickly is not missed.
    QSignalSpy refused(b.form, &frmWeb::refused);
    b.form->Navigate(b.url("/cards.html"));
    ASSERT_TRUE(refused.wait(15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.page()->url() == QUrl(S("about:blank")); }, 10000));
}

// Button 0 goes back and button 1 goes forward, as the titles checked after each click show.
TEST_F(BrowserTest, BackIsNotFilteredAgainButForwardIs) {
    Browser b;
    b.open();
    servers().allowed.addFile(S("one.html"), page(S("One"), S("1")));
    servers().allowed.addFile(S("two.html"), page(S("Two"), S("2")));
    ASSERT_TRUE(b.go(b.url("/one.html")));
    ASSERT_TRUE(b.go(b.url("/two.html")));
    // One spy serves both waits, because QSignalSpy::wait returns on the next emission after it is
    // called.
    QSignalSpy done(b.form, &frmWeb::pageDone);
    b.form->cmdWBClick(0);
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(b.page()->title(), S("One"));
    // After going back to One, the history still holds only the two pages loaded, so the Back
    // added no entry.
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
    // The one-second wait lets the offscreen view paint the page before it is grabbed.
    QTest::qWait(1000);
    const QPixmap window = b.form->grab();
    ASSERT_TRUE(window.save(folder + S("/browser.png")));
    // A real message box, parented to the form, is filled with the refusal text and help context
    // and then grabbed on its own.
    dialogs::frmMsgbox box({}, b.form);
    box.fill(dialogs::StyleOk, WebText::refusedBefore(), {}, {}, S("3080"));
    box.show();
    QTest::qWait(300);
    QPixmap refusal = window;
    QPainter painter(&refusal);
    const QPixmap message = box.grab();
    // The box is centred over the window picture. For example, an 800×600 window and a 300×120 box
    // put the box's corner at (250, 240).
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
    // The last three addresses (javascript:, view-source: and file:) get a different message from
    // the filtered ones. The address without a scheme and the one with backslashes must both still
    // be recognised as the blocked host.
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
        // The box is cleared before each case, so waitForMessage(1) counts only this case's
        // message.
        b.box.clear();
        edit->setText(c.typed);
        // The address is typed into the location list's edit field and submitted with Return, the
        // way a user would.
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(b.waitForMessage(1));
        EXPECT_EQ(b.box.last().line1, S(c.message));
        EXPECT_FALSE(b.onBlockedHost());
    }
    // Checked after all cases: no typed address replaced the page loaded before them.
    EXPECT_EQ(b.page()->title(), S("Kids' corner"));
    // Pictures are saved only when the variable is set. This runs after the loop, so the picture
    // shows the page the refusals left in place.
    if (const QByteArray folder = qgetenv("HALVORAN_BROWSER_PICTURES"); !folder.isEmpty())
        saveBrowserPictures(b, QString::fromLocal8Bit(folder));
}

TEST_F(BrowserTest, PredefinedOnlyStaysOnItsSites) {
    servers().allowed.addFile(S("kids/index.html"), page(S("Kids"), S("<a href='/adult/'>x</a>")));
    servers().allowed.addFile(S("adult/index.html"), page(S("Adult"), S("x")));
    // The window is built in predefined-only mode. Once Timer1 has fired, the location list must
    // hold exactly one address, /kids/ on the allowed server.
    Browser b(true, S(" 1 "));
    b.open();
    // Starting Timer1 at 0 ms makes its handler run on the next turn of the event loop.
    b.form->Timer1.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.form->cbSiteList->count() == 1; }, 5000));
    EXPECT_EQ(b.form->cbSiteList->itemText(0), b.url("/kids/"));
    ASSERT_TRUE(b.go(b.url("/kids/index.html")));
    // The third address writes ../ as ..%2f, so it textually starts with /kids/ but resolves
    // outside it. It must be refused like the direct link and the redirect.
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
    // The history stays empty after the allowed kids page and the three refusals.
    EXPECT_TRUE(b.form->history().entries().isEmpty());

    // With an empty site list, the window shows a message once its timer runs and must not stay
    // visible.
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
    // Each mailto is recorded as address|subject. The subject is percent-decoded, and it is empty
    // when the link has none.
    EXPECT_EQ(b.mails, QStringList{S("ann@example.org|Hi")});
    // Links clicked inside a page reach the compose window the same way, never the desktop.
    servers().allowed.addFile(
        S("links.html"),
        page(S("Links"), S("<a id=plain href='mailto:bob@example.org'>Bob</a> <a id=subject "
                           "href='mailto:cy@example.org?subject=Hello%20there'>Cy</a>")));
    ASSERT_TRUE(b.go(b.url("/links.html")));
    for (const char* link : {"plain", "subject"}) {
        // The count taken before each click tells that link's mail apart from the earlier ones.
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
    // Three mails came before, so a fourth shows that the click inside the frame was handled too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.mails.size() == 4; }, 5000));
    EXPECT_EQ(b.mails.last(), S("dee@example.org|From a frame"));
    EXPECT_EQ(b.page()->title(), S("Framed"));
    // A news: address gets a message rather than a load, and the page stays on the framed one.
    b.form->Navigate(S("news:alt.test"));
    ASSERT_TRUE(b.waitForMessage(1));
    EXPECT_EQ(b.box.last().helpContext, S("3084"));
    b.form->Navigate(b.url("/files/report.zip"));
    // A .zip link is not loaded into the page; its address is added to downloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.downloads.isEmpty(); }, 5000));
    EXPECT_EQ(b.downloads, QStringList{b.url("/files/report.zip")});
    // A response the engine would save by itself goes to the downloads window as well.
    b.form->Navigate(b.url("/echo?type=application/octet-stream&filename=data.bin&body=x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.downloads.size() == 2; }, 10000));
    EXPECT_EQ(b.page()->title(), S("Framed"));

    // With the third constructor argument false, both download routes end in the same message and
    // nothing reaches downloads. waitForMessage(2) waits for the second one.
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
    // Every toolbar button, from 0 to ButtonCount-1, is found by its object name cmdWB(i). Each
    // must carry its caption as its accessible name and its balloon text as its tooltip.
    for (int i = 0; i < frmWeb::ButtonCount; ++i) {
        auto* button = b.form->findChild<QToolButton*>(S("cmdWB(%1)").arg(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), frmWeb::buttonCaption(i));
        EXPECT_EQ(button->toolTip(), frmWeb::balloonText(i));
    }
    // Once balloons are switched off in the shared state and SetWebBalloons runs again, the
    // tooltips are emptied.
    b.session.state.BalloonsOn = false;
    b.form->SetWebBalloons();
    EXPECT_TRUE(b.form->cmdWB[0]->toolTip().isEmpty());

    // The program's command-line address opens at the start, once.
    servers().allowed.addFile(S("h.html"), page(S("H"), S("h")));
    // A command-line address and a starting page are both set. The command-line page must be the
    // one shown, and the address is cleared afterwards so a later start does not open it again.
    b.session.state.CommandLineAddress = b.url("/h.html");
    b.session.CurrentUser.StartingPage = b.url("/start-page.html");
    QSignalSpy done(b.form, &frmWeb::pageDone);
    b.form->Timer1.start(0);
    ASSERT_TRUE(done.wait(15000));
    EXPECT_EQ(b.page()->title(), S("H"));
    EXPECT_TRUE(b.session.state.CommandLineAddress.isEmpty());
    // After the start-up load, the location list holds one entry.
    EXPECT_EQ(b.form->cbSiteList->count(), 1);
    // Button 9 leaves the window with NextWindow set to 0. The history saved to the user file
    // named "3" must then hold just the command-line page.
    b.form->cmdWBClick(9);
    EXPECT_EQ(b.session.state.NextWindow, 0);
    BrowserHistory stored;
    ASSERT_TRUE(stored.LoadHistory(b.session.layout.userFile(S("3"))).ok());
    EXPECT_EQ(stored.entries(), QStringList{b.url("/h.html")});
}

TEST_F(BrowserTest, MailPageAndTheWayBackFromMail) {
    // The state is shared by both windows below, so what the first window stores is read by the
    // second.
    BrowserState shared;
    servers().allowed.addFile(S("letter.html"), page(S("Letter"), S("line one<br>line two")));
    {
        Browser b(false, {}, true, &shared);
        b.open();
        ASSERT_TRUE(b.go(b.url("/letter.html")));
        b.form->MailPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !b.letters.isEmpty(); }, 5000));
        // The mailed text starts with the page address and keeps the page's line breaks as CRLF
        // pairs.
        EXPECT_EQ(b.letters[0], S("The following text is from ") + b.url("/letter.html") +
                                    S("\r\n\r\nline one\r\nline two"));
        QAction* mail = nullptr;
        // The mail action is found by its menu text; if several match, the last one is used.
        for (QAction* a : b.form->findChildren<QAction*>())
            if (a->text() == S("Halvoran Mail"))
                mail = a;
        ASSERT_NE(mail, nullptr);
        mail->trigger();
        EXPECT_EQ(b.session.state.NextWindow, 1);
        // Choosing mail stores the current address as the way back and sets NextWindow to 1.
        EXPECT_EQ(shared.ReturnAddress, b.url("/letter.html"));
    }
    // The second window is also given a starting page, but the title must come out as Letter, so
    // the stored return address wins over it.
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
    // The first callback receives download addresses, and the test collects them in started.
    installWindows(context, {[&](const QString& a) { started << a; }, {}, {}, {}});
    ASSERT_TRUE(b.windows.isRegistered(session::SuiteWindow::Browser));

    servers().allowed.addFile(S("cmd.html"), page(S("Cmd"), S("c")));
    b.session.state.CommandLineAddress = b.url("/cmd.html");
    ASSERT_TRUE(b.windows.open(session::SuiteWindow::Browser));
    // The window registry loads the form itself, so it is looked up and cast rather than taken
    // from the fixture.
    auto* form = qobject_cast<frmWeb*>(b.windows.loaded(session::SuiteWindow::Browser));
    ASSERT_NE(form, nullptr);
    QWebEngineProfile* profile = form->view()->page()->profile();
    EXPECT_FALSE(profile->isOffTheRecord());
    // The persistent profile's storage lies under the folder for user "3", and a different user
    // gets a different folder.
    EXPECT_TRUE(profile->persistentStoragePath().startsWith(profileFolder(b.dir.path(), S("3"))));
    EXPECT_NE(profileFolder(b.dir.path(), S("3")), profileFolder(b.dir.path(), S("4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->view()->page()->title() == S("Cmd"); }, 15000));
    EXPECT_TRUE(b.session.state.CommandLineAddress.isEmpty());

    form->Navigate(b.url("/files/pack.zip"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    EXPECT_EQ(started, QStringList{b.url("/files/pack.zip")});

    // The QPointer turns null once the form is deleted, which shows that button 9 destroyed the
    // window within five seconds.
    QPointer<frmWeb> gone(form);
    form->cmdWBClick(9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gone.isNull(); }, 5000));
}

} // namespace
