#include "web/forms/filteredpage.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>

namespace hv::web {

namespace {

// A page that lives only to learn where a pop-up wanted to go: it lets nothing load and hands
// the address to the window that asked, where it passes the filter like any navigation.
class PopUpCatcher : public QWebEnginePage {
public:
    PopUpCatcher(QWebEngineProfile* profile, FilteredPage::NewWindow target, QObject* parent)
        : QWebEnginePage(profile, parent), target_(std::move(target)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (!done_ && url.isValid() && url != QUrl(QStringLiteral("about:blank"))) {
            done_ = true;
            if (target_)
                target_(url);
            deleteLater();
        }
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    FilteredPage::NewWindow target_;
    bool done_ = false;
};

// A script of the browser's own for every frame of the page.
void addFrameScript(QWebEngineScriptCollection& collection, const char* name, quint32 world,
                    QWebEngineScript::InjectionPoint at, const QString& source) {
    QWebEngineScript script;
    script.setName(QString::fromLatin1(name));
    script.setWorldId(world);
    script.setInjectionPoint(at);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    collection.insert(script);
}

} // namespace

NavigationKind navigationKind(QWebEnginePage::NavigationType type) {
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        return NavigationKind::Link;
    case QWebEnginePage::NavigationTypeTyped:
        return NavigationKind::Typed;
    case QWebEnginePage::NavigationTypeFormSubmitted:
        return NavigationKind::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward:
        return NavigationKind::BackForward;
    case QWebEnginePage::NavigationTypeReload:
        return NavigationKind::Reload;
    case QWebEnginePage::NavigationTypeRedirect:
        return NavigationKind::Redirect;
    case QWebEnginePage::NavigationTypeOther:
        break;
    }
    return NavigationKind::Other;
}

FilteredPage::FilteredPage(QWebEngineProfile* profile, NavigationCheck check, NewWindow newWindow,
                           QObject* parent)
    : QWebEnginePage(profile, parent), check_(std::move(check)), newWindow_(std::move(newWindow)) {}

bool FilteredPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!check_ || !check_(url, type, isMainFrame))
        return false;
    // The engine asks here before it hands an address of another program's scheme (mailto:,
    // news:, anything it does not show) to the desktop: such an address is never let through,
    // whatever the check said.
    const QString scheme = url.scheme().toLower();
    for (const char* own : {"http", "https", "data", "blob", "about"}) {
        if (scheme == QLatin1String(own)) {
            // A new document on its way: its frames report under a key of their own, so what
            // the page it replaces still says is not taken for it.
            if (isMainFrame)
                nextLoad();
            return true;
        }
    }
    return false;
}

void FilteredPage::watchText(TextReport report) {
    report_ = std::move(report);
    addFrameScript(scripts(), "halvoran-shadow-roots", QWebEngineScript::MainWorld,
                   QWebEngineScript::DocumentCreation, shadowRootScript());
    addFrameScript(scripts(), "halvoran-markup-roots", QWebEngineScript::ApplicationWorld,
                   QWebEngineScript::DocumentCreation, markupRootScript());
    nextLoad();
    // The browser's own clock, which no page can stop, has the page's own frame look again.
    rescan_.setInterval(RescanMilliseconds);
    connect(&rescan_, &QTimer::timeout, this,
            [this] { runJavaScript(pageRescanCall(), QWebEngineScript::ApplicationWorld); });
    rescan_.start();
}

void FilteredPage::nextLoad() {
    if (!report_)
        return;
    const QString key = keys_.next();
    QWebEngineScriptCollection& collection = scripts();
    for (const char* name : {"halvoran-page-start", "halvoran-page-text"})
        for (const QWebEngineScript& old : collection.find(QString::fromLatin1(name)))
            collection.remove(old);
    addFrameScript(collection, "halvoran-page-start", QWebEngineScript::ApplicationWorld,
                   QWebEngineScript::DocumentCreation, pageStartScript(key));
    addFrameScript(collection, "halvoran-page-text", QWebEngineScript::ApplicationWorld,
                   QWebEngineScript::DocumentReady, pageTextScript(key));
}

void FilteredPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                            const QString& message, int lineNumber,
                                            const QString& sourceId) {
    if (auto r = keys_.read(message)) {
        if (report_ && !r->text.isEmpty())
            report_(*r);
        return;
    }
    if (looksLikeReport(message))
        return;
    QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceId);
}

QWebEnginePage* FilteredPage::createWindow(WebWindowType) {
    return new PopUpCatcher(profile(), newWindow_, this);
}

RequestFilter::RequestFilter(const NavigationFilter& filter, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent), filter_(filter) {}

void RequestFilter::interceptRequest(QWebEngineUrlRequestInfo& info) {
    RequestKind kind = RequestKind::Other;
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        kind = RequestKind::MainFrame;
    else if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame)
        kind = RequestKind::SubFrame;
    if (!filter_.permitsRequest(info.requestUrl().toString(QUrl::FullyEncoded), kind))
        info.block(true);
}

} // namespace hv::web
