/*
 * Parses an address as a browser would and decides whether it lies on a listed site.
 * parseWebAddress cleans the text, takes its scheme or assumes http, and keeps other than special
 * schemes as opaque text. For special schemes it splits out user info, port, host, path and query;
 * hosts are lower-cased and mapped to ASCII, and numeric ones are rewritten in dotted IPv4 form.
 * The path is kept in two readings: segments decoded one at a time with separators re-encoded, and
 * the whole path decoded before splitting. addressOnSite compares host, scheme, stated port and
 * path prefix; IsSiteBlocked accepts either path reading, while IsPredefinedSite needs both and
 * refuses user info.
 */
#include "filter/sitematch.h"

#include "filter/casefold.h"

#include <QUrl>

#include <array>
#include <optional>

namespace hv::filter {
namespace {

bool isSeparator(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

bool isAsciiAlpha(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSpecialScheme(const QString& scheme) {
    static const std::array<QLatin1String, 6> special = {
        QLatin1String("http"), QLatin1String("https"), QLatin1String("ws"),
        QLatin1String("wss"),  QLatin1String("ftp"),   QLatin1String("file")};
    for (QLatin1String s : special)
        if (scheme == s)
            return true;
    return false;
}

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("ftp"))
        return 21;
    return -1;
}

bool isWebScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("ws") || scheme == QLatin1String("wss");
}

// The text with leading and trailing controls and blanks cut, and every tab and line break
// removed, as a browser does before it reads an address.
QString preprocess(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    // Every unit up to U+0020 counts here, so NUL and other controls are cut along with blanks.
    while (from < to && text[from].unicode() <= 0x20)
        ++from;
    while (to > from && text[to - 1].unicode() <= 0x20)
        --to;
    QString out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        // Removed anywhere inside, not just at the ends: "exa\tmple.com" reads as "example.com".
        if (c != u'\t' && c != u'\n' && c != u'\r')
            out.append(text[i]);
    }
    return out;
}

// The scheme the text begins with, lower-cased, or nothing. "host:8080/x" names a port, not a
// scheme, unless the word before the colon is one of the schemes with a host.
std::optional<QString> schemeOf(const QString& text, qsizetype& rest) {
    if (text.isEmpty() || !isAsciiAlpha(text[0]))
        return std::nullopt;
    qsizetype i = 1;
    while (i < text.size() &&
           (isAsciiAlpha(text[i]) || isAsciiDigit(text[i]) || text[i] == QLatin1Char('+') ||
            text[i] == QLatin1Char('-') || text[i] == QLatin1Char('.')))
        ++i;
    if (i >= text.size() || text[i] != QLatin1Char(':'))
        return std::nullopt;
    const QString scheme = text.left(i).toLower();
    // Only a word that isn't a special scheme can turn out to be a host: "localhost:8080/x" has
    // digits after the colon up to '/', so nothing is returned, while "http:80" still yields http.
    if (!isSpecialScheme(scheme)) {
        qsizetype j = i + 1;
        while (j < text.size() && isAsciiDigit(text[j]))
            ++j;
        if (j > i + 1 && (j == text.size() || isSeparator(text[j]) || text[j] == QLatin1Char('?') ||
                          text[j] == QLatin1Char('#')))
            return std::nullopt;
    }
    // rest is set only on success and points just past the colon.
    rest = i + 1;
    return scheme;
}

QString percentDecoded(const QString& text) {
    // Without '%' the text is returned as is; otherwise it goes through UTF-8 so encoded multibyte
    // characters decode whole.
    if (!text.contains(QLatin1Char('%')))
        return text;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
}

