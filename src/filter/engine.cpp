#include "filter/engine.h"

#include "filter/casefold.h"
#include "filter/sitematch.h"

#include <QHash>

#include <algorithm>
#include <climits>
#include <functional>
#include <queue>
#include <span>

namespace hv::filter {
namespace {

constexpr char16_t Blank = u' ';
constexpr char16_t Tilde = u'~';
constexpr char16_t At = u'@';
constexpr char16_t Dot = u'.';

bool isAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

int internPattern(QHash<QString, int>& ids, QList<QString>& patterns, const QString& p) {
    auto it = ids.constFind(p);
    if (it != ids.constEnd())
        return *it;
    ids.insert(p, int(patterns.size()));
    patterns.append(p);
    return int(patterns.size() - 1);
}

// Every start of needle in hay, ascending, overlapping ones included; linear in both.
std::vector<std::uint32_t> startsOf(QStringView hay, QStringView needle, qsizetype from = 0,
                                    qsizetype to = -1) {
    std::vector<std::uint32_t> out;
    const qsizetype m = needle.size();
    if (to < 0)
        to = hay.size();
    if (m == 0 || to - from < m)
        return out;
    std::vector<qsizetype> border(size_t(m) + 1);
    border[0] = -1;
    for (qsizetype i = 0, k = -1; i < m; ++i) {
        while (k >= 0 && needle[k] != needle[i])
            k = border[size_t(k)];
        border[size_t(i) + 1] = ++k;
    }
    for (qsizetype i = from, k = 0; i < to; ++i) {
        while (k >= 0 && needle[k] != hay[i])
            k = border[size_t(k)];
        if (++k == m) {
            out.push_back(std::uint32_t(i + 1 - m));
            k = border[size_t(m)];
        }
    }
    return out;
}

// Every occurrence of every pattern in a text, grouped by pattern, ascending. Kept only while
// they cost little to find and store: where many words occur at every position (one letter
// repeated, against words of that letter), collect gives up and the caller looks for each word
// on its own, so memory stays in proportion to the text and the table.
class Occurrences {
public:
    bool collect(const Scanner& scanner, int patternCount, QStringView text) {
        clear();
        if (text.size() >= qsizetype(INT32_MAX))
            return false;
        const std::size_t maxHits = std::size_t(text.size()) / 2 + 4096;
        const std::uint64_t maxUnits = 4 * std::uint64_t(text.size()) + 4096;
        std::uint64_t units = 0;
        const bool complete = scanner.scan(text, [&](int p, qsizetype at) {
            hits_.push_back({std::uint32_t(p), std::uint32_t(at)});
            units += std::uint64_t(scanner.pattern(p).size());
            return hits_.size() <= maxHits && units <= maxUnits;
        });
        if (!complete) {
            clear();
            hits_.shrink_to_fit();
            return false;
        }
        if (hits_.empty())
            return true;
        // A short text has a few hits against a table of thousands of patterns: sorting the hits
        // costs less than a count per pattern (and the two tables of that count).
        if (hits_.size() * 16 < std::size_t(patternCount)) {
            std::sort(hits_.begin(), hits_.end());
            sorted_.reserve(hits_.size());
            for (std::size_t i = 0; i < hits_.size(); ++i) {
                if (i == 0 || hits_[i].first != hits_[i - 1].first) {
                    patterns_.push_back(int(hits_[i].first));
                    bounds_.push_back(std::uint32_t(sorted_.size()));
                }
                sorted_.push_back(hits_[i].second);
            }
            bounds_.push_back(std::uint32_t(sorted_.size()));
            hits_.clear();
            return true;
        }
        // Grouped by pattern with a counting sort; a scan mostly reports each pattern's
        // positions in ascending order, which is checked, not relied on.
        first_.assign(size_t(patternCount) + 1, 0);
        for (const auto& h : hits_)
            ++first_[h.first + 1];
        for (int p = 0; p < patternCount; ++p)
            first_[size_t(p) + 1] += first_[size_t(p)];
        sorted_.resize(hits_.size());
        std::vector<std::uint32_t> next(first_.begin(), first_.end() - 1);
        for (const auto& h : hits_)
            sorted_[next[h.first]++] = h.second;
        for (const auto& h : hits_) {
            const auto begin = sorted_.begin() + first_[h.first];
            const auto end = sorted_.begin() + first_[h.first + 1];
            if (next[h.first] == 0)
                continue; // seen
            next[h.first] = 0;
            patterns_.push_back(int(h.first));
            if (!std::is_sorted(begin, end))
                std::sort(begin, end);
        }
        std::sort(patterns_.begin(), patterns_.end());
        hits_.clear();
        hits_.shrink_to_fit();
        return true;
    }
    void clear() {
        hits_.clear();
        first_.clear();
        bounds_.clear();
        sorted_.clear();
        patterns_.clear();
    }
    bool empty() const { return sorted_.empty(); }
    // Positions of pattern p, ascending.
    std::span<const std::uint32_t> of(int p) const {
        if (sorted_.empty())
            return {};
        if (first_.empty()) {
            const auto it = std::lower_bound(patterns_.begin(), patterns_.end(), p);
            if (it == patterns_.end() || *it != p)
                return {};
            const std::size_t i = std::size_t(it - patterns_.begin());
            return std::span<const std::uint32_t>(sorted_).subspan(bounds_[i],
                                                                   bounds_[i + 1] - bounds_[i]);
        }
        return std::span<const std::uint32_t>(sorted_).subspan(
            first_[size_t(p)], first_[size_t(p) + 1] - first_[size_t(p)]);
    }
    bool has(int p) const { return !of(p).empty(); }
    // The patterns that occur, ascending.
    const std::vector<int>& patterns() const { return patterns_; }

private:
    std::vector<std::pair<std::uint32_t, std::uint32_t>> hits_; // as reported
    std::vector<std::uint32_t> first_;  // per pattern, when many hits; else empty
    std::vector<std::uint32_t> bounds_; // per pattern that occurs, when few
    std::vector<std::uint32_t> sorted_;
    std::vector<int> patterns_;
};

// One entry whose word holds a tilde, masked in one pass. After a replacement the search goes
// on one unit into the mask, so what lies ahead is always some tildes (left of the mask) and
// then text this entry has not touched: a hit either starts in those tildes or in the text.
bool maskFeedingWord(QString& text, const QString& word) {
    const QString upper = upperText(text);
    const std::vector<std::uint32_t> found = startsOf(upper, word);
    if (found.empty())
        return false;
    const qsizetype len = word.size();
    qsizetype lead = 0; // the word's leading tildes
    while (lead < len && word[lead] == QChar(Tilde))
        ++lead;
    const QStringView upperView(upper);
    const QStringView wordView(word);
    QString out;
    out.reserve(text.size() + text.size() / 4);
    qsizetype tildes = 0; // ahead of the search, before text[q]
    qsizetype q = 0;
    std::size_t next = 0;
    for (;;) {
        qsizetype inTildes = -1;
        for (qsizetype j = std::max<qsizetype>(0, tildes - lead); j < tildes; ++j) {
            const qsizetype t = tildes - j;
            if (t < len && q + len - t <= upper.size() &&
                upperView.mid(q, len - t) == wordView.mid(t)) {
                inTildes = j;
                break;
            }
        }
        if (inTildes >= 0) {
            out.append(QString(inTildes + 1, QChar(Tilde)));
            q += len - (tildes - inTildes);
        } else {
            while (next < found.size() && qsizetype(found[next]) < q)
                ++next;
            if (next == found.size())
                break;
            const qsizetype p = found[next];
            out.append(QString(tildes, QChar(Tilde)));
            out.append(QStringView(text).mid(q, p - q));
            out.append(QChar(Tilde));
            q = p + len;
        }
        tildes = Mask.size() - 1;
    }
    out.append(QString(tildes, QChar(Tilde)));
    out.append(QStringView(text).mid(q));
    text = std::move(out);
    return true;
}

// The masking of a text, kept as the text of the last scan and the ranges of it masked since:
// a word free of tildes can only occur where it occurred at that scan, outside those ranges.
class MaskRun {
public:
    MaskRun(const Scanner& scanner, int patternCount, const std::vector<std::uint8_t>& needs,
            QString text)
        : scanner_(scanner), patternCount_(patternCount), needs_(needs), base_(std::move(text)) {
        rescan();
    }

