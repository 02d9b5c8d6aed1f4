/*
 * Checks how a speed is split into tempo factors, then runs a tone through the tempo change
 * itself. The stream is driven as a caller would: push a piece, pull what is ready, and after the
 * last piece finish and pull once more. Length and pitch are measured on everything pulled, joined
 * together.
 */
#include "Platform/Media/AudioTempo.h"

#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>

TEST(AudioTempo, AtempoStepsStayInRange)
{
    // The steps are the fewest factors from 0.5 to 2 that can reach the speed, and at least one.
    // Three halvings give 0.125, still above 0.1, so 0.1 takes four; 8 is 2 * 2 * 2.
    const struct {
        double speed;
        std::size_t steps;
    } cases[] = {{1.0, 1}, {0.5, 1}, {0.1, 4}, {0.3, 2}, {8.0, 3}, {2.0, 1}};
    for (const auto& c : cases) {
        const auto chain = atempoChain(c.speed);
        EXPECT_EQ(chain.size(), c.steps) << c.speed;
        for (double f : chain) {
            EXPECT_GE(f, 0.5) << c.speed;
            EXPECT_LE(f, 2.0) << c.speed;
        }
        EXPECT_NEAR(std::accumulate(chain.begin(), chain.end(), 1.0, std::multiplies<>()), c.speed, 1e-12);
    }
}

// Two seconds of a 440 Hz stereo tone pushed in small pieces: the output lasts 2 / speed
// seconds and keeps its pitch.
TEST(AudioTempo, ChangesLengthNotPitch)
{
    constexpr int kRate = 48000;
    std::vector<float> tone(2 * kRate * 2);
    for (std::size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440 * i / kRate));
    for (double speed : {2.0, 0.5, 8.0, 0.1, 1.25}) {
        SCOPED_TRACE(speed);
        auto tempo = AudioTempo::create(speed, {kRate, 2});
        ASSERT_TRUE(tempo);
        std::vector<float> out;
        for (std::size_t at = 0; at < tone.size(); at += 2 * 1000) {
            const std::size_t n = std::min<std::size_t>(2 * 1000, tone.size() - at);
            ASSERT_TRUE((*tempo)->push(std::span<const float>(tone).subspan(at, n)));
            auto pulled = (*tempo)->pull();
            ASSERT_TRUE(pulled);
            out.insert(out.end(), pulled->begin(), pulled->end());
        }
        // Ends the input so that the last pull can deliver what was still held back.
        ASSERT_TRUE((*tempo)->finish());
        auto rest = (*tempo)->pull();
        ASSERT_TRUE(rest);
        out.insert(out.end(), rest->begin(), rest->end());
        // The tolerance grows with the output: 0.22 s on the 20 s at speed 0.1, 0.0225 s on the
        // 0.25 s at speed 8.
        EXPECT_NEAR(static_cast<double>(out.size() / 2) / kRate, 2.0 / speed, 0.02 + 0.02 / speed);
        std::vector<float> left;
        for (std::size_t i = 0; i < out.size(); i += 2)
            left.push_back(out[i]);
        // Merely playing the samples faster would move the tone, to 3520 Hz at speed 8.
        EXPECT_NEAR(dominantFrequency(left, kRate), 440, 10);
    }
    EXPECT_FALSE(AudioTempo::create(0, {kRate, 2}));
    EXPECT_FALSE(AudioTempo::create(std::nan(""), {kRate, 2}));
}
