#include "filter/sitematch.h"

#include "filter/casefold.h"

#include <QUrl>

namespace hv::filter {
namespace {

QUrl parseSite(const QString& text) {
    const QString trimmed = text.trimmed();
    const QString full = trimmed.contains(QLatin1String("://")) ? trimmed
                                                                : QLatin1String("http://") + trimmed;
    return QUrl(full, QUrl::TolerantMode).adjusted(QUrl::NormalizePathSegments);
}

QString hostOf(const QUrl& url) {
    QString host = url.host(QUrl::FullyDecoded).toLower();
    while (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host;
}

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

QString pathOf(const QUrl& url) {
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        path = QStringLiteral("/");
    return lowerText(path);
}

bool urlMatches(const QUrl& entry, const QUrl& address) {
    if (!entry.isValid() || !address.isValid())
        return false;
    const QString entryHost = hostOf(entry);
    if (entryHost.isEmpty() || entryHost != hostOf(address))
        return false;
    const QString es = entry.scheme().toLower();
    const QString as = address.scheme().toLower();
    if (es != as && !(isWebScheme(es) && isWebScheme(as)))
        return false;
    if (entry.port() != -1 && entry.port() != address.port(defaultPort(as)))
        return false;
    return pathOf(address).startsWith(pathOf(entry));
}

} // namespace

bool siteMatches(const QString& entry, const QString& address) {
    return urlMatches(parseSite(entry), parseSite(address));
}

bool IsSiteBlocked(const QStringList& blockedSites, const QString& address) {
    if (blockedSites.isEmpty())
        return false;
    const QUrl url = parseSite(address);
    for (const QString& site : blockedSites)
        if (urlMatches(parseSite(site), url))
            return true;
    return false;
}

bool IsPredefinedSite(const QStringList& siteAddresses, const QString& address) {
    const QUrl url = parseSite(address);
    if (!url.userInfo().isEmpty())
        return false;
    for (const QString& site : siteAddresses)
        if (urlMatches(parseSite(site), url))
            return true;
    return false;
}

} // namespace hv::filter
