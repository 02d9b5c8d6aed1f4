#include "Effects/PeakLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr int kRate = 48000;

// Stereo: `hz` at `amplitude` on both channels, for `seconds`.
std::vector<float> peakLimiterTone(double hz, double amplitude, double seconds)
{
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
        samples[2 * i] = value;
        samples[2 * i + 1] = value;
    }
    return samples;
}

float peakOf(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    float peak = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Runs `input` through a new limiter in pieces of `piece` frames, then the latency's worth
// of silence; gives what came out with the latency taken off.
std::vector<float> limited(const std::vector<float>& input, std::size_t piece)
{
    PeakLimiter limiter(2, kRate);
    std::vector<float> out;
    std::vector<float> padded = input;
    padded.resize(input.size() + static_cast<std::size_t>(limiter.latency()) * 2, 0.0f);
    for (std::size_t at = 0; at < padded.size(); at += piece * 2) {
        std::vector<float> chunk(padded.begin() + static_cast<std::ptrdiff_t>(at),
                                 padded.begin() + static_cast<std::ptrdiff_t>(std::min(padded.size(), at + piece * 2)));
        limiter.process(chunk);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.erase(out.begin(), out.begin() + limiter.latency() * 2);
    return out;
}

}   // namespace

TEST(PeakLimiter, CeilingIsMinusOneDbfs) { EXPECT_NEAR(20 * std::log10(PeakLimiter::ceiling()), -1.0, 1e-6); }

TEST(PeakLimiter, PassesSoundUnderTheCeilingBitForBit)
{
    // A −6 dBFS tone, and one just under the ceiling, in pieces of several sizes.
    for (const double amplitude : {0.5, 0.89}) {
        const std::vector<float> input = peakLimiterTone(440, amplitude, 0.5);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{100}, std::size_t{4096}}) {
            SCOPED_TRACE(::testing::Message() << amplitude << " in pieces of " << piece);
            EXPECT_EQ(limited(input, piece), input);
        }
    }
}

TEST(PeakLimiter, KeepsOverlappingFullScaleTonesUnderTheCeiling)
{
    // Two full-scale tones added (peaks near 2), starting at once: the very first peak is
    // caught by the look-ahead.
    std::vector<float> input = peakLimiterTone(440, 1.0, 1.0);
    const std::vector<float> second = peakLimiterTone(554.37, 1.0, 1.0);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] += second[i];
    ASSERT_GT(peakOf(input, 0, input.size()), 1.8f);
    const std::vector<float> out = limited(input, 512);
    ASSERT_EQ(out.size(), input.size());
    EXPECT_LE(peakOf(out, 0, out.size()), PeakLimiter::ceiling());
    // Limited, not muted: the loud part stays loud.
    EXPECT_GT(peakOf(out, out.size() / 2, out.size()), 0.8f);
}

TEST(PeakLimiter, AStepToFullScaleIsCaughtAndTheGainComesBack)
{
    // Quiet, then a single full-scale square burst, then quiet again.
    std::vector<float> input = peakLimiterTone(220, 0.25, 1.5);
    for (std::size_t frame = 24000; frame < 24480; ++frame) {
        input[2 * frame] = frame % 48 < 24 ? 1.0f : -1.0f;
        input[2 * frame + 1] = input[2 * frame];
    }
    const std::vector<float> out = limited(input, 333);
    EXPECT_LE(peakOf(out, 0, out.size()), PeakLimiter::ceiling());
    // Before the look-ahead reaches the burst nothing changes.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + (24000 - PeakLimiter::kLookAheadFrames) * 2, input.begin()));
    // Dipped around it, and half a second later the quiet tone is back as it came in.
    EXPECT_LT(peakOf(out, 2 * 24500, 2 * 25000), 0.25f);
    EXPECT_TRUE(std::equal(out.begin() + 2 * 48000, out.end(), input.begin() + 2 * 48000));
}

// However far a sample reaches, nothing leaves past the ceiling; a sample that is not a
// number or infinite is silence, and the sound around it is untouched.
TEST(PeakLimiter, NoInputPassesTheCeiling)
{
    const float ceiling = PeakLimiter::ceiling();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        double amplitude;       // of a 440 Hz tone over the whole second
        float burst;            // the value of frames 24000 … 24099, on both channels (0: none)
        bool asSilence;         // the burst comes out as silence and every other sample as it went in
    } cases[] = {
        {"a tone a hair over the ceiling", ceiling * 1.00009, 0, false},
        {"a tone a tenth of a decibel over", ceiling * 1.0116, 0, false},
        {"a burst of 1e14", 0.25, 1e14f, false},
        {"a burst of 1e30", 0.25, 1e30f, false},
        {"a burst at a float's largest", 0.25, std::numeric_limits<float>::max(), false},
        {"a burst at a float's smallest past the ceiling", 0.25, -std::numeric_limits<float>::max(), false},
        {"infinite samples", 0.25, inf, true},
        {"samples that are not a number", 0.25, nan, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> input = peakLimiterTone(440, c.amplitude, 1.0);
        if (c.burst != 0)
            std::fill(input.begin() + 2 * 24000, input.begin() + 2 * 24100, c.burst);
        const std::vector<float> out = limited(input, 1000);
        ASSERT_EQ(out.size(), input.size());
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float sample) { return std::isfinite(sample); }));
        EXPECT_LE(peakOf(out, 0, out.size()), ceiling);
        if (c.asSilence) {
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], std::isfinite(input[i]) ? input[i] : 0.0f) << i;
        } else if (c.burst != 0) {
            // Before the look-ahead reaches the burst the tone is as it came in; after it, back
            // within half a second.
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * (24000 - PeakLimiter::kLookAheadFrames), input.begin()));
            EXPECT_TRUE(std::equal(out.begin() + 2 * 48000 - 2 * 400, out.end(), input.begin() + 2 * 48000 - 2 * 400));
        } else {
            EXPECT_GT(peakOf(out, 2 * 24000, out.size()), ceiling * 0.999f) << "brought down to the ceiling, no further";
        }
    }
}
