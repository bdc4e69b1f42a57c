#include "filter/prefilter.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HV_FILTER_X86 1
#endif

namespace hv::filter {
namespace {

using Table = WindowFilter::Table;
constexpr int ShortStride = WindowFilter::ShortStride;

// The vector code below computes exactly these, eight or sixteen at a time.
constexpr std::uint32_t ShortMul = 0x9E3779B1u;
constexpr std::uint32_t LongMul0 = 0x85EBCA77u;
constexpr std::uint32_t LongMul2 = 0xC2B2AE3Du;
constexpr std::uint32_t BitMul = 0x27D4EB2Fu;
// A gather costs about the same from the second-level cache: up to 128 KiB a table, about 64
// bits a window, keep false hits rare.
constexpr int MaxWordBits = 15;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t hashShort(std::uint32_t d0) { return d0 * ShortMul; }
std::uint32_t hashLong(std::uint32_t d0, std::uint32_t d2) { return d0 * LongMul0 + d2 * LongMul2; }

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
    while (wordBits < MaxWordBits && (std::size_t(1) << wordBits) < 2 * hashes.size())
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

struct Probe {
    const std::uint32_t* words;
    int shift;
};

__attribute__((target("avx2"))) inline unsigned probe8(const Probe& t, __m256i h) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i idx = _mm256_srl_epi32(h, _mm_cvtsi32_si128(t.shift));
    const __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.words), idx, 4);
    const __m256i g = _mm256_mullo_epi32(h, _mm256_set1_epi32(int(BitMul)));
    const __m256i b1 = _mm256_srli_epi32(g, 27);
    const __m256i b2 = _mm256_and_si256(_mm256_srli_epi32(g, 22), _mm256_set1_epi32(31));
    const __m256i m = _mm256_or_si256(_mm256_sllv_epi32(one, b1), _mm256_sllv_epi32(one, b2));
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(w, m), m);
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
}

// Positions base + j * step for the set bits j of hits, below count.
inline std::size_t emit(unsigned hits, std::size_t base, unsigned step, std::uint32_t tier,
                        std::size_t count, std::uint32_t* out) {
    std::size_t n = 0;
    for (; hits; hits &= hits - 1) {
        const std::size_t p = base + step * unsigned(__builtin_ctz(hits));
        if (p < count)
            out[n++] = std::uint32_t(p << 1 | tier);
    }
    return n;
}

// Shuffle control: dword j (of n) gathers bytes start + step * j .. + 3.
template <std::size_t N>
std::array<std::uint8_t, N> windowBytes(int start, int step, int lanes) {
    std::array<std::uint8_t, N> idx{};
    const int perLane = int(N) / 4 / lanes;
    for (std::size_t d = 0; d < N / 4; ++d)
        for (int k = 0; k < 4; ++k)
            idx[4 * d + std::size_t(k)] = std::uint8_t(start + step * (int(d) % perLane) + k);
    return idx;
}

__attribute__((target("avx2"))) inline __m256i loadLanes(const std::uint8_t* lo,
                                                         const std::uint8_t* hi) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

__attribute__((target("avx2"))) inline __m256i loadIndex(const std::array<std::uint8_t, 32>& a) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a.data()));
}

__attribute__((target("avx2"))) inline __m256i hashLong8(__m256i v, __m256i first, __m256i last) {
    return _mm256_add_epi32(
        _mm256_mullo_epi32(_mm256_shuffle_epi8(v, first), _mm256_set1_epi32(int(LongMul0))),
        _mm256_mullo_epi32(_mm256_shuffle_epi8(v, last), _mm256_set1_epi32(int(LongMul2))));
}

