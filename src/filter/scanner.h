#pragma once

#include "filter/casefold.h"
#include "filter/prefilter.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hv::filter {

// Finds every occurrence of a set of patterns in a UTF-16 text in one pass. Where the processor
// allows, each pattern of three units or more is anchored on a window of 4 to 6 folded bytes and
// WindowFilter sifts the text in vector registers; shorter ones are looked for beside it on their
// bytes by ShortFilter. Otherwise each text unit is
// reduced to one of 32 classes (a case-folded letter, blank, dot, other ASCII, non-ASCII) and each
// pattern is anchored on the run of classes, 3, 4 or 6 long, that is rarest in ordinary text; a
// bit table per run length (a small Bloom filter for the longer runs) lets almost every position
// pass with a few instructions. Either way only the rest are looked up and compared in full.
class Scanner {
public:
    enum class Compare { Folded, Exact };

    Scanner() = default;
    // Patterns of the Folded kind must already be folded with foldUpper; none may be empty.
    // Occurrences of a pattern marked in afterBlank are reported only at the start of the text or
    // after a blank, which is checked before the pattern is compared.
    Scanner(const QList<QString>& patterns, Compare compare,
            const std::vector<bool>& afterBlank = {});

    bool isEmpty() const { return patterns_.empty(); }
    const QString& pattern(int id) const { return patterns_[size_t(id)]; }

    // Calls onMatch(patternId, start) for every occurrence, in no particular order, until it
    // returns false. Returns false when stopped.
    template <class F> bool scan(QStringView text, F&& onMatch) const;

