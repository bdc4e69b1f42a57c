/*
 * Runs a filtered web browser window: the engine's navigation callbacks, its download requests and
 * its page-text reports all pass through a NavigationFilter built from the session's compiled
 * tables and the current user's record. A navigation that is allowed loads. A refused one shows a
 * queued message, and the window goes back or goes blank. Download and mail verdicts are handed to
 * BrowserHooks. Each finished load has its title, text and markup checked, and the window then
 * emits pageDone. The window also keeps the typed-address history, the toolbar and menus, and the
 * session's window bookkeeping when it opens, activates and closes.
 */
#include "web/forms/frmweb.h"

#include "session/forms/centerform.h"
#include "session/forms/frmabout.h"
#include "session/forms/frmtime.h"
#include "session/forms/windowregistry.h"
#include "store/travellog.h"
#include "web/forms/filteredpage.h"
#include "web/forms/webartwork.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineHistory>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

Q_LOGGING_CATEGORY(lcWeb, "halvoran.web")

namespace hv::web {

using session::SuiteWindow;

// Gives the filter its clock and its travel log. A log line goes to the current user's file; if
// that write fails, it is only logged, and the navigation is not held up.
struct frmWeb::Ports : NavigationPorts {
    explicit Ports(session::Session& s) : session(s) {}
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void appendTravelLog(const QString& line) override {
        const Status s =
            store::AppendTravelLog(session.layout.userFile(session.CurrentUser.Number), line);
        if (!s)
            qCWarning(lcWeb) << "travel log not written:" << s.error().display();
    }
    session::Session& session;
};

namespace {

// Copies the user's permissions into the filter's view of the user. Predefined sites are read only
// for a predefined-only user; if that read fails, predefinedSites keeps its default, and startUp
// then finds no sites.
NavigationUser userOf(const session::Session& s) {
    const store::UserRecord& u = s.CurrentUser;
    NavigationUser user;
    user.predefinedOnly = isSet(u.PredefinedOnly);
    user.downloadsAllowed = isSet(u.DownloadsAllowed);
    user.hasEmailAccount = u.EmailType == store::str(store::HasEmailAccount);
    if (user.predefinedOnly) {
        auto sites = LoadPredefinedSites(s.layout.systemFile(), u.PredefinedSiteKeys);
        if (sites)
            user.predefinedSites = *sites;
        else
            qCWarning(lcWeb) << "predefined sites not read:" << sites.error().display();
    }
    return user;
}

// The matcher of a session that has no tables compiled (nothing is blocked then).
const filter::Matcher& matcherOf(const session::Session& s) {
    // Built once and shared by every window whose session has no engine.
    static const filter::MatchEngine none{filter::SessionFilter{}};
    return s.engine ? static_cast<const filter::Matcher&>(*s.engine) : none;
}

const QUrl Blank(QStringLiteral("about:blank"));

} // namespace

QString frmWeb::caption() {
    return QStringLiteral("Brindell's Halvoran 3.0 - [World Wide Web]");
}

// The index must lie in 0..ButtonCount-1; neither table is bounds-checked.
QString frmWeb::buttonCaption(int index) {
    static const char* const captions[ButtonCount] = {
        "Back", "Forward", "Home", "Reload", "Search", "Print", "Add", "Scrapbook", "Stop", "Exit"};
    return QString::fromLatin1(captions[index]);
}

QString frmWeb::balloonText(int index) {
    static const char* const texts[ButtonCount] = {
        "Click to go back through Web Pages you have previously viewed.",
        "Click to go ahead through the Web Pages you have previously viewed.",
        "Click to go to the first Web Page that appears when you enter the Web.",
        "Click to reload the Web Page you are currently viewing.",
        "Click to go to the Halvoran Search Page.",
        "Click to print the Web Page you are currently viewing.",
        "Click to add the address of the Web Page you are viewing to your Scrapbook.",
        "Click to go to the Scrapbook.",
        "Click to stop the current Web Page from downloading.",
        "Click to exit the Web Browser and return to Halvoran\u2019s Main Screen."};
    return QString::fromUtf8(texts[index]);
}

QString frmWeb::homePage() {
    return QStringLiteral("http://www.brindell.example/");
}

QString frmWeb::searchPage() {
    return QStringLiteral("http://www.brindell.example/search.htm");
}

// The member order matters here: ports_ is made in the initialiser list before filter_, which
// keeps a reference to it. filter_ in turn exists before requests_ and page_, which ask it.
frmWeb::frmWeb(session::Session& session, dialogs::MessageBox& messages,
               session::WindowRegistry& windows, QWebEngineProfile& profile, BrowserHooks hooks,
               BrowserState& state, QWidget* parent)
    : QMainWindow(parent), session_(session), messages_(messages), windows_(windows),
      profile_(profile), hooks_(std::move(hooks)), state_(state),
      ports_(std::make_unique<Ports>(session)) {
    setObjectName(QStringLiteral("frmWeb"));
    // The window deletes itself once closed, so closeEvent is the last point at which it touches
    // the session.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(caption());
    setWindowIcon(session::suiteIcon());
    // The filter's user is fixed here. A change to the user record after this point is not seen by
    // this window.
    filter_ = std::make_unique<NavigationFilter>(matcherOf(session), userOf(session), *ports_);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 0);
    buildToolbar();
    auto* top = new QHBoxLayout;
    for (QToolButton* b : cmdWB)
        top->addWidget(b);
    top->addStretch();
    Anim = new QLabel(central);
    Anim->setObjectName(QStringLiteral("Anim"));
    Anim->setAccessibleName(QStringLiteral("Loading"));
    // The frames are indexed 0..ButtonCount-1, and the animation timer steps through them modulo
    // ButtonCount.
    for (int i = 0; i < ButtonCount; ++i)
        C[size_t(i)] = animationFrame(i);
    Anim->setPixmap(C[0]);
    top->addWidget(Anim);
    layout->addLayout(top);

