#include "web/pagetext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace hv::web {

QString newReportKey() {
    QString key = QStringLiteral("hvtext-");
    for (int i = 0; i < 4; ++i)
        key += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return key + QLatin1Char(':');
}

QString pageTextScript(const QString& key) {
    // Runs in the browser's own world: the page's scripts share the document but none of this
    // script's objects (its console, JSON, prototypes), so they can neither silence nor imitate
    // it. No timers: a page can cancel any timer of its frame by number, so each change is
    // reported as it comes, as the text of the element it changed.
    static const char* const source = R"JS(
(function () {
  'use strict';
  const key = %1, piece = %2, overlap = %3;
  const say = console.log.bind(console);
  const top = window === window.top;
  function send(text) {
    if (!text) return;
    for (let at = 0; ; at += piece - overlap) {
      say(key + JSON.stringify({a: String(location.href), m: top, t: text.substring(at, at + piece)}));
      if (at + piece >= text.length) break;
    }
  }
  function textOf(node) {
    if (node.nodeType === 9) node = node.documentElement;
    if (!node || node.nodeType !== 1) return '';
    return (node.textContent || '') + '\n' + (node.outerHTML || '');
  }
  const root = document.documentElement;
  if (root) send([document.title, root.innerText, root.outerHTML].join('\n'));
  new MutationObserver(function (records) {
    const changed = new Set(), values = [];
    for (const r of records) {
      if (r.type === 'attributes') {
        if (r.target.getAttribute) values.push(r.target.getAttribute(r.attributeName) || '');
        continue;
      }
      const node = r.target.nodeType === 3 ? r.target.parentNode : r.target;
      if (node) changed.add(node);
    }
    for (const node of changed) {
      let inner = false;
      for (let p = node.parentNode; p && !inner; p = p.parentNode) inner = changed.has(p);
      if (!inner) values.push(textOf(node));
    }
    send(values.join('\n'));
  }).observe(document, {subtree: true, childList: true, characterData: true, attributes: true});
})();
)JS";
    // The key is letters, digits, '-' and ':' only: safe inside quotes.
    return QString::fromLatin1(source).arg(QLatin1Char('\'') + key + QLatin1Char('\''),
                                           QString::number(ReportPiece),
                                           QString::number(ReportOverlap));
}

std::optional<PageTextReport> readPageTextReport(const QString& key, const QString& line) {
    if (key.isEmpty() || !line.startsWith(key))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QStringView(line).mid(key.size()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QLatin1String("a")).isString() || !o.value(QLatin1String("t")).isString())
        return std::nullopt;
    return PageTextReport{o.value(QLatin1String("a")).toString(),
                          o.value(QLatin1String("t")).toString(),
                          o.value(QLatin1String("m")).toBool()};
}

QString markupBesideText(QStringView markup, QStringView text) {
    // How far ahead of the last piece found the next one is looked for: markup the text leaves
    // out (tags, hidden elements, scripts) sits between them, so a piece not found soon is
    // kept rather than looked for through the rest of the text.
    constexpr qsizetype Reach = 256;
    QString rest;
    QSet<QStringView> kept; // a piece kept once answers for all its copies (tags repeat)
    qsizetype at = 0;       // in text, after the last piece found
    qsizetype from = 0;
    qsizetype open = -1, close = -1; // the next '<' and '>' from `from`, once looked for
    bool inTag = false;
    for (;;) {
        if (open < from && (open = markup.indexOf(u'<', from)) < 0)
            open = markup.size();
        if (close < from && (close = markup.indexOf(u'>', from)) < 0)
            close = markup.size();
        const qsizetype cut = std::min(open, close);
        const QStringView piece = markup.sliced(from, cut - from);
        // A tag's inside is seldom shown: not looked for. Most text follows the last piece
        // directly.
        qsizetype found = -1;
        if (!inTag && !piece.isEmpty()) {
            if (text.sliced(at).startsWith(piece))
                found = 0;
            else
                found = text.sliced(at, std::min(text.size() - at, piece.size() + Reach))
                            .indexOf(piece);
        }
        if (found >= 0) {
            at += found + piece.size();
        } else if (!piece.isEmpty() && !kept.contains(piece)) {
            kept.insert(piece);
            rest += piece;
            rest += u'>';
        }
        if (cut == markup.size())
            break;
        inTag = markup[cut] == u'<';
        from = cut + 1;
    }
    return rest;
}

} // namespace hv::web
