#pragma once

#include "filter/casefold.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::filter {

// The first pass of Scanner: the text is folded to one byte per unit, and every position where
// the next bytes may be the anchor window of a pattern is reported. Short windows (4 bytes) are
// looked for at every other position, so a pattern adds two side by side; long ones are 6 bytes
// looked for at every other position too, or at every position (one a pattern), and then words of
// five units have one mid window of 5 bytes, looked for at every position too. Windows are hashed
// into a blocked Bloom filter, each into the word of its first four bytes (one looked for at every
// position also into that of its second to fifth), so one word read at each even position serves
// all; it is probed eight or sixteen positions at a time, so ordinary text costs a few
// instructions per unit; what passes is verified exactly by the caller.
class WindowFilter {
public:
    static constexpr int ShortRun = 4;
    static constexpr int ShortStride = 2;
    // Long windows are 6 bytes; the shortest pattern with them holds as many as the stride.
    static constexpr int LongRun = 6;
    static constexpr int longPattern(int longStride) { return LongRun + longStride - 1; }
    static constexpr int MidRun = 5;
    // How far past the end of a block fold() writes padding and find() reads.
    static constexpr int Pad = 64;
    static constexpr std::uint8_t PadByte = 0x20;

    // Whether this processor runs the vectorised search.
    static bool supported();

    // Units that fold alike share a byte (and so may some that do not: the byte only narrows
    // the search). ASCII keeps its low five bits and bit 6, so letters meet their other case.
    // Other units take the 64 values ASCII leaves, by their low six bits: the letters of one
    // alphabet lie side by side, so those of Cyrillic, Greek or Latin-1 get a byte each.
    static std::uint8_t byteOfFolded(char16_t folded) {
        if (folded < 128)
            return std::uint8_t(folded | 0x20);
        const unsigned low = folded & 63u;
        return std::uint8_t(low < 32 ? low : 0x40 + (low - 32));
    }
    static std::uint8_t byteOf(char16_t unit) {
        return unit < 128 ? std::uint8_t(unit | 0x20) : byteOfFolded(foldUpper(unit));
    }
    // Every value byteOf can give, padding included: all below 0x80.
    static constexpr int ByteValues = 128;
    static std::uint8_t byteValue(int k) { return std::uint8_t(k); }

    // Writes byteOf of count units to out, then Pad bytes of PadByte.
    static void fold(const char16_t* text, std::size_t count, std::uint8_t* out);

    // Windows are little-endian: the first unit in the lowest byte.
    WindowFilter() = default;
    // longStride is 1 or 2. Mid windows (5 bytes, looked for at every position) only with 1.
    WindowFilter(const std::vector<std::uint64_t>& shortWindows,
                 const std::vector<std::uint64_t>& longWindows, int longStride,
                 const std::vector<std::uint64_t>& midWindows = {});

    // Writes p << 2 for an even position p in [0, count) that may start a short window, p << 2 | 1
    // for one (a multiple of the long stride) that may start a long window and p << 2 | 2 for one
    // that may start a mid window, in no particular order; returns how many were written (at most
    // 3 * count). bytes must be readable from bytes[-1] up to count + Pad. Which code finds them:
    // the best the processor runs, or a given one (for tests; a vector unit the processor lacks
    // falls back to the next one down).
    enum class Unit { Best, Avx2, Scalar };
    std::size_t find(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out,
                     Unit unit = Unit::Best) const;

    // The same, one position at a time: for tests and processors without the vector unit.
    std::size_t findScalar(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out) const;

private:
    std::vector<std::uint32_t> words_;
    int shift_ = 32; // 32 - log2(words_.size())
    bool hasShort_ = false;
    bool hasLong_ = false;
    bool hasMid_ = false;
    int longStride_ = 2;
    int longTail_ = 2; // where the last four bytes of a long window start
};

// Keys of one to four bytes (the patterns too short for a window of their own): every position
// where one may start is reported, beside the windows and without leaving the vector path. The
// keys are spread over sixteen buckets; a position passes when each of its next four bytes is the
// byte at that place of some key of one bucket (a shorter key leaves the rest open), which with
// AVX-512 is eight table lookups for 64 positions. Keys of one byte share a bucket, so they pass
// exactly. (Words of three or four units ride in WindowFilter's windows instead: a pass of its
// own at every position costs ordinary text more than the open byte of their windows does.)
class ShortFilter {
public:
    static constexpr int Buckets = 16;
    // What may start where a position is reported.
    enum Kind : std::uint32_t { Single = 1, Pair = 2, Longer = 4 };

    ShortFilter() = default;
    // keys[k]: keys of k + 1 bytes, the first in the low byte, each byte below 0x80.
    explicit ShortFilter(const std::array<std::vector<std::uint32_t>, 4>& keys);

    bool empty() const { return !any_; }

    // Writes p << 3 | kinds for every p in [0, count) where a key may start, ascending; returns
    // how many were written (at most count). bytes must be readable up to count +
    // WindowFilter::Pad. Which code finds them: as WindowFilter::find.
    std::size_t find(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out,
                     WindowFilter::Unit unit = WindowFilter::Unit::Best) const;
    std::size_t findScalar(const std::uint8_t* bytes, std::size_t count, std::uint32_t* out) const;

private:
    bool any_ = false;
    // Per half of the buckets, place in the key and byte value: the buckets of that half
    // holding a key with that byte there.
    alignas(64) std::uint8_t table_[2][4][128] = {};
    // The same split by the byte's low and high four bits, for 16-entry shuffles: a superset.
    alignas(16) std::uint8_t low_[2][4][16] = {};
    alignas(16) std::uint8_t high_[2][4][16] = {};
    // Per half and kind: its buckets.
    std::uint8_t kindBuckets_[2][3] = {};
};

} // namespace hv::filter