    auto* location = new QHBoxLayout;
    auto* l0 = new QLabel(QStringLiteral("&Location"), central);
    l0->setObjectName(QStringLiteral("l(0)"));
    cbSiteList = new QComboBox(central);
    cbSiteList->setObjectName(QStringLiteral("cbSiteList"));
    cbSiteList->setEditable(true);
    cbSiteList->setInsertPolicy(QComboBox::NoInsert);
    cbSiteList->setAccessibleName(QStringLiteral("Location"));
    cbSiteList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Return, Enter and Escape typed in the location box reach eventFilter before the combo box
    // sees them.
    cbSiteList->lineEdit()->installEventFilter(this);
    l0->setBuddy(cbSiteList);
    location->addWidget(l0);
    location->addWidget(cbSiteList);
    layout->addLayout(location);

    requests_ = new RequestFilter(*filter_, this);
    page_ = new FilteredPage(
        &profile_,
        [this](const QUrl& url, QWebEnginePage::NavigationType type, bool mainFrame) {
            return beforeNavigate(url, int(type), mainFrame);
        },
        [this](const QUrl& url) {
            // A pop-up opens here instead, and passes the filter as any navigation.
            LastCommand = false;
            page_->load(url);
        },
        this);
    page_->setUrlRequestInterceptor(requests_);
    // Every address of another program's scheme (a mailto: link in a page) is put to the
    // filter; the page never lets one through to the desktop's handlers.
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    page_->watchText([this](const PageTextReport& r) { textReported(r); });
    WB = new QWebEngineView(central);
    WB->setObjectName(QStringLiteral("WB"));
    WB->setAccessibleName(QStringLiteral("Web page"));
    WB->setPage(page_);
    layout->addWidget(WB, 1);
    setCentralWidget(central);

    buildMenus();
    buildStatusBar();

