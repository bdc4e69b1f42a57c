#include "web/pagetext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hv::web {

namespace {
const QLatin1String KeyStart("hvtext-");
}

bool looksLikeReport(const QString& line) {
    return line.startsWith(KeyStart);
}

QString newReportKey() {
    QString key = KeyStart;
    for (int i = 0; i < 4; ++i)
        key += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return key + QLatin1Char(':');
}

QString pageTextScript(const QString& key) {
    // Runs in the browser's own world: the page's scripts share the document but none of this
    // script's objects (its console, JSON, prototypes, timers), so they can neither silence nor
    // imitate it. Each change is reported as it comes, as the text of the element it changed.
    // What makes no change in the document (a value a script puts into a form field, a shadow
    // root attached to an element already in place) is looked for when the browser asks (see
    // pageRescanCall): a page can cancel any timer of its frame, but not the browser's.
    static const char* const source = R"JS(
(function () {
  'use strict';
  const key = %1, piece = %2, overlap = %3, every = %4;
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
    if (!node) return '';
    if (node.nodeType === 11) return (node.textContent || '') + '\n' + (node.innerHTML || '');
    if (node.nodeType !== 1) return '';
    return (node.textContent || '') + '\n' + (node.outerHTML || '');
  }
  const options = {subtree: true, childList: true, characterData: true, attributes: true};
  const roots = new Set(); // open shadow roots, each watched like the document
  const shownValues = new WeakMap(); // form field: the value last reported
  // Every open shadow root in and under a node: the new ones are watched, their text reported.
  function shadowsIn(node, out) {
    if (!node || !node.querySelectorAll) return;
    const found = node.shadowRoot ? [node.shadowRoot] : [];
    for (const el of node.querySelectorAll('*')) if (el.shadowRoot) found.push(el.shadowRoot);
    for (const r of found) {
      if (!roots.has(r)) {
        roots.add(r);
        observer.observe(r, options);
        out.push(textOf(r));
      }
      shadowsIn(r, out);
    }
  }
  // The values of the form fields in and under a node that changed since they were reported.
  // A password is the user's own secret and a hidden field shows nothing: neither is read.
  function valuesIn(node, out) {
    if (!node || !node.querySelectorAll) return;
    const fields = Array.from(node.querySelectorAll('input, textarea'));
    if (node.matches && node.matches('input, textarea')) fields.push(node);
    for (const f of fields) {
      if (f.type === 'password' || f.type === 'hidden') continue;
      const v = f.value;
      if (typeof v === 'string' && v && shownValues.get(f) !== v) {
        shownValues.set(f, v);
        out.push(v);
      }
    }
  }
  function rescan() {
    const out = [];
    shadowsIn(document, out);
    valuesIn(document, out);
    for (const r of roots) valuesIn(r, out);
    send(out.join('\n'));
  }
  const observer = new MutationObserver(function (records) {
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
      if (inner) continue;
      values.push(textOf(node));
      shadowsIn(node, values);
      valuesIn(node, values);
    }
    send(values.join('\n'));
  });
  observer.observe(document, options);
  const root = document.documentElement;
  if (root) {
    const first = [document.title, root.innerText, root.outerHTML];
    shadowsIn(document, first);
    valuesIn(document, first);
    for (const r of roots) valuesIn(r, first);
    send(first.join('\n'));
  }
  // The page's own frame is called by the browser. A frame inside it keeps its own clock on
  // the document's animation timeline: an animation of nothing is in no list the page can read,
  // and, made in this world, it is out of reach of the page's scripts, unlike a timer, which
  // they can cancel by its number. Nothing is posted, so the page's own listeners hear nothing.
  if (top) {
    window.halvoranRescan = rescan;
  } else {
    try {
      const clock = new Animation(new KeyframeEffect(null, null, every), document.timeline);
      clock.onfinish = function () { rescan(); clock.play(); };
      clock.play();
    } catch (e) {}
  }
})();
)JS";
    // The key is letters, digits, '-' and ':' only: safe inside quotes.
    return QString::fromLatin1(source).arg(
        QLatin1Char('\'') + key + QLatin1Char('\''), QString::number(ReportPiece),
        QString::number(ReportOverlap), QString::number(RescanMilliseconds));
}

QString pageStartScript(const QString& key) {
    static const char* const source = R"JS(
if (window === window.top)
  console.log(%1 + JSON.stringify({a: String(location.href), m: true, t: ''}));
)JS";
    return QString::fromLatin1(source).arg(QLatin1Char('\'') + key + QLatin1Char('\''));
}

