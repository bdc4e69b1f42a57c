#include "filter/scanner.h"

#include <algorithm>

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
                                           0.2, 0.8, 4.0, 2.4, 6.7, 7.5, 1.9, 0.1, 6.0,
                                           6.3, 9.1, 2.8, 1.0, 2.4, 0.2, 2.0, 0.1};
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

Scanner::Scanner(const QList<QString>& patterns, Compare compare)
    : patterns_(patterns.begin(), patterns.end()), compare_(compare) {
    // Folded patterns are compared with the folded text as they are; exact ones fold here only
    // to find their class.
    const auto patternClass = [compare](QChar c) {
        return foldedClass(compare == Compare::Folded ? c.unicode() : foldUpper(c.unicode()));
    };
    bits3_.assign((1u << 15) / 64, 0);
    bloom4_.assign((1u << BloomBits) / 64, 0);
    bloom8_.assign((1u << BloomBits) / 64, 0);
    std::vector<std::pair<std::uint64_t, Candidate>> anchors;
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
            if (score < bestScore) {
                bestScore = score;
                best = o;
            }
        }
        std::uint64_t k = 0;
        for (int j = 0; j < fixedLen; ++j)
            k |= std::uint64_t(patternClass(p[best + j])) << (8 * j);
        const std::uint64_t tag = std::uint64_t(run == 4 ? 2 : 3) << 61;
        if (fixedLen == run) {
            anchors.push_back({tag | k, Candidate{id, std::uint32_t(best)}});
        } else {
            for (std::uint64_t rest = 0; rest < 32; ++rest)
                anchors.push_back({tag | k | rest << 24, Candidate{id, std::uint32_t(best)}});
        }
    }
    std::stable_sort(anchors.begin(), anchors.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    keys_.reserve(anchors.size());
    candidates_.reserve(anchors.size());
    for (const auto& [key, cand] : anchors) {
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
        keys_.push_back(key);
        candidates_.push_back(cand);
    }
}

} // namespace hv::filter