    // The class of a text unit: that of its folded form, so units that fold alike share it.
    static std::uint8_t classOf(char16_t unit) {
        return unit < 128 ? asciiClass_[unit] : foldedClass(foldUpper(unit));
    }

private:
    struct Candidate {
        std::uint32_t pattern;
        std::int32_t offset;     // of the anchor in the pattern; before it when negative
        std::uint32_t units = 0; // where the pattern starts in units_
        std::uint32_t length : 31 = 0;
        std::uint32_t afterBlank : 1 = 0;
    };
    // Windowed scans, per candidate: the folded bytes of its pattern in the sixteen that start
    // NearBefore before the anchor, OutsideByte where the pattern is not. The text's folded
    // bytes must match them before its units are compared, which turns away most windows that
    // occur in text without their pattern; kept apart from the candidates, and small, so that
    // the check seldom waits for memory.
    using Near = std::array<std::uint8_t, 16>;
    static constexpr int NearBefore = 4;
    // No folded byte has the top bit set.
    static constexpr std::uint8_t OutsideByte = 0x80;
    // The candidates of one anchor key; none when count is 0. When all of them must follow a
    // blank, that blank lies nearBlank to farBlank units before the anchor (else both are 0), so
    // one look at where the last blank was turns them all away in text without blanks.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::int32_t nearBlank = 0;
        std::int32_t farBlank = 0;
    };
    // Where the last blank before each unit of a window block was, found when first needed.
    struct Blanks {
        qsizetype base = 0;
        qsizetype before = 0; // the last blank before base, or a unit before any the slots reach
        bool ready = false;
        std::int32_t last[2048];
    };
    static constexpr int Block = 4096;
    static constexpr int WindowBlock = 2048;
    static constexpr std::uint64_t ShortTag = std::uint64_t(1) << 60;
    static constexpr std::uint64_t LongTag = std::uint64_t(2) << 60;
    static constexpr std::uint64_t SingleTag = std::uint64_t(3) << 60;
    static constexpr std::uint64_t PairTag = std::uint64_t(4) << 60;
    static constexpr std::uint64_t MidTag = std::uint64_t(5) << 60;
    static constexpr int ManyLongPatterns = 2000;
    static constexpr int Lookahead = 8;
    // Folded bytes kept before and after a window block: enough for any Near, and for the
    // eight a window's key is read from.
    static constexpr int FoldBehind = 16;
    static constexpr int FoldAhead = 24;
    static_assert(FoldBehind >= NearBefore && FoldAhead >= 16 - NearBefore && FoldAhead >= 8);
    static constexpr int BloomBits = 18;
    static constexpr int LongRun = 6;
    static constexpr std::uint64_t LongMask = (std::uint64_t(1) << (8 * LongRun)) - 1;

    static std::uint8_t foldedClass(char16_t folded);
    static const std::array<std::uint8_t, 128> asciiClass_;
    static void classify(const char16_t* text, std::size_t count, std::uint8_t* out);

    static std::uint32_t key3(std::uint64_t w) {
        return std::uint32_t((w & 0x1F) | ((w >> 3) & 0x3E0) | ((w >> 6) & 0x7C00));
    }
    static std::uint64_t mix(std::uint64_t k) { return k * 0x9E3779B97F4A7C15ull; }
    // Two bits of one word: a blocked Bloom filter.
    static bool bloomHas(const std::uint64_t* bloom, std::uint64_t h) {
        const std::uint64_t word = bloom[h >> (64 - (BloomBits - 6))];
        const std::uint64_t bits =
            (std::uint64_t(1) << (h & 63)) | (std::uint64_t(1) << ((h >> 6) & 63));
        return (word & bits) == bits;
    }
    static void bloomAdd(std::vector<std::uint64_t>& bloom, std::uint64_t h) {
        bloom[h >> (64 - (BloomBits - 6))] |=
            (std::uint64_t(1) << (h & 63)) | (std::uint64_t(1) << ((h >> 6) & 63));
    }

    using Anchor = std::pair<std::uint64_t, Candidate>;
    void markShortUnits();
    void anchorClasses(std::vector<Anchor>& anchors) const;
    void anchorWindows(std::vector<Anchor>& anchors, std::vector<std::uint64_t>& shortWindows,
                       std::vector<std::uint64_t>& longWindows,
                       std::vector<std::uint64_t>& midWindows, int longStride,
                       std::array<std::vector<std::uint32_t>, 4>& shortKeys) const;
    void addClassKey(std::uint64_t key);
    void index();

    bool matchesAt(QStringView text, qsizetype start, const Candidate& c) const;
    static bool blankWithin(QStringView text, qsizetype from, qsizetype to) {
        for (qsizetype k = std::max<qsizetype>(0, from); k < to; ++k)
            if (text[k] == QChar(u' '))
                return true;
        return false;
    }
    static bool followsBlank(QStringView text, qsizetype start) {
        return start <= 0 || text[start - 1] == QChar(u' ');
    }
    bool mayFollowBlank(QStringView text, qsizetype at, const Slot& slot,
                        const std::uint8_t* folded, Blanks& blanks) const;
    // The byte of a pattern's unit that the text's folded bytes must hold where it occurs.
    std::uint8_t foldedByte(QChar c) const {
        return compare_ == Compare::Folded ? WindowFilter::byteOfFolded(c.unicode())
                                           : WindowFilter::byteOf(c.unicode());
    }
    const Slot* findSlot(std::uint64_t key) const;
    std::size_t slotOf(std::uint64_t key) const { return std::size_t(mix(key) >> slotShift_); }
    template <class F> bool scanWindows(QStringView text, F& onMatch) const;
    template <bool Short, bool Mid, bool Long, class F>
    bool scanBlock(QStringView text, qsizetype base, const std::uint8_t* cls, qsizetype count,
                   F& onMatch) const;
    template <class F>
    bool verify(QStringView text, qsizetype at, std::uint64_t key, F& onMatch) const;
    template <class F>
    bool verifyWindow(QStringView text, qsizetype at, const std::uint8_t* folded, std::uint64_t key,
                      Blanks& blanks, F& onMatch) const;
    static bool nearMatches(const std::uint8_t* folded, const Near& near);

    std::vector<QString> patterns_;
    Compare compare_ = Compare::Folded;
    std::vector<std::uint64_t> bits3_; // direct: 15-bit keys of three classes
    std::vector<std::uint64_t> bloom4_;
    std::vector<std::uint64_t> bloom8_;
    bool has3_ = false;
    bool has4_ = false;
    bool has8_ = false;
    // Anchor keys while building, sorted: the kind of run in the top bits, then its bytes.
    std::vector<std::uint64_t> keys_;
    std::vector<Candidate> candidates_;
    std::vector<Near> near_; // windowed scans: of each candidate
    // Open addressing from a key to its candidates; all patterns' units side by side.
    std::vector<Slot> slots_;
    std::vector<char16_t> units_;
    std::vector<bool> afterBlank_;
    bool allAfterBlank_ = false;
    std::int32_t farthestBlank_ = 0; // the farthest a blank may lie before an anchor
    int slotShift_ = 64;
    bool windowed_ = false;
    WindowFilter windows_;
    ShortFilter shorts_;
    // Bit u set when text unit u can start a pattern of one or two units. Such a pattern's byte
    // is shared by units of other scripts (each byte stands for units 64 apart), so its
    // candidates are checked on the unit itself before they are looked up.
    std::vector<std::uint64_t> shortUnits_;
};

