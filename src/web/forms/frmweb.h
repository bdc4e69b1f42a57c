#pragma once

#include "dialogs/messagebox.h"
#include "session/session.h"
#include "web/history.h"
#include "web/navigationfilter.h"
#include "web/pagetext.h"

#include <QMainWindow>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace hv::session {
class WindowRegistry;
}

namespace hv::web {

class FilteredPage;
class RequestFilter;

// What the browser hands to other windows; each is wired by the program. An empty one leaves
// its command out.
struct BrowserHooks {
    // A permitted address that names a file: the downloads window takes it from here.
    std::function<void(const QString& address)> startDownload;
    // The compose window with a recipient, a subject and a letter (mailto: and Mail Page).
    std::function<void(const QString& to, const QString& subject, const QString& letter)>
        composeMail;
    // The scrapbook's list of favourite sites gets the page's address and title.
    std::function<void(const QString& address, const QString& title)> addFavourite;
    // The scrapbook on its favourite sites, where Go brings an address back to the browser.
    std::function<bool()> openScrapbook;
};

// The browser's values that outlive one browser window.
struct BrowserState {
    QString ReturnAddress;
};

class frmWeb : public QMainWindow {
    Q_OBJECT
public:
    frmWeb(session::Session& session, dialogs::MessageBox& messages,
           session::WindowRegistry& windows, QWebEngineProfile& profile, BrowserHooks hooks,
           BrowserState& state, QWidget* parent = nullptr);
    ~frmWeb() override;

    static constexpr int ButtonCount = 10;
    static QString caption();
    static QString buttonCaption(int index);
    static QString balloonText(int index);
    static QString homePage();   // the maker's home page
    static QString searchPage(); // the maker's search page

    // The toolbar's commands by index: 0 Back ... 9 Exit.
    void cmdWBClick(int index);
    // Navigates the engine to an address; it passes the filter on the way.
    void Navigate(const QString& address);
    // Goes to the address the scrapbook's Go left for the browser, once.
    void goToScrapbookAddress();
    void SetWebBalloons();
    void MailPage();

    NavigationFilter& filter() { return *filter_; }
    const BrowserHistory& history() const { return history_; }
    QWebEngineView* view() const { return WB; }

    // How long a report of a page that another load may be replacing waits for that load's own
    // page to say it has come (ms). A page still shown keeps a word that long at most, as a field
    // value keeps one until the next rescan.
    static constexpr int DefaultReplacedPageGrace = 1000;
    void setReplacedPageGrace(int milliseconds) { replacedPageGrace_ = milliseconds; }

    std::array<QToolButton*, ButtonCount> cmdWB{};
    QComboBox* cbSiteList = nullptr;
    QWebEngineView* WB = nullptr;
    QLabel* Anim = nullptr;
    std::array<QPixmap, ButtonCount> C; // the animation's frames
    QTimer Timer1;

    // The window's Back command asked for the next history step.
    bool LastCommand = false;

Q_SIGNALS:
    // A page the engine finished (and the check of its text, when there was one).
    void pageDone(const QString& address, bool refused);
    void refused(const QString& address);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildToolbar();
    void buildStatusBar();
    void startUp();
    void Activate();
    bool beforeNavigate(const QUrl& url, int type, bool mainFrame);
    void applyRefusal(const Decision& d, bool mainFrame);
    void navigateComplete(bool ok);
    void checkPageText(const QUrl& url);
    void textReported(const PageTextReport& report);
    void weighReport(const PageTextReport& report);
    int replacedPageGrace_ = DefaultReplacedPageGrace;
    // Refuses a page (or the frame) at address; leave: go back from the page shown, or blank.
    void refusePage(const QString& address, bool leave);
    void typedAddress();
    void downloadRequested(QWebEngineDownloadRequest* download);
    void setLocationText();
    void showLater(const QString& text, const QString& help);
    void animate(bool on);
    void closeTo(int nextWindow);

    session::Session& session_;
    dialogs::MessageBox& messages_;
    session::WindowRegistry& windows_;
    QWebEngineProfile& profile_;
    BrowserHooks hooks_;
    BrowserState& state_;
    struct Ports;
    std::unique_ptr<Ports> ports_;
    std::unique_ptr<NavigationFilter> filter_;
    FilteredPage* page_ = nullptr;
    RequestFilter* requests_ = nullptr;
    BrowserHistory history_;
    bool GB = false; // the shown page was reached by going back
    QUrl left_;      // the page a refusal left, until the next page is asked for
    bool closing_ = false;
    bool historyLoaded_ = false; // only a list that was read is written back
    int frame_ = 0;
    QTimer animTimer_;
    QTimer clock_;
    QLabel* panels_[3] = {};
    QAction* balloons_ = nullptr;
    std::unique_ptr<QPrinter> printer_;
};

} // namespace hv::web
