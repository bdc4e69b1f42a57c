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

constexpr int ShortStride = WindowFilter::ShortStride;

// The vector code below computes exactly these, eight or sixteen at a time. Both kinds of
// window share one blocked Bloom filter, each setting three bits of its own hash in the word of
// four of its bytes, so that one load at each even position serves every probe there. Three
// bits rather than two: words that several windows with common bytes share stay selective.
constexpr std::uint32_t ShortMul = 0x9E3779B1u;
constexpr std::uint32_t LongMul0 = 0x85EBCA77u;
constexpr std::uint32_t LongMulLast = 0xC2B2AE3Du;
constexpr std::uint32_t BitMul = 0x27D4EB2Fu;
constexpr std::uint32_t MidMulLast = 0x165667B1u;
// Up to 256 KiB: about 64 bits a window keep false hits rare.
constexpr int MaxWordBits = 16;

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint32_t hashShort(std::uint32_t first) {
    return first * ShortMul;
}
std::uint32_t hashLong(std::uint32_t first, std::uint32_t last) {
    return first * LongMul0 + last * LongMulLast;
}

std::uint32_t hashMid(std::uint32_t first, std::uint32_t fifth) {
    return first * LongMul0 + fifth * MidMulLast;
}

std::uint32_t bitsOf(std::uint32_t h) {
    const std::uint32_t g = h * BitMul;
    return (std::uint32_t(1) << (g >> 27)) | (std::uint32_t(1) << ((g >> 22) & 31)) |
           (std::uint32_t(1) << ((g >> 17) & 31));
}

// byteOf of every unit, so that text outside ASCII folds with a load rather than a case lookup;
// four bytes longer, for the vector code reads four at a time.
const std::uint8_t* byteTable() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> t(0x10000 + 4, 0);
        for (std::uint32_t u = 0; u < 0x10000; ++u)
            t[u] = WindowFilter::byteOf(char16_t(u));
        return t;
    }();
    return table.data();
}

void foldScalar(const char16_t* text, std::size_t count, std::uint8_t* out) {
    const std::uint8_t* table = byteTable();
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[text[i]];
}

#ifdef HV_FILTER_X86

// Eight units' bytes from the table, one in the low byte of each dword.
__attribute__((target("avx2"))) inline __m256i gatherBytes(const std::uint8_t* table,
                                                           __m128i units) {
    const __m256i g = _mm256_i32gather_epi32(reinterpret_cast<const int*>(table),
                                             _mm256_cvtepu16_epi32(units), 1);
    return _mm256_and_si256(g, _mm256_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) void foldAvx2(const char16_t* text, std::size_t count,
                                              std::uint8_t* out) {
    const __m256i nonAscii = _mm256_set1_epi16(short(0xFF80));
    const __m256i lower = _mm256_set1_epi8(0x20);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const std::uint8_t* table = byteTable();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 16));
        if (_mm256_testz_si256(_mm256_or_si256(a, b), nonAscii)) {
            // packus interleaves the lanes; the permute puts the units back in order.
            const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_or_si256(p, lower));
            continue;
        }
        // Any unit outside ASCII: all 32 from the table, eight to a gather.
        const __m256i g0 = gatherBytes(table, _mm256_castsi256_si128(a));
        const __m256i g1 = gatherBytes(table, _mm256_extracti128_si256(a, 1));
        const __m256i g2 = gatherBytes(table, _mm256_castsi256_si128(b));
        const __m256i g3 = gatherBytes(table, _mm256_extracti128_si256(b, 1));
        const __m256i p =
            _mm256_packus_epi16(_mm256_packus_epi32(g0, g1), _mm256_packus_epi32(g2, g3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permutevar8x32_epi32(p, order));
    }
    foldScalar(text + i, count - i, out + i);
}

struct Probe {
    const std::uint32_t* words;
    int shift;
};

// The first pass of a kernel only records, per step of units, which positions hold a window
// (bit k for the k-th unit of the step): nothing branches on what the gathers load, so many of
// them are in flight at once. This second pass writes the positions below count.
constexpr std::uint32_t EvenBits = 0x55555555u;
// The most units a kernel is given at once.
constexpr std::size_t MaxUnits = 4096;

