#include "filter/engine.h"

#include "filter/casefold.h"
#include "filter/sitematch.h"

#include <QHash>

#include <algorithm>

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

// Every occurrence of every pattern in a text, grouped by pattern, ascending. Given what each
// word pattern is needed for (bit 0: anywhere), those needed only as root words are kept only
// after a blank or at the start: nowhere else can the masking take them.
class Occurrences {
public:
    void collect(const Scanner& scanner, int patternCount, QStringView text,
                 const std::vector<std::uint8_t>* needs = nullptr) {
        hits_.clear();
        patterns_.clear();
        scanner.scan(text, [&](int p, qsizetype at) {
            if (!needs || ((*needs)[size_t(p)] & 1) || at == 0 ||
                foldUpper(text[at - 1].unicode()) == Blank)
                hits_.push_back({std::uint32_t(p), at});
            return true;
        });
        if (hits_.empty())
            return;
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
    }
    bool empty() const { return hits_.empty(); }
    // Positions of pattern p, ascending.
    template <class F>
    void forEach(int p, F&& f) const {
        if (hits_.empty())
            return;
        for (std::uint32_t i = first_[size_t(p)]; i < first_[size_t(p) + 1]; ++i)
            f(sorted_[i]);
    }
    bool has(int p) const { return !hits_.empty() && first_[size_t(p)] != first_[size_t(p) + 1]; }
    // The patterns that occur, ascending.
    const std::vector<int>& patterns() const { return patterns_; }

private:
    std::vector<std::pair<std::uint32_t, qsizetype>> hits_; // as reported
    std::vector<std::uint32_t> first_;
    std::vector<qsizetype> sorted_;
    std::vector<int> patterns_;
};

// One entry of the masking rules applied, step by step, to the whole text.
bool maskStepByStep(QString& text, const QString& word, bool root) {
    QString upper = upperText(text);
    const QString blank(Blank);
    bool changed = false;
    qsizetype start = 0;
    for (;;) {
        qsizetype found = -1;
        qsizetype at = -1;
        if (!root) {
            found = at = upper.indexOf(word, start);
        } else if ((found = upper.indexOf(blank + word + blank, start)) >= 0) {
            at = found + 1;
        } else if (upper.indexOf(word + blank, start) == 0) {
            found = at = 0;
        } else {
            for (char16_t c = 0; c <= 126 && at < 0; ++c) {
                if (isAsciiAlnum(c))
                    continue;
                found = upper.indexOf(blank + word + QChar(c), start);
                if (found >= 0)
                    at = found + 1;
            }
        }
        if (at < 0)
            return changed;
        text.replace(at, word.size(), Mask);
        upper.replace(at, word.size(), Mask);
        changed = true;
        start = found + 1;
    }
}

// The masking of a text, kept as the text of the last scan and the ranges of it masked since:
// a word free of tildes can only occur where it occurred at that scan, outside those ranges.
class MaskRun {
public:
    MaskRun(const Scanner& scanner, int patternCount, const std::vector<std::uint8_t>& needs,
            QString text, Occurrences found)
        : scanner_(scanner), patternCount_(patternCount), needs_(needs), base_(std::move(text)),
          occ_(std::move(found)) {}

    void apply(const MatchEngine::Entry& e) {
        if (!e.selfFeeding && !occ_.has(e.pattern))
            return;
        const QString& word = scanner_.pattern(e.pattern);
        if (e.selfFeeding)
            applyStepByStep(e, word);
        else if (e.root)
            applyRoot(e.pattern, word.size());
        else
            occ_.forEach(e.pattern, [&](qsizetype q) {
                if (isFree(q, word.size()))
                    mask(q, word.size());
            });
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
            from = at + len;
        }
        out.append(QStringView(base_).mid(from));
        return out;
    }

private:
    void rescan() {
        occ_.collect(scanner_, patternCount_, base_, &needs_);
        state_.clear();
        masks_.clear();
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
        masks_.push_back({q, len});
    }

    char16_t foldedAt(qsizetype k) const { return foldUpper(base_[k].unicode()); }

    // Blank-bounded hits first; failing those, once, the word at the very start followed by a
    // blank; failing that, the word after a blank and before the lowest character code that
    // gives any hit. Each search goes on behind the last masked word.
    void applyRoot(int pattern, qsizetype len) {
        const qsizetype n = base_.size();
        struct Candidate {
            int order; // 0 for a blank after the word, else 1 + the code of the character after
            qsizetype at;
        };
        std::vector<Candidate> cands;
        bool atStart = false;
        occ_.forEach(pattern, [&](qsizetype q) {
            if (!isFree(q, len) || q + len >= n)
                return;
            const qsizetype after = q + len;
            const bool maskAfter = stateAt(after) != 0;
            const char16_t next = maskAfter ? Tilde : foldedAt(after);
            if (q == 0) {
                atStart = next == Blank;
                return;
            }
            if (stateAt(q - 1) || foldedAt(q - 1) != Blank)
                return;
            if (next == Blank)
                cands.push_back({0, q});
            else if (next <= 126 && !isAsciiAlnum(next))
                cands.push_back({1 + int(next), q});
        });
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

    void applyStepByStep(const MatchEngine::Entry& e, const QString& word) {
        if (masks_.empty() && !occ_.has(e.pattern))
            return;
        QString text = result();
        if (maskStepByStep(text, word, e.root)) {
            base_ = std::move(text);
            rescan();
        }
    }

    const Scanner& scanner_;
    int patternCount_;
    const std::vector<std::uint8_t>& needs_;
    QString base_;
    Occurrences occ_;
    // Per unit of base_: 0 free, 1 masked, 2 masked further on; empty until the first mask.
    std::vector<std::uint8_t> state_;
    std::vector<std::pair<qsizetype, qsizetype>> masks_;
};

