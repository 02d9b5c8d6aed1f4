/*
 * Mixes the two audio tracks of a generated recording and measures the result by the level of each
 * track's tone, 440 Hz in track 0 and 1000 Hz in track 1. A mixer is opened with its tracks,
 * output format and start time, then read chunk by chunk until an empty chunk marks the end.
 * Failures are expected either from open or from a later read, and must name the file concerned.
 */
#include "Platform/Media/AudioTrackMixer.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

constexpr int kMixerRate = 8000;

// The check is an EXPECT because GoogleTest's fatal assertions need a function returning void.
std::filesystem::path twoTrackRecording(const TempDir& dir)
{
    const auto path = dir / "recording.mov";
    EXPECT_TRUE(makeTwoTrackRecording(path));
    return path;
}

struct Mixed {
    std::vector<float> samples;
    double firstSeconds = -1;
    bool continuous = true;   // every chunk starts where the previous one ended
};

// Joins all chunks and checks that their times leave no gap or overlap. A read error stops it like
// the end does, so callers notice one by the length of the samples.
Mixed readAll(AudioTrackMixer& mixer)
{
    Mixed mixed;
    std::int64_t expected = -1;
    while (auto chunk = mixer.read(1000)) {
        if (!*chunk)
            break;
        if (mixed.firstSeconds < 0)
            mixed.firstSeconds = (*chunk)->time.seconds();
        // Turns the chunk's time into a frame number at the mixer's rate; multiplying before
        // dividing keeps the fraction of a second. 12000 ticks at 48000 per second give frame
        // 2000.
        const std::int64_t at = (*chunk)->time.ticks * kMixerRate / (*chunk)->time.ticksPerSecond;
        // The first chunk has no predecessor, which the negative expected stands for.
        mixed.continuous = mixed.continuous && (expected < 0 || at == expected);
        expected = at + static_cast<std::int64_t>((*chunk)->frames());
        mixed.samples.insert(mixed.samples.end(), (*chunk)->samples.begin(), (*chunk)->samples.end());
    }
    return mixed;
}

} // namespace

TEST(AudioTrackMixer, SumsTracksWithTheirGainsOverTime)
{
    TempDir dir;
    const auto recording = twoTrackRecording(dir);
    const auto half = [](double) { return 0.5f; };
    const auto silentFromTwo = [](double seconds) { return seconds < 2.0 ? 1.0f : 0.0f; };
    // The expected levels are the track's own, 0.125 at 440 Hz and 0.5 at 1000 Hz, times its gain:
    // half of 0.125 is 0.0625, twice 0.5 is 1.0. An empty gain function leaves the level as it is.
    const struct {
        std::string name;
        std::vector<AudioMixTrack> tracks;
        double start;
        double tone440Before;   // level from 0.3 s (or the start) to 1.2 s of the files
        double tone440Late;     // over 2.2 … 2.9 s
        double tone1kDuring;    // over 1.6 … 2.9 s
    } cases[] = {
        {"both tracks at unity", {{recording, 0, {}}, {recording, 1, {}}}, 0, 0.125, 0.125, 0.5},
        {"a constant gain per track", {{recording, 0, half}, {recording, 1, [](double) { return 2.0f; }}}, 0, 0.0625,
         0.0625, 1.0},
        {"a gain that changes with time", {{recording, 0, silentFromTwo}}, 0, 0.125, 0, 0},
        {"the microphone alone", {{recording, 1, {}}}, 0, 0, 0, 0.5},
        {"started at 1 s, on the files' clock", {{recording, 0, silentFromTwo}, {recording, 1, {}}}, 1.0, 0.125, 0,
         0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = AudioTrackMixer::open(c.tracks, {kMixerRate, 1}, c.start);
        ASSERT_TRUE(mixer) << mixer.error().description();
        const Mixed mixed = readAll(**mixer);
        EXPECT_NEAR(mixed.firstSeconds, c.start, 1e-9);
        EXPECT_TRUE(mixed.continuous);
        // The recording lasts 4 s, so a start at 1 s leaves 3 s.
        EXPECT_NEAR(static_cast<double>(mixed.samples.size()) / kMixerRate, 4 - c.start, 0.01);
        // Takes times on the files' clock and shifts them to the samples, which begin at the start
        // time: with a start at 1 s, 2.2 s is found 1.2 s into the mix.
        const auto level = [&](double frequency, double from, double to) {
            return toneLevel(mixed.samples, kMixerRate, frequency, from - c.start, to - c.start);
        };
        EXPECT_NEAR(level(440, std::max(0.3, c.start), 1.2), c.tone440Before, 0.01);
        EXPECT_NEAR(level(440, 2.2, 2.9), c.tone440Late, 0.01);
        EXPECT_NEAR(level(1000, 1.6, 2.9), c.tone1kDuring, 0.02);
    }
}

TEST(AudioTrackMixer, OpenAndReadFailuresNameTheFile)
{
    TempDir dir;
    const auto recording = twoTrackRecording(dir);
    // A recording whose second half is gone, its index (at the front) still promising it.
    const auto whole = dir / "whole.mov";
    ASSERT_TRUE(runFfmpeg({"-i", recording.string(), "-c", "copy", "-movflags", "+faststart", whole.string()}));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto cut = dir / "cut.mov";
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the mixer opens the file.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

    // In the first case a good track precedes the missing one, so the error has to name the file
    // that failed and not just the first. Tracks count from 0, which puts index 2 past the
    // recording's two.
    const struct {
        std::string name;
        std::vector<AudioMixTrack> tracks;
        bool opens;
        std::string fileNamed;
    } cases[] = {
        {"missing file", {{recording, 0, {}}, {dir / "missing.mov", 0, {}}}, false, "missing.mov"},
        {"no such audio track", {{recording, 2, {}}}, false, "recording.mov"},
        {"cut in half", {{cut, 0, {}}}, true, "cut.mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mixer = AudioTrackMixer::open(c.tracks, {kMixerRate, 1}, 0);
        ASSERT_EQ(static_cast<bool>(mixer), c.opens);
        MediaError error;
        if (!mixer) {
            error = mixer.error();
        } else {
            // Reads on until a failure or an empty chunk; only the failure passes the assertion
            // after the loop.
            Result<std::optional<AudioChunk>, MediaError> chunk = (*mixer)->read();
            while (chunk && *chunk)
                chunk = (*mixer)->read();
            ASSERT_FALSE(chunk) << "a cut recording is an error, not an early end";
            error = chunk.error();
        }
        EXPECT_NE(error.file.find(c.fileNamed), std::string::npos) << error.description();
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(AudioTrackMixer, NoTracksEndsAtOnce)
{
    // With nothing to mix, opening still succeeds, even with a start after zero, and the first
    // read already reports the end.
    auto mixer = AudioTrackMixer::open({}, {kMixerRate, 2}, 1.0);
    ASSERT_TRUE(mixer);
    auto chunk = (*mixer)->read();
    ASSERT_TRUE(chunk);
    EXPECT_FALSE(*chunk);
}
