/*
 * Checks the joining of several clips into one movie: how progress is divided, how a sound clip's
 * range is cut, and what a finished, cancelled or failed export leaves on disk. The render step is
 * replaced by one that copies a ready-made movie, so segments are known in advance and the join
 * and the sound mix are what is tested. Recordings carry a 440 Hz tone and the separate voice 1000
 * Hz, so the level at each frequency tells which sound is heard when in the written file.
 */
#include "Export/MultiClipExport.h"

#include "Platform/Media/MediaReader.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

// Only the out point is set, so it stands for the clip's length. It has to match the movie that
// the copying render hands over, since that render doesn't trim: 1 for a.mov, 2 for b.mov.
Clip videoClip(const std::string& name, double timelineStart, double length = 1)
{
    Clip clip;
    clip.sourceVideoPath = name;
    clip.sourceOut = ProjectTime{length};
    clip.audio = AudioConfig{1.0, 1.0, false, false};
    clip.timelineStart = ProjectTime{timelineStart};
    return clip;
}

// In and out are seconds in the sound file, timelineStart is the place in the output. Nothing is
// checked here, so a test can build a range that is reversed or runs past the file.
Clip audioClip(const std::string& name, double in, double out, double timelineStart)
{
    Clip clip;
    clip.sourceAudioPath = name;
    clip.audio = AudioConfig{1.0, 1.0, false, false};
    clip.sourceIn = ProjectTime{in};
    clip.sourceOut = ProjectTime{out};
    clip.timelineStart = ProjectTime{timelineStart};
    return clip;
}