// Steps whose bits are not all zero are listed, without branching, as the first pass goes.
struct StepBits {
    std::uint32_t shortBits[MaxUnits / 16];
    std::uint32_t longBits[MaxUnits / 16];
    std::uint32_t midBits[MaxUnits / 16];
    std::uint16_t busy[MaxUnits / 16];
    std::size_t busyCount = 0;

    void record(std::size_t k, std::uint32_t s, std::uint32_t l, std::uint32_t m = 0) {
        shortBits[k] = s;
        longBits[k] = l;
        midBits[k] = m;
        busy[busyCount] = std::uint16_t(k);
        busyCount += (s | l | m) != 0;
    }

    // longFrom: the position of bit 0 of longBits and midBits relative to the step's first unit.
    std::size_t emit(unsigned span, int longFrom, std::size_t count, std::uint32_t* out) const {
        std::size_t n = 0;
        for (std::size_t j = 0; j < busyCount; ++j) {
            const std::ptrdiff_t base = std::ptrdiff_t(busy[j]) * span;
            n += emitOne(shortBits[busy[j]], base, 0, count, out + n);
            n += emitOne(longBits[busy[j]], base + longFrom, 1, count, out + n);
            n += emitOne(midBits[busy[j]], base + longFrom, 2, count, out + n);
        }
        return n;
    }

private:
    static std::size_t emitOne(std::uint32_t bits, std::ptrdiff_t base, std::uint32_t tier,
                               std::size_t count, std::uint32_t* out) {
        std::size_t n = 0;
        for (; bits; bits &= bits - 1) {
            const std::ptrdiff_t p = base + int(__builtin_ctz(bits));
            if (p >= 0 && std::size_t(p) < count)
                out[n++] = std::uint32_t(std::size_t(p) << 2 | tier);
        }
        return n;
    }
};

// Shuffle control: dword j gathers bytes start + step * j .. + 3, the count restarting in
// each of lanes equal parts.
template <std::size_t N> std::array<std::uint8_t, N> windowBytes(int start, int step, int lanes) {
    std::array<std::uint8_t, N> idx{};
    const int perLane = int(N) / 4 / lanes;
    for (std::size_t d = 0; d < N / 4; ++d)
        for (int k = 0; k < 4; ++k)
            idx[4 * d + std::size_t(k)] = std::uint8_t(start + step * (int(d) % perLane) + k);
    return idx;
}

__attribute__((target("avx2"))) inline unsigned hasBits8(__m256i w, __m256i h) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i g = _mm256_mullo_epi32(h, _mm256_set1_epi32(int(BitMul)));
    const __m256i b1 = _mm256_srli_epi32(g, 27);
    const __m256i b2 = _mm256_and_si256(_mm256_srli_epi32(g, 22), _mm256_set1_epi32(31));
    const __m256i b3 = _mm256_and_si256(_mm256_srli_epi32(g, 17), _mm256_set1_epi32(31));
    const __m256i m =
        _mm256_or_si256(_mm256_or_si256(_mm256_sllv_epi32(one, b1), _mm256_sllv_epi32(one, b2)),
                        _mm256_sllv_epi32(one, b3));
    const __m256i hit = _mm256_cmpeq_epi32(_mm256_and_si256(w, m), m);
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(hit)));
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

__attribute__((target("avx2"))) inline __m256i longHash8(__m256i d0, __m256i dl) {
    return _mm256_add_epi32(_mm256_mullo_epi32(d0, _mm256_set1_epi32(int(LongMul0))),
                            _mm256_mullo_epi32(dl, _mm256_set1_epi32(int(LongMulLast))));
}

__attribute__((target("avx2"))) inline __m256i midHash8(__m256i d0, __m256i fifth) {
    return _mm256_add_epi32(_mm256_mullo_epi32(d0, _mm256_set1_epi32(int(LongMul0))),
                            _mm256_mullo_epi32(fifth, _mm256_set1_epi32(int(MidMulLast))));
}

