/*
 * Tests SuiteProxyFactory and chromiumProxyFlags, both built from ProxyFields that loadProxyServer
 * and loadProxyOverride fill from a proxy server string and an exception list. Two table tests
 * show which proxy a URL or a plain host:port socket gets for each setting, and the command-line
 * flags given to the browser engine. A last test runs a news server and a CONNECT proxy on
 * loopback and installs the factory for the whole application. It checks that the news client
 * tunnels through the proxy unless its host is excepted.
 */
#include "connection/proxyfactory.h"

#include "news/nntpclient.h"
#include "servers/inn/innserver.h"
#include "servers/proxy/connectproxy.h"

#include <QNetworkProxy>
#include <QUrl>

#include <gtest/gtest.h>

namespace hv::connection {
namespace {

QString q(const char* s) {
    return QString::fromUtf8(s);
}

// The server string is parsed before the exceptions. enabled defaults to true, so only the
// disabled cases pass false.
ProxyFields fields(const char* server, const char* exceptions, bool enabled = true) {
    ProxyFields f;
    f.enabled = enabled;
    loadProxyServer(q(server), f);
    loadProxyOverride(q(exceptions), f);
    return f;
}

// Turns the first proxy the factory returns into a short text, such as "http p.example:8080", so
// the table can compare plain strings.
QString answer(SuiteProxyFactory& factory, const QNetworkProxyQuery& query) {
    const QNetworkProxy p = factory.queryProxy(query).value(0);
    switch (p.type()) {
    case QNetworkProxy::NoProxy:
        return q("direct");
    case QNetworkProxy::HttpProxy:
        return q("http ") + p.hostName() + QLatin1Char(':') + QString::number(p.port());
    case QNetworkProxy::Socks5Proxy:
        return q("socks ") + p.hostName() + QLatin1Char(':') + QString::number(p.port());
    default:
        return q("other ") + p.hostName() + QLatin1Char(':') + QString::number(p.port());
    }
}

TEST(SuiteProxyFactory, ChoosesByProtocolAndHonoursTheExceptions) {
    struct Case {
        const char* server;
        const char* exceptions;
        const char* target; // a URL, or host:port for a plain socket
        const char* expected;
    };
    const Case cases[] = {
        {"p.example:8080", "", "http://www.example.com/", "http p.example:8080"},
        {"p.example:8080", "", "https://www.example.com/", "http p.example:8080"},
        {"p.example:8080", "", "news.example.com:119", "http p.example:8080"},
        {"p.example", "", "news.example.com:119", "http p.example:80"},
        {"http=h.example:81", "", "http://www.example.com/", "http h.example:81"},
        {"http=h.example:81", "", "https://www.example.com/", "direct"},
        {"http=h.example:81", "", "news.example.com:119", "http h.example:81"},
        {"https=s.example:443;socks=k.example", "", "news.example.com:119", "socks k.example:80"},
        {"p.example:8080", "intra;*.example.org", "http://intranet.example/", "direct"},
        {"p.example:8080", "intra;*.example.org", "http://www.example.org/", "direct"},
        {"p.example:8080", "intra;*.example.org", "http://www.intra.example/",
         "http p.example:8080"},
        {"p.example:8080", "<local>", "http://printer/", "direct"},
        {"p.example:8080", "<local>", "newshost:119", "direct"},
        {"p.example:8080", "<local>", "news.example.com:119", "http p.example:8080"},
        {"", "", "http://www.example.com/", "direct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.exceptions + " " + c.target);
        SuiteProxyFactory factory(fields(c.server, c.exceptions));
        const QString target = q(c.target);
        // A target with "://" becomes a URL query. Otherwise "host:port" is split at the first
        // colon into a plain TCP socket query.
        const QNetworkProxyQuery query =
            target.contains(q("://"))
                ? QNetworkProxyQuery(QUrl(target))
                : QNetworkProxyQuery(target.section(QLatin1Char(':'), 0, 0),
                                     target.section(QLatin1Char(':'), 1).toInt());
        EXPECT_EQ(answer(factory, query), q(c.expected));
    }
    // A disabled setting goes direct even though a server is set.
    SuiteProxyFactory off(fields("p.example:8080", "", false));
    EXPECT_EQ(answer(off, QNetworkProxyQuery(QUrl(q("http://www.example.com/")))), q("direct"));
}

TEST(ChromiumProxyFlags, SameProxyAndExceptionsForTheBrowserEngine) {
    struct Case {
        const char* server;
        const char* exceptions;
        bool enabled;
        const char* flags;
    };
    const Case cases[] = {
        {"p.example:8080", "", true, "--proxy-server=p.example:8080"},
        {"p.example:8080", "", false, ""},
        {"http=h.example:81;ftp=f.example;socks=k.example:1080", "intra;<local>", true,
         "--proxy-server=http=h.example:81;ftp=f.example:80;socks=socks5://k.example:1080 "
         "--proxy-bypass-list=intra*;<local>"},
        {"p.example:8080", "*.example.org --no-sandbox", true,
         "--proxy-server=p.example:8080 --proxy-bypass-list=*.example.org;--no-sandbox*"},
        {"", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(chromiumProxyFlags(fields(c.server, c.exceptions, c.enabled)), q(c.flags));
    }
}

// The news client's socket takes the application's proxy; an exception goes direct. The
// server is asked for by a name only the proxy resolves (Qt never proxies loopback addresses).
TEST(ProxyOnLoopback, NewsGoesThroughTheProxyAndAnExceptionDoesNot) {
    // Starts a news server that carries the group local.test. On failure, error explains why.
    QString error;
    auto inn =
        testserver::InnServer::start({{{q("local.test"), q("Tests")}}, false, {}, {}}, &error);
    ASSERT_TRUE(inn) << error.toStdString();
    testserver::ConnectProxy proxy;
    ASSERT_NE(proxy.port(), 0);
    const QString host = q("news.halvoran.invalid");

    // Succeeds only if the connection and the GROUP command both succeed. QUIT is sent whenever
    // the connection was made.
    const auto fetch = [&] {
        news::NntpSettings s;
        s.host = host;
        s.port = inn->port();
        s.timeoutMs = 15000;
        news::NntpClient client(s);
        const Status connected = client.connectToServer();
        if (!connected.ok())
            return false;
        const bool ok = client.group(q("local.test")).ok();
        client.quit();
        return ok;
    };
    const QByteArray proxyServer = "127.0.0.1:" + QByteArray::number(proxy.port());
    // Qt takes ownership of the installed factory and deletes the previous one when another is
    // installed, so the bare new is not leaked.
    QNetworkProxyFactory::setApplicationProxyFactory(
        new SuiteProxyFactory(fields(proxyServer.constData(), "")));
    EXPECT_TRUE(fetch());
    // Exactly one tunnel must have been opened, and it must be to the unresolvable name with the
    // news server's port, not to a resolved address.
    EXPECT_EQ(proxy.tunnels(), QStringList{host + QLatin1Char(':') + QString::number(inn->port())});

    // Excepted: it goes direct, where the name is unknown.
    QNetworkProxyFactory::setApplicationProxyFactory(
        new SuiteProxyFactory(fields(proxyServer.constData(), "news.halvoran")));
    // The exception "news.halvoran" covers news.halvoran.invalid, so the socket goes direct and
    // the name cannot be resolved. The proxy still counts only the earlier tunnel.
    EXPECT_FALSE(fetch());
    EXPECT_EQ(proxy.tunnels().size(), 1);
    // Removes the application factory so later tests connect without it.
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

} // namespace
} // namespace hv::connection