QString shadowRootScript() {
    // Runs in the page's own world before any of its scripts. The real methods are kept here,
    // out of the page's reach: a page may replace a prototype's method later, but only the real
    // one makes a root. What the guard calls later is taken now, so nothing the page replaces
    // is used. A frame's first empty document gets this script only a moment after the frame
    // is put in place, so its world is guarded here the moment it is inserted, before a page
    // could take that world's own method; a window the page opens likewise.
    return QStringLiteral(R"JS(
(function () {
  'use strict';
  const bindCall = Function.prototype.bind.bind(Function.prototype.call);
  const getter = (type, name) => bindCall(Object.getOwnPropertyDescriptor(type.prototype, name).get);
  const has = bindCall(WeakSet.prototype.has), remember = bindCall(WeakSet.prototype.add);
  const listen = bindCall(EventTarget.prototype.addEventListener);
  const targetOf = getter(Event, 'target'), nodeType = getter(Node, 'nodeType');
  const localName = getter(Element, 'localName');
  const modeOf = getter(ShadowRoot, 'mode');
  const selectAll = bindCall(Element.prototype.querySelectorAll);
  const listLength = getter(NodeList, 'length'), listItem = bindCall(NodeList.prototype.item);
  const windowOf = {
    iframe: getter(HTMLIFrameElement, 'contentWindow'),
    frame: getter(HTMLFrameElement, 'contentWindow'),
    object: getter(HTMLObjectElement, 'contentWindow'),
  };
  const guarded = new WeakSet();

  function frameInserted(event) {
    const node = targetOf(event);
    if (nodeType(node) !== 1) return;
    guardFrame(node);
    const inner = selectAll(node, 'iframe, frame, object');
    for (let i = 0, n = listLength(inner); i < n; ++i) guardFrame(listItem(inner, i));
  }
  function guardFrame(element) {
    const name = localName(element);
    if (name !== 'iframe' && name !== 'frame' && name !== 'object') return;
    let w = null;
    try { w = windowOf[name](element); } catch (e) {}
    if (w) guard(w);
  }
  function watch(target) {
    try { listen(target, 'DOMNodeInserted', frameInserted, true); } catch (e) {}
  }
  function guard(w) {
    let proto, document;
    try { proto = w.Element.prototype; document = w.document; } catch (e) { return; }
    if (has(guarded, proto)) return;
    remember(guarded, proto);
    const attach = bindCall(proto.attachShadow);
    proto.attachShadow = function attachShadow(init) {
      if (arguments.length === 0 || init === null ||
          (typeof init !== 'object' && typeof init !== 'function'))
        return attach(this, init); // the real method's own error
      // Spread and a literal define their members: no setter of the page's is asked.
      const root = attach(this, {...init, mode: 'open'});
      // A root from the markup is handed over emptied, in its own mode: a closed one stays
      // closed to the page's check, so the page gets none.
      if (modeOf(root) !== 'open')
        throw new DOMException('The element already hosts a shadow root.', 'NotSupportedError');
      watch(root);
      return root;
    };
    // A document parsed by a script may hold roots declared in its markup, closed ones
    // included: it is parsed without them, as plain templates.
    try {
      const parse = bindCall(w.DOMParser.prototype.parseFromString);
      w.DOMParser.prototype.parseFromString = function parseFromString(text, type) {
        return parse(this, text, type);
      };
    } catch (e) {}
    const open = bindCall(w.open);
    // Missing arguments and undefined ones mean the same to the real method.
    w.open = function (url, target, features) {
      const opened = open(this, url, target, features);
      if (opened) guard(opened);
      return opened;
    };
    watch(w);
    watch(document);
  }
  guard(window);
})();
)JS");
}

QString markupRootScript() {
    // A template the parser has turned into a root is taken out of its host with no content
    // left. Open ones go too: a closed root declared inside an open one was made out of every
    // observer's sight. The parser may still be adding the host's later children to the host
    // taken out: they are moved to the copy.
    return QStringLiteral(R"JS(
(function () {
  'use strict';
  const copies = new Map(); // a host taken out: the copy shown in its place
  const some = Array.prototype.some;
  function madeARoot(node) {
    return node.nodeType === 1 && node.localName === 'template' && !node.content &&
        !node.parentNode;
  }
  // A host taken out that a page's script puts back is taken out again.
  function takeOutHostsIn(node) {
    if (node.nodeType !== 1) return;
    for (const host of copies.keys()) if (node.contains(host)) host.remove();
  }
  const observer = new MutationObserver(function (records) {
    for (const r of records) {
      const host = r.target, copy = copies.get(host);
      if (copy) {
        for (const n of r.addedNodes) if (n.parentNode === host) copy.appendChild(n);
        continue;
      }
      if (copies.size) for (const n of r.addedNodes) takeOutHostsIn(n);
      if (!host.isConnected) continue;
      if (!some.call(r.addedNodes, madeARoot) && !some.call(r.removedNodes, madeARoot)) continue;
      const shown = host.cloneNode(false);
      while (host.firstChild) shown.appendChild(host.firstChild);
      host.replaceWith(shown);
      // Asked for a root, a host with one from the markup hands it over emptied: wherever a
      // page's script may put the old host, it shows nothing.
      try { host.attachShadow({mode: 'closed'}); } catch (e) {}
      copies.set(host, shown);
      observer.observe(host, {childList: true});
    }
  });
  observer.observe(document, {childList: true, subtree: true});
})();
)JS");
}

