/*
 * Makes small movies with ffmpeg, runs applySpeedRamp on them and measures the result.
 * planSpeedRamp turns the clip's keyframes and the source length into an expected duration, and
 * the picture, container and decoded sound are compared with that. applySpeedRamp replaces the
 * movie at the path it is given, so the expectation is taken from a source that stays untouched.
 * The other tests cover how a speed is split into tempo steps and when a file is left alone.
 */
#include "Export/SpeedRampRetimer.h"

#include "Export/SpeedRampPlan.h"
#include "Platform/Media/MovieRetimer.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

namespace {

// Each pair is a time in seconds and the speed there; the keyframe's third member keeps its
// default value.
Clip rampedClip(std::vector<std::pair<double, double>> keys)
{
    std::vector<Keyframe<double>> frames;
    for (auto [time, speed] : keys)
        frames.push_back({ProjectTime{time}, speed, {}});
    Clip clip;
    clip.speedRamp = KeyframeTrack<double>(std::move(frames));
    return clip;
}

} // namespace

TEST(SpeedRampRetimer, AtempoStepsStayInRange)
{
    // The counts are the fewest steps possible within 0.5 to 2. For 0.1, three halvings only reach
    // 0.125, so a fourth step is needed (for instance 0.5, 0.5, 0.5, 0.8). Speed 1.0 still gives
    // one step, not an empty chain.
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

TEST(SpeedRampRetimer, RetimedMovieLastsAsPlanned)
{
    TempDir dir;
    const auto source = dir / "source.mp4";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=3", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                           "-c:a", "aac", "-shortest", source.string()}));
    ExportConfiguration config;
    config.container = ExportConfiguration::Container::mp4;
    config.preset = ExportConfiguration::Preset::custom(64, 48, 30, 1000000);

    const struct {
        std::string name;
        std::vector<std::pair<double, double>> keys;
    } cases[] = {
        {"fast then a little fast", {{0, 2}, {1.5, 2}, {3, 0.5}}},
        {"slow middle", {{1, 0.1}, {1.2, 0.1}}},
        {"same time twice", {{1, 3}, {1, 3}}},
    };
    for (const auto& c : cases) {
        const auto movie = dir / "export.mp4";
        // The call below rewrites export.mp4 and the cases share that name, so each starts from a
        // fresh copy of the source.
        std::filesystem::copy_file(source, movie, std::filesystem::copy_options::overwrite_existing);
        const Clip clip = rampedClip(c.keys);
        const double planned = planSpeedRamp(clip.speedRamp, probeMovie(source)->durationSeconds).outputDuration;
        ASSERT_TRUE(applySpeedRamp(movie, clip, config)) << c.name;

        const auto probed = probeMovie(movie);
        ASSERT_TRUE(probed) << c.name;
        EXPECT_NE(probed->formatName.find("mov"), std::string::npos) << c.name;
        const auto seconds = decodedVideoSeconds(movie);
        ASSERT_TRUE(seconds) << c.name;
        // The last frame starts one source frame (or less) before the planned end.
        EXPECT_NEAR(*seconds + 1.0 / 30, planned, 1.0 / 30 + 1e-3) << c.name;
        EXPECT_NEAR(probed->durationSeconds, planned, 0.1) << c.name;
        ASSERT_EQ(probed->streams.size(), 2u) << c.name;
        EXPECT_EQ(probed->streams[1].codecName, "aac") << c.name;
        const auto audio = decodedAudio(movie, 0);
        // Each atempo step holds back a few milliseconds at a span's end.
        EXPECT_NEAR(static_cast<double>(audio.size()) / probed->streams[1].sampleRate, planned, 0.25) << c.name;
    }
    // rfind from position 0 can only match at the very start, so this checks that no file with
    // that prefix is left beside the export.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("velnor-", 0), std::string::npos) << entry.path();
}

TEST(SpeedRampRetimer, OneKeyframeOrNoPictureLeavesTheFile)
{
    TempDir dir;
    const auto tone = dir / "tone.m4a";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", tone.string()}));
    const auto text = dir / "text.mov";
    std::ofstream(text) << "not a movie";
    ExportConfiguration config;
    // Text with a single keyframe succeeds, so its contents do not matter there; the same text
    // with two keyframes has to be read as a movie and fails. A file with sound alone succeeds
    // with nothing to retime.
    const struct {
        std::string name;
        std::filesystem::path file;
        Clip clip;
        bool succeeds;
    } cases[] = {
        {"one keyframe", text, rampedClip({{0, 2}}), true},
        {"no video track", tone, rampedClip({{0, 2}, {1, 2}}), true},
        {"unreadable", text, rampedClip({{0, 2}, {1, 2}}), false},
    };
    for (const auto& c : cases) {
        const auto before = std::filesystem::file_size(c.file);
        const auto result = applySpeedRamp(c.file, c.clip, config);
        EXPECT_EQ(static_cast<bool>(result), c.succeeds) << c.name;
        EXPECT_EQ(std::filesystem::file_size(c.file), before) << c.name;
    }
}
