#include "filter/scanner.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace hv::filter {
namespace {

// Class 0 stands for "past the end of the text" and for NUL.
constexpr std::uint8_t BlankClass = 27;
constexpr std::uint8_t DotClass = 28;
constexpr std::uint8_t OtherClass = 29;

constexpr std::array<std::uint8_t, 128> makeAsciiClasses() {
    std::array<std::uint8_t, 128> t{};
    for (int c = 1; c < 128; ++c) {
        if (c >= 'A' && c <= 'Z')
            t[size_t(c)] = std::uint8_t(1 + c - 'A');
        else if (c >= 'a' && c <= 'z')
            t[size_t(c)] = std::uint8_t(1 + c - 'a');
        else if (c == ' ')
            t[size_t(c)] = BlankClass;
        else if (c == '.')
            t[size_t(c)] = DotClass;
        else
            t[size_t(c)] = OtherClass;
    }
    return t;
}

// How often a class turns up in ordinary text, to pick the rarest trigram of a pattern.
double frequency(std::uint8_t cls) {
    static constexpr double letters[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0,
                                           0.2, 0.8, 4.0, 2.4, 6.7,  7.5, 1.9, 0.1, 6.0,
                                           6.3, 9.1, 2.8, 1.0, 2.4,  0.2, 2.0, 0.1};
    if (cls >= 1 && cls <= 26)
        return letters[cls - 1];
    if (cls == BlankClass)
        return 18.0;
    if (cls == OtherClass)
        return 3.0;
    return 1.0;
}

} // namespace

const std::array<std::uint8_t, 128> Scanner::asciiClass_ = makeAsciiClasses();

std::uint8_t Scanner::foldedClass(char16_t f) {
    // A few letters fold into ASCII (dotless i to I).
    if (f < 128)
        return asciiClass_[f];
    return std::uint8_t(30 + ((f ^ (f >> 4)) & 1));
}

void Scanner::classify(const char16_t* text, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = classOf(text[i]);
}

Scanner::Scanner(const QList<QString>& patterns, Compare compare,
                 const std::vector<bool>& afterBlank)
    : patterns_(patterns.begin(), patterns.end()), compare_(compare), afterBlank_(afterBlank) {
    afterBlank_.resize(patterns_.size(), false);
    allAfterBlank_ = !patterns_.empty() &&
                     std::all_of(afterBlank_.begin(), afterBlank_.end(), [](bool b) { return b; });
    windowed_ = WindowFilter::supported();
    std::vector<Anchor> anchors;
    if (windowed_) {
        std::vector<std::uint64_t> shortWindows;
        std::vector<std::uint64_t> longWindows;
        // With thousands of long patterns, one window each probed at every position costs less
        // than two side by side probed at every other one, and words of six units then take a
        // long window too instead of two short ones that ordinary text holds far more often.
        const auto longOnes =
            std::count_if(patterns_.begin(), patterns_.end(), [](const QString& p) {
                return p.size() >= WindowFilter::longPattern(2);
            });
        const int longStride = longOnes > ManyLongPatterns ? 1 : 2;
        std::array<std::vector<std::uint32_t>, 4> shortKeys;
        std::vector<std::uint64_t> midWindows;
        anchorWindows(anchors, shortWindows, longWindows, midWindows, longStride, shortKeys);
        windows_ = WindowFilter(shortWindows, longWindows, longStride, midWindows);
        shorts_ = ShortFilter(shortKeys);
        if (!shortKeys[0].empty() || !shortKeys[1].empty())
            markShortUnits();
    } else {
        bits3_.assign((1u << 15) / 64, 0);
        bloom4_.assign((1u << BloomBits) / 64, 0);
        bloom8_.assign((1u << BloomBits) / 64, 0);
        anchorClasses(anchors);
    }
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(anchors.size());
    candidates_.reserve(anchors.size());
    for (const auto& [key, cand] : anchors) {
        if (!windowed_)
            addClassKey(key);
        keys_.push_back(key);
        candidates_.push_back(cand);
    }
    index();
}