    // Whether every word was found in one pass; if not, every entry must be applied.
    bool collected() const { return !perWord_; }
    const Occurrences& found() const { return occ_; }

    void apply(const MatchEngine::Entry& e) {
        if (e.selfFeeding) {
            applyFeeding(e);
            return;
        }
        if (!perWord_ && !occ_.has(e.pattern))
            return;
        const std::size_t before = masks_.size();
        const std::span<const std::uint32_t> at = positions(e.pattern);
        const QString& word = scanner_.pattern(e.pattern);
        if (e.root)
            applyRoot(at, word.size());
        else
            for (const std::uint32_t q : at)
                if (isFree(q, word.size()))
                    mask(q, word.size());
        if (perWord_)
            dropFromFree(before);
    }

    QString result() {
        if (masks_.empty())
            return base_;
        std::sort(masks_.begin(), masks_.end());
        QString out;
        out.reserve(base_.size() + qsizetype(masks_.size()) * Mask.size());
        qsizetype from = 0;
        for (const auto& [at, len] : masks_) {
            out.append(QStringView(base_).mid(from, at - from));
            out.append(Mask);
            from = qsizetype(at) + len;
        }
        out.append(QStringView(base_).mid(from));
        return out;
    }

private:
    void rescan() {
        perWord_ = !occ_.collect(scanner_, patternCount_, base_);
        state_.clear();
        masks_.clear();
        upper_.clear();
        free_.clear();
        if (perWord_) {
            upper_ = upperText(base_);
            free_.push_back({0, std::uint32_t(base_.size())});
        }
    }

