#pragma once

#include "web/navigationfilter.h"
#include "web/pagetext.h"

#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

namespace hv::web {

// The engine's page with every navigation of its own frame and of its frames handed to the
// window before it happens, and every request for a new window turned into a navigation here.
class FilteredPage : public QWebEnginePage {
    Q_OBJECT
public:
    using NavigationCheck = std::function<bool(const QUrl&, NavigationType, bool mainFrame)>;
    using NewWindow = std::function<void(const QUrl&)>;

    using TextReport = std::function<void(const PageTextReport&)>;

    FilteredPage(QWebEngineProfile* profile, NavigationCheck check, NewWindow newWindow,
                 QObject* parent = nullptr);

    // Every frame of every page shown here reports its text when its document is ready and
    // each change after that. Each report tells the page load it came from.
    void watchText(TextReport report);
    // No load has been asked for since the report's page: it is the one shown or coming.
    bool isLatestLoad(quint64 load) const { return keys_.isLatest(load); }
    // No later load has shown a document of its own since the report's page.
    bool mayBeShown(quint64 load) const { return keys_.mayBeShown(load); }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;

private:
    NavigationCheck check_;
    NewWindow newWindow_;
    void nextLoad();

    TextReport report_;
    ReportKeys keys_;
    QTimer rescan_;
};

// Refuses the sub-resources of a page (frames, pictures, scripts, XHR and fetch, WebSocket)
// whose address holds a blocked word or lies on a blocked site, and frames outside the
// predefined sites; also holds the page's own requests to the filter should a step of the
// engine have passed them by.
class RequestFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    RequestFilter(const NavigationFilter& filter, QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    const NavigationFilter& filter_;
};

NavigationKind navigationKind(QWebEnginePage::NavigationType type);

} // namespace hv::web