void Scanner::anchorClasses(std::vector<Anchor>& anchors) const {
    // Folded patterns are compared with the folded text as they are; exact ones fold here only
    // to find their class.
    const auto patternClass = [compare = compare_](QChar c) {
        return foldedClass(compare == Compare::Folded ? c.unicode() : foldUpper(c.unicode()));
    };
    for (std::uint32_t id = 0; id < patterns_.size(); ++id) {
        const QString& p = patterns_[id];
        const qsizetype len = p.size();
        if (len < 3) {
            // Short patterns leave the rest of the run open.
            std::uint64_t fixed = patternClass(p[0]);
            if (len == 2)
                fixed |= std::uint64_t(patternClass(p[1])) << 8;
            const int open = len == 1 ? 1024 : 32;
            for (int rest = 0; rest < open; ++rest) {
                const std::uint64_t k = len == 1 ? fixed | std::uint64_t(rest & 31) << 8 |
                                                       std::uint64_t(rest >> 5) << 16
                                                 : fixed | std::uint64_t(rest) << 16;
                anchors.push_back({(std::uint64_t(1) << 61) | k, Candidate{id, 0}});
            }
            continue;
        }
        // Three-unit patterns join the four-unit runs with their last class left open, so the
        // scan needs no third table unless there are still shorter ones.
        const int run = len >= LongRun ? LongRun : 4;
        const qsizetype fixedLen = std::min<qsizetype>(run, len);
        qsizetype best = 0;
        double bestScore = 1e300;
        for (qsizetype o = 0; o + fixedLen <= len; ++o) {
            double score = 1;
            for (int k = 0; k < fixedLen; ++k)
                score *= frequency(patternClass(p[o + k]));
            if (score <= bestScore) {
                bestScore = score;
                best = o;
            }
        }
        std::uint64_t k = 0;
        for (int j = 0; j < fixedLen; ++j)
            k |= std::uint64_t(patternClass(p[best + j])) << (8 * j);
        const std::uint64_t tag = std::uint64_t(run == 4 ? 2 : 3) << 61;
        if (fixedLen == run) {
            anchors.push_back({tag | k, Candidate{id, std::int32_t(best)}});
        } else {
            for (std::uint64_t rest = 0; rest < 32; ++rest)
                anchors.push_back({tag | k | rest << 24, Candidate{id, std::int32_t(best)}});
        }
    }
}

void Scanner::addClassKey(std::uint64_t key) {
    const std::uint64_t k = key & ~(std::uint64_t(3) << 61);
    switch (key >> 61) {
    case 1: {
        const std::uint32_t i = key3(k);
        bits3_[i >> 6] |= std::uint64_t(1) << (i & 63);
        has3_ = true;
        break;
    }
    case 2:
        bloomAdd(bloom4_, mix(k));
        has4_ = true;
        break;
    default:
        bloomAdd(bloom8_, mix(k));
        has8_ = true;
    }
}

void Scanner::markShortUnits() {
    constexpr std::size_t Units = 0x10000;
    std::vector<std::uint64_t> firsts(Units / 64, 0);
    for (const QString& p : patterns_)
        if (p.size() <= 2)
            firsts[p[0].unicode() >> 6] |= std::uint64_t(1) << (p[0].unicode() & 63);
    shortUnits_.assign(Units / 64, 0);
    for (std::size_t u = 0; u < Units; ++u) {
        const char16_t c = compare_ == Compare::Folded ? foldUpper(char16_t(u)) : char16_t(u);
        if ((firsts[c >> 6] >> (c & 63)) & 1)
            shortUnits_[u >> 6] |= std::uint64_t(1) << (u & 63);
    }
}