    // The places of one word: from the pass over the text, or looked for in what is still free.
    std::span<const std::uint32_t> positions(int pattern) {
        if (!perWord_)
            return occ_.of(pattern);
        scratch_.clear();
        const QString& word = scanner_.pattern(pattern);
        const bool afterBlank = !(needs_[size_t(pattern)] & 1);
        for (const auto& [from, to] : free_) {
            if (qsizetype(to - from) < word.size())
                continue;
            for (const std::uint32_t q : startsOf(upper_, word, from, to))
                if (!afterBlank || q == 0 || base_[q - 1] == QChar(Blank))
                    scratch_.push_back(q);
        }
        return scratch_;
    }

    // Takes the masks made since `before` (ascending) out of the free ranges.
    void dropFromFree(std::size_t before) {
        if (masks_.size() == before)
            return;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> left;
        std::size_t m = before;
        for (auto [from, to] : free_) {
            while (m < masks_.size() && masks_[m].first < to) {
                const auto [at, len] = masks_[m++];
                if (at > from)
                    left.push_back({from, at});
                from = at + len;
            }
            if (from < to)
                left.push_back({from, to});
        }
        free_ = std::move(left);
    }

    bool isFree(qsizetype q, qsizetype len) const {
        for (qsizetype k = q; k < q + len; ++k)
            if (stateAt(k))
                return false;
        return true;
    }

    std::uint8_t stateAt(qsizetype k) const { return state_.empty() ? 0 : state_[size_t(k)]; }

    void mask(qsizetype q, qsizetype len) {
        if (state_.empty())
            state_.assign(size_t(base_.size()), 0);
        state_[size_t(q)] = 1;
        for (qsizetype k = q + 1; k < q + len; ++k)
            state_[size_t(k)] = 2;
        masks_.push_back({std::uint32_t(q), std::uint32_t(len)});
    }