__attribute__((target("avx2"))) inline __m256i gather8(const Probe& t, __m256i h) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(t.words),
                                  _mm256_srl_epi32(h, _mm_cvtsi32_si128(t.shift)), 4);
}

// Sixteen units a step: the even positions in two lanes of four. With Step 1 a long window is
// looked for at every position all the same: at an even position p both the window starting
// there and the one starting a unit before are tested in the word of the four bytes from p, so
// the one gather of the short windows serves both; bit i of the long bits then stands for the
// window at 16k + i - 1.
template <bool Short, bool Long, int Step, bool Mid = false>
__attribute__((target("avx2,bmi2"))) std::size_t findAvx2(const Probe& t, int longTail,
                                                          const std::uint8_t* bytes,
                                                          std::size_t count, std::uint32_t* out) {
    // With Step 1 the lanes start a byte early, for the window before each even position.
    constexpr int From = Step == 1 ? 1 : 0;
    const __m256i even = loadIndex(windowBytes<32>(From, 2, 2));
    const __m256i evenLast = loadIndex(windowBytes<32>(From + longTail, 2, 2));
    const __m256i odd = loadIndex(windowBytes<32>(0, 2, 2));
    const __m256i oddLast = loadIndex(windowBytes<32>(longTail, 2, 2));
    StepBits found;
    // With Step 1 the window before position count may be the last one.
    const std::size_t steps = (count + (Step == 1 ? 16 : 15)) / 16;
    for (std::size_t k = 0; k < steps; ++k) {
        const std::uint8_t* b = bytes + 16 * k - From;
        const __m256i v = loadLanes(b, b + 8);
        const __m256i d0 = _mm256_shuffle_epi8(v, even);
        const __m256i hs = _mm256_mullo_epi32(d0, _mm256_set1_epi32(int(ShortMul)));
        const __m256i w = gather8(t, hs);
        std::uint32_t s = 0;
        std::uint32_t l = 0;
        std::uint32_t m = 0;
        if constexpr (Short)
            s = _pdep_u32(hasBits8(w, hs), EvenBits);
        const __m256i dl = _mm256_shuffle_epi8(v, evenLast);
        if constexpr (Long) {
            const unsigned here = hasBits8(w, longHash8(d0, dl));
            if constexpr (Step == 2) {
                l = _pdep_u32(here, EvenBits);
            } else {
                const unsigned before = hasBits8(
                    w, longHash8(_mm256_shuffle_epi8(v, odd), _mm256_shuffle_epi8(v, oddLast)));
                l = _pdep_u32(here, ~EvenBits) | _pdep_u32(before, EvenBits);
            }
        }
        if constexpr (Mid) {
            static_assert(Step == 1);
            const __m256i byte = _mm256_set1_epi32(0xFF);
            const unsigned here =
                hasBits8(w, midHash8(d0, _mm256_and_si256(_mm256_srli_epi32(dl, 16), byte)));
            const unsigned before =
                hasBits8(w, midHash8(_mm256_shuffle_epi8(v, odd), _mm256_srli_epi32(d0, 24)));
            m = _pdep_u32(here, ~EvenBits) | _pdep_u32(before, EvenBits);
        }
        found.record(k, s, l, m);
    }
    return found.emit(16, -From, count, out);
}

#define HV_AVX512 "avx512f,avx512bw,avx512vbmi"
// GCC 12 takes the undefined vectors its 512-bit intrinsics start from for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target(HV_AVX512))) inline unsigned hasBits16(__m512i w, __m512i h) {
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i g = _mm512_mullo_epi32(h, _mm512_set1_epi32(int(BitMul)));
    const __m512i b1 = _mm512_srli_epi32(g, 27);
    const __m512i b2 = _mm512_and_si512(_mm512_srli_epi32(g, 22), _mm512_set1_epi32(31));
    const __m512i b3 = _mm512_and_si512(_mm512_srli_epi32(g, 17), _mm512_set1_epi32(31));
    const __m512i m =
        _mm512_or_si512(_mm512_or_si512(_mm512_sllv_epi32(one, b1), _mm512_sllv_epi32(one, b2)),
                        _mm512_sllv_epi32(one, b3));
    return _mm512_cmpeq_epi32_mask(_mm512_and_si512(w, m), m);
}