void Scanner::anchorWindows(std::vector<Anchor>& anchors, std::vector<std::uint64_t>& shortWindows,
                            std::vector<std::uint64_t>& longWindows,
                            std::vector<std::uint64_t>& midWindows, int longStride,
                            std::array<std::vector<std::uint32_t>, 4>& shortKeys) const {
    // The bytes of all patterns side by side, so that a window is one load.
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> startOf(patterns_.size());
    for (std::size_t id = 0; id < patterns_.size(); ++id) {
        startOf[id] = bytes.size();
        for (QChar c : patterns_[id])
            bytes.push_back(foldedByte(c));
    }
    bytes.resize(bytes.size() + sizeof(std::uint64_t));
    const auto windowOf = [&](std::size_t id, qsizetype at, int run) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + startOf[id] + std::size_t(at), sizeof w);
        return run == 8 ? w : w & ((std::uint64_t(1) << (8 * run)) - 1);
    };
    const auto isLong = [longStride](qsizetype len) {
        return len >= WindowFilter::longPattern(longStride);
    };
    // A window that many patterns share is likely common in text too: the anchor of a pattern
    // is the window it shares with the fewest others, and of those the last, for words that
    // grow from one stem share their beginnings far more than their endings. When long
    // windows are looked for at every other position, a long anchor is two side by side.
    struct Window {
        std::uint64_t key;
        std::uint32_t pattern;
        std::uint32_t at; // in shared
    };
    std::vector<Window> windows;
    std::vector<std::uint32_t> firstWindow(patterns_.size());
    for (std::uint32_t id = 0; id < patterns_.size(); ++id) {
        const qsizetype len = patterns_[id].size();
        const bool longOne = isLong(len);
        const int run = longOne ? WindowFilter::LongRun : WindowFilter::ShortRun;
        firstWindow[id] = std::uint32_t(windows.size());
        for (qsizetype o = 0; o + run <= len; ++o)
            windows.push_back({windowOf(id, o, run) | (longOne ? LongTag : ShortTag), id,
                               std::uint32_t(windows.size())});
    }
    // How many patterns hold each window, for window o of pattern id at firstWindow[id] + o.
    std::vector<std::uint32_t> shared(windows.size());
    std::sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
        return a.key != b.key ? a.key < b.key : a.pattern < b.pattern;
    });
    for (std::size_t i = 0; i < windows.size();) {
        std::size_t end = i;
        std::uint32_t holders = 0;
        for (; end < windows.size() && windows[end].key == windows[i].key; ++end)
            holders += end == i || windows[end].pattern != windows[end - 1].pattern;
        for (; i < end; ++i)
            shared[windows[i].at] = holders;
    }
    // A long window probed at every position sits in the Bloom words of its first four bytes and
    // of the four after its first; four bytes that many patterns hold are common in text too, and
    // would fill those words. How many patterns hold four bytes, roughly (by a hash of them):
    std::vector<std::uint16_t> fours;
    const auto fourOf = [&](std::size_t id, qsizetype at) {
        return std::uint32_t(windowOf(id, at, 4)) * 0x9E3779B1u >> 16;
    };
    if (longStride == 1) {
        fours.assign(std::size_t(1) << 16, 0);
        for (std::uint32_t id = 0; id < patterns_.size(); ++id)
            for (qsizetype o = 0; o + 4 <= patterns_[id].size(); ++o) {
                std::uint16_t& n = fours[fourOf(id, o)];
                n = std::uint16_t(std::min(n + 1, 0xFFFF));
            }
    }
    for (std::uint32_t id = 0; id < patterns_.size(); ++id) {
        const qsizetype len = patterns_[id].size();
        if (len <= 2) {
            // Too short for a window: found on its bytes at any position by ShortFilter.
            const std::uint32_t key = std::uint32_t(windowOf(id, 0, int(len)));
            shortKeys[size_t(len - 1)].push_back(key);
            anchors.push_back({(len == 1 ? SingleTag : PairTag) | key, Candidate{id, 0}});
            continue;
        }
        if (len == WindowFilter::MidRun && longStride == 1) {
            // Looked for at every position as the long ones are: one window, the whole word,
            // rather than two of four bytes that ordinary text holds far more often.
            const std::uint64_t w = windowOf(id, 0, WindowFilter::MidRun);
            midWindows.push_back(w);
            anchors.push_back({w | MidTag, Candidate{id, 0}});
            continue;
        }
        if (len < WindowFilter::ShortRun + WindowFilter::ShortStride - 1) {
            // Too short for two short windows side by side: one window at the start of the
            // pattern and one a unit before it, the bytes outside the pattern left open (any
            // byte the text or its padding can hold).
            for (int before = 0; before < WindowFilter::ShortStride; ++before) {
                std::uint64_t fixed = 0;
                int open = -1;
                for (int k = 0; k < WindowFilter::ShortRun; ++k) {
                    if (k - before >= 0 && k - before < len)
                        fixed |= std::uint64_t(bytes[startOf[id] + std::size_t(k - before)])
                                 << (8 * k);
                    else
                        open = k;
                }
                for (int v = 0; v < (open < 0 ? 1 : WindowFilter::ByteValues); ++v) {
                    const std::uint64_t w =
                        open < 0 ? fixed
                                 : fixed | std::uint64_t(WindowFilter::byteValue(v)) << (8 * open);
                    shortWindows.push_back(w);
                    anchors.push_back({w | ShortTag, Candidate{id, -before}});
                }
            }
            continue;
        }
        const bool longOne = isLong(len);
        const int run = longOne ? WindowFilter::LongRun : WindowFilter::ShortRun;
        const int span = longOne ? longStride : WindowFilter::ShortStride;
        const std::uint64_t tag = longOne ? LongTag : ShortTag;
        qsizetype best = 0;
        std::uint64_t bestShared = UINT64_MAX;
        for (qsizetype o = 0; o + run + span - 1 <= len; ++o) {
            std::uint64_t holders = 0;
            for (int j = 0; j < span; ++j)
                holders += shared[firstWindow[id] + std::size_t(o + j)];
            if (longOne && longStride == 1)
                holders = holders << 32 | (fours[fourOf(id, o)] + fours[fourOf(id, o + 1)]);
            if (holders <= bestShared) {
                bestShared = holders;
                best = o;
            }
        }
        for (int j = 0; j < span; ++j) {
            const std::uint64_t w = windowOf(id, best + j, run);
            (longOne ? longWindows : shortWindows).push_back(w);
            anchors.push_back({w | tag, Candidate{id, std::int32_t(best + j)}});
        }
    }
}