// Sixteen units a step. Each 128-bit lane holds the bytes of four positions.
template <bool Short, int LongStride>
__attribute__((target("avx2"))) std::size_t findAvx2(const Table& st, const Table& lt,
                                                     const std::uint8_t* bytes, std::size_t count,
                                                     std::uint32_t* out) {
    const int tail = WindowFilter::LongPattern + 1 - LongStride - 4;
    const __m256i shortFirst = loadIndex(windowBytes<32>(0, ShortStride, 2));
    const __m256i longFirst = loadIndex(windowBytes<32>(0, LongStride, 2));
    const __m256i longLast = loadIndex(windowBytes<32>(tail, LongStride, 2));
    const Probe sp{st.words.data(), st.shift};
    const Probe lp{lt.words.data(), lt.shift};
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += 16) {
        const std::uint8_t* b = bytes + i;
        const __m256i lo = loadLanes(b, b + 4);
        const __m256i hi = loadLanes(b + 8, b + 12);
        if constexpr (Short) {
            const __m256i d0 = _mm256_shuffle_epi8(loadLanes(b, b + 8), shortFirst);
            const unsigned s = probe8(sp, _mm256_mullo_epi32(d0, _mm256_set1_epi32(int(ShortMul))));
            if (s) [[unlikely]]
                n += emit(s, i, ShortStride, 0, count, out + n);
        }
        if constexpr (LongStride == 1) {
            const unsigned l = probe8(lp, hashLong8(lo, longFirst, longLast)) |
                               probe8(lp, hashLong8(hi, longFirst, longLast)) << 8;
            if (l) [[unlikely]]
                n += emit(l, i, 1, 1, count, out + n);
        } else if constexpr (LongStride == 2) {
            const unsigned l = probe8(lp, hashLong8(loadLanes(b, b + 8), longFirst, longLast));
            if (l) [[unlikely]]
                n += emit(l, i, 2, 1, count, out + n);
        }
    }
    return n;
}

#define HV_AVX512 "avx512f,avx512bw,avx512vbmi"
// GCC 12 takes the undefined vectors its 512-bit intrinsics start from for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target(HV_AVX512))) inline unsigned probe16(const Probe& t, __m512i h) {
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i idx = _mm512_srl_epi32(h, _mm_cvtsi32_si128(t.shift));
    const __m512i w = _mm512_i32gather_epi32(idx, t.words, 4);
    const __m512i g = _mm512_mullo_epi32(h, _mm512_set1_epi32(int(BitMul)));
    const __m512i b1 = _mm512_srli_epi32(g, 27);
    const __m512i b2 = _mm512_and_si512(_mm512_srli_epi32(g, 22), _mm512_set1_epi32(31));
    const __m512i m = _mm512_or_si512(_mm512_sllv_epi32(one, b1), _mm512_sllv_epi32(one, b2));
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(w, m), m);
}

__attribute__((target(HV_AVX512))) inline __m512i windowIndex(int start, int step) {
    const auto idx = windowBytes<64>(start, step, 1);
    return _mm512_loadu_si512(idx.data());
}

__attribute__((target(HV_AVX512))) inline __m512i hashLong16(__m512i v, __m512i first,
                                                            __m512i last) {
    return _mm512_add_epi32(
        _mm512_mullo_epi32(_mm512_permutexvar_epi8(first, v), _mm512_set1_epi32(int(LongMul0))),
        _mm512_mullo_epi32(_mm512_permutexvar_epi8(last, v), _mm512_set1_epi32(int(LongMul2))));
}