// Renders a clip by copying the bundle's movie of that name, as the real render would
// leave its file.
ClipRender copyingRender(const std::filesystem::path& bundle, std::vector<std::vector<double>>* reports = nullptr)
{
    // The folder is captured by value and outlives the call, but the list of reports is only
    // pointed to and must live as long as the returned function is used.
    return [bundle, reports](const Clip& clip, const ExportConfiguration& config,
                             const std::function<void(double)>& progress) -> Result<void, ExporterError> {
        // Without the overwrite option the copy would fail if a file already stood at the
        // segment's path. A copy that fails throws, which ends the test instead of returning an
        // export error.
        std::filesystem::copy_file(bundle / clip.sourceVideoPath, config.outputPath,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<double> seen;
        // Exactly three reports a render, so a test can work out which entry of the overall
        // progress belongs to which segment.
        for (double p : {0.0, 0.5, 1.0}) {
            progress(p);
            seen.push_back(p);
        }
        if (reports)
            reports->push_back(seen);
        return {};
    };
}

// One audio track read by the media reader as mono 8 kHz, each chunk placed at its own
// time, so a track that starts late begins with silence.
std::vector<float> placedAudio(const std::filesystem::path& movie, int track)
{
    std::vector<float> placed;
    auto reader = MediaReader::open(movie);
    // Any step that fails gives an empty result, which has no tone in it, so the checks for a
    // sound that must be heard then fail.
    if (!reader || !(*reader)->selectAudioTrack(track) || !(*reader)->setAudioOutput({8000, 1}))
        return placed;
    while (auto chunk = (*reader)->readAudio()) {
        if (!*chunk)
            break;
        // Multiplying before dividing keeps the fraction of a second: 72000 ticks at 48000 a
        // second give sample 12000, which is 1.5 s at 8 kHz. A time before zero is moved to the
        // start, as a negative index would wrap.
        const auto at = static_cast<std::size_t>(std::max<std::int64_t>(0, (*chunk)->time.ticks * 8000 / (*chunk)->time.ticksPerSecond));
        // Growing fills with zeros, so a gap between chunks stays silent. Where two chunks
        // overlap, the later one overwrites.
        if (placed.size() < at + (*chunk)->samples.size())
            placed.resize(at + (*chunk)->samples.size());
        std::copy((*chunk)->samples.begin(), (*chunk)->samples.end(), placed.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return placed;
}

const ClipHeard everyClipHeard = [](const Clip&) { return true; };

// Joins the name to the folder without looking whether the file exists, so a missing file shows up
// only when the exporter tries to open it. A clip without a name resolves to nothing.
MediaResolver inFolder(const std::filesystem::path& folder)
{
    return [folder](const std::optional<std::string>& name) -> std::optional<std::filesystem::path> {
        if (!name)
            return std::nullopt;
        return folder / *name;
    };
}

} // namespace

TEST(MultiClipExport, ProgressSplitsRenderAndJoin)
{
    // Rendering takes the first 0.8, shared equally by the segments, and the join the rest.
    // Halfway through the third of four segments is (2 + 0.5) / 4 * 0.8 = 0.5, and the last
    // segment's end meets the join's start at 0.8.
    const struct {
        int index;
        int count;
        double p;
        double expected;
    } cases[] = {
        {2, 4, 0.5, 0.5}, {2, 4, 1.0, 0.6}, {0, 4, 0.0, 0.0}, {3, 4, 1.0, 0.8}, {0, 1, 0.5, 0.4}, {1, 3, 0.0, 0.8 / 3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(segmentProgress(c.index, c.count, c.p), c.expected, 1e-12) << c.index << "/" << c.count;
    EXPECT_DOUBLE_EQ(joinProgress(0), 0.8);
    EXPECT_DOUBLE_EQ(joinProgress(1), 1.0);
}

TEST(MultiClipExport, AudioOnlyRangeIsCutToTheFile)
{
    // The expected pair is a start and a length, not an end: 1 to 3 s gives {1, 2}. Bounds are
    // first cut to the file, so -1 to 20 in a 12 s file becomes {0, 12}. A range with nothing
    // left, or a file length that is not a number, gives no range.
    const struct {
        std::string name;
        double in, out, file;
        std::optional<AudioOnlyRange> expected;
    } cases[] = {
        {"inside", 1, 3, 12, AudioOnlyRange{1, 2}},
        {"negative in, out past the end", -1, 20, 12, AudioOnlyRange{0, 12}},
        {"out before in", 5, 4, 12, std::nullopt},
        {"in past the end", 13, 20, 12, std::nullopt},
        {"unreadable length", 0, 5, std::nan(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audioOnlyRange(audioClip("a.m4a", c.in, c.out, 0), c.file), c.expected) << c.name;
}

TEST(MultiClipExport, JoinsSegmentsAndMixesTheSoundClipsIntoOneTrack)
{
    TempDir bundle;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=1", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=1", "-c:v", "libx264", "-preset",
                           "ultrafast", "-c:a", "aac", "-shortest", (bundle / "a.mov").string()}));
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=30:d=2", "-f", "lavfi", "-i",
                           "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264", "-preset",
                           "ultrafast", "-c:a", "aac", "-shortest", (bundle / "b.mov").string()}));
    // Three seconds long, so the range from 1 to 2 s used below lies well inside the file.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3", "-c:a",
                           "pcm_s16le", (bundle / "voice.wav").string()}));
    const MediaResolver source = inFolder(bundle.path());

    const struct {
        std::string name;
        ExportConfiguration::Container container;
        ExportConfiguration::Codec codec;
        std::string extension;
        std::string audioCodec;
    } cases[] = {
        {"MPEG-4", ExportConfiguration::Container::mp4, ExportConfiguration::Codec::h264, ".mp4", "aac"},
        {"QuickTime", ExportConfiguration::Container::mov, ExportConfiguration::Codec::h264, ".mov", "aac"},
        {"QuickTime with ProRes", ExportConfiguration::Container::mov, ExportConfiguration::Codec::prores, ".mov",
         "pcm_f32le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportConfiguration config;
        config.outputPath = bundle / ("joined" + c.extension);
        config.container = c.container;
        config.codec = c.codec;
        config.includeAudio = true;
        // A file already stands at the destination, so the export must replace it and not stop at
        // it.
        std::ofstream(config.outputPath) << "an earlier export";
        std::vector<std::vector<double>> reports;
        std::vector<double> progress;
        // The voice lies 0.5 s into the second clip: 1.5 s into the output.
        const std::vector<Clip> clips{videoClip("a.mov", 0), videoClip("b.mov", 1, 2)};
        // Only the first of the three sound clips can be heard: the second names a file that
        // doesn't exist and the third ends before it begins. Both must be passed over without
        // failing the export.
        const auto exported = exportMultiClip({
            .clips = clips,
            .clipSounds = clips,
            .audioOnlyClips = {audioClip("voice.wav", 1, 2, 1.5), audioClip("missing.wav", 0, 1, 0),
                               audioClip("voice.wav", 2, 1, 0)},
            .resolveMedia = source,
            .heard = everyClipHeard,
            .config = config,
            .render = copyingRender(bundle.path(), &reports),
            .progress = [&](double p) { progress.push_back(p); },
        });
        ASSERT_TRUE(exported) << exported.error().message();

        const auto probed = probeMovie(config.outputPath);
        ASSERT_TRUE(probed);
        // The segments last 1 s and 2 s, and at 30 frames a second the joined picture has 90
        // frames, none lost or doubled at the seam.
        EXPECT_NEAR(probed->durationSeconds, 3.0, 0.1);
        EXPECT_EQ(decodedVideoFrameCount(config.outputPath), 90);
        ASSERT_EQ(probed->streams.size(), 2u);   // the picture, one sound
        EXPECT_EQ(probed->streams[1].codecName, c.audioCodec);

        const std::vector<float> sound = placedAudio(config.outputPath, 0);
        const int rate = 8000;
        EXPECT_GT(toneLevel(sound, rate, 440, 0.2, 0.9), 0.08) << "the first clip's own sound";
        EXPECT_GT(toneLevel(sound, rate, 440, 1.2, 2.8), 0.08) << "the second clip's own sound";
        // The voice fills 1.5 to 2.5 s of the output. The three windows for 1000 Hz lie before,
        // inside and after it, each 0.1 s clear of its edges, so a slight blur there doesn't
        // count.
        EXPECT_LT(toneLevel(sound, rate, 1000, 0.1, 1.4), 0.01);
        EXPECT_GT(toneLevel(sound, rate, 1000, 1.6, 2.4), 0.08) << "the voice at its place";
        EXPECT_LT(toneLevel(sound, rate, 1000, 2.6, 2.9), 0.01);

        // One render for each picture clip; sound clips are mixed in without one.
        ASSERT_EQ(reports.size(), 2u);
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // Entries 0 to 2 come from the first segment and 3 to 5 from the second, so entry 1 is 0.5
        // / 2 * 0.8 = 0.2 and entry 4 is 1.5 / 2 * 0.8 = 0.6. An extra report ahead of them would
        // shift both.
        EXPECT_DOUBLE_EQ(progress[1], 0.2);    // first segment halfway
        EXPECT_DOUBLE_EQ(progress[4], 0.6);    // second segment halfway
        EXPECT_EQ(progress.back(), 1.0);
    }
}

