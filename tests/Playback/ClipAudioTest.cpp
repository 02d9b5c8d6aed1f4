/*
 * Opens a clip's sound from a recording, reads it to its end and measures it. The made recording
 * has a 440 Hz tone as system audio and a 1 kHz tone as the microphone's speech, so the level of
 * each frequency shows how each track was mixed. Other tests cover speed changes, in points,
 * silent recordings, cancelling and facts handed on. Several also look into the private temporary
 * folder, which must be empty once no sound is open.
 */
#include "Playback/ClipAudio.h"

#include "Document/Clip.h"
#include "Playback/ClipFrameSource.h"
#include "Platform/Media/MediaReader.h"
#include "Support/TempFile.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

namespace {

constexpr int kRate = ClipAudio::kSampleRate;

// EXPECT is used because a fatal assertion needs a function returning void; a failed recording
// shows up again when the test opens it.
std::filesystem::path makeRecording(const TempDir& dir)
{
    const auto path = dir / "recording.mov";
    EXPECT_TRUE(makeTwoTrackRecording(path));
    return path;
}

struct Stream {
    std::vector<float> mono;   // channels averaged
    // Stays negative until the first chunk arrives, so it also tells that nothing was read.
    double firstSeconds = -1;
    bool continuous = true;    // every chunk starts where the previous one ended
};

// Drains the sound to its end and checks the timing on the way. A tick is one sample frame, so a
// chunk at tick 0 with 1024 frames must be followed by one at tick 1024.
Stream readAll(ClipAudio& audio)
{
    Stream stream;
    std::int64_t expected = 0;
    for (;;) {
        auto chunk = audio.next();
        EXPECT_TRUE(chunk) << chunk.error().message();
        // An empty value is the normal end; an error has already been recorded by the line above
        // and ends the loop too.
        if (!chunk || !*chunk)
            break;
        if (stream.firstSeconds < 0)
            stream.firstSeconds = (*chunk)->time.seconds();
        // One gap, overlap or wrong rate keeps this false for the rest of the stream. As the
        // expected tick starts at 0, a late first chunk counts as a gap.
        stream.continuous = stream.continuous && (*chunk)->time.ticks == expected && (*chunk)->sampleRate == kRate;
        expected = (*chunk)->time.ticks + static_cast<std::int64_t>((*chunk)->frames());
        const auto& s = (*chunk)->samples;
        // Samples are interleaved left and right, two for each frame.
        for (std::size_t i = 0; i + 1 < s.size(); i += 2)
            stream.mono.push_back((s[i] + s[i + 1]) / 2);
    }
    return stream;
}

} // namespace

