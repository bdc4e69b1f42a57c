#include "filter/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

using namespace hv::filter;

namespace {

std::vector<std::uint32_t> found(const WindowFilter& f, const std::vector<std::uint8_t>& bytes,
                                 std::size_t count, WindowFilter::Unit unit) {
    // The filter reads the byte before the first too: one that no window there may count on.
    std::vector<std::uint8_t> after(bytes.size() + 1, 'q');
    std::copy(bytes.begin(), bytes.end(), after.begin() + 1);
    std::vector<std::uint32_t> out(3 * count);
    out.resize(f.find(after.data() + 1, count, out.data(), unit));
    std::sort(out.begin(), out.end());
    return out;
}

std::uint64_t window(const std::vector<std::uint8_t>& bytes, std::size_t at, int run) {
    std::uint64_t w = 0;
    for (int k = 0; k < run; ++k)
        w |= std::uint64_t(bytes[at + std::size_t(k)]) << (8 * k);
    return w;
}

// Windows planted in random bytes are reported where they are looked for, and every vector
// unit reports exactly what the scalar code does.
TEST(WindowFilter, ReportsPlantedWindowsAlikeOnEveryUnit) {
    std::mt19937 rng(17);
    for (int longStride : {1, 2}) {
        for (int round = 0; round < 20; ++round) {
            const std::size_t count = 1 + rng() % 3000;
            std::vector<std::uint8_t> bytes(count + WindowFilter::Pad, WindowFilter::PadByte);
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = WindowFilter::byteValue(int(rng() % WindowFilter::ByteValues));
            // Short, long and (looked for at every position with long ones) mid windows; few
            // enough now and then that some kind has none.
            std::vector<std::uint64_t> windows[3];
            std::vector<std::uint32_t> planted;
            for (int k = int(rng() % 40); k > 0; --k) {
                const int kind = int(rng() % (longStride == 1 ? 3 : 2));
                static constexpr int runs[] = {WindowFilter::ShortRun, WindowFilter::LongRun,
                                               WindowFilter::MidRun};
                const std::size_t stride = kind == 0 ? 2 : kind == 1 ? std::size_t(longStride) : 1;
                const std::size_t at = (rng() % count) / stride * stride;
                windows[kind].push_back(window(bytes, at, runs[kind]));
                planted.push_back(std::uint32_t(at << 2 | unsigned(kind)));
            }
            const WindowFilter filter(windows[0], windows[1], longStride, windows[2]);
            const auto scalar = found(filter, bytes, count, WindowFilter::Unit::Scalar);
            for (std::uint32_t p : planted)
                EXPECT_TRUE(std::binary_search(scalar.begin(), scalar.end(), p)) << p;
            if (!WindowFilter::supported())
                continue;
            EXPECT_EQ(found(filter, bytes, count, WindowFilter::Unit::Avx2), scalar);
            EXPECT_EQ(found(filter, bytes, count, WindowFilter::Unit::Best), scalar);
        }
    }
}

TEST(WindowFilter, FoldsEveryUnitAsByteOf) {
    static const char16_t units[] = {u'a',   u'Z',   u' ',   u'.',  u'~',  u'@',  0,     u'\t',
                                     0x7F,   0x80,   0xE9,   0xC9,  0x131, 0x17F, 0xDF,  0xD83D,
                                     0xDE00, 0xFF21, 0xFFFF, 0x416, 0x436, 0x3A3, 0x3C2, 0x212A};
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        // From mostly ASCII, so that whole 32-unit stretches take the fast path, to mostly not.
        const unsigned other = 1 + unsigned(round % 5) * 4;
        std::u16string text(rng() % 300, u'x');
        for (char16_t& c : text)
            c = rng() % 20 >= other ? char16_t(rng() % 128) : units[rng() % std::size(units)];
        std::vector<std::uint8_t> out(text.size() + WindowFilter::Pad);
        WindowFilter::fold(text.data(), text.size(), out.data());
        for (std::size_t i = 0; i < text.size(); ++i)
            ASSERT_EQ(out[i], WindowFilter::byteOf(text[i])) << i;
        for (std::size_t i = text.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], WindowFilter::PadByte);
    }
}