__attribute__((target(HV_AVX512))) inline __m512i windowIndex(int start, int step) {
    const auto idx = windowBytes<64>(start, step, 1);
    return _mm512_loadu_si512(idx.data());
}

__attribute__((target(HV_AVX512))) inline __m512i longHash16(__m512i d0, __m512i dl) {
    return _mm512_add_epi32(_mm512_mullo_epi32(d0, _mm512_set1_epi32(int(LongMul0))),
                            _mm512_mullo_epi32(dl, _mm512_set1_epi32(int(LongMulLast))));
}

__attribute__((target(HV_AVX512))) inline __m512i midHash16(__m512i d0, __m512i fifth) {
    return _mm512_add_epi32(_mm512_mullo_epi32(d0, _mm512_set1_epi32(int(LongMul0))),
                            _mm512_mullo_epi32(fifth, _mm512_set1_epi32(int(MidMulLast))));
}

// Thirty-two units a step, as findAvx2.
template <bool Short, bool Long, int Step, bool Mid = false>
__attribute__((target(HV_AVX512 ",bmi2"))) std::size_t
findAvx512(const Probe& t, int longTail, const std::uint8_t* bytes, std::size_t count,
           std::uint32_t* out) {
    constexpr int From = Step == 1 ? 1 : 0;
    const __m512i even = windowIndex(From, 2);
    const __m512i evenLast = windowIndex(From + longTail, 2);
    const __m512i odd = windowIndex(0, 2);
    const __m512i oddLast = windowIndex(longTail, 2);
    const __m128i shift = _mm_cvtsi32_si128(t.shift);
    StepBits found;
    const std::size_t steps = (count + (Step == 1 ? 32 : 31)) / 32;
    for (std::size_t k = 0; k < steps; ++k) {
        const __m512i v = _mm512_loadu_si512(bytes + 32 * k - From);
        const __m512i d0 = _mm512_permutexvar_epi8(even, v);
        const __m512i hs = _mm512_mullo_epi32(d0, _mm512_set1_epi32(int(ShortMul)));
        const __m512i w = _mm512_i32gather_epi32(_mm512_srl_epi32(hs, shift), t.words, 4);
        std::uint32_t s = 0;
        std::uint32_t l = 0;
        std::uint32_t m = 0;
        if constexpr (Short)
            s = _pdep_u32(hasBits16(w, hs), EvenBits);
        const __m512i dl = _mm512_permutexvar_epi8(evenLast, v);
        if constexpr (Long) {
            const unsigned here = hasBits16(w, longHash16(d0, dl));
            if constexpr (Step == 2) {
                l = _pdep_u32(here, EvenBits);
            } else {
                const unsigned before =
                    hasBits16(w, longHash16(_mm512_permutexvar_epi8(odd, v),
                                            _mm512_permutexvar_epi8(oddLast, v)));
                l = _pdep_u32(here, ~EvenBits) | _pdep_u32(before, EvenBits);
            }
        }
        if constexpr (Mid) {
            static_assert(Step == 1);
            const __m512i byte = _mm512_set1_epi32(0xFF);
            const unsigned here =
                hasBits16(w, midHash16(d0, _mm512_and_si512(_mm512_srli_epi32(dl, 16), byte)));
            const unsigned before =
                hasBits16(w, midHash16(_mm512_permutexvar_epi8(odd, v), _mm512_srli_epi32(d0, 24)));
            m = _pdep_u32(here, ~EvenBits) | _pdep_u32(before, EvenBits);
        }
        found.record(k, s, l, m);
    }
    return found.emit(32, -From, count, out);
}

