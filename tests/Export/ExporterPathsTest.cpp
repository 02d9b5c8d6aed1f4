/*
 * Sends three small timelines through the real Exporter and probes the files it writes for format,
 * length and number of streams. One recording made with ffmpeg serves them all, and the clips and
 * container of a case decide which way the exporter goes. The picture itself is not looked at.
 */
#include "Export/Exporter.h"

#include "Document/Clip.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The whole recording, or its first `seconds`.
Clip clipOf(const std::string& name, double timelineStart, double seconds = 1e9)
{
    Clip clip;
    clip.sourceVideoPath = name;
    clip.sourceIn = ProjectTime{0};
    // The default lies far past the 2 s recording, whose end then ends the clip, as the gif case's
    // 2.0 s shows.
    clip.sourceOut = ProjectTime{seconds};
    clip.timelineStart = ProjectTime{timelineStart};
    return clip;
}

} // namespace

// The exporter's path choice reaches the GIF, multi-clip, mix and speed-ramp steps.
TEST(ExporterPaths, EveryPathWritesItsFile)
{
    TempDir bundle;
    // One picture and two sound tracks, 440 Hz and 1000 Hz; the movies below must hold two
    // streams, so one sound track is written for both.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=2", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=2", "-f", "lavfi", "-i",
                           "sine=frequency=1000:sample_rate=48000:duration=2", "-map", "0:v", "-map", "1:a", "-map",
                           "2:a", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "pcm_f32le",
                           (bundle / "rec.mov").string()}));
    const auto preset = ExportConfiguration::Preset::custom(80, 60, 10, 500000);

    Clip ramped = clipOf("rec.mov", 0);
    ramped.audio = AudioConfig::standard();
    // 2x from start to end: 2 s of recording play in 1 s.
    ramped.speedRamp = KeyframeTrack<double>({{ProjectTime{0}, 2.0, {}}, {ProjectTime{2}, 2.0, {}}});

    const struct {
        std::string name;
        std::vector<Clip> clips;
        ExportConfiguration::Container container;
        std::string extension;
        std::string format;
        double seconds;
        std::size_t streams;
    } cases[] = {
        {"gif", {clipOf("rec.mov", 0)}, ExportConfiguration::Container::gif, ".gif", "gif", 2.0, 1},
        {"two clips with a gap", {clipOf("rec.mov", 0, 2), clipOf("rec.mov", 5, 2)}, ExportConfiguration::Container::mp4, ".mp4",
         "mov", 7.0, 2},   // the gap black in the file
        {"mixed and ramped", {ramped}, ExportConfiguration::Container::mp4, ".mp4", "mov", 1.0, 2},
    };
    for (const auto& c : cases) {
        ExportSource source{bundle.path(), Project{}};
        source.project.timeline.clips = c.clips;
        const ExportConfiguration config{bundle / ("out" + c.extension), c.container,
                                         ExportConfiguration::Codec::h264, true, preset};
        // Starts at a value that the check for 1.0 refuses, so a missing callback shows.
        double last = -1;
        Exporter exporter;
        const auto result = exporter.exportProject(source, config, [&](double p) { last = p; });
        ASSERT_TRUE(result) << c.name << ": " << result.error().message();
        EXPECT_EQ(last, 1.0) << c.name;
        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed) << c.name;
        EXPECT_NE(probed->formatName.find(c.format), std::string::npos) << c.name;
        // The tolerance is one and a half frames at the preset's 10 fps.
        EXPECT_NEAR(probed->durationSeconds, c.seconds, 0.15) << c.name;
        EXPECT_EQ(probed->streams.size(), c.streams) << c.name;
    }
}