// Thirty-two units a step, as findAvx2.
template <bool Short, int LongStride>
__attribute__((target(HV_AVX512))) std::size_t findAvx512(const Table& st, const Table& lt,
                                                         const std::uint8_t* bytes,
                                                         std::size_t count, std::uint32_t* out) {
    const int tail = WindowFilter::LongPattern + 1 - LongStride - 4;
    const __m512i shortFirst = windowIndex(0, ShortStride);
    const __m512i longFirst = windowIndex(0, LongStride);
    const __m512i longLast = windowIndex(tail, LongStride);
    const __m512i longFirst2 = windowIndex(16, 1);
    const __m512i longLast2 = windowIndex(16 + tail, 1);
    const Probe sp{st.words.data(), st.shift};
    const Probe lp{lt.words.data(), lt.shift};
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += 32) {
        const __m512i v = _mm512_loadu_si512(bytes + i);
        if constexpr (Short) {
            const __m512i d0 = _mm512_permutexvar_epi8(shortFirst, v);
            const unsigned s = probe16(sp, _mm512_mullo_epi32(d0, _mm512_set1_epi32(int(ShortMul))));
            if (s) [[unlikely]]
                n += emit(s, i, ShortStride, 0, count, out + n);
        }
        if constexpr (LongStride == 1) {
            const unsigned l = probe16(lp, hashLong16(v, longFirst, longLast)) |
                               probe16(lp, hashLong16(v, longFirst2, longLast2)) << 16;
            if (l) [[unlikely]]
                n += emit(l, i, 1, 1, count, out + n);
        } else if constexpr (LongStride == 2) {
            const unsigned l = probe16(lp, hashLong16(v, longFirst, longLast));
            if (l) [[unlikely]]
                n += emit(l, i, 2, 1, count, out + n);
        }
    }
    return n;
}

#pragma GCC diagnostic pop

bool haveAvx512() {
    static const bool have = __builtin_cpu_supports("avx512f") &&
                             __builtin_cpu_supports("avx512bw") &&
                             __builtin_cpu_supports("avx512vbmi");
    return have;
}

bool haveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

using Kernel = std::size_t (*)(const Table&, const Table&, const std::uint8_t*, std::size_t,
                               std::uint32_t*);

template <bool Short, int LongStride>
Kernel kernelFor() {
    return haveAvx512() ? findAvx512<Short, LongStride> : findAvx2<Short, LongStride>;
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
                           const std::vector<std::uint64_t>& longWindows, int longStride)
    : longStride_(longStride) {
    std::vector<std::uint32_t> hashes;
    hashes.reserve(std::max(shortWindows.size(), longWindows.size()));
    for (std::uint64_t w : shortWindows)
        hashes.push_back(hashShort(std::uint32_t(w)));
    short_ = makeTable(hashes);
    hashes.clear();
    const int tail = 8 * (LongPattern + 1 - longStride - 4);
    for (std::uint64_t w : longWindows)
        hashes.push_back(hashLong(std::uint32_t(w), std::uint32_t(w >> tail)));
    long_ = makeTable(hashes);
}

std::size_t WindowFilter::findScalar(const std::uint8_t* bytes, std::size_t count,
                                     std::uint32_t* out) const {
    const int tail = LongPattern + 1 - longStride_ - 4;
    std::size_t n = 0;
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint32_t d0 = load32(bytes + p);
        if (!short_.empty() && p % ShortStride == 0 && probe(short_, hashShort(d0)))
            out[n++] = std::uint32_t(p << 1);
        if (!long_.empty() && p % std::size_t(longStride_) == 0 &&
            probe(long_, hashLong(d0, load32(bytes + p + tail))))
            out[n++] = std::uint32_t(p << 1 | 1);
    }
    return n;
}

std::size_t WindowFilter::find(const std::uint8_t* bytes, std::size_t count,
                               std::uint32_t* out) const {
#ifdef HV_FILTER_X86
    if (haveAvx2()) {
        Kernel kernel;
        if (long_.empty())
            kernel = short_.empty() ? nullptr : kernelFor<true, 0>();
        else if (longStride_ == 1)
            kernel = short_.empty() ? kernelFor<false, 1>() : kernelFor<true, 1>();
        else
            kernel = short_.empty() ? kernelFor<false, 2>() : kernelFor<true, 2>();
        return kernel ? kernel(short_, long_, bytes, count, out) : 0;
    }
#endif
    return findScalar(bytes, count, out);
}

} // namespace hv::filter
