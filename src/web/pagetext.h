#pragma once

// The text a page shows after it has loaded, and the text of its frames. A script of the
// browser's own, run in every frame in a world the page's scripts cannot reach, reports what a
// frame holds when its document is ready and whatever changes afterwards. Each report carries a
// key only the browser knows, so a page can neither forge a report nor read one.

#include <QString>

#include <optional>

namespace hv::web {

struct PageTextReport {
    QString address; // the address of the frame that holds the text
    QString text;
    bool topFrame = false;
};

// A fresh key for one page: long enough that a page cannot guess it.
QString newReportKey();

// The script for the page's frames, reporting with this key. Each report holds at most
// ReportPiece characters; longer text comes in overlapping pieces, so a word at a piece's edge
// is whole in one of them.
QString pageTextScript(const QString& key);
constexpr int ReportPiece = 64 * 1024;
constexpr int ReportOverlap = 1024;

// A console line of a page read as a report; nothing unless it carries the key and is whole.
std::optional<PageTextReport> readPageTextReport(const QString& key, const QString& line);

// The parts of a page's markup that its shown text does not already hold. The markup is cut at
// every '<' and '>'; a piece found word for word in the text, in order and near where the last
// one was found, is left out, and the rest are joined by '>'. Where no blocked word holds '<' or
// '>', no word can lie across a cut, so the text and these parts together hold a blocked word
// exactly when the text or the whole markup does.
QString markupBesideText(QStringView markup, QStringView text);

} // namespace hv::web