QString pageRescanCall() {
    return QStringLiteral("typeof halvoranRescan === 'function' && halvoranRescan()");
}

QString ReportKeys::next() {
    const QString key = newReportKey();
    keys_.insert(key, ++latest_);
    return key;
}

std::optional<PageTextReport> ReportKeys::read(const QString& line) {
    const qsizetype end = line.indexOf(u':'); // a key ends at its only ':'
    if (end < 0)
        return std::nullopt;
    const auto it = keys_.constFind(line.left(end + 1));
    if (it == keys_.constEnd())
        return std::nullopt;
    auto report = readPageTextReport(it.key(), line);
    if (!report)
        return std::nullopt;
    report->load = it.value();
    if (report->topFrame && report->load > shown_) {
        // The page's own frame of a later load: that document has replaced every earlier one.
        shown_ = report->load;
        keys_.removeIf([this](const auto& k) { return k.value() < shown_; });
    } else if (!report->topFrame && report->load > shown_) {
        // A frame under a key whose page has not arrived: a page's own frame announces itself
        // before any frame of it exists, so this one belongs to the page still shown.
        report->load = shown_;
    }
    return report;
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

namespace {

bool isCut(char16_t c) {
    return c == u'<' || c == u'>';
}

// How many units of m agree with x from the start, up to limit, ending at m's first '<' or '>'.
qsizetype agreeing(const char16_t* m, const char16_t* x, qsizetype limit) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16(u'<'), close = _mm_set1_epi16(u'>');
    for (; i + 8 <= limit; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i cut = _mm_or_si128(_mm_cmpeq_epi16(a, open), _mm_cmpeq_epi16(a, close));
        const unsigned same =
            unsigned(_mm_movemask_epi8(_mm_andnot_si128(cut, _mm_cmpeq_epi16(a, b))));
        if (same != 0xFFFFu)
            return i + std::countr_one(same) / 2;
    }
#endif
    while (i < limit && m[i] == x[i] && !isCut(m[i]))
        ++i;
    return i;
}

// The first '<' or '>' of m at or after from; n when there is none.
qsizetype nextCut(const char16_t* m, qsizetype from, qsizetype n) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i open = _mm_set1_epi16(u'<'), close = _mm_set1_epi16(u'>');
    for (; i + 8 <= n; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
        const unsigned cut = unsigned(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(a, open), _mm_cmpeq_epi16(a, close))));
        if (cut != 0)
            return i + std::countr_zero(cut) / 2;
    }
#endif
    while (i < n && !isCut(m[i]))
        ++i;
    return i;
}

// The pieces kept so far, each once (tags repeat). Most repeats are of the last few tags, so a
// small table of recent pieces answers before the set is asked.
class KeptPieces {
public:
    explicit KeptPieces(QString& out) : out_(out) {}
    void keep(QStringView piece) {
        if (piece.isEmpty())
            return;
        QStringView& recent = recent_[(std::size_t(piece.size()) * 31u +
                                       piece.front().unicode() * 7u + piece.back().unicode()) %
                                      recent_.size()];
        if (recent == piece)
            return;
        recent = piece;
        if (all_.contains(piece))
            return;
        all_.insert(piece);
        out_ += piece;
        out_ += u'>';
    }

private:
    QString& out_;
    std::array<QStringView, 32> recent_{};
    QSet<QStringView> all_;
};

} // namespace

QString markupBesideText(QStringView markup, QStringView text) {
    // How far ahead of the last piece found the next one is looked for: markup the text leaves
    // out (tags, hidden elements, scripts) sits between them, so a piece not found soon is
    // kept rather than looked for through the rest of the text.
    constexpr qsizetype Reach = 256;
    const char16_t* const m = markup.utf16();
    const char16_t* const x = text.utf16();
    const qsizetype n = markup.size(), xn = text.size();
    QString rest;
    KeptPieces kept(rest);
    qsizetype at = 0; // in text, after the last piece found
    qsizetype from = 0;
    bool inTag = false;
    for (;;) {
        qsizetype cut;
        if (inTag) {
            // A tag's inside is seldom shown: not looked for.
            cut = nextCut(m, from, n);
            kept.keep(markup.sliced(from, cut - from));
        } else {
            // Most text follows the last piece directly: compared as it goes.
            const qsizetype same = agreeing(m + from, x + at, std::min(n - from, xn - at));
            cut = from + same;
            if (cut < n && !isCut(m[cut])) {
                cut = nextCut(m, cut, n);
                const QStringView piece = markup.sliced(from, cut - from);
                const qsizetype found =
                    text.sliced(at, std::min(xn - at, piece.size() + Reach)).indexOf(piece);
                if (found >= 0)
                    at += found + piece.size();
                else
                    kept.keep(piece);
            } else {
                at += same;
            }
        }
        if (cut == n)
            break;
        inTag = m[cut] == u'<';
        from = cut + 1;
    }
    return rest;
}

} // namespace hv::web