    connect(page_, &QWebEnginePage::loadStarted, this, [this] { animate(true); });
    connect(page_, &QWebEnginePage::loadFinished, this, &frmWeb::navigateComplete);
    connect(page_, &QWebEnginePage::loadProgress, this, [this](int progress) {
        // A negative progress value leaves the panel as it was.
        if (progress >= 0)
            panels_[1]->setText(QString::number(progress) + QStringLiteral(" %"));
    });
    connect(page_, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { panels_[0]->setText(url); });
    connect(page_, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        setWindowTitle(QStringLiteral("Brindell's Halvoran 3.0 - [") + title + QLatin1Char(']'));
        // The title arrives after the address has settled, so the location box is refreshed from
        // page_->url() here.
        setLocationText();
    });
    // Picking an item from the list navigates at once, without the typed-address check in
    // typedAddress.
    connect(cbSiteList, &QComboBox::activated, this, [this](int index) {
        const QString text = cbSiteList->itemText(index);
        if (text.isEmpty())
            return;
        LastCommand = false;
        Navigate(text);
    });
    connect(&profile_, &QWebEngineProfile::downloadRequested, this, &frmWeb::downloadRequested);
    // The printer has to stay alive until the engine finishes printing; only then is it released.
    connect(WB, &QWebEngineView::printFinished, this, [this](bool) { printer_.reset(); });

    animTimer_.setInterval(100);
    // Moves one frame every 100 ms while a load runs; animate(false) resets it to frame 0.
    connect(&animTimer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % ButtonCount;
        Anim->setPixmap(C[size_t(frame_)]);
    });
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setSingleShot(true);
    // startUp runs only when this single-shot timer fires, so the window is shown before the first
    // navigation and the history read.
    connect(&Timer1, &QTimer::timeout, this, &frmWeb::startUp);

    SetWebBalloons();
    resize(900, 700);
}

frmWeb::~frmWeb() {
    // The page goes before its interceptor and before the filter it asks.
    if (WB)
        WB->setPage(nullptr);
    // page_ is deleted by hand, before the QObject children (requests_) and the member filter_ are
    // destroyed.
    delete page_;
}

void frmWeb::buildToolbar() {
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("cmdWB(%1)").arg(i));
        b->setText(buttonCaption(i));
        b->setAccessibleName(buttonCaption(i));
        b->setIcon(toolbarPicture(i));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        // Each button captures its own index, so button i always runs command i of cmdWBClick.
        connect(b, &QToolButton::clicked, this, [this, i] { cmdWBClick(i); });
        cmdWB[size_t(i)] = b;
    }
}