    char16_t foldedAt(qsizetype k) const { return foldUpper(base_[k].unicode()); }

    // Blank-bounded hits first; failing those, once, the word at the very start followed by a
    // blank; failing that, the word after a blank and before the lowest character code that
    // gives any hit. Each search goes on behind the last masked word.
    void applyRoot(std::span<const std::uint32_t> positions, qsizetype len) {
        const qsizetype n = base_.size();
        struct Candidate {
            int order; // 0 for a blank after the word, else 1 + the code of the character after
            qsizetype at;
        };
        std::vector<Candidate> cands;
        bool atStart = false;
        for (const std::uint32_t pos : positions) {
            const qsizetype q = pos;
            if (!isFree(q, len) || q + len >= n)
                continue;
            const qsizetype after = q + len;
            const bool maskAfter = stateAt(after) != 0;
            const char16_t next = maskAfter ? Tilde : foldedAt(after);
            if (q == 0) {
                atStart = next == Blank;
                continue;
            }
            if (stateAt(q - 1) || foldedAt(q - 1) != Blank)
                continue;
            if (next == Blank)
                cands.push_back({0, q});
            else if (next <= 126 && !isAsciiAlnum(next))
                cands.push_back({1 + int(next), q});
        }
        if (cands.empty() && !atStart)
            return;
        std::stable_sort(cands.begin(), cands.end(),
                         [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
        // One cursor per character code; positions within one code ascend.
        std::vector<std::pair<size_t, size_t>> groups; // [begin, end) into cands
        for (size_t i = 0; i < cands.size(); ++i) {
            if (i == 0 || cands[i].order != cands[i - 1].order)
                groups.push_back({i, i});
            groups.back().second = i + 1;
        }
        const bool hasBlankGroup = !groups.empty() && cands[groups[0].first].order == 0;
        const auto nextIn = [&](std::pair<size_t, size_t>& g, qsizetype from) -> qsizetype {
            while (g.first < g.second && cands[g.first].at < from)
                ++g.first;
            return g.first < g.second ? cands[g.first].at : -1;
        };
        qsizetype from = 0;
        bool first = true;
        for (;;) {
            qsizetype take = hasBlankGroup ? nextIn(groups[0], from) : -1;
            if (take < 0 && first && atStart)
                take = 0;
            for (size_t g = hasBlankGroup ? 1 : 0; take < 0 && g < groups.size(); ++g)
                take = nextIn(groups[g], from);
            if (take < 0)
                return;
            mask(take, len);
            from = take + len + 1;
            first = false;
        }
    }

    // A word holding a tilde may run into masks made before it: it is applied to the text as
    // masked so far. A root word never runs into its own masks (it starts after a blank, which
    // a mask is not), so it takes the ordinary path on that text.
    void applyFeeding(const MatchEngine::Entry& e) {
        if (!perWord_ && masks_.empty() && !occ_.has(e.pattern))
            return;
        const QString& word = scanner_.pattern(e.pattern);
        if (e.root) {
            if (!masks_.empty()) {
                base_ = result();
                rescan();
            }
            const std::size_t before = masks_.size();
            applyRoot(positions(e.pattern), word.size());
            if (perWord_)
                dropFromFree(before);
            return;
        }
        QString text = result();
        if (maskFeedingWord(text, word)) {
            base_ = std::move(text);
            rescan();
        }
    }

    const Scanner& scanner_;
    int patternCount_;
    const std::vector<std::uint8_t>& needs_;
    QString base_;
    Occurrences occ_;
    bool perWord_ = false;
    QString upper_;                                             // of base_, when perWord_
    std::vector<std::pair<std::uint32_t, std::uint32_t>> free_; // unmasked, when perWord_
    std::vector<std::uint32_t> scratch_;
    // Per unit of base_: 0 free, 1 masked, 2 masked further on; empty until the first mask.
    std::vector<std::uint8_t> state_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> masks_;
};

// The group-list filter on a list changed in place; a pattern free of "@" can only occur
// where it occurred at the last scan, with none of its units overwritten since.
class ListRun {
public:
    ListRun(const Scanner& scanner, int patternCount, QString& list)
        : scanner_(scanner), patternCount_(patternCount), list_(list) {
        rescan();
    }

    bool collected() const { return !perWord_; }
    const Occurrences& found() const { return occ_; }

    void apply(const MatchEngine::Entry& e) {
        const QString& p = scanner_.pattern(e.pattern);
        const qsizetype len = p.size();
        if (e.selfFeeding) {
            applyStepByStep(e, p);
            return;
        }
        const std::span<const std::uint32_t> at =
            perWord_ ? (scratch_ = startsOf(list_, p), std::span<const std::uint32_t>(scratch_))
                     : occ_.of(e.pattern);
        if (!e.root) {
            for (const std::uint32_t q : at)
                if (isFree(q, len))
                    overwrite(q, len);
            return;
        }
        // A root word as an inner part of a name, then as its last part; the dot before the
        // word is overwritten with all but the word's last character.
        for (char16_t after : {Dot, Blank}) {
            for (const std::uint32_t pos : at) {
                const qsizetype q = pos;
                if (q >= 1 && q + len < list_.size() && list_[q - 1] == QChar(Dot) &&
                    list_[q + len] == QChar(after) && isFree(q - 1, len + 2))
                    overwrite(q - 1, len);
            }
        }
    }

private:
    void rescan() {
        perWord_ = !occ_.collect(scanner_, patternCount_, list_);
        changed_.assign(size_t(list_.size()), 0);
        dirty_ = false;
    }

    bool isFree(qsizetype q, qsizetype len) const {
        for (qsizetype k = q; k < q + len; ++k)
            if (changed_[size_t(k)])
                return false;
        return true;
    }

    void overwrite(qsizetype q, qsizetype len) {
        QChar* d = list_.data();
        for (qsizetype k = q; k < q + len; ++k) {
            d[k] = QChar(At);
            changed_[size_t(k)] = 1;
        }
        dirty_ = true;
    }

    // A pattern holding "@" may be made by the overwriting itself. The first occurrence is
    // taken each time, as the list is searched from its start; after an overwrite new ones can
    // only overlap it, so only there is the list searched again.
    void applyStepByStep(const MatchEngine::Entry& e, const QString& p) {
        if (!dirty_ && !perWord_ && !occ_.has(e.pattern))
            return;
        const QString forms[2] = {e.root ? QString(Dot) + p + QString(Dot) : p,
                                  QString(Dot) + p + QString(Blank)};
        const int formCount = e.root ? 2 : 1;
        using Heap = std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>;
        Heap heaps[2];
        for (int f = 0; f < formCount; ++f) {
            std::vector<std::uint32_t> starts = startsOf(list_, forms[f]);
            heaps[f] = Heap(std::greater<>(), std::move(starts));
        }
        const auto holds = [&](qsizetype at, const QString& form) {
            return at >= 0 && at + form.size() <= list_.size() &&
                   QStringView(list_).mid(at, form.size()) == form;
        };
        bool changed = false;
        for (;;) {
            qsizetype at = -1;
            for (int f = 0; f < formCount && at < 0; ++f) {
                while (!heaps[f].empty() && !holds(heaps[f].top(), forms[f]))
                    heaps[f].pop();
                if (!heaps[f].empty()) {
                    at = heaps[f].top();
                    heaps[f].pop();
                }
            }
            if (at < 0)
                break;
            QChar* d = list_.data();
            for (qsizetype k = at; k < at + p.size(); ++k)
                d[k] = QChar(At);
            changed = true;
            for (int f = 0; f < formCount; ++f) {
                const qsizetype from = std::max<qsizetype>(0, at - forms[f].size() + 1);
                for (qsizetype s = from; s < at + p.size(); ++s)
                    if (holds(s, forms[f]))
                        heaps[f].push(std::uint32_t(s));
            }
        }
        if (changed)
            rescan();
    }

    const Scanner& scanner_;
    int patternCount_;
    QString& list_;
    Occurrences occ_;
    bool perWord_ = false;
    std::vector<std::uint32_t> scratch_;
    std::vector<std::uint8_t> changed_;
    bool dirty_ = false;
};

} // namespace

MatchEngine::EntryIndex::EntryIndex(const std::vector<Entry>& entries, int patternCount) {
    from_.assign(size_t(patternCount) + 1, 0);
    for (const Entry& e : entries)
        ++from_[size_t(e.pattern) + 1];
    for (size_t p = 0; p < size_t(patternCount); ++p)
        from_[p + 1] += from_[p];
    of_.resize(entries.size());
    std::vector<std::uint32_t> next(from_.begin(), from_.end() - 1);
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        of_[next[size_t(entries[i].pattern)]++] = i;
        if (entries[i].selfFeeding)
            selfFeeding_.push_back(i);
    }
}

std::vector<std::uint32_t> MatchEngine::EntryIndex::of(const std::vector<int>& patterns) const {
    std::vector<std::uint32_t> entries = selfFeeding_;
    for (int p : patterns)
        entries.insert(entries.end(), of_.begin() + from_[size_t(p)],
                       of_.begin() + from_[size_t(p) + 1]);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    return entries;
}

MatchEngine::MatchEngine(SessionFilter tables) : tables_(std::move(tables)) {
    tables_.BlockedWords.removeIf([](const BlockedWord& w) { return !isUsableWord(w.Text); });
    tables_.BlockedGroups.removeIf([](const QString& g) { return !isUsableGroup(g); });

    QHash<QString, int> wordIds;
    QList<QString> wordPatterns;
    QHash<QString, int> listIds;
    QList<QString> listPatterns;
    for (const QString& g : tables_.BlockedGroups) {
        listEntries_.push_back({internPattern(listIds, listPatterns, g), false, g.contains(At)});
        lowerGroups_.insert(lowerText(g));
    }
    for (const BlockedWord& w : tables_.BlockedWords) {
        const QString upper = upperText(w.Text);
        const QString lower = lowerText(w.Text);
        wordEntries_.push_back(
            {internPattern(wordIds, wordPatterns, upper), w.RootWord, upper.contains(Tilde)});
        listEntries_.push_back(
            {internPattern(listIds, listPatterns, lower), w.RootWord, lower.contains(At)});
    }
    wordPatternCount_ = int(wordPatterns.size());
    listPatternCount_ = int(listPatterns.size());
    patternNeeds_.assign(size_t(wordPatterns.size()), 0);
    for (const Entry& e : wordEntries_)
        patternNeeds_[size_t(e.pattern)] |= e.root ? 2 : 1;
    // A word needed only as a root word matters only after a blank or at the very start.
    std::vector<bool> afterBlank(patternNeeds_.size());
    for (size_t p = 0; p < patternNeeds_.size(); ++p)
        afterBlank[p] = !(patternNeeds_[p] & 1);
    words_ = Scanner(wordPatterns, Scanner::Compare::Folded, afterBlank);
    list_ = Scanner(listPatterns, Scanner::Compare::Exact);
    wordIndex_ = EntryIndex(wordEntries_, wordPatternCount_);
    listIndex_ = EntryIndex(listEntries_, listPatternCount_);
    for (const char16_t unit : {u'\n', u'\x1f', u'\xffff'}) {
        if (std::none_of(wordPatterns.begin(), wordPatterns.end(),
                         [unit](const QString& p) { return p.contains(QChar(unit)); })) {
            separator_ = unit;
            break;
        }
    }
    for (const QString& g : std::as_const(lowerGroups_))
        groupLengths_.push_back(g.size());
    std::sort(groupLengths_.begin(), groupLengths_.end());
    groupLengths_.erase(std::unique(groupLengths_.begin(), groupLengths_.end()),
                        groupLengths_.end());
}

bool MatchEngine::ContainsBlockedWord(const QString& text) const {
    const qsizetype n = text.size();
    return !words_.scan(text, [&](int p, qsizetype at) {
        if (patternNeeds_[size_t(p)] & 1)
            return false;
        const qsizetype end = at + words_.pattern(p).size();
        return !(at > 0 && end < n && foldUpper(text[at - 1].unicode()) == Blank &&
                 foldUpper(text[end].unicode()) == Blank);
    });
}

QString MatchEngine::MaskBlockedWords(QString& text) const {
    if (wordEntries_.empty())
        return text;
    MaskRun run(words_, wordPatternCount_, patternNeeds_, text);
    if (!run.collected()) {
        for (const Entry& e : wordEntries_)
            run.apply(e);
        text = run.result();
        return text;
    }
    if (run.found().empty())
        return text;
    // Only entries whose word occurs can mask, and those that feed themselves: masking leaves
    // a word free of tildes nowhere it was not.
    for (std::uint32_t e : wordIndex_.of(run.found().patterns()))
        run.apply(wordEntries_[e]);
    text = run.result();
    return text;
}

bool MatchEngine::wouldMask(QStringView text) const {
    if (wordEntries_.empty())
        return false;
    // Where no word occurs, masking returns the text as it was.
    if (words_.scan(text, [](int, qsizetype) { return false; }))
        return false;
    QString masked = text.toString();
    return MaskBlockedWords(masked) != text;
}

void MatchEngine::wouldMaskEach(std::span<const QStringView> texts, std::vector<bool>& out) const {
    out.assign(texts.size(), false);
    if (wordEntries_.empty() || texts.empty())
        return;
    if (separator_ == 0) {
        Matcher::wouldMaskEach(texts, out); // each text alone
        return;
    }
    // The texts joined, each after the separator and a blank: no word holds the separator, so
    // no occurrence runs from one text into the next, and a text's first word follows a blank as
    // it stands at the start of a text alone. Every occurrence in a text alone is found in it
    // here; the blank can only add some, which the look at the text alone then answers.
    qsizetype size = 0;
    for (QStringView t : texts)
        size += 2 + t.size();
    QString joined;
    joined.reserve(size);
    std::vector<qsizetype> starts; // of each text's separator
    starts.reserve(texts.size());
    for (QStringView t : texts) {
        starts.push_back(joined.size());
        joined.append(QChar(separator_));
        joined.append(QChar(Blank));
        joined.append(t);
    }
    std::vector<bool> found(texts.size(), false);
    words_.scan(joined, [&](int, qsizetype at) {
        const auto next = std::upper_bound(starts.begin(), starts.end(), at);
        found[std::size_t(next - starts.begin()) - 1] = true;
        return true;
    });
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (found[i])
            out[i] = wouldMask(texts[i]);
}

bool MatchEngine::IsSiteBlocked(const QString& address) const {
    return filter::IsSiteBlocked(tables_.BlockedSites, address);
}

bool MatchEngine::IsGroupBlocked(const QString& name) const {
    for (qsizetype len : groupLengths_) {
        if (len > name.size())
            break;
        if (lowerGroups_.contains(lowerText(QStringView(name).left(len))))
            return true;
    }
    return false;
}

void MatchEngine::FilterGroupList(QString& list) const {
    if (list_.isEmpty())
        return;
    ListRun run(list_, listPatternCount_, list);
    if (!run.collected()) {
        for (const Entry& e : listEntries_)
            run.apply(e);
        return;
    }
    if (run.found().empty())
        return;
    // As with masking: marking leaves a name free of "@" nowhere it was not.
    for (std::uint32_t e : listIndex_.of(run.found().patterns()))
        run.apply(listEntries_[e]);
}

bool MatchEngine::wordsHold(QChar c) const {
    const QChar folded(foldUpper(c.unicode()));
    for (const BlockedWord& w : tables_.BlockedWords)
        if (upperText(w.Text).contains(folded))
            return true;
    return false;
}

} // namespace hv::filter