// One part of an IPv4 address in decimal, octal ("0" first) or hexadecimal ("0x" first).
std::optional<quint64> ipv4Number(QString part) {
    if (part.isEmpty())
        return std::nullopt;
    int base = 10;
    // Worked: "0x1F" reads in base 16 as 31, "017" in base 8 as 15, and a lone "0" stays decimal;
    // "0x" alone leaves nothing and counts as 0.
    if (part.size() >= 2 && part[0] == QLatin1Char('0') &&
        (part[1] == QLatin1Char('x') || part[1] == QLatin1Char('X'))) {
        base = 16;
        part = part.mid(2);
    } else if (part.size() >= 2 && part[0] == QLatin1Char('0')) {
        base = 8;
        part = part.mid(1);
    }
    if (part.isEmpty())
        return 0;
    // Over 20 units is refused outright; a shorter value that overflows makes toULongLong report
    // failure.
    if (part.size() > 20)
        return std::nullopt;
    bool ok = false;
    const quint64 n = part.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    return n;
}

bool endsInNumber(const QString& host) {
    QStringList parts = host.split(QLatin1Char('.'));
    // One trailing dot is dropped, so "1.2.3.4." ends in "4".
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    const QString& last = parts.last();
    if (last.isEmpty())
        return false;
    bool digits = true;
    // An all-digit last label sends the host to ipv4Host, so "example.123" is refused there rather
    // than kept as a name.
    for (QChar c : last)
        digits = digits && isAsciiDigit(c);
    if (digits)
        return true;
    // A "0x" label counts only if it parses as hex: "0x7f" does, while "0xg" leaves the host a
    // name.
    return last.size() >= 2 && last[0] == QLatin1Char('0') &&
           (last[1] == QLatin1Char('x') || last[1] == QLatin1Char('X')) && ipv4Number(last);
}

std::optional<QString> ipv4Host(const QString& host) {
    QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    if (parts.size() > 4)
        return std::nullopt;
    std::array<quint64, 4> numbers{};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const auto n = ipv4Number(parts[i]);
        if (!n)
            return std::nullopt;
        numbers[size_t(i)] = *n;
    }
    const qsizetype count = parts.size();
    for (qsizetype i = 0; i + 1 < count; ++i)
        if (numbers[size_t(i)] > 255)
            return std::nullopt;
    const quint64 lastLimit = quint64(1) << (8 * (5 - count));
    if (numbers[size_t(count - 1)] >= lastLimit)
        return std::nullopt;
    quint64 address = numbers[size_t(count - 1)];
    for (qsizetype i = 0; i + 1 < count; ++i)
        address += numbers[size_t(i)] << (8 * (3 - i));
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

bool isForbiddenHostChar(QChar c) {
    // '%' is listed, so one left after decoding, as from "%25", makes the host unusable.
    static const QLatin1String forbidden("\t\n\r #/:<>?@[\\]^|%");
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || forbidden.contains(c);
}