inline bool Scanner::matchesAt(QStringView text, qsizetype start, const Candidate& c) const {
    if (start < 0 || start + qsizetype(c.length) > text.size())
        return false;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16()) + start;
    const char16_t* q = units_.data() + c.units;
    if (compare_ == Compare::Exact) {
        for (std::uint32_t k = 0; k < c.length; ++k)
            if (t[k] != q[k])
                return false;
    } else {
        for (std::uint32_t k = 0; k < c.length; ++k)
            if (foldUpper(t[k]) != q[k])
                return false;
    }
    return true;
}

inline const Scanner::Slot* Scanner::findSlot(std::uint64_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = slotOf(key);
    while (slots_[s].key != key) {
        if (slots_[s].count == 0)
            return nullptr;
        s = (s + 1) & mask;
    }
    return &slots_[s];
}

template <class F>
bool Scanner::verify(QStringView text, qsizetype at, std::uint64_t key, F& onMatch) const {
    const Slot* slot = findSlot(key);
    if (!slot)
        return true;
    for (std::uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        const Candidate& cand = candidates_[i];
        const qsizetype start = at - cand.offset;
        if ((!cand.afterBlank || followsBlank(text, start)) && matchesAt(text, start, cand) &&
            !onMatch(int(cand.pattern), start))
            return false;
    }
    return true;
}

// folded: the folded byte of the anchor's first unit.
inline bool Scanner::nearMatches(const std::uint8_t* folded, const Near& near) {
    std::uint64_t t[2];
    std::uint64_t h[2];
    std::memcpy(t, folded - NearBefore, sizeof t);
    std::memcpy(h, near.data(), sizeof h);
    const auto outside = [](std::uint64_t n) {
        const std::uint64_t top = n & 0x8080808080808080ull;
        return top | (top - (top >> 7)); // each OutsideByte spread to 0xFF
    };
    return (((t[0] ^ h[0]) & ~outside(h[0])) | ((t[1] ^ h[1]) & ~outside(h[1]))) == 0;
}

// folded: the folded byte of the unit at, with FoldBehind bytes before and FoldAhead after.
template <class F>
bool Scanner::verifyWindow(QStringView text, qsizetype at, const std::uint8_t* folded,
                           std::uint64_t key, Blanks& blanks, F& onMatch) const {
    const Slot* slot = findSlot(key);
    if (!slot || (slot->nearBlank > 0 && !mayFollowBlank(text, at, *slot, folded, blanks)))
        return true;
    for (std::uint32_t i = slot->first; i < slot->first + slot->count; ++i) {
        if (!nearMatches(folded, near_[i]))
            continue;
        const Candidate& cand = candidates_[i];
        const qsizetype start = at - cand.offset;
        if ((!cand.afterBlank || followsBlank(text, start)) && matchesAt(text, start, cand) &&
            !onMatch(int(cand.pattern), start))
            return false;
    }
    return true;
}

template <bool Short, bool Mid, bool Long, class F>
bool Scanner::scanBlock(QStringView text, qsizetype base, const std::uint8_t* cls, qsizetype count,
                        F& onMatch) const {
    constexpr std::uint64_t Tag3 = std::uint64_t(1) << 61;
    constexpr std::uint64_t Tag4 = std::uint64_t(2) << 61;
    constexpr std::uint64_t Tag8 = std::uint64_t(3) << 61;
    const std::uint64_t* bits3 = bits3_.data();
    const std::uint64_t* bloom4 = bloom4_.data();
    const std::uint64_t* bloom8 = bloom8_.data();
    for (qsizetype i = 0; i < count; ++i) {
        std::uint64_t w;
        std::memcpy(&w, cls + i, sizeof w);
        if constexpr (Short) {
            const std::uint32_t k = key3(w);
            if (((bits3[k >> 6] >> (k & 63)) & 1) &&
                !verify(text, base + i, Tag3 | (w & 0xFFFFFF), onMatch))
                return false;
        }
        if constexpr (Mid) {
            if (bloomHas(bloom4, mix(w & 0xFFFFFFFF)) &&
                !verify(text, base + i, Tag4 | (w & 0xFFFFFFFF), onMatch))
                return false;
        }
        if constexpr (Long) {
            if (bloomHas(bloom8, mix(w & LongMask)) &&
                !verify(text, base + i, Tag8 | (w & LongMask), onMatch))
                return false;
        }
    }
    return true;
}

