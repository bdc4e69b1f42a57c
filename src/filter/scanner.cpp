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

std::size_t Scanner::classify(const char16_t* text, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = text[i];
        out[i] = classOf(u);
    }
    return count;
}

Scanner::Scanner(const QList<QString>& patterns, Compare compare)
    : patterns_(patterns.begin(), patterns.end()), compare_(compare) {
    constexpr std::uint32_t keys = 1u << KeyBits;
    std::vector<std::pair<std::uint32_t, Candidate>> entries;
    // Folded patterns are compared with the folded text as they are; exact ones fold here only
    // to find their class.
    const auto patternClass = [compare](QChar c) {
        return foldedClass(compare == Compare::Folded ? c.unicode() : foldUpper(c.unicode()));
    };
    for (std::uint32_t id = 0; id < patterns_.size(); ++id) {
        const QString& p = patterns_[id];
        std::uint8_t c[3] = {0, 0, 0};
        if (p.size() >= 3) {
            // The rarest trigram of the pattern decides where it can start.
            qsizetype best = 0;
            double bestScore = 1e300;
            for (qsizetype o = 0; o + 3 <= p.size(); ++o) {
                const double score = frequency(patternClass(p[o])) *
                                     frequency(patternClass(p[o + 1])) *
                                     frequency(patternClass(p[o + 2]));
                if (score < bestScore) {
                    bestScore = score;
                    best = o;
                }
            }
            for (int k = 0; k < 3; ++k)
                c[k] = patternClass(p[best + k]);
            entries.push_back({std::uint32_t(c[0] | c[1] << 5 | c[2] << 10),
                               Candidate{id, std::uint32_t(best)}});
            continue;
        }
        // Short patterns leave the rest of the trigram open.
        for (qsizetype k = 0; k < p.size(); ++k)
            c[k] = patternClass(p[k]);
        const std::uint32_t fixed = c[0] | (p.size() > 1 ? c[1] << 5 : 0);
        const std::uint32_t open = p.size() == 1 ? 1024 : 32;
        const int shift = p.size() == 1 ? 5 : 10;
        for (std::uint32_t rest = 0; rest < open; ++rest)
            entries.push_back({fixed | rest << shift, Candidate{id, 0}});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bits_.assign(keys / 64, 0);
    bucketStart_.assign(keys + 1, 0);
    candidates_.reserve(entries.size());
    for (const auto& [key, cand] : entries) {
        bits_[key >> 6] |= std::uint64_t(1) << (key & 63);
        ++bucketStart_[key + 1];
        candidates_.push_back(cand);
    }
    for (std::uint32_t k = 0; k < keys; ++k)
        bucketStart_[k + 1] += bucketStart_[k];
}

} // namespace hv::filter
