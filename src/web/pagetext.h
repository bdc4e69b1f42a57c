#pragma once

// The text a page shows after it has loaded, and the text of its frames. A script of the
// browser's own, run in every frame in a world the page's scripts cannot reach, reports what a
// frame holds when its document is ready and whatever changes afterwards. Each report carries a
// key only the browser knows, so a page can neither forge a report nor read one.

#include <QHash>
#include <QString>

#include <optional>

namespace hv::web {

struct PageTextReport {
    QString address; // the address of the frame that holds the text
    QString text;
    bool topFrame = false;
    quint64 load = 0; // the page load whose key the report carried (see ReportKeys)
};

// A fresh key for one page: long enough that a page cannot guess it.
QString newReportKey();

// The script for the page's frames, reporting with this key. Each report holds at most
// ReportPiece characters; longer text comes in overlapping pieces, so a word at a piece's edge
// is whole in one of them.
QString pageTextScript(const QString& key);
// The script for every frame the moment its document is made, before any of the page's
// scripts: the page's own frame says its document has arrived, with an empty report under its
// key.
QString pageStartScript(const QString& key);
// The script for the page's own world in every frame, before any of the page's scripts: every
// shadow root is made open, so the text inside one a page asked to be closed is read as well.
QString shadowRootScript();
// The script for the browser's own world in every frame as its document is made: a shadow root
// the page's markup declares closed is made by the parser, out of every script's reach, so its
// text can be neither read nor checked, nor that of a closed root declared inside an open one.
// No root declared in the markup is shown: its host is put back as a copy without it, keeping
// the host's own children. A script's parser makes no such roots.
QString markupRootScript();
// What the browser runs in the page's own frame (in the script's world) to have it look again
// for what changed without touching its document. Frames inside it keep their own clock.
QString pageRescanCall();
constexpr int ReportPiece = 64 * 1024;
constexpr int ReportOverlap = 1024;
// How often the browser has every frame look for what changes without touching its document
// (form field values, shadow roots attached in place).
constexpr int RescanMilliseconds = 1000;

// A line that starts as reports do (under any key, good or dropped): never passed on to the
// log, since it holds what a page shows and what was typed into its fields.
bool looksLikeReport(const QString& line);

// A console line of a page read as a report; nothing unless it carries the key and is whole.
std::optional<PageTextReport> readPageTextReport(const QString& key, const QString& line);

// The keys of one browser page, one per page load. A report of a page that has since been
// replaced must not count against the page now shown, yet a load that never replaces the page
// (a download, a stopped load, an empty answer) must not silence the page still shown. So every
// load gets a fresh key while the older ones stay good, until the page's own frame reports under
// a newer key: then that load's document has replaced the older ones and their keys are dropped.
class ReportKeys {
public:
    // The key for the next load.
    QString next();
    // A console line as a report, when it carries a key that is still good. The load it came
    // from is in the report: for a frame whose page has not shown its own document yet, the
    // load shown.
    std::optional<PageTextReport> read(const QString& line);
    // The report came from the latest load asked for: nothing is on its way to replace it.
    bool isLatest(quint64 load) const { return load == latest_; }
    // The report's page may still be the one shown: no later load has shown its own document.
    bool mayBeShown(quint64 load) const { return load >= shown_ && load <= latest_ && load > 0; }

private:
    QHash<QString, quint64> keys_;
    quint64 latest_ = 0;
    quint64 shown_ = 0;
};

// The parts of a page's markup that its shown text does not already hold. The markup is cut at
// every '<' and '>'; a piece found word for word in the text, in order and near where the last
// one was found, is left out, and the rest are joined by '>'. Where no blocked word holds '<' or
// '>', no word can lie across a cut, so the text and these parts together hold a blocked word
// exactly when the text or the whole markup does.
QString markupBesideText(QStringView markup, QStringView text);

} // namespace hv::web
