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
    static const char16_t units[] = {u'a', u'Z', u' ', u'.', u'~', u'@', 0, u'\t', 0x7F,
                                     0x80, 0xE9, 0xC9, 0x131, 0x17F, 0xDF, 0xD83D, 0xDE00,
                                     0xFF21, 0xFFFF};
    std::mt19937 rng(5);
    for (int round = 0; round < 50; ++round) {
        // Mostly ASCII, so that whole 32-unit stretches take the vector path.
        std::u16string text(rng() % 300, u'x');
        for (char16_t& c : text)
            c = rng() % 20 ? char16_t(rng() % 128) : units[rng() % std::size(units)];
        std::vector<std::uint8_t> out(text.size() + WindowFilter::Pad);
        WindowFilter::fold(text.data(), text.size(), out.data());
        for (std::size_t i = 0; i < text.size(); ++i)
            ASSERT_EQ(out[i], WindowFilter::byteOf(text[i])) << i;
        for (std::size_t i = text.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], WindowFilter::PadByte);
    }
}

} // namespace