void frmWeb::buildMenus() {
    // Connects a menu action to a slot and returns the action, so a caller can enable it or make
    // it checkable.
    auto add = [this](QMenu* menu, const QString& text, auto slot) {
        QAction* a = menu->addAction(text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("Open Location"), [this] {
        cbSiteList->setFocus();
        cbSiteList->lineEdit()->selectAll();
    });
    add(file, QStringLiteral("Print"), [this] { cmdWBClick(5); });
    add(file, QStringLiteral("Print &Setup"), [this] {
        QPrinter printer;
        QPageSetupDialog(&printer, this).exec();
    });
    add(file, QStringLiteral("Exit"), [this] { cmdWBClick(9); });
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Copy"), [this] { page_->triggerAction(QWebEnginePage::Copy); });
    QMenu* nav = menuBar()->addMenu(QStringLiteral("&Navigate"));
    add(nav, QStringLiteral("Back"), [this] { cmdWBClick(0); });
    add(nav, QStringLiteral("Forward"), [this] { cmdWBClick(1); });
    add(nav, QStringLiteral("Stop"), [this] { cmdWBClick(8); });
    add(nav, QStringLiteral("Go Home"), [this] { cmdWBClick(2); });
    add(nav, QStringLiteral("Find"), [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Find"), QStringLiteral("Find:"), QLineEdit::Normal, {}, &ok);
        if (ok && !text.isEmpty())
            page_->findText(text);
    });
    QAction* mail = add(nav, QStringLiteral("Mail Page"), [this] { MailPage(); });
    // With no compose hook, Mail Page stays greyed out; MailPage checks again anyway.
    mail->setEnabled(bool(hooks_.composeMail));
    add(nav, QStringLiteral("Refresh"), [this] { page_->triggerAction(QWebEnginePage::Reload); });
    add(nav, QStringLiteral("Reload"),
        [this] { page_->triggerAction(QWebEnginePage::ReloadAndBypassCache); });
    QMenu* go = menuBar()->addMenu(QStringLiteral("&Go"));
    add(go, QStringLiteral("Scrapbook"), [this] { cmdWBClick(7); });
    add(go, QStringLiteral("Halvoran Mail"), [this] {
        // The next browser window's startUp reopens this address when no scrapbook address is
        // waiting.
        state_.ReturnAddress = cbSiteList->currentText();
        closeTo(windowNumber(SuiteWindow::Mail));
    });
    add(go, QStringLiteral("Halvoran News"), [this] { closeTo(windowNumber(SuiteWindow::News)); });
    add(go, QStringLiteral("Brindell's HomePage"), [this] {
        LastCommand = false;
        Navigate(homePage());
    });
    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    balloons_ = add(options, QStringLiteral("Balloons On/Off"), [this] {
        // The setting lives in the session, so every window sees the same state; Activate re-reads
        // it whenever this window comes to the front.
        session_.state.BalloonsOn = !session_.state.BalloonsOn;
        balloons_->setChecked(session_.state.BalloonsOn);
        SetWebBalloons();
    });
    balloons_->setCheckable(true);
    balloons_->setChecked(session_.state.BalloonsOn);
    add(options, QStringLiteral("Online Status"), [this] {
        session::frmTime status(
            session_, [](int) {}, this);
        status.exec();
    });
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    for (const char* item : {"&For This Screen", "&Contents", "&Search", "&Glossary"})
        help->addAction(QString::fromLatin1(item));
    add(help, QStringLiteral("&About"), [this] { session::frmAbout(this).exec(); });
}

void frmWeb::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("SBExplorer"));
    static const char* const names[3] = {"Status", "Progress", "Time"};
    // Panel 0 is the stretching status text (hovered links), panel 1 the load progress, and panel
    // 2 the clock.
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(bar);
        panels_[i]->setObjectName(QStringLiteral("Panel(%1)").arg(i + 1));
        panels_[i]->setAccessibleName(QString::fromLatin1(names[i]));
    }
    bar->addWidget(panels_[0], 1);
    bar->addPermanentWidget(panels_[1]);
    bar->addPermanentWidget(panels_[2]);
    auto tick = [this] {
        panels_[2]->setText(QLocale().toString(QTime::currentTime(), QLocale::ShortFormat));
    };
    // The first tick fills the clock at once; the timer then refreshes it every 10 s.
    tick();
    clock_.setInterval(10000);
    connect(&clock_, &QTimer::timeout, this, tick);
    clock_.start();
}

void frmWeb::SetWebBalloons() {
    for (int i = 0; i < ButtonCount; ++i)
        cmdWB[size_t(i)]->setToolTip(session_.state.BalloonsOn ? balloonText(i) : QString());
}

void frmWeb::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Only gaining activation counts; losing it leaves the session's window state alone.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Activate();
}

void frmWeb::Activate() {
    // Both the current and the previous window are set to the browser, so the session's window
    // bookkeeping now points here.
    session_.state.CurrentWindow = windowNumber(SuiteWindow::Browser);
    session_.state.PreviousWindow = windowNumber(SuiteWindow::Browser);
    balloons_->setChecked(session_.state.BalloonsOn);
    SetWebBalloons();
    session::showDefaultPointer();
}

