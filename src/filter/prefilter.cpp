#include "filter/prefilter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HV_FILTER_X86 1
#endif

namespace hv::filter {
namespace {

using Table = WindowFilter::Table;

// The vector code below computes exactly these, eight or sixteen at a time.
constexpr std::uint32_t ShortMul = 0x9E3779B1u;
constexpr std::uint32_t LongMul0 = 0x85EBCA77u;
constexpr std::uint32_t LongMul3 = 0xC2B2AE3Du;
constexpr std::uint32_t BitMul = 0x27D4EB2Fu;
// 32 KiB a table: a lookup stays in the first-level cache.
constexpr int MaxWordBits = 13;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t hashShort(std::uint32_t d0) { return d0 * ShortMul; }
std::uint32_t hashLong(std::uint32_t d0, std::uint32_t d3) { return d0 * LongMul0 + d3 * LongMul3; }

// Two bits of one word: the word from the hash's top bits, the bits from a second mix.
std::uint32_t bitsOf(std::uint32_t h) {
    const std::uint32_t g = h * BitMul;
    return (std::uint32_t(1) << (g >> 27)) | (std::uint32_t(1) << ((g >> 22) & 31));
}

bool probe(const Table& t, std::uint32_t h) {
    const std::uint32_t bits = bitsOf(h);
    return (t.words[h >> t.shift] & bits) == bits;
}

Table makeTable(const std::vector<std::uint32_t>& hashes) {
    Table t;
    if (hashes.empty())
        return t;
    int wordBits = 4;
    while (wordBits < MaxWordBits && (std::size_t(1) << wordBits) < hashes.size())
        ++wordBits;
    t.words.assign(std::size_t(1) << wordBits, 0);
    t.shift = 32 - wordBits;
    for (std::uint32_t h : hashes)
        t.words[h >> t.shift] |= bitsOf(h);
    return t;
}

void foldScalar(const char16_t* text, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i)
        out[i] = WindowFilter::byteOf(text[i]);
}

#ifdef HV_FILTER_X86

__attribute__((target("avx2"))) void foldAvx2(const char16_t* text, std::size_t count,
                                              std::uint8_t* out) {
    const __m256i nonAscii = _mm256_set1_epi16(short(0xFF80));
    const __m256i lower = _mm256_set1_epi8(0x20);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), nonAscii)) {
            foldScalar(text + i, 32, out + i);
            continue;
        }
        // packus interleaves the lanes; the permute puts the units back in order.
        __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(p, lower));
    }
    foldScalar(text + i, count - i, out + i);
}

struct Avx2Probe {
    const std::uint32_t* words;
    __m128i shift;
};

__attribute__((target("avx2"))) inline unsigned probe8(const Avx2Probe& t, __m256i h) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i idx = _mm256_srl_epi32(h, t.shift);
    const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.words), idx, 4);
    const __m256i g = _mm256_mullo_epi32(h, _mm256_set1_epi32(int(BitMul)));
    const __m256i b1 = _mm256_srli_epi32(g, 27);
    const __m256i b2 = _mm256_and_si256(_mm256_srli_epi32(g, 22), _mm256_set1_epi32(31));
    const __m256i m = _mm256_or_si256(_mm256_sllv_epi32(one, b1), _mm256_sllv_epi32(one, b2));
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(w, m), m);
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
}

inline std::size_t emit(unsigned shortHits, unsigned longHits, std::size_t base, std::size_t count,
                        std::uint32_t* out) {
    std::size_t n = 0;
    for (unsigned all = shortHits | longHits; all; all &= all - 1) {
        const unsigned j = unsigned(__builtin_ctz(all));
        const std::size_t p = base + j;
        if (p >= count)
            break;
        if (shortHits >> j & 1)
            out[n++] = std::uint32_t(p << 1);
        if (longHits >> j & 1)
            out[n++] = std::uint32_t(p << 1 | 1);
    }
    return n;
}

template <bool Short, bool Long>
__attribute__((target("avx2"))) std::size_t findAvx2(const Table& st, const Table& lt,
                                                     const std::uint8_t* bytes, std::size_t count,
                                                     std::uint32_t* out) {
    // Lane 0 holds bytes from p, lane 1 from p + 4: windows of positions p..p+3 and p+4..p+7.
    const __m256i at0 = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 0, 1, 2,
                                         3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6);
    const __m256i at3 = _mm256_setr_epi8(3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 3, 4, 5,
                                         6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9);
    const Avx2Probe sp{st.words.data(), _mm_cvtsi32_si128(st.shift)};
    const Avx2Probe lp{lt.words.data(), _mm_cvtsi32_si128(lt.shift)};
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 4));
        const __m256i ab = _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
        const __m256i d0 = _mm256_shuffle_epi8(ab, at0);
        unsigned s = 0;
        unsigned l = 0;
        if constexpr (Short)
            s = probe8(sp, _mm256_mullo_epi32(d0, _mm256_set1_epi32(int(ShortMul))));
        if constexpr (Long) {
            const __m256i d3 = _mm256_shuffle_epi8(ab, at3);
            const __m256i h = _mm256_add_epi32(_mm256_mullo_epi32(d0, _mm256_set1_epi32(int(LongMul0))),
                                               _mm256_mullo_epi32(d3, _mm256_set1_epi32(int(LongMul3))));
            l = probe8(lp, h);
        }
        if (s | l) [[unlikely]]
            n += emit(s, l, i, count, out + n);
    }
    return n;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

#endif

} // namespace

bool WindowFilter::supported() {
#ifdef HV_FILTER_X86
    return haveAvx2();
#else
    return false;
#endif
}

void WindowFilter::fold(const char16_t* text, std::size_t count, std::uint8_t* out) {
#ifdef HV_FILTER_X86
    if (haveAvx2())
        foldAvx2(text, count, out);
    else
#endif
        foldScalar(text, count, out);
    std::memset(out + count, PadByte, Pad);
}

WindowFilter::WindowFilter(const std::vector<std::uint64_t>& shortWindows,
                           const std::vector<std::uint64_t>& longWindows) {
    std::vector<std::uint32_t> hashes;
    hashes.reserve(std::max(shortWindows.size(), longWindows.size()));
    for (std::uint64_t w : shortWindows)
        hashes.push_back(hashShort(std::uint32_t(w)));
    short_ = makeTable(hashes);
    hashes.clear();
    for (std::uint64_t w : longWindows)
        hashes.push_back(hashLong(std::uint32_t(w), std::uint32_t(w >> 24)));
    long_ = makeTable(hashes);
}

std::size_t WindowFilter::findScalar(const std::uint8_t* bytes, std::size_t count,
                                     std::uint32_t* out) const {
    std::size_t n = 0;
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint32_t d0 = load32(bytes + p);
        if (!short_.empty() && probe(short_, hashShort(d0)))
            out[n++] = std::uint32_t(p << 1);
        if (!long_.empty() && probe(long_, hashLong(d0, load32(bytes + p + 3))))
            out[n++] = std::uint32_t(p << 1 | 1);
    }
    return n;
}

std::size_t WindowFilter::find(const std::uint8_t* bytes, std::size_t count,
                               std::uint32_t* out) const {
#ifdef HV_FILTER_X86
    if (haveAvx2()) {
        if (!short_.empty() && !long_.empty())
            return findAvx2<true, true>(short_, long_, bytes, count, out);
        if (!long_.empty())
            return findAvx2<false, true>(short_, long_, bytes, count, out);
        if (!short_.empty())
            return findAvx2<true, false>(short_, long_, bytes, count, out);
        return 0;
    }
#endif
    return findScalar(bytes, count, out);
}

} // namespace hv::filter
