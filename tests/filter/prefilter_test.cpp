#include "filter/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace hv::filter;

namespace {

std::vector<std::uint32_t> found(const WindowFilter& f, const std::vector<std::uint8_t>& bytes,
                                 std::size_t count, WindowFilter::Unit unit) {
    std::vector<std::uint32_t> out(2 * count);
    out.resize(f.find(bytes.data(), count, out.data(), unit));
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
        const int longRun = WindowFilter::LongPattern + 1 - longStride;
        for (int round = 0; round < 20; ++round) {
            const std::size_t count = 1 + rng() % 3000;
            std::vector<std::uint8_t> bytes(count + WindowFilter::Pad, WindowFilter::PadByte);
            for (std::size_t i = 0; i < count; ++i)
                bytes[i] = WindowFilter::byteValue(int(rng() % WindowFilter::ByteValues));
            std::vector<std::uint64_t> shortWindows;
            std::vector<std::uint64_t> longWindows;
            std::vector<std::uint32_t> planted;
            for (int k = int(rng() % 40); k > 0; --k) {
                const bool isLong = rng() % 2 == 0;
                const std::size_t stride = isLong ? std::size_t(longStride) : 2;
                const std::size_t at = (rng() % count) / stride * stride;
                (isLong ? longWindows : shortWindows)
                    .push_back(window(bytes, at, isLong ? longRun : WindowFilter::ShortRun));
                planted.push_back(std::uint32_t(at << 1 | (isLong ? 1 : 0)));
            }
            const WindowFilter filter(shortWindows, longWindows, longStride);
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

// Positions of single bytes and pairs are reported exactly, in registers as one at a time,
// with few patterns and with more than the registers compare.
TEST(ShortFilter, ReportsEverySingleAndPair) {
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        // A small alphabet, so that the patterns occur.
        const int values = 2 + int(rng() % 6);
        const auto randomByte = [&] {
            return WindowFilter::byteValue(int(rng() % unsigned(values)));
        };
        const std::size_t count = 1 + rng() % 2000;
        std::vector<std::uint8_t> bytes(count + WindowFilter::Pad, WindowFilter::PadByte);
        for (std::size_t i = 0; i < count; ++i)
            bytes[i] = randomByte();
        std::vector<std::uint8_t> singles;
        std::vector<std::uint16_t> pairs;
        const int patterns = round % 2 ? 1 + int(rng() % 4) : ShortFilter::MaxCompared + 10;
        for (int k = 0; k < patterns; ++k) {
            if (rng() % 3 == 0)
                singles.push_back(randomByte());
            else
                pairs.push_back(std::uint16_t(randomByte() | randomByte() << 8));
        }
        const ShortFilter filter(singles, pairs);
        std::vector<std::uint32_t> expected;
        for (std::size_t p = 0; p < count; ++p) {
            const bool one = std::find(singles.begin(), singles.end(), bytes[p]) != singles.end();
            const bool two = std::find(pairs.begin(), pairs.end(),
                                       std::uint16_t(bytes[p] | bytes[p + 1] << 8)) != pairs.end();
            if (one || two)
                expected.push_back(std::uint32_t(p << 2 | (one ? 1 : 0) | (two ? 2 : 0)));
        }
        for (auto unit : {WindowFilter::Unit::Scalar, WindowFilter::Unit::Best}) {
            std::vector<std::uint32_t> out(count);
            out.resize(filter.find(bytes.data(), count, out.data(), unit));
            EXPECT_EQ(out, expected) << "round " << round;
        }
    }
}

// Every position where a key of three or four bytes starts is reported, ascending, by every
// unit; the one that looks bytes up by halves (AVX2) lets through at least what the others do.
TEST(MidFilter, ReportsEveryKeyOfThreeOrFourBytes) {
    std::mt19937 rng(29);
    for (int round = 0; round < 40; ++round) {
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
        std::vector<std::uint32_t> keys[2];
        for (int k = 1 + int(rng() % 60); k > 0; --k) {
            const int length = 3 + int(rng() % 2);
            std::uint32_t key = 0;
            for (int j = 0; j < length; ++j)
                key |= std::uint32_t(randomByte()) << (8 * j);
            keys[length - 3].push_back(key);
        }
        const MidFilter filter(keys[0], keys[1]);
        std::vector<std::uint32_t> expected;
        for (std::size_t p = 0; p < count; ++p) {
            const std::uint32_t at = std::uint32_t(window(bytes, p, 4));
            if (std::find(keys[0].begin(), keys[0].end(), at & 0xFFFFFF) != keys[0].end() ||
                std::find(keys[1].begin(), keys[1].end(), at) != keys[1].end())
                expected.push_back(std::uint32_t(p));
        }
        const auto run = [&](WindowFilter::Unit unit) {
            std::vector<std::uint32_t> out(count);
            out.resize(filter.find(bytes.data(), count, out.data(), unit));
            EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
            EXPECT_TRUE(std::includes(out.begin(), out.end(), expected.begin(), expected.end()))
                << "round " << round;
            return out;
        };
        const auto scalar = run(WindowFilter::Unit::Scalar);
        const auto best = run(WindowFilter::Unit::Best);
        EXPECT_TRUE(std::includes(best.begin(), best.end(), scalar.begin(), scalar.end()));
        if (!WindowFilter::supported())
            continue;
        const auto half = run(WindowFilter::Unit::Avx2);
        EXPECT_TRUE(std::includes(half.begin(), half.end(), best.begin(), best.end()));
    }
}

} // namespace
