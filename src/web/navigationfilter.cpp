#include "web/navigationfilter.h"
#include "web/pagetext.h"

#include "filter/sitematch.h"
#include "store/usage.h"

#include <QUrl>

#include <future>

namespace hv::web {

namespace WebText {
QString refusedBefore() {
    return QStringLiteral("The site you have requested has unsuitable material.");
}
QString unsuitableSearch() {
    return QStringLiteral("The site or search you have requested has unsuitable material.");
}
QString pageUnsuitable() {
    return QStringLiteral("The site or search you have requested contains unsuitable material.");
}
QString notPredefined() {
    return QStringLiteral("The site you are trying to go to is not in your predefined site list.");
}
QString newsNotSupported() {
    return QStringLiteral("The News: protocol not supported in the browser window.");
}
QString noEmailAccount() {
    return QStringLiteral("You have not been assigned an E-Mail address by the Administrator.");
}
QString downloadsNotAllowed() {
    return QStringLiteral("Downloads are not permitted by the Administrator.");
}
QString notShown() {
    return QStringLiteral("This address cannot be opened in the browser window.");
}
QString noPredefinedSites() {
    return QStringLiteral("The Administrator has not listed any predefined sites for you.");
}
QString travelLine(const QString& address, const QDateTime& when) {
    return QStringLiteral("Web: ") + address + QStringLiteral(" was blocked on ") +
           store::TravelLine::dateTime(when);
}
} // namespace WebText

bool isSet(const QString& flag) {
    const QString f = flag.trimmed();
    return f == QLatin1String("1") || f == QLatin1String("-1") ||
           f.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

bool IsPageAddress(const QString& address) {
    static const QStringList endings = {
        QStringLiteral("htm"), QStringLiteral("map"), QStringLiteral("cgi"), QStringLiteral("asp"),
        QStringLiteral("htx"), QStringLiteral("hte"), QStringLiteral("idc"), QStringLiteral("epl"),
        QStringLiteral("dbm"), QStringLiteral("cfm"), QStringLiteral("gif"), QStringLiteral("jpg"),
        QStringLiteral("txt"), QStringLiteral("com"), QStringLiteral("edu"), QStringLiteral("net"),
        QStringLiteral("gov"), QStringLiteral("org"), QStringLiteral("mil")};
    return endings.contains(address.right(3).toLower());
}

bool isDownloadAddress(const QString& a) {
    if (a.size() <= 3 || a.endsWith(QLatin1Char('/')) || a.contains(QLatin1Char('&')))
        return false;
    if (a[a.size() - 4] != QLatin1Char('.'))
        return false;
    bool numeric = true;
    for (QChar c : a.right(3))
        numeric = numeric && c.isDigit();
    return !numeric && !IsPageAddress(a);
}

namespace {

// The forms in which the words of an address reach a server: as written, without the tabs and
// line breaks the browser drops, with "%xx" and "+" decoded once and twice, and the host in its
// own letters rather than its ASCII form.
QStringList wordForms(const QString& address) {
    QString plain = address;
    plain.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    QStringList forms{address};
    if (plain != address)
        forms << plain;
    QString decoded = plain;
    for (int round = 0; round < 2 && decoded.contains(QLatin1Char('%')); ++round) {
        decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(decoded.toUtf8()));
        forms << decoded;
    }
    if (plain.contains(QLatin1Char('+'))) {
        QString spaced = decoded;
        forms << spaced.replace(QLatin1Char('+'), QLatin1Char(' '));
    }
    const filter::WebAddress parsed = filter::parseWebAddress(address);
    if (parsed.host.contains(QLatin1String("xn--")))
        forms << QUrl::fromAce(parsed.host.toLatin1());
    return forms;
}

// The address a blob: or filesystem: address stands for; its own text otherwise.
QString innerAddress(const QString& address) {
    const QString t = address.trimmed();
    if (t.startsWith(QLatin1String("blob:"), Qt::CaseInsensitive))
        return t.mid(5);
    return t;
}

// Schemes whose pages the browser may show. Anything else (the engine's own pages, source
// views, local files, scripts typed as addresses) never reaches the engine.
bool isShownScheme(const QString& scheme) {
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

bool isBlank(const QString& address) {
    return address.isEmpty() || address == QLatin1String("about:blank");
}

// Two spellings of one address compare equal in the list of refused pages.
QString refusalKey(const QString& address) {
    const filter::WebAddress a = filter::parseWebAddress(address);
    if (!a.valid || !a.special)
        return address;
    return a.scheme + QStringLiteral("://") + a.host + QLatin1Char(':') + QString::number(a.port) +
           a.path + QLatin1Char('?') + a.query;
}

Decision refusal(const QString& message, const QString& help) {
    Decision d;
    d.verdict = Decision::Refuse;
    d.message = message;
    d.helpContext = help;
    return d;
}

const QString Help3080 = QStringLiteral("3080");

} // namespace

NavigationFilter::NavigationFilter(const filter::Matcher& matcher, NavigationUser user,
                                   NavigationPorts& ports)
    : matcher_(matcher), user_(std::move(user)), ports_(ports),
      markupCutsAtTags_(!matcher.wordsHold(QLatin1Char('<')) &&
                        !matcher.wordsHold(QLatin1Char('>'))) {}

bool NavigationFilter::holdsBlockedWord(const QString& address) const {
    for (const QString& form : wordForms(address))
        if (matcher_.ContainsBlockedWord(form))
            return true;
    return false;
}

bool NavigationFilter::isRefused(const QString& address) const {
    if (refused_.isEmpty())
        return false;
    const QString key = refusalKey(address);
    for (const QString& r : refused_)
        if (r == address || refusalKey(r) == key)
            return true;
    return false;
}

void NavigationFilter::log(const QString& address) {
    ports_.appendTravelLog(WebText::travelLine(address, ports_.now()));
}

Decision NavigationFilter::decide(const Navigation& n) {
    const QString& a = n.address;
    Decision d;
    // The blank page the window itself shows after a refusal that cannot go back.
    if (isBlank(a))
        return d;
    d.goingBack = n.kind == NavigationKind::BackForward && n.backCommand;

    if (isRefused(a))
        return refusal(WebText::refusedBefore(), Help3080);

    const filter::WebAddress parsed = filter::parseWebAddress(a);
    const bool mail = parsed.scheme == QLatin1String("mailto");
    const bool news = parsed.scheme == QLatin1String("news");
    // An FTP address is only ever a file for the downloads window, never a page.
    const bool ftpFile = parsed.scheme == QLatin1String("ftp") && n.mainFrame && !d.goingBack &&
                         isDownloadAddress(a);
    if (!mail && !news && (!parsed.valid || !(isShownScheme(parsed.scheme) || ftpFile)))
        return refusal(WebText::notShown(), {});

    if (user_.predefinedOnly && !filter::IsPredefinedSite(user_.predefinedSites, innerAddress(a)))
        return refusal(WebText::notPredefined(), QStringLiteral("3083"));

    if (news)
        return refusal(WebText::newsNotSupported(), QStringLiteral("3084"));

    if (mail) {
        // A mail link in a frame was clicked as much as one in the page: it goes the same way.
        if (!user_.hasEmailAccount)
            return refusal(WebText::noEmailAccount(), QStringLiteral("3000"));
        Decision m;
        m.verdict = Decision::Mail;
        const QString rest = a.trimmed().mid(7);
        const qsizetype marker = rest.toLower().indexOf(QLatin1String("?subject="));
        m.mailTo = marker < 0 ? rest : rest.left(marker);
        if (marker >= 0)
            m.mailSubject = rest.mid(marker + 9);
        m.mailTo = QUrl::fromPercentEncoding(m.mailTo.toUtf8());
        m.mailSubject = QUrl::fromPercentEncoding(m.mailSubject.toUtf8());
        return m;
    }

    // Words and sites come before the download test, so a file on a blocked site or with a
    // blocked word is refused and logged like a page.
    if (holdsBlockedWord(a)) {
        log(a);
        return refusal(WebText::unsuitableSearch(), Help3080);
    }
    if (matcher_.IsSiteBlocked(innerAddress(a))) {
        log(a);
        return refusal(WebText::refusedBefore(), Help3080);
    }

    if (n.mainFrame && !d.goingBack && parsed.special && isDownloadAddress(a)) {
        if (!user_.downloadsAllowed)
            return refusal(WebText::downloadsNotAllowed(), QStringLiteral("3086"));
        d.verdict = Decision::Download;
    }
    return d;
}

Decision NavigationFilter::decideDownload(const QString& address) {
    Decision d = decide({address, NavigationKind::Link, true, false});
    if (d.verdict == Decision::Refuse)
        return d;
    if (!user_.downloadsAllowed)
        return refusal(WebText::downloadsNotAllowed(), QStringLiteral("3086"));
    const filter::WebAddress parsed = filter::parseWebAddress(address);
    if (!parsed.special || parsed.scheme == QLatin1String("file"))
        return refusal(WebText::notShown(), {});
    d.verdict = Decision::Download;
    d.goingBack = false;
    return d;
}

Decision NavigationFilter::decideTyped(const QString& text) {
    const filter::WebAddress parsed = filter::parseWebAddress(text);
    if (!parsed.valid)
        return refusal(WebText::notShown(), {});
    const QString& s = parsed.scheme;
    if (!isShownScheme(s) && s != QLatin1String("mailto") && s != QLatin1String("news") &&
        s != QLatin1String("ftp"))
        return refusal(WebText::notShown(), {});
    if (holdsBlockedWord(text)) {
        log(text);
        return refusal(WebText::unsuitableSearch(), Help3080);
    }
    if (matcher_.IsSiteBlocked(text)) {
        log(text);
        return refusal(WebText::refusedBefore(), Help3080);
    }
    return {};
}

bool NavigationFilter::permitsRequest(const QString& url, RequestKind kind) const {
    if (isBlank(url))
        return true;
    const filter::WebAddress parsed = filter::parseWebAddress(url);
    const QString& s = parsed.scheme;
    // Frames and pages go through decide() first; here they are held to the same rules in case
    // a step of the engine (a redirect, a frame's own navigation) did not ask.
    if (kind != RequestKind::Other) {
        if (!parsed.valid || !isShownScheme(s))
            return false;
        if (user_.predefinedOnly &&
            !filter::IsPredefinedSite(user_.predefinedSites, innerAddress(url)))
            return false;
    }
    if (holdsBlockedWord(url))
        return false;
    return !matcher_.IsSiteBlocked(innerAddress(url));
}

bool NavigationFilter::refusesPage(const QString& address, const QStringList& texts) {
    for (const QString& text : texts) {
        if (matcher_.ContainsBlockedWord(text))
            return refuse(address);
    }
    return false;
}

bool NavigationFilter::refuse(const QString& address) {
    log(address);
    if (!isRefused(address))
        refused_.append(address);
    return true;
}

bool NavigationFilter::textHoldsBlockedWord(const QString& text) const {
    return matcher_.ContainsBlockedWord(text);
}

bool NavigationFilter::refusesShownPage(const QString& address, const QString& title,
                                        const QString& text, const QString& markup) {
    if (!markupCutsAtTags_)
        return refusesPage(address, {title, text, markup});
    if (markup.size() < SplitBesideFrom)
        return refusesPage(address, {title, text, markupBesideText(markup, text)});
    // A large page's markup is split on another core while its text is read.
    auto beside =
        std::async(std::launch::async, [&markup, &text] { return markupBesideText(markup, text); });
    const bool shown = matcher_.ContainsBlockedWord(title) || matcher_.ContainsBlockedWord(text);
    const QString rest = beside.get();
    if (shown || matcher_.ContainsBlockedWord(rest))
        return refuse(address);
    return false;
}

} // namespace hv::web