// Every position where a key of one to four bytes starts is reported, ascending, with the kinds
// that start there, by every unit; keys of one byte exactly where they are. The unit that looks
// bytes up by their halves (AVX2) lets through at least what the others do.
TEST(ShortFilter, ReportsEveryKeyOfOneToFourBytes) {
    std::mt19937 rng(29);
    for (int round = 0; round < 60; ++round) {
        // Few values, spread over the whole range, so that keys occur and the high four bits
        // matter.
        const int values = 2 + int(rng() % 5);
        const int spread = int(rng() % 40);
        const auto randomByte = [&] {
            return WindowFilter::byteValue((int(rng() % unsigned(values)) * (1 + spread)) %
                                           WindowFilter::ByteValues);
        };
        const std::size_t count = 1 + rng() % 2000;
        std::vector<std::uint8_t> bytes(count + WindowFilter::Pad, WindowFilter::PadByte);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = randomByte();
        std::array<std::vector<std::uint32_t>, 4> keys;
        // Some rounds with keys of one length only, some with many keys.
        const int lengths = round % 3 == 0 ? 1 : 4;
        const int first = int(rng() % 4);
        for (int k = 1 + int(rng() % (round % 2 ? 8 : 80)); k > 0; --k) {
            const int length = 1 + (first + int(rng() % unsigned(lengths))) % 4;
            std::uint32_t key = 0;
            for (int j = 0; j < length; ++j)
                key |= std::uint32_t(randomByte()) << (8 * j);
            keys[size_t(length - 1)].push_back(key);
        }
        const ShortFilter filter(keys);
        std::vector<std::uint32_t> expected;
        std::vector<std::uint32_t> singles;
        for (std::size_t p = 0; p < count; ++p) {
            const std::uint32_t at = std::uint32_t(window(bytes, p, 4));
            std::uint32_t kinds = 0;
            for (std::uint32_t len = 1; len <= 4; ++len) {
                const std::uint32_t mask = len == 4 ? ~0u : (1u << (8 * len)) - 1;
                const auto& k = keys[len - 1];
                if (std::find(k.begin(), k.end(), at & mask) != k.end())
                    kinds |= len == 1   ? ShortFilter::Single
                             : len == 2 ? ShortFilter::Pair
                                        : ShortFilter::Longer;
            }
            if (kinds)
                expected.push_back(std::uint32_t(p << 3 | kinds));
            if (kinds & ShortFilter::Single)
                singles.push_back(std::uint32_t(p));
        }
        const auto run = [&](WindowFilter::Unit unit) {
            std::vector<std::uint32_t> out(count);
            out.resize(filter.find(bytes.data(), count, out.data(), unit));
            EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
            std::vector<std::uint32_t> reported;
            for (std::uint32_t e : expected) {
                const auto it = std::lower_bound(out.begin(), out.end(), e & ~7u);
                EXPECT_TRUE(it != out.end() && (*it >> 3) == (e >> 3) && (*it & e & 7) == (e & 7))
                    << "round " << round << " at " << (e >> 3);
            }
            for (std::uint32_t o : out)
                if (o & ShortFilter::Single)
                    reported.push_back(o >> 3);
            EXPECT_EQ(reported, singles) << "round " << round;
            return out;
        };
        const auto scalar = run(WindowFilter::Unit::Scalar);
        const auto best = run(WindowFilter::Unit::Best);
        if (!WindowFilter::supported())
            continue;
        const auto half = run(WindowFilter::Unit::Avx2);
        for (const auto& some : {scalar, best})
            for (std::uint32_t o : some) {
                const auto it = std::lower_bound(half.begin(), half.end(), o & ~7u);
                EXPECT_TRUE(it != half.end() && (*it >> 3) == (o >> 3) && (*it & o & 7) == (o & 7));
            }
    }
}

} // namespace
