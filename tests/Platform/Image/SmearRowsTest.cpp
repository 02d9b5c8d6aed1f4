#include "Platform/Image/SmearRows.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Runs of one shift, as a zoomed row has them: one long run, many short ones that each end
// inside a vector, single bytes, and shifts either way.
TEST(SmearRows, MeanShiftedIsTheMeanWithTheMixedNeighbour)
{
    using Runs = std::vector<SmearRows::ShiftedRun>;
    const auto evenRuns = [](int count, int length, int shiftStep) {
        Runs runs;
        for (int begin = 0; begin < count; begin += length) {
            runs.push_back({begin, std::min(begin + length, count), (static_cast<int>(runs.size()) % 5 - 2) * shiftStep});
        }
        return runs;
    };
    struct Case { const char* name; Runs runs; };
    std::vector<Case> cases;
    for (int length : kLengths) {
        cases.push_back({"one run", {{0, length, 0}}});
    }
    cases.push_back({"one run read further along", {{0, 7680, 4}}});
    cases.push_back({"one run read further back", {{0, 7680, -8}}});
    cases.push_back({"runs of 31 pixels", evenRuns(7680, 124, 4)});
    cases.push_back({"runs of 17 pixels", evenRuns(7680, 68, 4)});
    cases.push_back({"runs of one pixel", evenRuns(400, 4, 4)});
    cases.push_back({"runs of a byte", evenRuns(300, 1, 1)});
    cases.push_back({"runs longer than a vector", evenRuns(7680, 260, 8)});
    cases.push_back({"runs not from the row's start", {{100, 163, 4}, {163, 400, 0}, {400, 401, -4}}});

    // The row the runs read, with room either side for the shifts.
    constexpr int kMargin = 16;
    const std::vector<std::uint8_t> own = someBytes(7680, 3);
    const std::vector<std::uint8_t> rowBytes = someBytes(7680 + 2 * kMargin + 4, 4);
    const std::uint8_t* row = rowBytes.data() + kMargin;
    // Every weight, 0 (the pixel itself) among them, in every position of a vector.
    std::vector<std::uint8_t> weights(own.size());
    std::mt19937 random(5);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        weights[i] = static_cast<std::uint8_t>(i < 256 ? i : (random() % 3 == 0 ? 0 : random()));
    }
    for (const Case& c : cases) {
        for (const bool roundUp : {false, true}) {
            // Bytes outside the runs stay as they were.
            std::vector<std::uint8_t> out(own.size(), 0x5a);
            SmearRows::meanShifted(own.data(), row, weights.data(), c.runs, out.data(), roundUp);
            std::vector<std::uint8_t> expected(own.size(), 0x5a);
            for (const SmearRows::ShiftedRun& run : c.runs) {
                for (int i = run.begin; i < run.end; ++i) {
                    const auto k = static_cast<std::size_t>(i);
                    const unsigned mixed =
                        (row[i + run.shift] * (256u - weights[k]) + row[i + run.shift + 4] * weights[k] + 128) >> 8;
                    expected[k] = static_cast<std::uint8_t>((own[k] + mixed + (roundUp ? 1 : 0)) >> 1);
                }
            }
            for (std::size_t k = 0; k < out.size(); ++k) {
                ASSERT_EQ(out[k], expected[k]) << c.name << ", round up " << roundUp << ", byte " << k;
            }
        }
    }
}
