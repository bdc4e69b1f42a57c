/*
 * Answers each Matcher query by looping over its own copy of the session tables, one substring
 * search per entry. The constructor first drops words and groups that fail isUsableWord or
 * isUsableGroup, so no query sees them. Words are compared in upperText form, except in
 * FilterGroupList, which uses lowerText. Root words must stand apart from their neighbours, and
 * what counts as apart differs from query to query.
 */
#include "filter/reference.h"

#include "filter/casefold.h"
#include "filter/sitematch.h"

namespace hv::filter {
namespace {

const QChar Blank = QLatin1Char(' ');

bool isAsciiAlnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the next blocked root word starts from start, and the position the search continues
// after (the blank before the word, or the word itself at the start of the text); -1 if none.
std::pair<qsizetype, qsizetype> findRootWord(const QString& upper, const QString& word,
                                             qsizetype start) {
    // A blank on each side is tried first; the word starts one unit after the blank found.
    qsizetype found = upper.indexOf(Blank + word + Blank, start);
    if (found >= 0)
        return {found + 1, found};
    // indexOf from start returns 0 only when start is 0, so a word at the head of the text counts
    // only on the first search.
    if (upper.indexOf(word + Blank, start) == 0)
        return {0, 0};
    // Then each non-alphanumeric ASCII code from 0 to 126 is tried after the word, in code order,
    // and the first code that matches decides the result.
    for (int c = 0; c <= 126; ++c) {
        if (isAsciiAlnum(c))
            continue;
        found = upper.indexOf(Blank + word + QChar(c), start);
        if (found >= 0)
            return {found + 1, found};
    }
    return {-1, -1};
}

} // namespace

ReferenceMatcher::ReferenceMatcher(SessionFilter tables) : tables_(std::move(tables)) {
    tables_.BlockedWords.removeIf([](const BlockedWord& w) { return !isUsableWord(w.Text); });
    tables_.BlockedGroups.removeIf([](const QString& g) { return !isUsableGroup(g); });
}

bool ReferenceMatcher::ContainsBlockedWord(const QString& text) const {
    const QString upper = upperText(text);
    for (const BlockedWord& entry : tables_.BlockedWords) {
        const QString word = upperText(entry.Text);
        // Here a root word needs a blank on both sides, so one at the start of the text or before
        // punctuation does not count.
        const QString needle = entry.RootWord ? Blank + word + Blank : word;
        if (upper.contains(needle))
            return true;
    }
    return false;
}

QString ReferenceMatcher::MaskBlockedWords(QString& text) const {
    for (const BlockedWord& entry : tables_.BlockedWords) {
        const QString word = upperText(entry.Text);
        qsizetype start = 0;
        for (;;) {
            // Taken again each round because the previous replacement has changed text.
            const QString upper = upperText(text);
            qsizetype at = -1;
            qsizetype found = -1;
            if (entry.RootWord)
                std::tie(at, found) = findRootWord(upper, word, start);
            else
                at = found = upper.indexOf(word, start);
            if (at < 0)
                break;
            text.replace(at, word.size(), Mask);
            // For a root word found is the blank before it, so the next search begins at the
            // word's first unit.
            start = found + 1;
        }
    }
    return text;
}

bool ReferenceMatcher::IsSiteBlocked(const QString& address) const {
    return filter::IsSiteBlocked(tables_.BlockedSites, address);
}

bool ReferenceMatcher::IsGroupBlocked(const QString& name) const {
    for (const QString& group : tables_.BlockedGroups)
        if (lowerText(QStringView(name).left(group.size())) == lowerText(group))
            return true;
    return false;
}

void ReferenceMatcher::FilterGroupList(QString& list) const {
    const QChar at = QLatin1Char('@');
    for (const QString& group : tables_.BlockedGroups) {
        // The search is case-sensitive; each occurrence is overwritten with as many '@' as it has
        // units, so the list keeps its length.
        for (qsizetype p; (p = list.indexOf(group)) >= 0;)
            list.replace(p, group.size(), QString(group.size(), at));
    }
    const QChar dot = QLatin1Char('.');
    for (const BlockedWord& entry : tables_.BlockedWords) {
        const QString word = lowerText(entry.Text);
        for (;;) {
            qsizetype p;
            // A root word is looked for with a dot before it and a dot or a blank after it.
            if (entry.RootWord) {
                p = list.indexOf(dot + word + dot);
                if (p < 0)
                    p = list.indexOf(dot + word + Blank);
            } else {
                p = list.indexOf(word);
            }
            if (p < 0)
                break;
            list.replace(p, word.size(), QString(word.size(), at));
        }
    }
}

bool ReferenceMatcher::wordsHold(QChar c) const {
    // True when the folded character occurs in the upper form of any blocked word.
    const QChar folded(foldUpper(c.unicode()));
    for (const BlockedWord& w : tables_.BlockedWords)
        if (upperText(w.Text).contains(folded))
            return true;
    return false;
}

} // namespace hv::filter