// Every position whose next four bytes each lie in the byte sets of one bucket, 64 at a time:
// the bytes are below 0x80, so one two-register permute reads a whole 128-entry table.
__attribute__((target(HV_AVX512 ",bmi2"))) std::size_t
findShortAvx512(const std::uint8_t (*table)[4][128], const std::uint8_t (*kinds)[3],
                const std::uint8_t* bytes, std::size_t count, std::uint32_t* out) {
    __m512i lo[2][4];
    __m512i hi[2][4];
    __m512i kind[2][3];
    for (int h = 0; h < 2; ++h) {
        for (int j = 0; j < 4; ++j) {
            lo[h][j] = _mm512_load_si512(table[h][j]);
            hi[h][j] = _mm512_load_si512(table[h][j] + 64);
        }
        for (int k = 0; k < 3; ++k)
            kind[h][k] = _mm512_set1_epi8(char(kinds[h][k]));
    }
    std::size_t n = 0;
    for (std::size_t at = 0; at < count; at += 64) {
        // Past count + Pad nothing may be read; what is left out only concerns positions past
        // count, which are not reported.
        const std::size_t readable = count + std::size_t(WindowFilter::Pad) - at;
        __m512i m0 = _mm512_set1_epi8(-1);
        __m512i m1 = m0;
        for (int j = 0; j < 4; ++j) {
            const std::size_t left = readable - std::size_t(j);
            const __mmask64 k = left >= 64 ? ~__mmask64(0) : (__mmask64(1) << left) - 1;
            const __m512i v = _mm512_maskz_loadu_epi8(k, bytes + at + j);
            m0 = _mm512_and_si512(m0, _mm512_permutex2var_epi8(lo[0][j], v, hi[0][j]));
            m1 = _mm512_and_si512(m1, _mm512_permutex2var_epi8(lo[1][j], v, hi[1][j]));
        }
        std::uint64_t of[3];
        for (int k = 0; k < 3; ++k)
            of[k] = _mm512_test_epi8_mask(m0, kind[0][k]) | _mm512_test_epi8_mask(m1, kind[1][k]);
        std::uint64_t bits = of[0] | of[1] | of[2];
        if (count - at < 64)
            bits &= (std::uint64_t(1) << (count - at)) - 1;
        for (; bits; bits &= bits - 1) {
            const unsigned p = unsigned(__builtin_ctzll(bits));
            out[n++] = std::uint32_t((at + p) << 3 | ((of[0] >> p) & 1) | ((of[1] >> p) & 1) << 1 |
                                     ((of[2] >> p) & 1) << 2);
        }
    }
    return n;
}

// Each text unit's byte from the table, 64 units at a time: units of one 128-unit page are
// read with one permute of that page's part of the table. Prose seldom holds more than a
// couple of pages in 64 units; where it does, the units are gathered as findAvx2 does.
__attribute__((target(HV_AVX512))) void foldAvx512(const char16_t* text, std::size_t count,
                                                   std::uint8_t* out) {
    const __m512i nonAscii = _mm512_set1_epi16(short(0xFF80));
    const __m512i lower = _mm512_set1_epi8(0x20);
    const std::uint8_t* table = byteTable();
    constexpr int MostPages = 3;
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i a = _mm512_loadu_si512(text + i);
        const __m512i b = _mm512_loadu_si512(text + i + 32);
        const __m512i idx = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtepi16_epi8(a)),
                                               _mm512_cvtepi16_epi8(b), 1);
        if (!_mm512_test_epi16_mask(_mm512_or_si512(a, b), nonAscii)) {
            _mm512_storeu_si512(out + i, _mm512_or_si512(idx, lower));
            continue;
        }
        const __m512i pageA = _mm512_srli_epi16(a, 7);
        const __m512i pageB = _mm512_srli_epi16(b, 7);
        // ASCII units as above; the others page by page.
        const __m512i zero = _mm512_setzero_si512();
        std::uint64_t left = std::uint64_t(_mm512_cmpneq_epi16_mask(pageA, zero)) |
                             std::uint64_t(_mm512_cmpneq_epi16_mask(pageB, zero)) << 32;
        __m512i result = _mm512_or_si512(idx, lower);
        for (int pages = 0; left && pages < MostPages; ++pages) {
            const char16_t page = char16_t(text[i + unsigned(__builtin_ctzll(left))] >> 7);
            const __m512i p = _mm512_set1_epi16(short(page));
            const std::uint64_t in = std::uint64_t(_mm512_cmpeq_epi16_mask(pageA, p)) |
                                     std::uint64_t(_mm512_cmpeq_epi16_mask(pageB, p)) << 32;
            const std::uint8_t* part = table + std::size_t(page) * 128;
            const __m512i bytes = _mm512_permutex2var_epi8(_mm512_loadu_si512(part), idx,
                                                           _mm512_loadu_si512(part + 64));
            result = _mm512_mask_mov_epi8(result, in, bytes);
            left &= ~in;
        }
        if (left)
            foldAvx2(text + i, 64, out + i);
        else
            _mm512_storeu_si512(out + i, result);
    }
    foldAvx2(text + i, count - i, out + i);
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

