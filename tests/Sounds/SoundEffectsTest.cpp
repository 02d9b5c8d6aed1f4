#include "Sounds/SoundCues.h"
#include "Sounds/SoundEffects.h"

#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>

namespace {

// Sign changes per second over a stretch of a cue: twice its frequency for a sine.
double crossingsPerSecond(const std::vector<float>& cue, std::size_t from, std::size_t to)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        crossings += (cue[i - 1] < 0) != (cue[i] < 0) ? 1 : 0;
    return crossings * kCueSampleRate / static_cast<double>(to - from);
}

std::vector<std::string> g_lines;
void captureLine(std::string_view line) { g_lines.emplace_back(line); }

// Points the default output at a sink of the test's own, so other tests recording
// test_out never hear these cues, and the user settings at a folder of its own, so tests
// running in parallel never see each other's switch.
class SoundEffectsOnPrivateSink : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sink.loaded());
        setenv("PULSE_SINK", sink.name().c_str(), 1);
    }
    void TearDown() override { unsetenv("PULSE_SINK"); }
    static QString key() { return QString::fromUtf8(SoundEffects::settingsKey.data()); }

    TempDir settingsDir;
    UserSettings settings{QString::fromStdString((settingsDir.path() / "settings.ini").string())};
    PrivateSink sink{"velnor_sound_effects_" + std::to_string(getpid())};
};

}  // namespace

TEST(SoundCues, HaveTheirLengthsAndLevels)
{
    struct Case { const char* name; std::vector<float> cue; std::size_t frames; float maxPeak; float minPeak; };
    const Case cases[] = {
        {"record start", makeSweepBuffer(400, 800, 0.15), 6615, 0.22f, 0.21f},
        {"record stop", makeSweepBuffer(800, 400, 0.15), 6615, 0.22f, 0.21f},
        {"click", makeClickBuffer(), 882, 0.3f, 0.15f},
        {"success", makeChordBuffer({523.25, 659.26, 783.99}, 0.3, 0.16), 13230, 0.16f, 0.08f},
        {"error", makeChordBuffer({440.0, 622.25}, 0.3, 0.18), 13230, 0.18f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.cue.size(), c.frames);
        EXPECT_EQ(c.cue.front(), 0.0f);
        EXPECT_LE(peak(c.cue), c.maxPeak);
        EXPECT_GE(peak(c.cue), c.minPeak);
    }
}

TEST(SoundCues, SweepsGlideTheirWay)
{
    const auto rising = makeSweepBuffer(400, 800, 0.15);
    const auto falling = makeSweepBuffer(800, 400, 0.15);
    const std::size_t third = rising.size() / 3;
    // 400 → 800 Hz: the first third sits near 470 Hz, the last near 730 Hz.
    EXPECT_NEAR(crossingsPerSecond(rising, 0, third) / 2, 467, 40);
    EXPECT_NEAR(crossingsPerSecond(rising, 2 * third, rising.size()) / 2, 733, 40);
    EXPECT_NEAR(crossingsPerSecond(falling, 0, third) / 2, 733, 40);
    EXPECT_NEAR(crossingsPerSecond(falling, 2 * third, falling.size()) / 2, 467, 40);
    // Fades: the last frame is at 1/220 of the full level.
    EXPECT_LE(std::abs(rising.back()), 0.22f / 220 + 1e-6f);
    EXPECT_LE(std::abs(rising[1]), 0.22f / 220 + 1e-6f);
}

TEST(SoundCues, ClickDecaysAndChordOfNothingIsSilence)
{
    const auto click = makeClickBuffer();
    EXPECT_NEAR(click.back(), -0.0003f, 0.0001f);
    EXPECT_NEAR(crossingsPerSecond(click, 0, click.size()) / 2, 2000, 120);

    const auto silence = makeChordBuffer({}, 0.3, 0.16);
    EXPECT_EQ(silence.size(), 13230u);
    EXPECT_EQ(peak(silence), 0.0f);
}

TEST_F(SoundEffectsOnPrivateSink, CuesPlayWhenTheSwitchHasNoValue)
{
    SoundEffects effects(&settings);
    EXPECT_TRUE(effects.isEnabled());
    const auto recorded = recordWhile(sink.monitor(), 44100, [&] { (void)effects.playRecordStart(); }, soundThenQuiet(44100));
    EXPECT_TRUE(effects.hasEngine());
    EXPECT_NEAR(peak(recorded), 0.22f, 0.02f);
}

TEST_F(SoundEffectsOnPrivateSink, SwitchedOffNothingPlaysAndNoEngineStarts)
{
    settings.setValue(key(), false);
    SoundEffects effects(&settings);
    EXPECT_FALSE(effects.isEnabled());
    // A marker louder than any cue, played after them: once it is heard, a cue would have been.
    const auto marker = settingsDir / "marker.wav";
    ASSERT_TRUE(runTool({"sox", "-n", "-r", "44100", "-c", "1", marker.string(), "synth", "0.1", "sine", "1000", "vol",
                         "0.95"}));
    const auto recorded = recordWhile(
        sink.monitor(), 44100,
        [&] {
            EXPECT_TRUE(effects.playRecordStart().isFinished()) << "no cue to wait for";
            effects.playSuccess();
            ASSERT_TRUE(runTool({"paplay", "-d", sink.name(), marker.string()}));
        },
        soundThenQuiet(44100));
    EXPECT_FALSE(effects.hasEngine());
    const auto onset = std::find_if(recorded.begin(), recorded.end(), [](float v) { return std::abs(v) > 0.35f; });
    ASSERT_NE(onset, recorded.end()) << "the marker was not heard; the loudest sample is " << peak(recorded);
    // Nothing before the marker. Its first cycles can come through the sound server's
    // resampler below the onset level, so it starts where the sound that runs into its loud
    // part starts: after the last stretch of digital silence (a cue would be far longer).
    auto start = onset;
    for (int silent = 0; start != recorded.begin() && silent < 8; --start)
        silent = *(start - 1) == 0.0f ? silent + 1 : 0;
    EXPECT_LT(std::distance(start, onset), 441) << "the marker rises within 10 ms";
    EXPECT_EQ(peak({recorded.begin(), start}), 0.0f);

    settings.setValue(key(), true);
    EXPECT_TRUE(effects.isEnabled());
}

TEST_F(SoundEffectsOnPrivateSink, WithoutASoundServerACueOnlyLogsAndTheNextOneRetries)
{
    SoundEffects effects(&settings);
    g_lines.clear();
    Log::setSink(&captureLine);
    setenv("PULSE_SERVER", "unix:/nonexistent/velnor/native", 1);
    effects.playClick();
    unsetenv("PULSE_SERVER");
    Log::setSink(nullptr);
    EXPECT_FALSE(effects.hasEngine());
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].rfind("[SoundEffects] interface sounds are off: no sound server", 0), 0u) << g_lines[0];

    const auto recorded = recordWhile(sink.monitor(), 44100, [&] { effects.playError(); }, soundThenQuiet(44100));
    EXPECT_TRUE(effects.hasEngine());
    EXPECT_GT(peak(recorded), 0.1f);
}
