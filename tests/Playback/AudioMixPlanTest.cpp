/*
 * Checks how stored volumes and speech segments become volume commands for each track, and which
 * gain those commands give at a moment. Tables of cases go through duckingCommands, planAudioMix
 * or duckingUnderVoice over a mix of 10 s. The commands are compared one by one, or turned into a
 * GainEnvelope and sampled. The numbers rest on one rule: speech lowers a gain to a quarter of its
 * volume, with 0.1 s ramps outside the segment that are cut short at the ends of the mix.
 */
#include "Playback/AudioMixPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kind = VolumeCommand::Kind;

VoiceActivitySegment speech(double start, double end) { return {ProjectTime{start}, ProjectTime{end}, 0.5}; }

// A jump has the same gain in both fields and no length, so expectCommands can compare it field by
// field like a ramp.
VolumeCommand set(float v, double at) { return {Kind::set, v, v, at, 0}; }
VolumeCommand ramp(float a, float b, double start, double length) { return {Kind::ramp, a, b, start, length}; }

// A difference in size ends this helper before it indexes past the shorter list, but the calling
// loop still goes on to its next case. Times are compared within 1e-9 because values such as 2.0 -
// 0.1 are not exact in binary.
void expectCommands(const std::vector<VolumeCommand>& actual, const std::vector<VolumeCommand>& expected,
                    const std::string& name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].kind, expected[i].kind) << name << " #" << i;
        EXPECT_FLOAT_EQ(actual[i].from, expected[i].from) << name << " #" << i;
        EXPECT_FLOAT_EQ(actual[i].to, expected[i].to) << name << " #" << i;
        EXPECT_NEAR(actual[i].start, expected[i].start, 1e-9) << name << " #" << i;
        EXPECT_NEAR(actual[i].duration, expected[i].duration, 1e-9) << name << " #" << i;
    }
}

} // namespace

// Speech normally gives three commands: down, hold, up. For 2.0 … 3.5 s at volume 1 that is a ramp
// to 0.25 from 1.9 s, a hold of 1.5 s and a ramp back from 3.5 s.
TEST(AudioMixPlan, DuckingCommandsFollowTheSpeech)
{
    const struct {
        std::string name;
        // The gain outside speech; the dip is relative to it, so 2.0 falls to 0.5 and 0.5 to
        // 0.125.
        float volume;
        // Segments are cut to 0 … 10 s. Those that are empty, reversed or wholly outside give no
        // commands, not even a ramp.
        std::vector<VoiceActivitySegment> segments;
        // In order of time. Speech at zero has no room for a ramp down and starts with a jump;
        // speech at 0.05 s gets a ramp of 0.05 s. Speech reaching the end gets no ramp up.
        std::vector<VolumeCommand> expected;
    } cases[] = {
        {"one segment inside", 1.0f, {speech(2.0, 3.5)},
         {ramp(1.0f, 0.25f, 1.9, 0.1), ramp(0.25f, 0.25f, 2.0, 1.5), ramp(0.25f, 1.0f, 3.5, 0.1)}},
        {"no speech: the volume set before holds", 0.8f, {}, {}},
        {"starts at zero", 1.0f, {speech(0.0, 1.0)},
         {set(0.25f, 0), ramp(0.25f, 0.25f, 0, 1.0), ramp(0.25f, 1.0f, 1.0, 0.1)}},
        {"starts just after zero", 2.0f, {speech(0.05, 1.0)},
         {ramp(2.0f, 0.5f, 0, 0.05), ramp(0.5f, 0.5f, 0.05, 0.95), ramp(0.5f, 2.0f, 1.0, 0.1)}},
        {"runs past the end", 1.0f, {speech(9.0, 12.0)},
         {ramp(1.0f, 0.25f, 8.9, 0.1), ramp(0.25f, 0.25f, 9.0, 1.0)}},
        {"ends a moment before the end", 1.0f, {speech(9.0, 9.95)},
         {ramp(1.0f, 0.25f, 8.9, 0.1), ramp(0.25f, 0.25f, 9.0, 0.95), ramp(0.25f, 1.0f, 9.95, 0.05)}},
        {"empty, reversed and outside segments", 1.0f, {speech(3, 3), speech(5, 4), speech(11, 12), speech(-3, -1)},
         {}},
        {"two segments", 0.5f, {speech(1, 2), speech(4, 5)},
         {ramp(0.5f, 0.125f, 0.9, 0.1), ramp(0.125f, 0.125f, 1, 1), ramp(0.125f, 0.5f, 2, 0.1),
          ramp(0.5f, 0.125f, 3.9, 0.1), ramp(0.125f, 0.125f, 4, 1), ramp(0.125f, 0.5f, 5, 0.1)}},
    };
    for (const auto& c : cases)
        expectCommands(duckingCommands(c.volume, c.segments, 10.0), c.expected, c.name);
}