template <class F> bool Scanner::scanWindows(QStringView text, F& onMatch) const {
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    // The block's folded bytes start at FoldBehind; before the text they are padding.
    alignas(64) std::uint8_t buffer[FoldBehind + WindowBlock + FoldAhead + WindowFilter::Pad];
    std::uint8_t* const bytes = buffer + FoldBehind;
    std::memset(buffer, WindowFilter::PadByte, FoldBehind);
    std::uint32_t found[3 * WindowBlock];
    Blanks blanks;
    static_assert(sizeof blanks.last / sizeof blanks.last[0] == WindowBlock);
    for (qsizetype base = 0; base < n; base += WindowBlock) {
        blanks.base = base;
        blanks.ready = false;
        const qsizetype count = std::min<qsizetype>(WindowBlock, n - base);
        const qsizetype filled = std::min<qsizetype>(count + FoldAhead, n - base);
        if (base == 0)
            WindowFilter::fold(t, std::size_t(filled), bytes);
        else
            WindowFilter::fold(t + base - FoldBehind, std::size_t(filled + FoldBehind), buffer);
        // Where every pattern must follow a blank, a stretch without one holds none of them.
        if (allAfterBlank_ && base > 0 && !std::memchr(bytes, 0x20, std::size_t(count)) &&
            !blankWithin(text, base - farthestBlank_, base))
            continue;
        const std::size_t hits = windows_.find(bytes, std::size_t(count), found);
        // A few at a time: their slots are fetched from memory together.
        constexpr std::size_t Batch = 8;
        for (std::size_t j = 0; j < hits; j += Batch) {
            const std::size_t batch = std::min(Batch, hits - j);
            std::uint64_t keys[Batch];
            for (std::size_t k = 0; k < batch; ++k) {
                std::uint64_t w;
                std::memcpy(&w, bytes + (found[j + k] >> 2), sizeof w);
                static constexpr std::uint64_t Masks[3] = {0xFFFFFFFF, 0xFFFFFFFFFFFF,
                                                           0xFFFFFFFFFF};
                static constexpr std::uint64_t Tags[3] = {ShortTag, LongTag, MidTag};
                keys[k] = (w & Masks[found[j + k] & 3]) | Tags[found[j + k] & 3];
                __builtin_prefetch(&slots_[slotOf(keys[k])]);
            }
            for (std::size_t k = 0; k < batch; ++k) {
                const std::uint32_t at = found[j + k] >> 2;
                if (!verifyWindow(text, base + at, bytes + at, keys[k], blanks, onMatch))
                    return false;
            }
        }
        if (shorts_.empty())
            continue;
        const std::size_t shortHits = shorts_.find(bytes, std::size_t(count), found);
        for (std::size_t j = 0; j < shortHits; ++j) {
            const std::uint32_t at = found[j] >> 3;
            const std::uint32_t kinds = found[j] & 7;
            const std::uint8_t* b = bytes + at;
            if (!(kinds & (ShortFilter::Single | ShortFilter::Pair)))
                continue;
            // A byte stands for units of other scripts too: the unit itself tells first.
            const char16_t unit = t[base + at];
            if (!((shortUnits_[unit >> 6] >> (unit & 63)) & 1))
                continue;
            if ((kinds & ShortFilter::Single) &&
                !verifyWindow(text, base + at, b, SingleTag | b[0], blanks, onMatch))
                return false;
            if ((kinds & ShortFilter::Pair) &&
                !verifyWindow(text, base + at, b, PairTag | b[0] | std::uint64_t(b[1]) << 8, blanks,
                              onMatch))
                return false;
        }
    }
    return true;
}

template <class F> bool Scanner::scan(QStringView text, F&& onMatch) const {
    if (patterns_.empty())
        return true;
    if (windowed_)
        return scanWindows(text, onMatch);
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.utf16());
    alignas(64) std::uint8_t cls[Block + Lookahead];
    for (qsizetype base = 0; base < n; base += Block) {
        const qsizetype count = std::min<qsizetype>(Block, n - base);
        const qsizetype filled = std::min<qsizetype>(count + Lookahead, n - base);
        classify(t + base, std::size_t(filled), cls);
        std::memset(cls + filled, 0, std::size_t(Block + Lookahead - filled));
        bool go;
        if (has3_)
            go = scanBlock<true, true, true>(text, base, cls, count, onMatch);
        else if (has4_ && has8_)
            go = scanBlock<false, true, true>(text, base, cls, count, onMatch);
        else if (has4_)
            go = scanBlock<false, true, false>(text, base, cls, count, onMatch);
        else
            go = scanBlock<false, false, true>(text, base, cls, count, onMatch);
        if (!go)
            return false;
    }
    return true;
}

} // namespace hv::filter
