/*
 * Plays generated sine tones through AudioPlayer while recordWhile records "test_out.monitor",
 * then judges the recording by its peak and by how long it stays loud. Neither measure depends on
 * where in the recording the sound begins. The last two tests need no recording: they make opening
 * fail and check the error message.
 */
#include "Platform/Audio/AudioPlayer.h"

#include "TestSupport/AudioFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <unistd.h>

namespace {

constexpr int kRate = 44100;

std::vector<float> tone(double hz, double seconds, float amplitude)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kRate));
    return samples;
}

// Seconds of 10 ms blocks whose peak is above `level`.
double loudSeconds(const std::vector<float>& samples, float level)
{
    // 441 samples at 44100 Hz. A 440 Hz tone has a period of about 100 samples, so a block fully
    // inside it holds several crests and counts as loud.
    constexpr std::size_t block = kRate / 100;
    int loud = 0;
    // Samples after the last full block are left out, and an empty recording gives 0.
    for (std::size_t at = 0; at + block <= samples.size(); at += block)
        loud += peak({samples.begin() + at, samples.begin() + at + block}) > level ? 1 : 0;
    return loud * 0.01;
}

}  // namespace

TEST(AudioPlayer, PlaysIntoTheDefaultOutput)
{
    auto player = AudioPlayer::open("velnor test player", {kRate, 1});
    ASSERT_TRUE(player) << player.error().message;
    // A failed ASSERT_TRUE in the lambda leaves only the lambda; the checks below still run.
    const auto recorded = recordWhile(
        "test_out.monitor", kRate, [&] { ASSERT_TRUE((*player)->playInterrupting(tone(1000, 0.3, 0.5f))); },
        soundThenQuiet(kRate));
    EXPECT_NEAR(peak(recorded), 0.5f, 0.05f) << recorded.size();
    // The tone fills 30 blocks, or touches 31 if it starts inside one.
    EXPECT_NEAR(loudSeconds(recorded, 0.25f), 0.3, 0.05);
}

TEST(AudioPlayer, ANewSoundCutsOffTheOneStillPlaying)
{
    auto player = AudioPlayer::open("velnor test player", {kRate, 1});
    ASSERT_TRUE(player) << player.error().message;
    double between = 0;
    const auto recorded = recordWhile(
        "test_out.monitor", kRate,
        [&](const WaitUntilHeard& waitUntilHeard) {
            const auto first = std::chrono::steady_clock::now();
            ASSERT_TRUE((*player)->playInterrupting(tone(440, 1.0, 0.5f)));
            // The second sound comes once the first is heard playing.
            waitUntilHeard([](const std::vector<float>& so) { return loudSeconds(so, 0.25f) >= 0.1; });
            const auto second = std::chrono::steady_clock::now();
            ASSERT_TRUE((*player)->playInterrupting(tone(2000, 0.2, 0.5f)));
            between = std::chrono::duration<double>(second - first).count();
        },
        soundThenQuiet(kRate));
    // The first sound lasts until the second starts, however late that was; uncut, the
    // recording would hold 1.2 s of sound. 0.1 s for the two blocks at the ends.
    const double loud = loudSeconds(recorded, 0.25f);
    // With between at 0.4 the bounds are 0.5 and 0.7 s. The cap at 1.0 covers a second sound that
    // starts after the first has run out.
    EXPECT_GE(loud, 0.2 + std::min(between, 1.0) - 0.1);
    EXPECT_LE(loud, 0.2 + std::min(between, 1.0) + 0.1);
}

TEST(AudioPlayer, WithoutASoundServerOpeningFails)
{
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied because setenv may invalidate the pointer getenv returned.
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velnor/native", 1);
    const auto player = AudioPlayer::open("velnor test player", {kRate, 1});
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the changed variable to later tests.
    if (previous)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    ASSERT_FALSE(player);
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(player.error().message.rfind("no sound server: ", 0), 0u) << player.error().message;
}

TEST(AudioPlayer, RejectsAnInvalidFormat)
{
    const auto player = AudioPlayer::open("velnor test player", {0, 1});
    ASSERT_FALSE(player);
    EXPECT_EQ(player.error().message, "unsupported playback format");
}