std::optional<QString> parseHost(const QString& raw) {
    if (raw.startsWith(QLatin1Char('['))) {
        // A bracketed host is handed to QUrl in strict mode, whose host() comes without brackets;
        // they are put back around the lower-cased text.
        const QUrl url(QStringLiteral("http://") + raw + QLatin1Char('/'), QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        return QLatin1Char('[') + url.host().toLower() + QLatin1Char(']');
    }
    const QString decoded = percentDecoded(raw);
    if (decoded.isEmpty())
        return std::nullopt;
    // toAce turns a Unicode name into its ASCII form and yields nothing when it can't.
    QString ascii = QString::fromLatin1(QUrl::toAce(decoded));
    if (ascii.isEmpty())
        ascii = decoded; // not a name IDNA can map; still compared, lower-cased
    ascii = ascii.toLower();
    for (QChar c : ascii)
        if (isForbiddenHostChar(c))
            return std::nullopt;
    // A numeric host is rewritten or refused here, before trailing dots are chopped; ipv4Host
    // drops one itself.
    if (endsInNumber(ascii))
        return ipv4Host(ascii);
    // Trailing dots go so "example.com." equals "example.com"; a host of dots alone ends empty and
    // is refused.
    while (ascii.endsWith(QLatin1Char('.')))
        ascii.chop(1);
    if (ascii.isEmpty())
        return std::nullopt;
    return ascii;
}

bool isSingleDot(const QString& segment) {
    const QString s = segment.toLower();
    return s == QLatin1String(".") || s == QLatin1String("%2e");
}

bool isDoubleDot(const QString& segment) {
    const QString s = segment.toLower();
    return s == QLatin1String("..") || s == QLatin1String(".%2e") || s == QLatin1String("%2e.") ||
           s == QLatin1String("%2e%2e");
}

// Segments after the leading separator, with "." and ".." resolved as the browser does.
QStringList resolvedSegments(const QStringList& segments) {
    QStringList out;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const bool last = i + 1 == segments.size();
        const QString& s = segments[i];
        // ".." removes the segment before it, if any; as the last segment it leaves an empty one
        // so the path keeps its trailing separator: "/a/b/.." gives "/a/".
        if (isDoubleDot(s)) {
            if (!out.isEmpty())
                out.removeLast();
            if (last)
                out.append(QString());
        } else if (isSingleDot(s)) {
            // A final "." likewise leaves an empty segment: "/a/." gives "/a/".
            if (last)
                out.append(QString());
        } else {
            out.append(s);
        }
    }
    return out;
}

QStringList splitPath(const QString& raw) {
    // An empty path and "/" both end as "/" once joined.
    if (raw.isEmpty())
        return {};
    QStringList segments;
    QString current;
    // Starts at 1 because the raw path given here begins with a separator or is empty. Both '/'
    // and '\' split, so "/a\b" gives a and b.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        if (isSeparator(raw[i])) {
            segments.append(current);
            current.clear();
        } else {
            current.append(raw[i]);
        }
    }
    segments.append(current);
    return segments;
}

void setPaths(WebAddress& a, const QString& raw) {
    QStringList segments = resolvedSegments(splitPath(raw));
    for (QString& s : segments) {
        // Each segment is decoded on its own and '%', '/' and '\' are put back encoded, so
        // "/a%2Fb" stays one segment, "a%2fb".
        s = percentDecoded(s);
        s.replace(QLatin1Char('%'), QLatin1String("%25"));
        s.replace(QLatin1Char('/'), QLatin1String("%2f"));
        s.replace(QLatin1Char('\\'), QLatin1String("%5c"));
    }
    a.path = lowerText(QLatin1Char('/') + segments.join(QLatin1Char('/')));
    // The second reading decodes the whole path first, so encoded separators and dots take effect:
    // "/a%2Fb" becomes "/a/b" and "/x/%2e%2e/y" becomes "/y".
    const QString decoded = percentDecoded(raw.isEmpty() ? QStringLiteral("/") : raw);
    a.decodedPath =
        lowerText(QLatin1Char('/') + resolvedSegments(splitPath(decoded)).join(QLatin1Char('/')));
}

} // namespace