// As findShortAvx512, 32 positions at a time, each byte looked up by its low and its high four
// bits in 16-entry tables: a position may pass that the full tables would turn away.
__attribute__((target("avx2"))) std::size_t findShortAvx2(const std::uint8_t (*low)[4][16],
                                                          const std::uint8_t (*high)[4][16],
                                                          const std::uint8_t (*kinds)[3],
                                                          const std::uint8_t* bytes,
                                                          std::size_t count, std::uint32_t* out) {
    __m256i lo[2][4];
    __m256i hi[2][4];
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j) {
            lo[h][j] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(low[h][j])));
            hi[h][j] = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i*>(high[h][j])));
        }
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t n = 0;
    for (std::size_t at = 0; at < count; at += 32) {
        __m256i m[2] = {_mm256_set1_epi8(-1), _mm256_set1_epi8(-1)};
        for (int j = 0; j < 4; ++j) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at + j));
            const __m256i l = _mm256_and_si256(v, nibble);
            const __m256i u = _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
            for (int h = 0; h < 2; ++h)
                m[h] = _mm256_and_si256(m[h], _mm256_and_si256(_mm256_shuffle_epi8(lo[h][j], l),
                                                               _mm256_shuffle_epi8(hi[h][j], u)));
        }
        std::uint32_t of[3];
        for (int k = 0; k < 3; ++k) {
            const __m256i in =
                _mm256_or_si256(_mm256_and_si256(m[0], _mm256_set1_epi8(char(kinds[0][k]))),
                                _mm256_and_si256(m[1], _mm256_set1_epi8(char(kinds[1][k]))));
            of[k] = ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in, zero)));
        }
        std::uint32_t bits = of[0] | of[1] | of[2];
        if (count - at < 32)
            bits &= (std::uint32_t(1) << (count - at)) - 1;
        for (; bits; bits &= bits - 1) {
            const unsigned p = unsigned(__builtin_ctz(bits));
            out[n++] = std::uint32_t((at + p) << 3 | ((of[0] >> p) & 1) | ((of[1] >> p) & 1) << 1 |
                                     ((of[2] >> p) & 1) << 2);
        }
    }
    return n;
}

using Kernel = std::size_t (*)(const Probe&, int, const std::uint8_t*, std::size_t, std::uint32_t*);

template <bool Short, bool Long, int Step, bool Mid = false>
Kernel kernelFor(WindowFilter::Unit unit) {
    return unit == WindowFilter::Unit::Best && haveAvx512() ? findAvx512<Short, Long, Step, Mid>
                                                            : findAvx2<Short, Long, Step, Mid>;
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
    if (haveAvx512())
        foldAvx512(text, count, out);
    else if (haveAvx2())
        foldAvx2(text, count, out);
    else
#endif
        foldScalar(text, count, out);
    std::memset(out + count, PadByte, Pad);
}