void frmWeb::startUp() {
    const NavigationUser& user = filter_->user();
    // A predefined-only user never sees or writes the history. The location list holds just that
    // user's sites, with none selected.
    if (user.predefinedOnly) {
        cbSiteList->clear();
        cbSiteList->addItems(user.predefinedSites);
        cbSiteList->setCurrentIndex(-1);
        if (cbSiteList->count() == 0) {
            messages_.showMessage(dialogs::StyleOk, WebText::noPredefinedSites(), {}, {},
                                  QStringLiteral("3082"));
            // With no site to offer there is nothing to browse, so the window closes back to the
            // main screen.
            closeTo(windowNumber(SuiteWindow::Main));
        }
    } else {
        const Status s =
            history_.LoadHistory(session_.layout.userFile(session_.CurrentUser.Number));
        // A failed read leaves historyLoaded_ false, so closeEvent will not overwrite the stored
        // history with a partial list.
        historyLoaded_ = s.ok();
        if (!s)
            qCWarning(lcWeb) << "history not read:" << s.error().display();
        cbSiteList->clear();
        cbSiteList->addItems(history_.entries());
        LastCommand = false;
        // The first address found is opened, in this order: the scrapbook's Go, the address left
        // by Halvoran Mail, the command line, and then the user's starting page.
        if (!session_.state.BrowserGoAddress.isEmpty())
            goToScrapbookAddress();
        else if (!state_.ReturnAddress.isEmpty())
            Navigate(state_.ReturnAddress);
        else if (!session_.state.CommandLineAddress.isEmpty())
            Navigate(session_.state.CommandLineAddress);
        else if (!session_.CurrentUser.StartingPage.isEmpty())
            Navigate(session_.CurrentUser.StartingPage);
    }
    // Cleared on both branches, so a command-line address is opened by the first browser window
    // only.
    session_.state.CommandLineAddress.clear();
    session::showDefaultPointer();
}

void frmWeb::goToScrapbookAddress() {
    if (session_.state.BrowserGoAddress.isEmpty())
        return;
    // std::exchange empties the stored address before the navigation, so the address is used at
    // most once, even if Navigate re-enters.
    Navigate(std::exchange(session_.state.BrowserGoAddress, QString()));
}

void frmWeb::Navigate(const QString& address) {
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return;
    // The engine hands addresses of schemes it does not show (mail, news) to no one; they take
    // their way through the filter here.
    const QString scheme = url.scheme().toLower();
    // An http or https address is checked later, in the engine's own callback. Any other scheme is
    // checked here as a typed main-frame navigation, and a verdict other than Allow stops it
    // before page_->load.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        !beforeNavigate(url, int(QWebEnginePage::NavigationTypeTyped), true))
        return;
    page_->load(url);
}

bool frmWeb::beforeNavigate(const QUrl& url, int type, bool mainFrame) {
    const auto kind = navigationKind(QWebEnginePage::NavigationType(type));
    const QString address = url.toString(QUrl::FullyEncoded);
    // The Back flag counts only for the main frame. It is consumed by the first main-frame
    // decision, so a later link is never taken as a Back step.
    const Decision d = filter_->decide({address, kind, mainFrame, mainFrame && LastCommand});
    if (mainFrame)
        LastCommand = false;
    switch (d.verdict) {
    case Decision::Allow:
        if (mainFrame) {
            // Going back keeps left_, so navigateComplete can still tell that the page it lands on
            // was refused. Any other allowed page clears left_.
            GB = d.goingBack;
            if (!GB)
                left_.clear();
        }
        return true;
    case Decision::Refuse:
        qCInfo(lcWeb) << "refused" << (mainFrame ? "page" : "frame");
        // A mail link clicked in a frame gets its answer as one in the page does.
        applyRefusal(d, mainFrame || url.scheme().compare(QLatin1String("mailto"),
                                                          Qt::CaseInsensitive) == 0);
        return false;
    case Decision::Download:
        // Returning false cancels the engine's navigation. The hook runs from the event loop after
        // this callback has returned, and the location box then goes back to the shown page's
        // address.
        QMetaObject::invokeMethod(
            this,
            [this, address] {
                if (hooks_.startDownload)
                    hooks_.startDownload(address);
                setLocationText();
            },
            Qt::QueuedConnection);
        return false;
    case Decision::Mail:
        // d is captured by value, because the queued call outlives this stack frame.
        QMetaObject::invokeMethod(
            this,
            [this, d] {
                if (hooks_.composeMail)
                    hooks_.composeMail(d.mailTo, d.mailSubject, {});
                setLocationText();
            },
            Qt::QueuedConnection);
        return false;
    }
    return false;
}

