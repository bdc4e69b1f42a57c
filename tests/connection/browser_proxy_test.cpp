// The browser engine started with the switches the Internet settings give it: a page load goes
// through a proxy on loopback, an excepted host goes direct.

#include "connection/proxyfactory.h"

#include "servers/http/httpserver.h"
#include "servers/proxy/connectproxy.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

// The engine's sandbox cannot run as root; it must be off before the engine starts.
const bool engineReady = [] {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// Loads an address; true when the engine reports success.
bool load(QWebEnginePage& page, const QString& address) {
    QSignalSpy finished(&page, &QWebEnginePage::loadFinished);
    page.load(QUrl(address));
    if (!finished.wait(30000))
        return false;
    return finished.takeFirst().value(0).toBool();
}

// Names only the proxy knows (it sends everything to the test server) show whether a load went
// through it: direct, the same name cannot be found.
TEST(BrowserEngineProxy, APageLoadGoesThroughTheProxyAndAnExceptionGoesDirect) {
    ASSERT_TRUE(engineReady);
    testserver::HttpServer http;
    ASSERT_TRUE(http.start()) << http.errorText().toStdString();
    ASSERT_TRUE(http.addFile(q("index.html"),
                             "<html><head><title>Through</title></head><body>hi</body></html>"));
    testserver::ConnectProxy proxy;
    ASSERT_NE(proxy.port(), 0);

    ProxyFields f;
    f.enabled = true;
    loadProxyServer(q("127.0.0.1:") + QString::number(proxy.port()), f);
    loadProxyOverride(q("direct.halvoran;<local>"), f);
    const QString flags = chromiumProxyFlags(f);
    ASSERT_FALSE(flags.isEmpty());
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox " + flags.toUtf8());

    QWebEngineProfile profile; // off the record
    QWebEnginePage page(&profile);
    const QString port = QString::number(http.port());
    const QString proxied = q("http://www.halvoran.invalid:") + port + q("/index.html");
    ASSERT_TRUE(load(page, proxied));
    EXPECT_EQ(page.title(), q("Through"));
    EXPECT_TRUE(proxy.forwards().contains(proxied))
        << proxy.forwards().join(QLatin1Char(' ')).toStdString();

    const QString excepted = q("http://direct.halvoran.invalid:") + port + q("/index.html");
    EXPECT_FALSE(load(page, excepted));
    for (const QString& seen : proxy.forwards() + proxy.tunnels())
        EXPECT_FALSE(seen.contains(q("direct.halvoran"))) << seen.toStdString();
}

} // namespace
} // namespace hv::connection