WindowFilter::WindowFilter(const std::vector<std::uint64_t>& shortWindows,
                           const std::vector<std::uint64_t>& longWindows, int longStride,
                           const std::vector<std::uint64_t>& midWindows)
    : hasShort_(!shortWindows.empty()), hasLong_(!longWindows.empty()),
      hasMid_(longStride == 1 && !midWindows.empty()), longStride_(longStride),
      longTail_(LongRun - 4) {
    const std::size_t keys = shortWindows.size() +
                             longWindows.size() * std::size_t(3 - longStride) +
                             2 * midWindows.size();
    if (keys == 0)
        return;
    int wordBits = 4;
    while (wordBits < MaxWordBits && (std::size_t(1) << wordBits) < 2 * keys)
        ++wordBits;
    words_.assign(std::size_t(1) << wordBits, 0);
    shift_ = 32 - wordBits;
    for (std::uint64_t w : shortWindows)
        words_[hashShort(std::uint32_t(w)) >> shift_] |= bitsOf(hashShort(std::uint32_t(w)));
    for (std::uint64_t w : longWindows) {
        const std::uint32_t h = hashLong(std::uint32_t(w), std::uint32_t(w >> (8 * longTail_)));
        words_[hashShort(std::uint32_t(w)) >> shift_] |= bitsOf(h);
        // Found at an odd position by the even one after it.
        if (longStride == 1)
            words_[hashShort(std::uint32_t(w >> 8)) >> shift_] |= bitsOf(h);
    }
    if (!hasMid_)
        return;
    for (std::uint64_t w : midWindows) {
        const std::uint32_t h = hashMid(std::uint32_t(w), std::uint32_t(w >> 32) & 0xFF);
        words_[hashShort(std::uint32_t(w)) >> shift_] |= bitsOf(h);
        words_[hashShort(std::uint32_t(w >> 8)) >> shift_] |= bitsOf(h);
    }
}

std::size_t WindowFilter::findScalar(const std::uint8_t* bytes, std::size_t count,
                                     std::uint32_t* out) const {
    std::size_t n = 0;
    if (words_.empty())
        return 0;
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint32_t d0 = load32(bytes + p);
        // Tested in the word of the four bytes from the even position at or after p.
        const std::uint32_t word = words_[hashShort(load32(bytes + p + p % 2)) >> shift_];
        const std::uint32_t s = bitsOf(hashShort(d0));
        if (hasShort_ && p % ShortStride == 0 && (word & s) == s)
            out[n++] = std::uint32_t(p << 2);
        const std::uint32_t l = bitsOf(hashLong(d0, load32(bytes + p + longTail_)));
        if (hasLong_ && p % std::size_t(longStride_) == 0 && (word & l) == l)
            out[n++] = std::uint32_t(p << 2 | 1);
        const std::uint32_t m = bitsOf(hashMid(d0, bytes[p + 4]));
        if (hasMid_ && (word & m) == m)
            out[n++] = std::uint32_t(p << 2 | 2);
    }
    return n;
}

std::size_t WindowFilter::find(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out,
                               Unit unit) const {
#ifdef HV_FILTER_X86
    if (unit != Unit::Scalar && haveAvx2() && !words_.empty()) {
        Kernel kernel;
        if (hasMid_)
            kernel = hasShort_ ? (hasLong_ ? kernelFor<true, true, 1, true>(unit)
                                           : kernelFor<true, false, 1, true>(unit))
                               : (hasLong_ ? kernelFor<false, true, 1, true>(unit)
                                           : kernelFor<false, false, 1, true>(unit));
        else if (!hasLong_)
            kernel = kernelFor<true, false, 2>(unit);
        else if (longStride_ == 1)
            kernel = hasShort_ ? kernelFor<true, true, 1>(unit) : kernelFor<false, true, 1>(unit);
        else
            kernel = hasShort_ ? kernelFor<true, true, 2>(unit) : kernelFor<false, true, 2>(unit);
        std::size_t n = 0;
        for (std::size_t at = 0; at < count; at += MaxUnits) {
            const std::size_t found = kernel(Probe{words_.data(), shift_}, longTail_, bytes + at,
                                             std::min(MaxUnits, count - at), out + n);
            for (std::size_t k = n; k < n + found; ++k)
                out[k] += std::uint32_t(at << 2);
            n += found;
        }
        return n;
    }
#endif
    return findScalar(bytes, count, out);
}