TEST(ClipAudio, MixesTheTracksWithTheClipsSettings)
{
    TempDir dir;
    const auto recording = makeRecording(dir);
    const struct {
        std::string name;
        AudioConfig audio;
        bool mix;
        double start;          // the picture shows the recording from here on
        double duckedRatio;    // 440 Hz level during speech ÷ before it
        double micLevel;       // 1 kHz level during speech
    } cases[] = {
        {"every track as it is", {1.0, 1.0, false, false}, false, 0, 1.0, 0.5},
        {"ducking", {1.0, 1.0, true, false}, true, 0, 0.25, 0.5},
        {"ducking and a cleaned microphone", {1.0, 1.0, true, true}, true, 0, 0.25, 0.5},
        {"no ducking, louder system audio, quiet microphone", {2.0, 0.5, false, false}, true, 0, 1.0, 0.25},
        {"trimmed at the start", {1.0, 1.0, true, false}, true, 0.25, 0.25, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The plan plays the recording from the start given to 4 s at its own speed. The callback
        // is asked whether to cancel; false lets the work go on.
        auto audio = ClipAudio::open({recording, c.audio, c.mix, constantSpeedPlan(c.start, 4)}, [] { return false; });
        ASSERT_TRUE(audio) << audio.error().message();
        ASSERT_TRUE(*audio);
        const Stream stream = readAll(**audio);
        EXPECT_TRUE(stream.continuous);
        EXPECT_EQ(stream.firstSeconds, 0);
        // Trimming shortens the sound exactly: from 0.25 s on, 3.75 s of samples remain.
        EXPECT_EQ(stream.mono.size(), static_cast<std::size_t>((4 - c.start) * kRate));
        // The windows below are in the recording's time and the stream starts at the in point, so
        // 1.9 s is found at 1.65 s after a trim of 0.25 s.
        const double shift = c.start;
        const double before = toneLevel(stream.mono, kRate, 440, 0.3 - shift, 1.2 - shift);
        const double during = toneLevel(stream.mono, kRate, 440, 1.9 - shift, 2.9 - shift);
        // Must come before the division: without an audible tone the ratio below would mean
        // nothing.
        ASSERT_GT(before, 0.05);
        // Comparing two levels of the same tone cancels the system volume, so the case at volume 2
        // still expects 1. The margin is 5 % plus 0.02, or 0.0325 around a ratio of 0.25.
        EXPECT_NEAR(during / before, c.duckedRatio, 0.05 * c.duckedRatio + 0.02);
        // Stereo averaged: the mono microphone sits on both channels.
        EXPECT_NEAR(toneLevel(stream.mono, kRate, 1000, 1.9 - shift, 2.9 - shift), c.micLevel, 0.35 * c.micLevel + 0.01);
        // The microphone is silent before the speech at 1.5 s, so a tone here would mean its sound
        // had moved.
        EXPECT_LT(toneLevel(stream.mono, kRate, 1000, 0.3 - shift, 1.2 - shift), 0.01);
    }
    // Checked after the loop, when each case's sound has been destroyed.
    EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty()) << "the cleaned microphone goes with the mix";
}

// The plan's spans play at their speeds: 1 s as it is, 2 s at 2x, 1 s at 0.5x give 4 s,
// the microphone's speech (1.5 … 3 s of the recording) landing at 1.25 … 2 s.
TEST(ClipAudio, FollowsTheSpeedRampsTimeMap)
{
    TempDir dir;
    const auto recording = makeRecording(dir);
    SpeedRampPlan plan;
    // Each span is its start and end in the recording and its speed. The output lasts 1/1 + 2/2 +
    // 1/0.5 = 4 s, which must agree with the duration set below.
    plan.spans = {{0, 1, 1}, {1, 3, 2}, {3, 4, 0.5}};
    plan.outputDuration = 4;
    auto audio = ClipAudio::open({recording, {1.0, 1.0, false, false}, true, plan}, [] { return false; });
    ASSERT_TRUE(audio) << audio.error().message();
    const Stream stream = readAll(**audio);
    EXPECT_TRUE(stream.continuous);
    EXPECT_EQ(stream.mono.size(), static_cast<std::size_t>(4 * kRate)) << "as long as the picture, to the sample";
    const auto rms = [&](double from, double to) {
        double power = 0;
        for (auto i = static_cast<std::size_t>(from * kRate); i < static_cast<std::size_t>(to * kRate); ++i)
            power += static_cast<double>(stream.mono[i]) * stream.mono[i];
        return std::sqrt(power / ((to - from) * kRate));
    };
    const double asRecorded = rms(0.1, 0.9);
    ASSERT_GT(asRecorded, 0.05);
    // One window in each span, starting shortly after the span does. The second ends at 1.2 s,
    // before the speech lands at 1.25 s, so the microphone adds no power to the level compared.
    for (const auto& [from, to] : {std::pair{0.1, 0.9}, std::pair{1.05, 1.2}, std::pair{2.05, 3.8}}) {
        SCOPED_TRACE(from);
        const std::vector<float> part(stream.mono.begin() + static_cast<std::ptrdiff_t>(from * kRate),
                                      stream.mono.begin() + static_cast<std::ptrdiff_t>(to * kRate));
        // Simply playing the samples faster or slower would give 880 Hz at 2x and 220 Hz at 0.5x.
        EXPECT_NEAR(dominantFrequency(part, kRate), 440, 10) << "the pitch is kept";
        EXPECT_NEAR(rms(from, to), asRecorded, 0.1 * asRecorded) << "no dip where a span starts";
    }
    // The windows keep clear of the edges of the speech at 1.25 and 2 s.
    EXPECT_GT(toneLevel(stream.mono, kRate, 1000, 1.35, 1.9), 0.15);
    EXPECT_LT(toneLevel(stream.mono, kRate, 1000, 0.2, 1.1), 0.02);
    EXPECT_LT(toneLevel(stream.mono, kRate, 1000, 2.2, 3.8), 0.02);
}

