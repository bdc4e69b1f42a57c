/*
 * Turns the user's Internet proxy settings into two forms: a Qt proxy factory that answers each
 * connection's query, and a string of browser engine switches. readProxyFields loads the enabled
 * flag, the server rows and the override text from the registry. applyProxy installs a
 * SuiteProxyFactory built from them and appends the switches to QTWEBENGINE_CHROMIUM_FLAGS. Both
 * forms take their exception list from proxyOverrideText, so the same hosts go direct in each.
 */
#include "connection/proxyfactory.h"

#include "connection/log.h"
#include "platform/registry.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace hv::connection {

namespace {

// Positions in ProxyFields::rows; SOCKS is row 4 and no row here uses 3.
enum Row { Http = 0, Https = 1, Ftp = 2, Socks = 4 };

// The port is parsed from the row's text. A port that does not parse, or lies outside 1..65535,
// falls back to 1080 for SOCKS and 80 otherwise: " 8080 " gives 8080, "abc" gives 80.
QNetworkProxy proxyOf(const ProxyRow& row, QNetworkProxy::ProxyType type) {
    bool ok = false;
    const int port = row.port.trimmed().toInt(&ok);
    const int fallback = type == QNetworkProxy::Socks5Proxy ? 1080 : 80;
    return QNetworkProxy(type, row.server.trimmed(),
                         quint16(ok && port > 0 && port <= 65535 ? port : fallback));
}

bool hasServer(const ProxyRow& row) {
    return !row.server.trimmed().isEmpty();
}

} // namespace

// exceptions_ reads fields_ after the move, which works because fields_ is declared first and so
// is initialised first.
SuiteProxyFactory::SuiteProxyFactory(ProxyFields fields)
    : fields_(std::move(fields)), exceptions_(proxyOverrideText(fields_)) {
    if (fields_.sameForAll) {
        for (int i = 1; i < ProxyRowCount; ++i)
            fields_.rows[size_t(i)] = fields_.rows[0];
        fields_.rows[Socks] = {}; // one server for all is a web proxy, reached by CONNECT
    }
}

QList<QNetworkProxy> SuiteProxyFactory::queryProxy(const QNetworkProxyQuery& query) {
    const QList<QNetworkProxy> direct{QNetworkProxy(QNetworkProxy::NoProxy)};
    // A disabled proxy, a listening socket, UDP and any excepted host all go direct.
    if (!fields_.enabled || query.queryType() == QNetworkProxyQuery::TcpServer ||
        query.queryType() == QNetworkProxyQuery::UdpSocket || excepted(query.peerHostName()))
        return direct;
    const QString scheme = query.protocolTag().toLower();
    const auto& rows = fields_.rows;
    // A URL request takes its scheme's row: an HTTP proxy for http, https and wss, a caching HTTP
    // proxy for ftp. A scheme whose row has no server falls through to the socket rules.
    if (query.queryType() == QNetworkProxyQuery::UrlRequest) {
        if (scheme == QLatin1String("http") && hasServer(rows[Http]))
            return {proxyOf(rows[Http], QNetworkProxy::HttpProxy)};
        if ((scheme == QLatin1String("https") || scheme == QLatin1String("wss")) &&
            hasServer(rows[Https]))
            return {proxyOf(rows[Https], QNetworkProxy::HttpProxy)};
        if (scheme == QLatin1String("ftp") && hasServer(rows[Ftp]))
            return {proxyOf(rows[Ftp], QNetworkProxy::HttpCachingProxy)};
    }
    // Plain sockets (the news client): SOCKS when there is one, else a tunnel by CONNECT.
    if (hasServer(rows[Socks]))
        return {proxyOf(rows[Socks], QNetworkProxy::Socks5Proxy)};
    // Only a plain TCP socket may tunnel through the HTTPS or HTTP row. A URL request that gets
    // this far without a SOCKS row goes direct.
    if (query.queryType() == QNetworkProxyQuery::TcpSocket) {
        if (hasServer(rows[Https]))
            return {proxyOf(rows[Https], QNetworkProxy::HttpProxy)};
        if (hasServer(rows[Http]))
            return {proxyOf(rows[Http], QNetworkProxy::HttpProxy)};
    }
    return direct;
}

QString chromiumProxyFlags(const ProxyFields& fields) {
    if (!fields.enabled)
        return {};
    const auto hostPort = [](const ProxyRow& row) {
        const QString port = row.port.trimmed();
        return row.server.trimmed() + (port.isEmpty() ? QString() : QLatin1Char(':') + port);
    };
    QStringList rules;
    if (fields.sameForAll) {
        if (hasServer(fields.rows[0]))
            rules << hostPort(fields.rows[0]);
    } else {
        const char* labels[] = {"http", "https", "ftp"};
        for (int i = 0; i < 3; ++i) {
            if (hasServer(fields.rows[size_t(i)]))
                rules << QLatin1String(labels[i]) + QLatin1Char('=') +
                             hostPort(fields.rows[size_t(i)]);
        }
        if (hasServer(fields.rows[Socks]))
            rules << QStringLiteral("socks=socks5://") + hostPort(fields.rows[Socks]);
    }
    if (rules.isEmpty())
        return {};
    // Switch values are single words: nothing in them may start another switch.
    static const QRegularExpression unsafe(QStringLiteral("[\\s\"'\\\\]"));
    const QString server = rules.join(QLatin1Char(';'));
    // One whitespace, quote or backslash anywhere in the rules drops every flag, so no damaged
    // switch is passed on.
    if (server.contains(unsafe))
        return {};
    QStringList bypass;
    const session::ProxyExceptions exceptions(proxyOverrideText(fields));
    // A disallowed exception is skipped on its own; one without a wildcard gets a trailing "*", so
    // "intra" becomes "intra*".
    for (const QString& entry : exceptions.entries()) {
        if (!entry.contains(unsafe))
            bypass << (entry.contains(QLatin1Char('*')) ? entry : entry + QLatin1Char('*'));
    }
    if (exceptions.local())
        bypass << QStringLiteral("<local>");
    QString flags = QStringLiteral("--proxy-server=") + server;
    if (!bypass.isEmpty())
        flags += QStringLiteral(" --proxy-bypass-list=") + bypass.join(QLatin1Char(';'));
    return flags;
}

ProxyFields readProxyFields(const platform::Registry& internet) {
    const QString key = QString::fromUtf16(platform::InternetSettingsKey);
    ProxyFields f;
    f.enabled = proxyEnabledValue(internet.valueAt(key, QStringLiteral("ProxyEnable")));
    loadProxyServer(internet.valueAt(key, QStringLiteral("ProxyServer")), f);
    loadProxyOverride(internet.valueAt(key, QStringLiteral("ProxyOverride")), f);
    return f;
}

void applyProxy(const platform::Registry& internet) {
    const ProxyFields f = readProxyFields(internet);
    qCInfo(lcConnection) << "Proxy" << (f.enabled ? "on" : "off");
    // Qt takes ownership of the new factory and replaces any earlier one.
    QNetworkProxyFactory::setApplicationProxyFactory(new SuiteProxyFactory(f));
    const QString flags = chromiumProxyFlags(f);
    if (!flags.isEmpty()) {
        QByteArray all = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // Flags already in the variable are kept, and the new ones are added after a space;
        // nothing is added if a --proxy-server switch is already there. Only an engine started
        // later sees the change.
        if (!all.contains("--proxy-server"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                    (all.isEmpty() ? QByteArray() : all + ' ') + flags.toUtf8());
    }
}

} // namespace hv::connection