void Scanner::index() {
    std::vector<std::uint32_t> unitsOf(patterns_.size());
    for (std::size_t id = 0; id < patterns_.size(); ++id) {
        unitsOf[id] = std::uint32_t(units_.size());
        const QString& p = patterns_[id];
        units_.insert(units_.end(), reinterpret_cast<const char16_t*>(p.utf16()),
                      reinterpret_cast<const char16_t*>(p.utf16()) + p.size());
    }
    std::size_t distinct = 0;
    if (windowed_)
        near_.reserve(keys_.size());
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        distinct += i == 0 || keys_[i] != keys_[i - 1];
        Candidate& c = candidates_[i];
        c.units = unitsOf[c.pattern];
        c.length = std::uint32_t(patterns_[c.pattern].size()) & 0x7FFFFFFFu;
        c.afterBlank = afterBlank_[c.pattern] ? 1 : 0;
        if (windowed_) {
            const QString& p = patterns_[c.pattern];
            Near& near = near_.emplace_back();
            for (int k = 0; k < int(near.size()); ++k) {
                const qsizetype at = c.offset - NearBefore + k;
                near[size_t(k)] = at >= 0 && at < p.size() ? foldedByte(p[at]) : OutsideByte;
            }
        }
    }
    int bits = 4;
    while ((std::size_t(1) << bits) < 2 * distinct)
        ++bits;
    slots_.assign(std::size_t(1) << bits, Slot{});
    slotShift_ = 64 - bits;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (i > 0 && keys_[i] == keys_[i - 1]) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < keys_.size() && keys_[end] == keys_[i])
            ++end;
        std::int32_t nearBlank = INT32_MAX;
        std::int32_t farBlank = 0;
        for (std::size_t j = i; j < end; ++j) {
            const std::int32_t distance = candidates_[j].offset + 1;
            if (!candidates_[j].afterBlank || distance < 1) {
                nearBlank = 0;
                farBlank = 0;
                break;
            }
            nearBlank = std::min(nearBlank, distance);
            farBlank = std::max(farBlank, distance);
        }
        for (std::size_t j = i; j < end; ++j)
            if (candidates_[j].afterBlank)
                farthestBlank_ = std::max(farthestBlank_, candidates_[j].offset + 1);
        std::size_t s = slotOf(keys_[i]);
        while (slots_[s].count != 0)
            s = (s + 1) & mask;
        slots_[s] = Slot{keys_[i], std::uint32_t(i), std::uint32_t(end - i), nearBlank, farBlank};
    }
    keys_.clear();
    keys_.shrink_to_fit();
}

bool Scanner::mayFollowBlank(QStringView text, qsizetype at, const Slot& slot,
                             const std::uint8_t* folded, Blanks& blanks) const {
    const qsizetype from = at - slot.farBlank;
    const qsizetype to = at - slot.nearBlank;
    if (from < 0)
        return true;
    // A short stretch is looked at directly; the table of last blanks pays only for long ones.
    if (to - from < 32)
        return blankWithin(text, from, to + 1);
    const qsizetype base = blanks.base;
    if (!blanks.ready) {
        // Blanks fold to byte 0x20 (so do NUL and the padding, which only lets more through).
        const std::uint8_t* bytes = folded - (at - base);
        qsizetype before = base - farthestBlank_ - 1;
        for (qsizetype k = base - 1; k > before && k >= 0; --k) {
            if (text[k] == QChar(u' ')) {
                before = k;
                break;
            }
        }
        blanks.before = before;
        const qsizetype count = std::min<qsizetype>(WindowBlock, text.size() - base);
        std::int32_t last = std::int32_t(before - base);
        for (qsizetype i = 0; i < count; ++i) {
            if (bytes[i] == 0x20)
                last = std::int32_t(i);
            blanks.last[i] = last;
        }
        blanks.ready = true;
    }
    qsizetype lastBlank;
    if (to >= base)
        lastBlank = base + blanks.last[to - base];
    else if (to >= blanks.before)
        lastBlank = blanks.before;
    else
        return true;
    return lastBlank >= from;
}

} // namespace hv::filter