// Gains between the ends of a ramp are linear: at 1.95 s, halfway from 1 to 0.25, the gain is
// 0.625. After the last command its final gain holds, so speech cut at the end of the mix still
// reads 0.25 at 20 s.
TEST(AudioMixPlan, EnvelopeEvaluatesTheCommandsPiecewiseLinearly)
{
    const struct {
        std::string name;
        std::vector<VoiceActivitySegment> segments;
        std::vector<std::pair<double, float>> samples;   // time, gain
    } cases[] = {
        {"segment inside", {speech(2.0, 3.5)},
         {{0, 1}, {1.9, 1}, {1.95, 0.625f}, {2.0, 0.25f}, {3.0, 0.25f}, {3.55, 0.625f}, {3.6, 1}, {9.9, 1}}},
        {"no speech: the volume throughout", {}, {{0, 1}, {5, 1}, {10, 1}}},
        {"segment at the start", {speech(0, 1)}, {{0, 0.25f}, {0.5, 0.25f}, {1.05, 0.625f}, {1.2, 1}}},
        {"segment past the end", {speech(9, 15)}, {{8.8, 1}, {8.95, 0.625f}, {9.5, 0.25f}, {10, 0.25f}, {20, 0.25f}}},
    };
    for (const auto& c : cases) {
        // Both volumes are 1, so a sampled gain is the dip itself. Source track 0 is the system
        // audio and 1 the microphone.
        const AudioMixPlan plan = planAudioMix({1.0, 1.0, true, false}, AudioTrackRoles{0, 1, {}}, false, c.segments, 10.0);
        ASSERT_EQ(plan.tracks.size(), 2u);
        const GainEnvelope system = GainEnvelope::fromCommands(plan.tracks[0].commands);
        for (const auto& [time, gain] : c.samples)
            EXPECT_NEAR(system.gainAt(time), gain, 1e-4) << c.name << " at " << time;
        // 2.5 s lies inside the first case's speech: the microphone must not be lowered by its own
        // voice.
        EXPECT_FLOAT_EQ(GainEnvelope::fromCommands(plan.tracks[1].commands).gainAt(2.5), 1.0f) << c.name;
    }
}

TEST(AudioMixPlan, TracksTakeTheirRoleVolumes)
{
    // The third value, true where the other tests want ducking, is false here, yet the cases with
    // speech expect a dip. The plan follows the segments it is handed, not this setting.
    const AudioConfig audio{0.5, 1.5, false, true};
    const struct {
        std::string name;
        // Track numbers of the system audio, the microphone and any further tracks. A further
        // track plays at the microphone's volume, 1.5, but is not taken from the cleaned
        // microphone.
        AudioTrackRoles roles;
        bool cleaned;
        std::optional<std::vector<VoiceActivitySegment>> speech;
        // Expected in the order of the source tracks, whatever their roles: a microphone on track
        // 0 comes before system audio on track 1.
        std::vector<int> ordinals;
        // Sampled in the middle of the speech at 4 … 6 s, where system audio at 0.5 is down to
        // 0.125.
        std::vector<float> volumesAtFive;
        std::vector<bool> fromCleaned;
    } cases[] = {
        {"no audio", {}, false, std::nullopt, {}, {}, {}},
        {"system audio only", {0, std::nullopt, {}}, false, std::nullopt, {0}, {0.5f}, {false}},
        {"three tracks, cleaned microphone", {0, 1, {2}}, true, std::nullopt, {0, 1, 2}, {0.5f, 1.5f, 1.5f}, {false, true, false}},
        {"ducked under speech", {0, 1, {}}, false, std::vector{speech(4, 6)}, {0, 1}, {0.125f, 1.5f}, {false, false}},
        {"the microphone alone, first", {std::nullopt, 0, {}}, true, std::nullopt, {0}, {1.5f}, {true}},
        {"the microphone before the system audio", {1, 0, {}}, true, std::vector{speech(4, 6)}, {0, 1}, {1.5f, 0.125f},
         {true, false}},
    };
    for (const auto& c : cases) {
        const AudioMixPlan plan = planAudioMix(audio, c.roles, c.cleaned, c.speech, 10.0);
        // Only this list's length is checked, so the ordinals and the cleaned flags of a new case
        // must be just as long; the loop indexes all three.
        ASSERT_EQ(plan.tracks.size(), c.volumesAtFive.size()) << c.name;
        for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
            EXPECT_EQ(plan.tracks[i].sourceTrack, c.ordinals[i]) << c.name;
            EXPECT_EQ(plan.tracks[i].fromCleanedMicrophone, c.fromCleaned[i]) << c.name;
            EXPECT_FLOAT_EQ(GainEnvelope::fromCommands(plan.tracks[i].commands).gainAt(5.0), c.volumesAtFive[i])
                << c.name << " track " << i;
        }
    }
}

