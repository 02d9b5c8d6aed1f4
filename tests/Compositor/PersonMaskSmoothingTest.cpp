#include "Compositor/PersonMaskSmoothing.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Each path of the mask's smoothing against the plain loop: the same values bit for bit
// (the blend is one multiply and one multiply-add per value on every path) and the same
// answer to whether anything changed.
TEST(PersonMaskSmoothing, EveryProcessorPathGivesThePlainValues)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);

    struct Case {
        const char* name;
        std::size_t count;
        bool settled; // fresh equal to smoothed: nothing may change
    };
    // Counts around the blocks of 16 and the lanes of 8 and 16, and a mask's 256 × 256.
    const Case cases[] = {
        {"one value", 1, false},    {"seven", 7, false},           {"a block and a tail", 23, false},
        {"two blocks", 32, false},  {"a mask", 256 * 256, false},  {"a settled mask", 256 * 256, true},
        {"a settled tail", 9, true},
    };
    for (const Case& c : cases) {
        std::mt19937 random(static_cast<unsigned>(c.count));
        std::uniform_real_distribution<float> probability(0.0f, 1.0f);
        std::vector<float> start(c.count);
        std::vector<float> fresh(c.count);
        // A settled mask is all zeros: the one value that surely blends to itself.
        for (std::size_t i = 0; i < c.count; ++i) {
            start[i] = c.settled ? 0.0f : probability(random);
            fresh[i] = c.settled ? 0.0f : probability(random);
        }
        const std::string what = std::string(c.name) + " (" + std::to_string(c.count) + " values)";
        KernelPaths::expectNearPlain(paths, what, 0.0f, [&] {
            std::vector<float> smoothed = start;
            const bool changed = PersonMaskSmoothing::smoothInto(smoothed.data(), fresh.data(), smoothed.size());
            EXPECT_EQ(changed, !c.settled) << what;
            smoothed.push_back(changed ? 1.0f : 0.0f);
            return smoothed;
        });
    }
}
