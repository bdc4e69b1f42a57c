/*
 * Turns the exceptions text into lower-case prefix patterns and a "<local>" flag once, in the
 * constructor. Each later call to excepted reads only patterns_ and local_.
 */
#include "session/proxyexceptions.h"

#include <QRegularExpression>

namespace hv::session {

ProxyExceptions::ProxyExceptions(const QString& overrideText) {
    static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
    for (const QString& entry : overrideText.split(separators, Qt::SkipEmptyParts)) {
        if (entry.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
            local_ = true;
            continue;
        }
        entries_ << entry;
        const QString p = entry.toLower();
        // An entry without * becomes a prefix, so "intra" is stored as "intra*", while "*.lan"
        // stays as written.
        patterns_ << (p.contains(QLatin1Char('*')) ? p : p + QLatin1Char('*'));
    }
}

bool ProxyExceptions::excepted(const QString& rawHost) const {
    QString host = rawHost.toLower();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.isEmpty())
        return false;
    if (local_ && !host.contains(QLatin1Char('.')) && !host.contains(QLatin1Char(':')))
        return true;
    for (const QString& p : patterns_) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                                        p, QRegularExpression::UnanchoredWildcardConversion),
                                    QRegularExpression::CaseInsensitiveOption);
        // The unanchored conversion leaves the end of the pattern open. Requiring the match to
        // start at 0 gives "begins with", and no match gives -1.
        if (re.match(host).capturedStart() == 0)
            return true;
    }
    return false;
}

} // namespace hv::session
