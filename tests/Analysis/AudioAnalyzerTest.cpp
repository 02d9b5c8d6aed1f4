#include "Analysis/AudioAnalyzer.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

VoiceActivitySegment voiced(double start, double end, double level)
{
    return {ProjectTime{start}, ProjectTime{end}, level};
}

void expectSegments(const std::vector<VoiceActivitySegment>& got, const std::vector<VoiceActivitySegment>& expected,
                    double levelTolerance)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].start.seconds, expected[i].start.seconds, 1e-9);
        EXPECT_NEAR(got[i].end.seconds, expected[i].end.seconds, 1e-9);
        EXPECT_NEAR(got[i].level, expected[i].level, levelTolerance);
    }
}

}  // namespace

TEST(AudioAnalyzer, FindsTheVoicedStretchesOfTwoTones)
{
    const TempDir dir;
    ASSERT_TRUE(writeToneGapTone(dir / "tones.wav", 1.0, 1.5));
    const auto segments = AudioAnalyzer().analyzeMicTrack(dir / "tones.wav", 0).result();
    ASSERT_TRUE(segments) << segments.error().message();
    // The tones' level is 0.354 (a half-scale sine). The first tone's windows end with
    // window 19 (0.95 to 1.05 s, half tone); the 300 ms release then keeps the envelope
    // above 0.05 for 11 more windows, so window 31 is the first quiet one: the segment
    // ends with it, at 1.65 s. The second tone's first window is 49 (2.45 s); 3.5 s of
    // audio hold 69 windows, so it ends at 69 × 0.05 + 0.1 s.
    expectSegments(*segments, {voiced(0.0, 1.65, 0.354), voiced(2.45, 3.55, 0.354)}, 0.002);

    // The same on the calling thread, with the loudest window: a whole window of tone.
    const auto activity = AudioAnalyzer::voiceActivity(dir / "tones.wav", 0);
    ASSERT_TRUE(activity) << activity.error().message();
    EXPECT_EQ(activity->segments, *segments);
    EXPECT_NEAR(activity->loudestWindow, 0.354, 0.002);
}

TEST(AudioAnalyzer, SilenceAndTooShortAudioHaveNoVoice)
{
    const TempDir dir;
    struct Case { const char* name; std::vector<std::string> synth; };
    const Case cases[] = {
        {"digital silence", {"trim", "0", "2"}},
        {"shorter than a window", {"synth", "4409s", "sine", "440"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> command{"sox", "-D", "-r", "44100", "-c", "1", "-n", "-b", "16", (dir / "a.wav").string()};
        command.insert(command.end(), c.synth.begin(), c.synth.end());
        ASSERT_TRUE(runTool(command));
        const auto segments = AudioAnalyzer().analyzeMicTrack(dir / "a.wav", 0).result();
        ASSERT_TRUE(segments) << segments.error().message();
        EXPECT_TRUE(segments->empty());
        const auto activity = AudioAnalyzer::voiceActivity(dir / "a.wav", 0);
        ASSERT_TRUE(activity) << activity.error().message();
        EXPECT_EQ(activity->loudestWindow, 0.0);
    }
}

// A recording's microphone is its second audio track: only that track's sound counts.
TEST(AudioAnalyzer, ReadsTheAskedTrackOfSeveral)
{
    const TempDir dir;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3", "-f", "lavfi", "-i",
                           "aevalsrc=0.5*sin(2*PI*1000*t)*between(t\\,1\\,2):s=44100:d=3", "-map", "0", "-map", "1",
                           "-c:a", "pcm_f32le", (dir / "two.mov").string()}));
    const auto system = AudioAnalyzer().analyzeMicTrack(dir / "two.mov", 0).result();
    ASSERT_TRUE(system) << system.error().message();
    ASSERT_EQ(system->size(), 1u);
    EXPECT_NEAR((*system)[0].start.seconds, 0.0, 0.06);
    const auto microphone = AudioAnalyzer().analyzeMicTrack(dir / "two.mov", 1).result();
    ASSERT_TRUE(microphone) << microphone.error().message();
    ASSERT_EQ(microphone->size(), 1u);
    EXPECT_NEAR((*microphone)[0].start.seconds, 1.0, 0.06);
}

TEST(AudioAnalyzer, ATrackItCannotReadIsAnError)
{
    const TempDir dir;
    ASSERT_TRUE(writeToneGapTone(dir / "tones.wav", 0.2, 0.2));
    struct Case { const char* name; std::filesystem::path file; int track; AudioAnalysisError::Code code; };
    const Case cases[] = {
        {"missing file", dir / "none.wav", 0, AudioAnalysisError::Code::missingFile},
        {"negative track", dir / "tones.wav", -1, AudioAnalysisError::Code::noAudioTrack},
        {"track past the last", dir / "tones.wav", 1, AudioAnalysisError::Code::noAudioTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto segments = AudioAnalyzer().analyzeMicTrack(c.file, c.track).result();
        ASSERT_FALSE(segments);
        EXPECT_EQ(segments.error().code, c.code);
        EXPECT_NE(segments.error().message().find(c.file.string()), std::string::npos) << segments.error().message();
    }
}

TEST(AudioAnalyzer, VoicedSegmentsOfWindowLevels)
{
    // A full-scale square wave: every window at 1.0, one segment never above 1.0.
    const auto square = AudioAnalyzer::voicedSegments(std::vector<double>(10, 1.0));
    expectSegments(square, {voiced(0.0, 0.6, 1.0)}, 1e-9);
    EXPECT_LE(square.front().level, 1.0);
    // One loud window (0.4, the envelope rising to 0.367): the slow release keeps the
    // segment open for 11 more windows, closed by window 14.
    std::vector<double> blip(20, 0.0);
    blip[2] = 0.4;
    expectSegments(AudioAnalyzer::voicedSegments(blip), {voiced(0.1, 0.8, 0.4 * 0.9179150013761012)}, 1e-12);
    EXPECT_TRUE(AudioAnalyzer::voicedSegments(std::vector<double>(10, 0.05)).empty());
}

TEST(AudioAnalyzer, MergesSegmentsCloserThanTheGap)
{
    struct Case { const char* name; std::vector<VoiceActivitySegment> in; double gap; std::vector<VoiceActivitySegment> out; };
    const Case cases[] = {
        {"none", {}, 0.2, {}},
        {"one", {voiced(1, 2, 0.3)}, 0.2, {voiced(1, 2, 0.3)}},
        {"0.1 s apart join", {voiced(0, 1, 0.3), voiced(1.1, 2, 0.6)}, 0.2, {voiced(0, 2, 0.6)}},
        {"0.3 s apart stay", {voiced(0, 1, 0.3), voiced(1.3, 2, 0.6)}, 0.2, {voiced(0, 1, 0.3), voiced(1.3, 2, 0.6)}},
        {"exactly the gap stays", {voiced(0, 1, 0.3), voiced(1.25, 2, 0.6)}, 0.25, {voiced(0, 1, 0.3), voiced(1.25, 2, 0.6)}},
        {"one inside another keeps the end", {voiced(0, 3, 0.5), voiced(1, 2, 0.2)}, 0.2, {voiced(0, 3, 0.5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSegments(AudioAnalyzer::mergeSegments(c.in, c.gap), c.out, 0);
    }
}
