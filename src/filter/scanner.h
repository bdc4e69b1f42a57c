#pragma once

#include "filter/casefold.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <vector>

namespace hv::filter {

// Finds every occurrence of a set of patterns in a UTF-16 text in one pass. Each text unit is
// reduced to one of 32 classes (a case-folded letter, blank, dot, other ASCII, non-ASCII); a
// bit table of class trigrams, one chosen per pattern where it is rarest in ordinary text,
// lets most positions pass with a single lookup, and only the rest are compared in full.
class Scanner {
public:
    enum class Compare { Folded, Exact };

    Scanner() = default;
    // Patterns of the Folded kind must already be folded with foldUpper; none may be empty.
    Scanner(const QList<QString>& patterns, Compare compare);

    bool isEmpty() const { return patterns_.empty(); }
    const QString& pattern(int id) const { return patterns_[size_t(id)]; }

    // Calls onMatch(patternId, start) for every occurrence, in no particular order, until it
    // returns false. Returns false when stopped.
    template <class F>
    bool scan(QStringView text, F&& onMatch) const;

    // The class of a text unit: that of its folded form, so units that fold alike share it.
    static std::uint8_t classOf(char16_t unit) {
        return unit < 128 ? asciiClass_[unit] : foldedClass(foldUpper(unit));
    }

private:
    struct Candidate {
        std::uint32_t pattern;
        std::uint32_t offset; // of the trigram in the pattern
    };
    static constexpr int KeyBits = 15;
    static constexpr int Block = 4096;

    static std::uint8_t foldedClass(char16_t folded);
    static const std::array<std::uint8_t, 128> asciiClass_;

    void addKey(std::uint32_t key, Candidate c);
    bool matchesAt(QStringView text, qsizetype start, const QString& p) const;
    static std::size_t classify(const char16_t* text, std::size_t count, std::uint8_t* out);

    std::vector<QString> patterns_;
    Compare compare_ = Compare::Folded;
    std::vector<std::uint64_t> bits_;
    std::vector<std::uint32_t> bucketStart_;
    std::vector<Candidate> candidates_;
};

inline bool Scanner::matchesAt(QStringView text, qsizetype start, const QString& p) const {
    if (start < 0 || start + p.size() > text.size())
        return false;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16()) + start;
    const char16_t* q = reinterpret_cast<const char16_t*>(p.utf16());
    if (compare_ == Compare::Exact) {
        for (qsizetype k = 0; k < p.size(); ++k)
            if (t[k] != q[k])
                return false;
    } else {
        for (qsizetype k = 0; k < p.size(); ++k)
            if (foldUpper(t[k]) != q[k])
                return false;
    }
    return true;
}

template <class F>
bool Scanner::scan(QStringView text, F&& onMatch) const {
    if (patterns_.empty())
        return true;
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    std::uint8_t cls[Block + 2];
    const std::uint64_t* bits = bits_.data();
    for (qsizetype base = 0; base < n; base += Block) {
        const qsizetype count = std::min<qsizetype>(Block, n - base);
        const qsizetype withTail = std::min<qsizetype>(count + 2, n - base);
        classify(t + base, std::size_t(withTail), cls);
        for (qsizetype k = withTail; k < count + 2; ++k)
            cls[k] = 0;
        for (qsizetype i = 0; i < count; ++i) {
            const std::uint32_t key = std::uint32_t(cls[i]) | std::uint32_t(cls[i + 1]) << 5 |
                                      std::uint32_t(cls[i + 2]) << 10;
            if (!((bits[key >> 6] >> (key & 63)) & 1))
                continue;
            for (std::uint32_t c = bucketStart_[key]; c < bucketStart_[key + 1]; ++c) {
                const Candidate& cand = candidates_[c];
                const qsizetype start = base + i - cand.offset;
                if (matchesAt(text, start, patterns_[cand.pattern]) &&
                    !onMatch(int(cand.pattern), start))
                    return false;
            }
        }
    }
    return true;
}

} // namespace hv::filter