// The group-list filter on a list changed in place; a pattern free of "@" can only occur
// where it occurred at the last scan, with none of its units overwritten since.
class ListRun {
public:
    ListRun(const Scanner& scanner, int patternCount, QString& list, Occurrences found)
        : scanner_(scanner), patternCount_(patternCount), list_(list), occ_(std::move(found)),
          changed_(size_t(list.size()), 0) {}

    void apply(const MatchEngine::Entry& e) {
        const QString& p = scanner_.pattern(e.pattern);
        const qsizetype len = p.size();
        if (e.selfFeeding) {
            applyStepByStep(e, p);
        } else if (!e.root) {
            occ_.forEach(e.pattern, [&](qsizetype q) {
                if (isFree(q, len))
                    overwrite(q, len);
            });
        } else {
            // A root word as an inner part of a name, then as its last part; the dot before
            // the word is overwritten with all but the word's last character.
            for (char16_t after : {Dot, Blank}) {
                occ_.forEach(e.pattern, [&](qsizetype q) {
                    if (q >= 1 && q + len < list_.size() && list_[q - 1] == QChar(Dot) &&
                        list_[q + len] == QChar(after) && isFree(q - 1, len + 2))
                        overwrite(q - 1, len);
                });
            }
        }
    }

private:
    void rescan() {
        occ_.collect(scanner_, patternCount_, list_);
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

    void applyStepByStep(const MatchEngine::Entry& e, const QString& p) {
        if (!dirty_ && !occ_.has(e.pattern))
            return;
        const QString dot(Dot);
        bool changed = false;
        for (;;) {
            qsizetype at = -1;
            if (e.root) {
                at = list_.indexOf(dot + p + dot);
                if (at < 0)
                    at = list_.indexOf(dot + p + QChar(Blank));
            } else {
                at = list_.indexOf(p);
            }
            if (at < 0)
                break;
            list_.replace(at, p.size(), QString(p.size(), QChar(At)));
            changed = true;
        }
        if (changed)
            rescan();
    }

    const Scanner& scanner_;
    int patternCount_;
    QString& list_;
    Occurrences occ_;
    std::vector<std::uint8_t> changed_;
    bool dirty_ = false;
};

} // namespace

MatchEngine::MatchEngine(SessionFilter tables) : tables_(std::move(tables)) {
    tables_.BlockedWords.removeIf([](const BlockedWord& w) { return !isUsableWord(w.Text); });
    tables_.BlockedGroups.removeIf([](const QString& g) { return !isUsableGroup(g); });

    QHash<QString, int> wordIds;
    QList<QString> wordPatterns;
    QHash<QString, int> listIds;
    QList<QString> listPatterns;
    for (const QString& g : tables_.BlockedGroups) {
        groupEntries_.push_back({internPattern(listIds, listPatterns, g), false, g.contains(At)});
        lowerGroups_.insert(lowerText(g));
    }
    for (const BlockedWord& w : tables_.BlockedWords) {
        const QString upper = upperText(w.Text);
        const QString lower = lowerText(w.Text);
        wordEntries_.push_back(
            {internPattern(wordIds, wordPatterns, upper), w.RootWord, upper.contains(Tilde)});
        listWordEntries_.push_back(
            {internPattern(listIds, listPatterns, lower), w.RootWord, lower.contains(At)});
    }
    wordPatternCount_ = int(wordPatterns.size());
    listPatternCount_ = int(listPatterns.size());
    words_ = Scanner(wordPatterns, Scanner::Compare::Folded);
    list_ = Scanner(listPatterns, Scanner::Compare::Exact);
    patternNeeds_.assign(size_t(wordPatterns.size()), 0);
    entriesFrom_.assign(size_t(wordPatterns.size()) + 1, 0);
    for (const Entry& e : wordEntries_) {
        patternNeeds_[size_t(e.pattern)] |= e.root ? 2 : 1;
        ++entriesFrom_[size_t(e.pattern) + 1];
    }
    for (size_t p = 0; p < size_t(wordPatterns.size()); ++p)
        entriesFrom_[p + 1] += entriesFrom_[p];
    entriesOf_.resize(wordEntries_.size());
    std::vector<std::uint32_t> next(entriesFrom_.begin(), entriesFrom_.end() - 1);
    for (std::uint32_t i = 0; i < wordEntries_.size(); ++i) {
        entriesOf_[next[size_t(wordEntries_[i].pattern)]++] = i;
        if (wordEntries_[i].selfFeeding)
            selfFeedingEntries_.push_back(i);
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
    Occurrences found;
    found.collect(words_, wordPatternCount_, text, &patternNeeds_);
    if (found.empty())
        return text;
    // Only entries whose word occurs can mask, and those that feed themselves: masking leaves
    // a word free of tildes nowhere it was not.
    std::vector<std::uint32_t> entries = selfFeedingEntries_;
    for (int p : found.patterns())
        entries.insert(entries.end(), entriesOf_.begin() + entriesFrom_[size_t(p)],
                       entriesOf_.begin() + entriesFrom_[size_t(p) + 1]);
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    MaskRun run(words_, wordPatternCount_, patternNeeds_, text, std::move(found));
    for (std::uint32_t e : entries)
        run.apply(wordEntries_[e]);
    text = run.result();
    return text;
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
    Occurrences found;
    found.collect(list_, listPatternCount_, list);
    if (found.empty())
        return;
    ListRun run(list_, listPatternCount_, list, std::move(found));
    for (const Entry& e : groupEntries_)
        run.apply(e);
    for (const Entry& e : listWordEntries_)
        run.apply(e);
}

} // namespace hv::filter