void frmWeb::applyRefusal(const Decision& d, bool mainFrame) {
    // Only a main-frame refusal stops the animation and may show a message; an empty message means
    // a silent refusal.
    if (mainFrame) {
        animate(false);
        if (!d.message.isEmpty())
            showLater(d.message, d.helpContext);
    }
}

void frmWeb::showLater(const QString& text, const QString& help) {
    // Not inside the engine's own callback: the message box waits for its answer.
    QMetaObject::invokeMethod(
        this,
        [this, text, help] {
            messages_.showMessage(dialogs::StyleOk, text, {}, {}, help);
            setLocationText();
            session::showDefaultPointer();
        },
        Qt::QueuedConnection);
}

void frmWeb::setLocationText() {
    const QUrl url = page_->url();
    // about:blank is shown as an empty box, so blanking after a refusal leaves no address behind.
    cbSiteList->setEditText(url == Blank ? QString() : url.toString());
}

void frmWeb::animate(bool on) {
    if (on) {
        animTimer_.start();
    } else {
        animTimer_.stop();
        frame_ = 0;
        Anim->setPixmap(C[0]);
    }
}

void frmWeb::navigateComplete(bool ok) {
    animate(false);
    setLocationText();
    const QUrl url = page_->url();
    const QString address = url.toString(QUrl::FullyEncoded);
    // A page reached by going back, a failed load, a blank page or an empty address is reported as
    // not refused, with no history entry and no text check.
    if (GB || !ok || url == Blank || url.isEmpty()) {
        Q_EMIT pageDone(address, false);
        return;
    }
    // left_ is the page a refusal left. Landing on it again means the refusal already happened, so
    // the page is reported refused and not checked again.
    if (url == left_) { // refused for a frame's text while it loaded, and left already
        Q_EMIT pageDone(address, true);
        return;
    }
    if (!filter_->user().predefinedOnly) {
        history_.AddToHistory(url.toString());
        // Rebuilding the list clears the edit text, so what the user may be typing is saved and
        // restored around it.
        const QString text = cbSiteList->currentText();
        cbSiteList->clear();
        cbSiteList->addItems(history_.entries());
        cbSiteList->setEditText(text);
    }
    // pageDone for this load is emitted from the asynchronous check, not here.
    checkPageText(url);
}

void frmWeb::textReported(const PageTextReport& report) {
    if (closing_)
        return;
    // When the report comes from an older load, it matters only if its text holds a blocked word.
    // The check waits replacedPageGrace_ ms, and the page is refused only if that load can still
    // be the one shown.
    if (!page_->isLatestLoad(report.load)) {
        // Another page has been asked for and may already have replaced this one, while its
        // word to say so is still on its way: decided a moment later, when that word has come
        // or the load has turned out to leave this page in place.
        if (filter_->textHoldsBlockedWord(report.text))
            QTimer::singleShot(replacedPageGrace_, this, [this, report] {
                if (page_->mayBeShown(report.load))
                    weighReport(report);
            });
        return;
    }
    weighReport(report);
}

