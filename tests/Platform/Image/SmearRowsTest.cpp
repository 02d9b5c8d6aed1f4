#include "Platform/Image/SmearRows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Bytes for the kernels: random, with the extremes 0 and 255 side by side early on, where
// a sum is largest or smallest.
std::vector<std::uint8_t> someBytes(int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (std::uint8_t& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    for (std::size_t i = 0; i < 16 && i < bytes.size(); ++i) {
        bytes[i] = (i / 4) % 2 == 0 ? 0 : 255;
    }
    return bytes;
}

// Lengths that end inside the widest vector, inside the next one and between pixels, so
// every kernel's vector loops and their leftover bytes are used.
constexpr int kLengths[] = {1, 7, 31, 32, 63, 64, 100, 257, 7680};

} // namespace

// The row kernels give the plain formula's bytes for every weight, rounding and length.
TEST(SmearRows, MixRowsIsTheRoundedWeightedMean)
{
    const std::vector<std::uint8_t> a = someBytes(7680, 1);
    std::vector<std::uint8_t> b = someBytes(7680, 2);
    for (std::size_t i = 0; i < 16; ++i) {
        b[i] = static_cast<std::uint8_t>(255 - a[i]);
    }
    std::vector<std::uint8_t> out(a.size());
    for (int length : kLengths) {
        for (unsigned w = 0; w <= 256; ++w) {
            SmearRows::mixRows(a.data(), b.data(), static_cast<std::uint16_t>(w), out.data(), length);
            for (int i = 0; i < length; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const unsigned expected = (a[k] * (256 - w) + b[k] * w + 128) >> 8;
                ASSERT_EQ(out[k], expected) << "length " << length << " weight " << w << " byte " << i;
            }
        }
    }
}

TEST(SmearRows, MeanShiftedIsTheMeanWithTheMixedNeighbour)
{
    const std::vector<std::uint8_t> own = someBytes(7680, 3);
    const std::vector<std::uint8_t> row = someBytes(7680 + 4, 4);
    // Every weight, 0 (the pixel itself) among them, in every position of a vector.
    std::vector<std::uint8_t> weights(own.size());
    std::mt19937 random(5);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = static_cast<std::uint8_t>(i < 256 ? i : (random() % 3 == 0 ? 0 : random()));
    }
    std::vector<std::uint8_t> out(own.size());
    for (const bool roundUp : {false, true}) {
        for (int length : kLengths) {
            SmearRows::meanShifted(own.data(), row.data(), weights.data(), out.data(), length, roundUp);
            for (int i = 0; i < length; ++i) {
                const auto k = static_cast<std::size_t>(i);
                const unsigned mixed = (row[k] * (256u - weights[k]) + row[k + 4] * weights[k] + 128) >> 8;
                const unsigned expected = (own[k] + mixed + (roundUp ? 1 : 0)) >> 1;
                ASSERT_EQ(out[k], expected) << "length " << length << " round up " << roundUp << " byte " << i;
            }
        }
    }
}
