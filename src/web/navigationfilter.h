#pragma once

// The browser's gatekeeper: every address the window is about to show, every request a page
// makes, and every page's text once shown. It decides; the window applies the decision.

#include "filter/matcher.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace hv::web {

// What the filter needs from outside: the time and the user's travel log.
class NavigationPorts {
public:
    virtual ~NavigationPorts() = default;
    virtual QDateTime now() const = 0;
    // A failed write is ignored: the refusal happens all the same.
    virtual void appendTravelLog(const QString& line) = 0;
};

// The user's settings that the filter obeys.
struct NavigationUser {
    bool predefinedOnly = false;
    bool downloadsAllowed = false;
    bool hasEmailAccount = false;
    QStringList predefinedSites; // the addresses as the administrator typed them
};

// Reads a stored flag of the user record ("1", "-1" or "True" is set).
bool isSet(const QString& flag);

// How a navigation started, from the engine's own account of it.
enum class NavigationKind { Link, Typed, FormSubmitted, BackForward, Reload, Redirect, Other };

struct Navigation {
    QString address;
    NavigationKind kind = NavigationKind::Other;
    bool mainFrame = true;
    // The window's Back command asked for this history step. Only a history step of the engine
    // counts as going back; a flag left over from a Back that failed changes nothing.
    bool backCommand = false;
};

struct Decision {
    enum Verdict { Allow, Refuse, Download, Mail };
    Verdict verdict = Allow;
    // Shown in the message box (style 1) with its help context, for a page's own frame only.
    QString message;
    QString helpContext;
    // A going-back step: no history entry and no text check when it completes.
    bool goingBack = false;
    QString mailTo;      // Mail: the recipient
    QString mailSubject; // Mail: the subject, if the address gave one
    bool allowed() const { return verdict == Allow; }
};

// Kinds of the requests a shown page makes, as far as the filter tells them apart.
enum class RequestKind { MainFrame, SubFrame, Other };

namespace WebText {
QString refusedBefore();       // "The site you have requested has unsuitable material." 3080
QString unsuitableSearch();    // "The site or search you have requested has unsuitable ..." 3080
QString pageUnsuitable();      // "... contains unsuitable material." 3080
QString notPredefined();       // 3083
QString newsNotSupported();    // 3084
QString noEmailAccount();      // 3000
QString downloadsNotAllowed(); // 3086
QString notShown();            // an address the browser never shows
QString noPredefinedSites();   // 3082
QString travelLine(const QString& address, const QDateTime& when);
} // namespace WebText

// Whether an address names a file to download rather than a page: longer than three characters,
// not ending in "/", without "&", a "." fourth from the end, no three digits at the end and an
// extension that is no page ending.
bool isDownloadAddress(const QString& address);
// The 19 endings (last three characters, any case) that are pages.
bool IsPageAddress(const QString& address);

class NavigationFilter {
public:
    NavigationFilter(const filter::Matcher& matcher, NavigationUser user, NavigationPorts& ports);

    // An address the engine is about to show, in the page's frame or in a frame inside it.
    Decision decide(const Navigation& navigation);
    // A file the engine itself wants to save (a response it cannot show): the same permission
    // and tests as a file address, never the engine's own download. Refuse or Download.
    Decision decideDownload(const QString& address);
    // Text typed into the location list and confirmed with Enter, before the engine sees it.
    Decision decideTyped(const QString& text);
    // A request of a shown page (or of the engine on its behalf). Safe on any thread; writes
    // nothing: the navigations themselves are refused and logged by decide().
    bool permitsRequest(const QString& url, RequestKind kind) const;
    // The whole text of a page the engine has shown (its title, rendered text and markup).
    // True when it holds a blocked word: the page is then logged and refused for as long as
    // this filter lives.
    bool refusesPage(const QString& address, const QStringList& texts);
    // The same for a shown page, with the markup read only where the text does not repeat it.
    bool refusesShownPage(const QString& address, const QString& title, const QString& text,
                          const QString& markup);

    // Whether a text holds a blocked word, with nothing logged or kept.
    bool textHoldsBlockedWord(const QString& text) const;

    const QStringList& RefusedPages() const { return refused_; }
    // Whether an address (in any spelling of it) is one of RefusedPages.
    bool isRefused(const QString& address) const;
    const NavigationUser& user() const { return user_; }

private:
    // Markup from this many units up is split beside the text on another thread.
    static constexpr qsizetype SplitBesideFrom = 64 * 1024;

    bool holdsBlockedWord(const QString& address) const;
    void log(const QString& address);
    // Logs and keeps a refused page; true.
    bool refuse(const QString& address);

    const filter::Matcher& matcher_;
    NavigationUser user_;
    NavigationPorts& ports_;
    QStringList refused_;
    bool markupCutsAtTags_ = false; // no blocked word holds '<' or '>'
};

} // namespace hv::web
