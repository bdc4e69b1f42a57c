#pragma once

#include <QString>
#include <QStringList>

namespace hv::filter {

// An address matches a site entry (blocked or predefined) when, read as URLs (an entry or address
// without "://" taken as "http://"), the schemes are equal or both http/https, the hosts are equal
// ignoring case and a trailing dot, the ports are equal when the entry names one, and the entry's
// path is a prefix of the address's path.
bool siteMatches(const QString& entry, const QString& address);

bool IsSiteBlocked(const QStringList& blockedSites, const QString& address);

// True when the address is one of the given predefined sites. An address with a user-name part
// is none of them, whatever its host.
bool IsPredefinedSite(const QStringList& siteAddresses, const QString& address);

} // namespace hv::filter