void frmWeb::weighReport(const PageTextReport& report) {
    if (closing_)
        return;
    // A frame without an address of its own (written by its page, srcdoc, data:) answers for
    // the page that made it.
    QUrl url(report.address);
    const QString scheme = url.scheme().toLower();
    // For example, a srcdoc frame's report with an about: address is judged as the page's own URL.
    if (!report.topFrame && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        url = page_->url();
    const QString address = url.toString(QUrl::FullyEncoded);
    // A late report of a page or frame already refused was dealt with then.
    if (address.isEmpty() || filter_->isRefused(address) ||
        !filter_->refusesPage(address, {report.text}))
        return;
    qCInfo(lcWeb) << "refused the text of" << (report.topFrame ? "a page" : "a frame");
    // A frame's text refuses the page that shows it; a page's own text only while it is shown.
    refusePage(address, !report.topFrame || page_->url() == url);
}

void frmWeb::checkPageText(const QUrl& url) {
    // The whole page the engine shows: its title, its text and its markup (a word split by
    // markup shows whole in the text; one hidden in an attribute only in the markup).
    QPointer<frmWeb> self(this);
    // The title is taken at completion, alongside url, so all three texts are judged against the
    // same load.
    const QString title = page_->title();
    page_->toPlainText([self, url, title](const QString& plain) {
        if (!self)
            return;
        self->page_->toHtml([self, url, title, plain](const QString& html) {
            if (!self)
                return;
            const QString address = url.toString(QUrl::FullyEncoded);
            if (self->filter_->isRefused(address) || self->left_ == url) // a report came first
                Q_EMIT self->pageDone(address, true);
            else if (self->filter_->refusesShownPage(address, title, plain, html))
                self->refusePage(address, self->page_->url() == url);
            else
                Q_EMIT self->pageDone(address, false);
        });
    });
}

void frmWeb::refusePage(const QString& address, bool leave) {
    // Dropping the profile's HTTP cache means the refused page is fetched again, and checked
    // again, if it is asked for later.
    profile_.clearHttpCache();
    if (leave) {
        // Recorded before leaving, so navigateComplete and checkPageText can recognise this page
        // if it turns up again.
        left_ = page_->url();
        if (page_->history()->canGoBack()) {
            // Marks this Back for the filter as the window's own command, in the same way the
            // toolbar's Back does.
            LastCommand = true;
            page_->triggerAction(QWebEnginePage::Back);
        } else {
            page_->load(Blank);
        }
    }
    showLater(WebText::pageUnsuitable(), QStringLiteral("3080"));
    // Every refusal emits refused and then pageDone(address, true), whether or not the page was
    // left.
    Q_EMIT refused(address);
    Q_EMIT pageDone(address, true);
}

void frmWeb::typedAddress() {
    const QString text = cbSiteList->currentText().trimmed();
    if (text.isEmpty())
        return;
    // The typed text is judged before any load; for example, a refused address shows its message,
    // and the location box keeps the text.
    const Decision d = filter_->decideTyped(text);
    if (!d.allowed()) {
        showLater(d.message, d.helpContext);
        return;
    }
    LastCommand = false;
    Navigate(text);
}

void frmWeb::downloadRequested(QWebEngineDownloadRequest* download) {
    // The profile can be shared by other pages, so only downloads from this window's page are
    // handled.
    if (!download || download->page() != page_)
        return;
    // The engine never saves a file itself; the suite's downloads window fetches it once the
    // address has passed the same permission and tests as a file address.
    const QString address = download->url().toString(QUrl::FullyEncoded);
    // Cancelled before the verdict, so the engine never writes the file, whatever the filter
    // decides.
    download->cancel();
    const Decision d = filter_->decideDownload(address);
    if (d.verdict == Decision::Download) {
        if (hooks_.startDownload)
            hooks_.startDownload(address);
    } else if (!d.message.isEmpty()) {
        showLater(d.message, d.helpContext);
    }
}

bool frmWeb::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbSiteList->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            typedAddress();
            // Without this, the editable combo box would add the typed text as an item of its own.
            return true; // swallowed: no beep, no item added
        }
    }
    if (watched == cbSiteList->lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape throws away the edit and shows the current page's address again.
        setLocationText();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmWeb::cmdWBClick(int index) {
    switch (index) {
    case 0:
        // The flag is set only when a back step exists. Otherwise it would linger and mark some
        // later navigation as a Back.
        LastCommand = page_->history()->canGoBack();
        page_->triggerAction(QWebEnginePage::Back);
        break;
    case 1:
        LastCommand = false;
        page_->triggerAction(QWebEnginePage::Forward);
        break;
    case 2:
        LastCommand = false;
        Navigate(session_.CurrentUser.StartingPage);
        break;
    case 3:
        page_->triggerAction(QWebEnginePage::Reload);
        break;
    case 4:
        LastCommand = false;
        Navigate(searchPage());
        break;
    case 5: {
        // printer_ stays set from the accepted dialog until printFinished, so a second Print does
        // nothing until then.
        if (printer_)
            break; // one printing at a time
        printer_ = std::make_unique<QPrinter>();
        QPrintDialog dialog(printer_.get(), this);
        if (dialog.exec() != QDialog::Accepted) {
            printer_.reset();
            break;
        }
        WB->print(printer_.get());
        break;
    }
    case 6:
        if (!hooks_.addFavourite)
            break;
        session::showHourglass();
        hooks_.addFavourite(page_->url().toString(), page_->title());
        messages_.showMessage(dialogs::StyleOk,
                              QStringLiteral("Web Address added to your favorites list."), {}, {},
                              QStringLiteral("3081"));
        session::showDefaultPointer();
        break;
    case 7:
        session::showHourglass();
        // The hook takes precedence over the registry. If opening fails, the hourglass is replaced
        // by the normal pointer here.
        if (!(hooks_.openScrapbook ? hooks_.openScrapbook()
                                   : windows_.open(SuiteWindow::Scrapbook)))
            session::showDefaultPointer();
        break;
    case 8:
        page_->triggerAction(QWebEnginePage::Stop);
        WB->setFocus();
        break;
    case 9:
        session::showHourglass();
        closeTo(windowNumber(SuiteWindow::Main));
        break;
    default:
        break;
    }
    // Back, Forward and Home restore the pointer themselves; the other commands either manage it
    // in their case or leave it.
    if (index <= 2)
        session::showDefaultPointer();
}

void frmWeb::MailPage() {
    if (!hooks_.composeMail)
        return;
    QPointer<frmWeb> self(this);
    // The address is taken now, so the letter names the page that was shown when the command was
    // given, even if the text arrives later.
    const QString head = QStringLiteral("The following text is from ") + page_->url().toString() +
                         QLatin1String("\r\n");
    page_->toPlainText([self, head](const QString& text) {
        if (!self)
            return;
        QString letter = head + QLatin1String("\r\n") + text;
        // Line endings are first brought to LF and then to CRLF, so the CR is never doubled; for
        // example, "a\r\nb\nc" becomes "a\r\nb\r\nc".
        letter.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        letter.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        self->hooks_.composeMail({}, {}, letter);
    });
}

void frmWeb::closeTo(int nextWindow) {
    session_.state.NextWindow = nextWindow;
    // Set before close(), so closeEvent keeps the chosen next window instead of falling back to
    // Main.
    closing_ = true;
    close();
}

void frmWeb::closeEvent(QCloseEvent* event) {
    // A close from the title bar or the system menu returns to the main screen.
    if (!closing_)
        session_.state.NextWindow = windowNumber(SuiteWindow::Main);
    closing_ = true;
    session::showHourglass();
    page_->triggerAction(QWebEnginePage::Stop);
    // Saved only for a list that was read and for a user who keeps a history.
    if (historyLoaded_ && !filter_->user().predefinedOnly) {
        if (Status s = history_.SaveHistory(session_.layout.userFile(session_.CurrentUser.Number));
            !s)
            qCWarning(lcWeb) << "history not saved:" << s.error().display();
    }
    // Set around ShowWindow, so the window being shown sees the browser's current window as its
    // previous one; afterwards the browser is recorded as previous.
    session_.state.PreviousWindow = session_.state.CurrentWindow;
    event->accept();
    hide();
    windows_.ShowWindow(session_.state.NextWindow);
    session_.state.PreviousWindow = windowNumber(SuiteWindow::Browser);
}

} // namespace hv::web