TEST(MultiClipExport, CancelOrAFailedSegmentLeavesTheDestination)
{
    TempDir bundle;
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=30:d=1", "-c:v", "libx264", "-preset",
                           "ultrafast", (bundle / "a.mov").string()}));
    const MediaResolver source = inFolder(bundle.path());
    ExportConfiguration config;
    config.outputPath = bundle / "out.mp4";

    int renders = 0;
    const ClipRender render = [&](const Clip& clip, const ExportConfiguration& segment,
                                  const std::function<void(double)>& progress) -> Result<void, ExporterError> {
        // Counted before anything else, so a render that fails is counted too, and a cancel that
        // waits for this number is already in force while the render runs.
        ++renders;
        if (clip.sourceVideoPath == "broken.mov")
            return fail(ExporterError::readerFailed("broken"));
        return copyingRender(bundle.path())(clip, segment, progress);
    };
    // In the first two cases the third clip must never be rendered, hence a count of 2. In the
    // last one both renders are done, so the cancel has to be noticed before the joined file takes
    // the destination's place.
    const struct {
        std::string name;
        std::vector<Clip> clips;
        int cancelAfterRenders;   // -1: never
        ExporterError expected;
        int renders;
    } cases[] = {
        {"cancel during the second render", {videoClip("a.mov", 0), videoClip("a.mov", 1), videoClip("a.mov", 2)}, 2,
         ExporterError::cancelled(), 2},
        {"failed segment", {videoClip("a.mov", 0), videoClip("broken.mov", 1), videoClip("a.mov", 2)}, -1,
         ExporterError::readerFailed("broken"), 2},
        {"cancel after the last render", {videoClip("a.mov", 0), videoClip("a.mov", 1)}, 2, ExporterError::cancelled(),
         2},
    };
    for (const auto& c : cases) {
        std::ofstream(config.outputPath) << "kept";
        renders = 0;
        // Sounds and the progress callback are left out, so the export also has to work without
        // them.
        const auto result = exportMultiClip({
            .clips = c.clips,
            .resolveMedia = source,
            .heard = everyClipHeard,
            .config = config,
            .render = render,
            .isCancelled = [&] { return c.cancelAfterRenders >= 0 && renders >= c.cancelAfterRenders; },
        });
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
        EXPECT_EQ(renders, c.renders) << c.name;
        // The destination must still hold its old text, which shows that an unfinished export
        // doesn't write there. The text is a single word because >> stops at the first space.
        std::ifstream kept(config.outputPath);
        std::string text;
        kept >> text;
        EXPECT_EQ(text, "kept") << c.name;
    }
    // Searching backwards from position 0 can only match at the very start, so this asks whether a
    // name begins with the prefix. One pass after the loop is enough, since a working file left by
    // any case would still be in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(bundle.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("velnor-", 0), std::string::npos) << entry.path();
}