WebAddress parseWebAddress(const QString& text) {
    WebAddress a;
    QString input = preprocess(text);
    qsizetype rest = 0;
    std::optional<QString> scheme = schemeOf(input, rest);
    if (!scheme) {
        // Typed without a scheme, or scheme-relative: the browser's choice is http.
        input = QStringLiteral("http:") +
                (input.size() >= 2 && isSeparator(input[0]) && isSeparator(input[1])
                     ? input
                     : QStringLiteral("//") + input);
        scheme = QStringLiteral("http");
        rest = 5;
    }
    a.scheme = *scheme;
    a.special = isSpecialScheme(a.scheme);
    // Other schemes keep everything after the colon as opaque and count as valid, but
    // addressOnSite never matches them.
    if (!a.special) {
        a.opaque = input.mid(rest);
        a.valid = true;
        return a;
    }
    qsizetype i = rest;
    while (i < input.size() && isSeparator(input[i]))
        ++i;
    qsizetype end = i;
    while (end < input.size() && !isSeparator(input[end]) && input[end] != QLatin1Char('?') &&
           input[end] != QLatin1Char('#'))
        ++end;
    QString authority = input.mid(i, end - i);
    // The last '@' ends the user info, so "a@b@host" leaves "host".
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        a.hasUserInfo = true;
        authority = authority.mid(at + 1);
    }
    QString hostText = authority;
    const qsizetype bracket = authority.lastIndexOf(QLatin1Char(']'));
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    a.port = defaultPort(a.scheme);
    // A colon counts as the port's only after the last ']', so "[::1]:8080" gives port 8080 while
    // the colons inside stay with the host.
    if (colon >= 0 && colon > bracket) {
        hostText = authority.left(colon);
        const QString portText = authority.mid(colon + 1);
        // An empty port, as in "host:", keeps the scheme's default.
        if (!portText.isEmpty()) {
            bool ok = false;
            const uint port = portText.toUInt(&ok);
            // The digit check keeps the port to plain ASCII digits.
            for (QChar c : portText)
                ok = ok && isAsciiDigit(c);
            // A bad port, like a bad host below, returns before valid is set.
            if (!ok || port > 65535)
                return a;
            a.port = int(port);
            a.explicitPort = true;
        }
    }
    const std::optional<QString> host = parseHost(hostText);
    if (!host)
        return a;
    a.host = *host;

    qsizetype pathEnd = end;
    while (pathEnd < input.size() && input[pathEnd] != QLatin1Char('?') &&
           input[pathEnd] != QLatin1Char('#'))
        ++pathEnd;
    setPaths(a, input.mid(end, pathEnd - end));
    if (pathEnd < input.size() && input[pathEnd] == QLatin1Char('?')) {
        const qsizetype hash = input.indexOf(QLatin1Char('#'), pathEnd);
        // The query stops before any '#'; the fragment is kept nowhere.
        a.query = input.mid(pathEnd + 1, hash < 0 ? -1 : hash - pathEnd - 1);
    }
    a.valid = true;
    return a;
}

namespace {

// Whether the address lies on the site; inBoth asks that both readings of its path do.
bool addressOnSite(const WebAddress& entry, const WebAddress& address, bool inBoth) {
    if (!entry.valid || !address.valid || !entry.special || !address.special)
        return false;
    if (entry.host.isEmpty() || entry.host != address.host)
        return false;
    // http, https, ws and wss stand in for one another; ftp and file match only themselves.
    if (entry.scheme != address.scheme &&
        !(isWebScheme(entry.scheme) && isWebScheme(address.scheme)))
        return false;
    if (entry.explicitPort && entry.port != address.port)
        return false;
    // A plain text prefix: entry path "/a" also takes "/ab", and an entry with no path, "/", takes
    // every path.
    const bool plain = address.path.startsWith(entry.path);
    const bool decoded = address.decodedPath.startsWith(entry.path);
    return inBoth ? plain && decoded : plain || decoded;
}

} // namespace

bool siteMatches(const QString& entry, const QString& address) {
    return addressOnSite(parseWebAddress(entry), parseWebAddress(address), false);
}

bool IsSiteBlocked(const QStringList& blockedSites, const QString& address) {
    // An empty list is answered before the address is parsed.
    if (blockedSites.isEmpty())
        return false;
    const WebAddress a = parseWebAddress(address);
    // Each entry is parsed again on every call.
    for (const QString& site : blockedSites)
        if (addressOnSite(parseWebAddress(site), a, false))
            return true;
    return false;
}

bool IsPredefinedSite(const QStringList& siteAddresses, const QString& address) {
    const WebAddress a = parseWebAddress(address);
    // An address with user info never counts as a predefined site.
    if (a.hasUserInfo)
        return false;
    for (const QString& site : siteAddresses)
        if (addressOnSite(parseWebAddress(site), a, true))
            return true;
    return false;
}

} // namespace hv::filter