ShortFilter::ShortFilter(const std::array<std::vector<std::uint32_t>, 4>& keys) {
    // Keys sorted by their first bytes go to a bucket together, so that each bucket's sets of
    // bytes stay small. Each length has buckets of its own, in proportion to its keys; those of
    // one byte need only one.
    std::array<std::vector<std::uint32_t>, 4> sorted;
    std::size_t total = 0;
    for (int len = 0; len < 4; ++len) {
        sorted[size_t(len)] = keys[size_t(len)];
        auto& k = sorted[size_t(len)];
        std::sort(k.begin(), k.end(), [](std::uint32_t a, std::uint32_t b) {
            return __builtin_bswap32(a) < __builtin_bswap32(b);
        });
        k.erase(std::unique(k.begin(), k.end()), k.end());
        total += k.size();
    }
    any_ = total > 0;
    if (!any_)
        return;
    std::array<int, 4> buckets{};
    int given = 0;
    for (int len = 0; len < 4; ++len)
        if (!sorted[size_t(len)].empty()) {
            buckets[size_t(len)] = 1;
            ++given;
        }
    const std::size_t longer = total - sorted[0].size();
    const int spare = Buckets - given;
    for (int len = 1; len < 4 && longer > 0; ++len) {
        const int more = int(std::size_t(spare) * sorted[size_t(len)].size() / longer);
        buckets[size_t(len)] += more;
        given += more;
    }
    // What rounding left goes to the length with the most keys per bucket.
    for (; given < Buckets; ++given) {
        int most = -1;
        for (int len = 1; len < 4; ++len)
            if (!sorted[size_t(len)].empty() &&
                (most < 0 || sorted[size_t(len)].size() * std::size_t(buckets[size_t(most)]) >
                                 sorted[size_t(most)].size() * std::size_t(buckets[size_t(len)])))
                most = len;
        if (most < 0)
            break;
        ++buckets[size_t(most)];
    }
    int first = 0;
    for (int len = 0; len < 4; ++len) {
        const auto& k = sorted[size_t(len)];
        for (std::size_t i = 0; i < k.size(); ++i) {
            const int bucket = first + int(i * std::size_t(buckets[size_t(len)]) / k.size());
            const std::uint8_t bit = std::uint8_t(1u << (bucket % 8));
            auto& half = table_[bucket / 8];
            kindBuckets_[bucket / 8][std::min(len, 2)] |= bit;
            for (int j = 0; j < 4; ++j) {
                if (j <= len) {
                    half[j][(k[i] >> (8 * j)) & 0x7F] |= bit;
                } else {
                    for (std::uint8_t& t : half[j])
                        t |= bit;
                }
            }
        }
        first += buckets[size_t(len)];
    }
    for (int h = 0; h < 2; ++h)
        for (int j = 0; j < 4; ++j)
            for (int v = 0; v < 128; ++v) {
                low_[h][j][v & 15] |= table_[h][j][v];
                high_[h][j][v >> 4] |= table_[h][j][v];
            }
}

std::size_t ShortFilter::findScalar(const std::uint8_t* bytes, std::size_t count,
                                    std::uint32_t* out) const {
    std::size_t n = 0;
    if (!any_)
        return 0;
    for (std::size_t p = 0; p < count; ++p) {
        const std::uint8_t* b = bytes + p;
        std::uint32_t kinds = 0;
        for (int h = 0; h < 2; ++h) {
            const auto& t = table_[h];
            const std::uint8_t m =
                t[0][b[0] & 0x7F] & t[1][b[1] & 0x7F] & t[2][b[2] & 0x7F] & t[3][b[3] & 0x7F];
            for (int k = 0; k < 3; ++k)
                kinds |= (m & kindBuckets_[h][k]) ? 1u << k : 0u;
        }
        if (kinds)
            out[n++] = std::uint32_t(p << 3 | kinds);
    }
    return n;
}

std::size_t ShortFilter::find(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out,
                              WindowFilter::Unit unit) const {
    if (!any_)
        return 0;
#ifdef HV_FILTER_X86
    if (unit != WindowFilter::Unit::Scalar && haveAvx2())
        return unit == WindowFilter::Unit::Best && haveAvx512()
                   ? findShortAvx512(table_, kindBuckets_, bytes, count, out)
                   : findShortAvx2(low_, high_, kindBuckets_, bytes, count, out);
#else
    (void)unit;
#endif
    return findScalar(bytes, count, out);
}

} // namespace hv::filter
