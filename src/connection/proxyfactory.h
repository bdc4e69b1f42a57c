#pragma once

// The proxy every Qt connection of the program takes: the browser engine's pages, and the
// news client's socket; the exceptions go direct.

#include "connection/internetsettings.h"
#include "session/proxyexceptions.h"

#include <QNetworkProxyFactory>

namespace hv::connection {

class SuiteProxyFactory final : public QNetworkProxyFactory {
public:
    explicit SuiteProxyFactory(ProxyFields fields);

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
    // Whether a host goes direct: the rule downloads follow too.
    bool excepted(const QString& host) const { return exceptions_.excepted(host); }

private:
    ProxyFields fields_;
    session::ProxyExceptions exceptions_;
};

// The browser engine's switches for the same proxy and exceptions; empty when it is off.
QString chromiumProxyFlags(const ProxyFields& fields);

// The proxy values of the user's Internet settings.
ProxyFields readProxyFields(const platform::Registry& internet);

// Makes every Qt connection of the program, and the browser engine started after it, follow
// the Internet settings' proxy.
void applyProxy(const platform::Registry& internet);

} // namespace hv::connection