// A ramped clip whose in point lies between two steps of the ramp's 1/600 s grid: its sound
// begins at the in point, not at the step before it.
TEST(ClipAudio, ARampedClipsSoundStartsAtItsInPoint)
{
    TempDir dir;
    const auto recording = dir / "edge.wav";
    // 0.5 until just before the in point, silence, then 0.25 from 1.2 s.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*lt(t\\,1.0008)+0.25*gte(t\\,1.2):s=48000:d=2", "-c:a",
                           "pcm_f32le", recording.string()}));
    Clip clip;
    // Half a step past 1 s, about 1.00083 s. The loud part of the file ends at 1.0008 s, so sound
    // begun at the step before, 1 s, would open with some 38 loud samples.
    clip.sourceIn = ProjectTime{1 + 1.0 / 1200};
    clip.sourceOut = ProjectTime{2};
    // Speed 1 throughout: the clip takes the way of a ramp, yet times in the output are still
    // plain differences of recording times.
    clip.speedRamp.insert({ProjectTime{0}, 1.0, {}});
    clip.speedRamp.insert({ProjectTime{3}, 1.0, {}});
    const SpeedRampPlan plan = clipTimeMap(clip, clip.sourceIn.seconds, clip.sourceOut.seconds);
    ASSERT_FALSE(plan.spans.empty());
    EXPECT_EQ(plan.spans.front().sourceStart, clip.sourceIn.seconds);
    auto audio = ClipAudio::open({recording, {1.0, 1.0, false, false}, false, plan}, [] { return false; });
    ASSERT_TRUE(audio) << audio.error().message();
    ASSERT_TRUE(*audio);
    const Stream stream = readAll(**audio);
    ASSERT_GT(stream.mono.size(), static_cast<std::size_t>(0.3 * kRate));
    // Everything from the in point to 1.2 s is exact silence, so the first sample that is not zero
    // must be the quiet part, about 0.199 s in. If all were silent, this would be the end of the
    // stream and the check would fail.
    const auto heard = std::find_if(stream.mono.begin(), stream.mono.end(), [](float sample) { return sample != 0; });
    EXPECT_NEAR(static_cast<double>(heard - stream.mono.begin()) / kRate, 1.2 - clip.sourceIn.seconds, 1.0 / kRate)
        << "nothing from before the in point";
}

// A missing audio track is a success holding nothing, both with and without the mix, so callers
// must test the value as well as the result.
TEST(ClipAudio, ARecordingWithoutAudioHasNone)
{
    TempDir dir;
    const auto silent = dir / "silent.mov";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=1", "-c:v", "libx264", "-preset",
                           "ultrafast", silent.string()}));
    for (bool mix : {false, true}) {
        auto audio = ClipAudio::open({silent, AudioConfig::standard(), mix, constantSpeedPlan(0, 1)}, [] { return false; });
        ASSERT_TRUE(audio);
        EXPECT_FALSE(*audio);
    }
}

