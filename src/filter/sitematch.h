#pragma once

#include <QString>
#include <QStringList>

namespace hv::filter {

// An address read the way a web browser reads it, so that the filter and the engine agree on
// where an address goes. Tabs and line breaks anywhere are dropped; for the web schemes any mix
// of "/" and "\" may follow the scheme and separates path segments, the host ends at the first
// "/", "\", "?" or "#", the last "@" before that ends a user-name part, the host is decoded,
// put into its ASCII form, lower-cased and rid of trailing dots, a host that ends in a number
// is an IPv4 address in any of its spellings, and "." and ".." segments (also encoded) are
// resolved. Text without a scheme, or beginning with "//", is taken as http.
struct WebAddress {
    bool valid = false;
    QString scheme;       // lower case
    bool special = false; // http, https, ws, wss, ftp, file: the schemes with a host
    bool hasUserInfo = false;
    QString host;
    int port = -1; // the port in effect, the scheme's own when none is given
    bool explicitPort = false;
    QString path; // as the browser sends it, dot segments resolved, lower case
    // The path as a server that decodes "%2f" and "\" would read it, dot segments resolved
    // after decoding, lower case. Both must stay inside a predefined site; either inside a
    // blocked one blocks.
    QString decodedPath;
    QString query;  // as written, without "?"
    QString opaque; // the rest of an address of another scheme ("mailto:", "data:" ...)
};

WebAddress parseWebAddress(const QString& text);

// An address matches a site entry (blocked or predefined) when, both read as above, the schemes
// are equal or both of the web family (http, https, ws, wss), the hosts are equal, the ports are
// equal when the entry names one, and the entry's path is a prefix of the address's path.
bool siteMatches(const QString& entry, const QString& address);

bool IsSiteBlocked(const QStringList& blockedSites, const QString& address);

// True when the address is one of the given predefined sites. An address with a user-name part
// is none of them, whatever its host.
bool IsPredefinedSite(const QStringList& siteAddresses, const QString& address);

} // namespace hv::filter