TEST(AudioMixPlan, ASoundClipDucksOnlyUnderTheVoice)
{
    const GainEnvelope quiet = duckingUnderVoice({}, 10.0);
    for (double t : {0.0, 5.0, 10.0})
        EXPECT_FLOAT_EQ(quiet.gainAt(t), 1.0f) << "no voice, no dip, at " << t;
    // Only the first segment touches the 10 s; the ones before zero and past the end must leave no
    // dip, and the gain stays 1 after the end.
    const GainEnvelope spoken = duckingUnderVoice({speech(2, 3), speech(-2, -1), speech(12, 14)}, 10.0);
    const std::pair<double, float> samples[] = {{1.0, 1}, {1.95, 0.625f}, {2.5, 0.25f}, {3.05, 0.625f}, {5.0, 1}, {11, 1}};
    for (const auto& [time, gain] : samples)
        EXPECT_NEAR(spoken.gainAt(time), gain, 1e-4) << "at " << time;
}

// Whatever a project file holds, each track plays at a finite gain inside 0 … 16, and the
// other tracks keep theirs.
TEST(AudioMixPlan, EveryStoredVolumePlaysAtAFiniteGain)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string name;
        // NaN and the infinities fall back to 1, while finite values are limited to 0 … 16. 1e39
        // is finite as a double but too large for a float, and must still give 16 and not the
        // default.
        double volume;
        float gain;
    } cases[] = {
        {"as set", 0.7, 0.7f},
        {"silent", 0, 0},
        {"negative: silent", -1, 0},
        {"not a number: the default", nan, 1},
        {"infinite: the default", inf, 1},
        {"minus infinity: the default", -inf, 1},
        {"past a float's range", 1e39, 16},
        {"huge", 1e30, 16},
        {"the loudest", 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared exactly, as the limits and the default are exact floats.
        EXPECT_EQ(mixVolume(c.volume), c.gain);
        const AudioMixPlan plan = planAudioMix({c.volume, 0.5, true, false}, AudioTrackRoles{0, 1, {}}, false,
                                               std::vector{speech(4, 6)}, 10.0);
        ASSERT_EQ(plan.tracks.size(), 2u);
        const GainEnvelope system = GainEnvelope::fromCommands(plan.tracks[0].commands);
        // Steps of 0.05 s also land inside the ramps around 4 and 6 s, where the gain is
        // interpolated and not just read from a command.
        for (double t = 0; t <= 10; t += 0.05)
            ASSERT_TRUE(std::isfinite(system.gainAt(t))) << t;
        EXPECT_FLOAT_EQ(system.gainAt(2), c.gain);
        // The dip is taken from the limited volume: 1e30 becomes 16 and ducks to 4.
        EXPECT_FLOAT_EQ(system.gainAt(5), c.gain * 0.25f);
        EXPECT_FLOAT_EQ(GainEnvelope::fromCommands(plan.tracks[1].commands).gainAt(5), 0.5f);
    }
}