// A cancel at any check of the mix's preparation (microphone extraction, noise
// suppression, speech analysis) ends it as cancelled and leaves no intermediate file.
TEST(ClipAudio, CancelWhilePreparingLeavesNothingBehind)
{
    TempDir dir;
    const auto recording = makeRecording(dir);
    const ClipAudioRequest request{recording, {1.0, 1.0, true, true}, true, constantSpeedPlan(0, 4)};
    int checks = 0;
    // A full run that only counts the checks: the comma expression adds one and answers false. The
    // sound is destroyed with the statement, so it leaves no file for the later checks of the
    // folder.
    ASSERT_TRUE(ClipAudio::open(request, [&] { return ++checks, false; }));
    ASSERT_GT(checks, 2);
    // A fixed seed, so a failing moment comes up again. The first and last checks are tried in any
    // case, with four picked between them.
    std::mt19937 random(18);
    std::vector<int> moments{1, checks};
    for (int i = 0; i < 4; ++i)
        moments.push_back(std::uniform_int_distribution<int>(1, checks)(random));
    for (int moment : moments) {
        SCOPED_TRACE(moment);
        int seen = 0;
        // Stays true from the chosen check on, as a real cancel does.
        auto audio = ClipAudio::open(request, [&] { return ++seen >= moment; });
        ASSERT_FALSE(audio);
        EXPECT_EQ(audio.error(), ExporterError::cancelled());
        EXPECT_TRUE(fileNamesIn(*privateTempFolder()).empty());
    }
}

// The facts of a recording read where it was opened first are taken as they are: the
// sound made from them is the sound made by asking the recording, and a step handed them
// does not open the recording again (a path that cannot be opened still answers).
TEST(ClipAudio, TakesTheRecordingsFactsAsHandedOn)
{
    TempDir dir;
    const auto recording = makeRecording(dir);
    auto reader = MediaReader::open(recording);
    ASSERT_TRUE(reader) << reader.error().description();
    const RecordingFacts facts = recordingFacts(**reader);
    ASSERT_TRUE(facts.hasAudio);
    EXPECT_EQ(facts.roles.systemAudio, 0);
    EXPECT_EQ(facts.roles.microphone, 1);
    ASSERT_TRUE(facts.duration);
    EXPECT_NEAR(facts.duration->seconds(), 4, 0.1);

    for (bool mix : {false, true}) {
        SCOPED_TRACE(mix);
        // Both requests are equal but for the facts, so any difference in sound comes from them.
        ClipAudioRequest asked{recording, {1.0, 0.5, true, false}, mix, constantSpeedPlan(0.5, 3.5)};
        ClipAudioRequest handed = asked;
        handed.facts = facts;
        auto fromAsking = ClipAudio::open(asked, [] { return false; });
        auto fromFacts = ClipAudio::open(handed, [] { return false; });
        ASSERT_TRUE(fromAsking && *fromAsking);
        ASSERT_TRUE(fromFacts && *fromFacts);
        const Stream a = readAll(**fromAsking);
        const Stream b = readAll(**fromFacts);
        // Two empty streams would be equal as well.
        ASSERT_FALSE(a.mono.empty());
        // Compared sample by sample without a margin: the facts must not change the sound at all.
        EXPECT_EQ(a.mono, b.mono);
    }

    // Never created, so an answer for this path can only come from the facts.
    const auto missing = dir / "gone.mov";
    const struct {
        std::string name;
        std::optional<RecordingFacts> facts;
        // Three outcomes in one field: true and false are answers, no value means the call must
        // fail.
        std::optional<bool> present;   // std::nullopt: readerFailed
    } cases[] = {
        {"no facts: the recording is asked, and cannot be opened", std::nullopt, std::nullopt},
        {"facts with audio", facts, true},
        {"facts without audio", RecordingFacts{facts.duration, false, {}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClipAudioRequest request{missing, AudioConfig::standard(), false, constantSpeedPlan(0, 1)};
        request.facts = c.facts;
        const Result<bool, ExporterError> present = ClipAudio::present(request);
        if (!c.present) {
            ASSERT_FALSE(present);
            // Only the code is compared, as the message may differ with the cause.
            EXPECT_EQ(present.error().code, ExporterError::readerFailed("").code);
            continue;
        }
        ASSERT_TRUE(present) << present.error().message();
        EXPECT_EQ(*present, *c.present);
    }
}
