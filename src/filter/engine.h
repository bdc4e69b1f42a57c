#pragma once

#include "filter/matcher.h"
#include "filter/scanner.h"

#include <QSet>

#include <vector>

namespace hv::filter {

// The matcher a session uses: compiled once at logon from the tables, it finds every blocked
// word in one pass over a text and then applies the table's rules, entry by entry, only to the
// places found. Its answers are those of ReferenceMatcher on every input.
class MatchEngine final : public Matcher {
public:
    explicit MatchEngine(SessionFilter tables);

    bool ContainsBlockedWord(const QString& text) const override;
    QString MaskBlockedWords(QString& text) const override;
    // Without a copy of the text where no word occurs in it.
    bool wouldMask(QStringView text) const override;
    // Many short texts in one pass: only those where a word occurs are looked at alone.
    void wouldMaskEach(std::span<const QStringView> texts, std::vector<bool>& out) const override;
    bool IsSiteBlocked(const QString& address) const override;
    bool IsGroupBlocked(const QString& name) const override;
    void FilterGroupList(QString& list) const override;
    bool wordsHold(QChar c) const override;

    struct Entry {
        int pattern = 0;
        bool root = false;
        // The pattern holds the character its replacement is made of, so a replacement can
        // make new occurrences; such entries are applied step by step to the whole text.
        bool selfFeeding = false;
    };

    // The entries of a table by the pattern they look for, so a text is given only the entries
    // whose pattern occurs in it and those that feed themselves, in table order.
    class EntryIndex {
    public:
        EntryIndex() = default;
        EntryIndex(const std::vector<Entry>& entries, int patternCount);
        std::vector<std::uint32_t> of(const std::vector<int>& patterns) const;

    private:
        // The entries of pattern p: of_[from_[p] .. from_[p + 1]).
        std::vector<std::uint32_t> from_;
        std::vector<std::uint32_t> of_;
        std::vector<std::uint32_t> selfFeeding_;
    };

private:
    SessionFilter tables_;
    Scanner words_; // the words, folded to upper case
    int wordPatternCount_ = 0;
    std::vector<Entry> wordEntries_;
    std::vector<std::uint8_t> patternNeeds_; // per word pattern: 1 anywhere, 2 between blanks
    EntryIndex wordIndex_;
    char16_t separator_ = 0; // a unit no word holds; 0 when every candidate is held
    Scanner list_;           // the groups as stored and the words folded to lower case
    int listPatternCount_ = 0;
    std::vector<Entry> listEntries_; // the groups, then the words
    EntryIndex listIndex_;
    QSet<QString> lowerGroups_;
    std::vector<qsizetype> groupLengths_;
};

} // namespace hv::filter
