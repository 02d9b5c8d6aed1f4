/*
 * Exports a two-clip timeline and compares single decoded frames with pictures composed directly
 * in the test. The fixture records a red and a blue second with ffmpeg, places them end to end,
 * and keeps them in an ExportSource that exportWith fills and exports. Expected pictures come from
 * plainFrame, and from composeTransitionFrame where two clips mix; meanDifference then scores the
 * decoded frame against them. Transitions last from 1.0 to 1.5 s, so 1.25 s is halfway and 1.6 s
 * is past the end.
 */
#include "Export/Exporter.h"

#include "Compositor/TransitionFrames.h"
#include "Document/Clip.h"
#include "Playback/ClipFrameSource.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "Tracks/ClipTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// The ffmpeg arguments in SetUp spell out 160x96 and rate 20 as text, so these constants and that
// string have to change together.
constexpr int kWidth = 160;
constexpr int kHeight = 96;
// One frame lasts 0.05 s, which makes 0.25 s frame 5 and 0.6 s frame 12.
constexpr int kTransitionRate = 20;   // 0.25 s and 0.6 s fall on frames

// The mean difference per channel of an RGB24 picture from an image.
double meanDifference(const std::vector<unsigned char>& rgb, const QImage& image)
{
    const QImage expected = image.convertToFormat(QImage::Format_RGB888);
    // A picture of the wrong size, an empty one included, scores the largest possible difference,
    // so the upper-limit checks fail instead of reading past the buffer.
    if (rgb.size() != static_cast<std::size_t>(kWidth * kHeight * 3) || expected.size() != QSize(kWidth, kHeight))
        return 255;
    double sum = 0;
    for (int y = 0; y < kHeight; ++y) {
        // QImage may pad its rows, so each row is fetched by its scan line, while the decoded
        // bytes are packed at kWidth * 3 per row.
        const uchar* line = expected.constScanLine(y);
        for (int x = 0; x < kWidth * 3; ++x)
            sum += std::abs(int(rgb[static_cast<std::size_t>(y * kWidth * 3 + x)]) - int(line[x]));
    }
    return sum / (kWidth * kHeight * 3);
}

// Two one-second solid-colour recordings, red then blue, one after the other on the timeline.
class TransitionExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Full chroma resolution (yuv444p) keeps the colours from being averaged between pixels. A
        // failed ASSERT in SetUp makes gtest skip the test body.
        for (const char* colour : {"red", "blue"})
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                                   std::string("color=c=") + colour + ":s=160x96:r=20:d=1", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv444p", (bundle / (std::string(colour) + ".mov")).string()}));
        source.project.timeline.tracks = Timeline::defaultTracks();
        // Red covers 0 to 1 s and blue 1 to 2 s, so they touch without overlapping and the
        // timeline lasts 2 s.
        red = clipOf("red.mov", 0);
        blue = clipOf("blue.mov", 1);
    }

    // The path stays a bare file name relative to the bundle folder; plainFrame joins the two. The
    // track index keeps its default unless a test sets it.
    static Clip clipOf(const std::string& file, double start)
    {
        Clip clip;
        clip.id = Uuid::random();
        clip.sourceVideoPath = file;
        clip.sourceIn = ProjectTime{0};
        clip.sourceOut = ProjectTime{1};
        clip.timelineStart = ProjectTime{start};
        clip.sourceSize = Size{kWidth, kHeight};
        return clip;
    }

    ExportConfiguration config(const std::string& name, ExportConfiguration::Container container) const
    {
        // Size and rate equal those of the recordings, so exported frames can be compared pixel by
        // pixel without scaling.
        return {bundle / name, container, ExportConfiguration::Codec::prores, false,
                ExportConfiguration::Preset::custom(kWidth, kHeight, kTransitionRate, 0)};
    }

    // The clip's own composed frame (every frame of a solid recording is alike).
    Image plainFrame(const Clip& clip) const
    {
        ClipTracks tracks = loadClipTracks(clip, bundle.path());
        auto frames = ClipFrameSource::open({bundle / clip.sourceVideoPath, clip, std::move(tracks.cursor),
                                             std::move(tracks.events), {}, QSize(kWidth, kHeight)},
                                            FrameTiming{});
        EXPECT_TRUE(frames);
        // The result has two layers, the outcome of the call and the frame inside it, and both
        // must be present before the double dereference below.
        auto frame = (*frames)->next();
        EXPECT_TRUE(frame && *frame);
        return (**frame).image;
    }

    // Replaces the clips but leaves the tracks as they are, so a test can hide a row first and
    // then export.
    void exportWith(std::vector<Clip> clips, const ExportConfiguration& configuration)
    {
        source.project.timeline.clips = std::move(clips);
        Exporter exporter;
        const auto result = exporter.exportProject(source, configuration, [](double) {});
        ASSERT_TRUE(result) << result.error().message();
    }

    // Asking for 1.25 s decodes from 1.249 s. The next frame from there is the one at 1.25 s, even
    // if its stored time was rounded down a little; the frame before it, at 1.20 s, is too early
    // to be picked.
    static std::vector<unsigned char> frameAt(const std::filesystem::path& movie, double seconds)
    {
        // The frame shown at `seconds`: the first at or after a moment before it.
        return decodedRgbFrame(movie, seconds - 0.001, kWidth, kHeight);
    }

    // Must stay declared before source, whose initializer takes the folder's path.
    TempDir bundle;
    ExportSource source{bundle.path(), Project{}};
    Clip red;
    Clip blue;
};

TEST_F(TransitionExportTest, EveryKindMixesTheSecondClipInOverTheFirstsLastFrameWithoutChangingTheLength)
{
    const Image redFrame = plainFrame(red);
    const Image blueFrame = plainFrame(blue);
    const EasingCurve easing = EasingCurve::easeIn;
    // 0.25 s into 0.5 s at the eased progress.
    const double progress = easing.value(0.5);
    // An easing that gave 0.5 here would make eased and linear progress look alike, and the
    // comparison at 1.25 s could not tell whether the export applies the curve.
    ASSERT_NE(progress, 0.5);
    Clip first = red;
    first.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, easing};   // ignored: it starts at 0
    for (const TransitionKind kind : allCases<TransitionKind>()) {
        if (kind == TransitionKind::none)
            continue;
        const std::string name(rawValue(kind));
        Clip second = blue;
        second.transitionIn = Transition{kind, ProjectTime{0.5}, easing};
        const ExportConfiguration movie = config(name + ".mov", ExportConfiguration::Container::mov);
        exportWith({first, second}, movie);

        const auto probed = probeMovie(movie.outputPath);
        ASSERT_TRUE(probed) << name;
        // The transition uses the first clip's last frame rather than overlapping the clips, so 1
        // s + 1 s stays 2 s. The tolerance is just over one frame of 0.05 s.
        EXPECT_NEAR(probed->durationSeconds, 2.0, 0.06) << name;
        const Image mixed =
            TransitionFrames::composeTransitionFrame(redFrame, blueFrame, kind, progress, QSize(kWidth, kHeight));
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 1.25), mixed.qimage()), 3.0) << name;
        // Guards the check above: if the mixed picture were close to plain blue, an export without
        // a transition could pass it.
        EXPECT_GT(meanDifference(frameAt(movie.outputPath, 1.25), blueFrame.qimage()), 8.0) << name << ": not mixed";
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 1.6), blueFrame.qimage()), 3.0) << name;
        // 0.1 s lies inside the 0.5 s transition set on the first clip, so plain red here shows
        // that it had no effect.
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 0.1), redFrame.qimage()), 3.0) << name;
    }
}

TEST_F(TransitionExportTest, AGifOfAClipWithATransitionMixesItInToo)
{
    Clip second = blue;
    second.transitionIn = Transition{TransitionKind::wipeLeft, ProjectTime{0.5}, EasingCurve::linear};
    // Stored second-first: the GIF plays the timeline in its order all the same.
    const ExportConfiguration gif = config("wipe.gif", ExportConfiguration::Container::gif);
    exportWith({second, red}, gif);
    const Image mixed = TransitionFrames::composeTransitionFrame(plainFrame(red), plainFrame(blue),
                                                                 TransitionKind::wipeLeft, 0.5, QSize(kWidth, kHeight));
    // The limit is 8 rather than 3 because a GIF frame has at most 256 colours and cannot match
    // the composed picture as closely.
    EXPECT_LT(meanDifference(frameAt(gif.outputPath, 0.5), plainFrame(red).qimage()), 8.0);
    EXPECT_LT(meanDifference(frameAt(gif.outputPath, 1.25), mixed.qimage()), 8.0);
    EXPECT_LT(meanDifference(frameAt(gif.outputPath, 1.75), plainFrame(blue).qimage()), 8.0);

    // The clip before it without its recording: the GIF names what is missing and leaves nothing.
    Clip missing = red;
    missing.sourceVideoPath = "missing.mov";
    // The blue clip's recording exists; what is absent is the clip whose last frame its transition
    // needs. exportWith is not used because it demands success.
    source.project.timeline.clips = {second, missing};
    const ExportConfiguration fromMissing = config("from-missing.gif", ExportConfiguration::Container::gif);
    Exporter exporter;
    const auto result = exporter.exportProject(source, fromMissing, [](double) {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), ExporterError::noSource());
    EXPECT_FALSE(std::filesystem::exists(fromMissing.outputPath));
}

// A hidden row's clips export black for their time; the others are drawn as ever, and a
// clip after a hidden one mixes in from black.
TEST_F(TransitionExportTest, AHiddenRowsClipsAreBlackForTheirTime)
{
    const QImage black = Image::filled(QSize(kWidth, kHeight), PremultipliedColor{0, 0, 0, 1}).qimage();
    // Blue moves to row 1 while red stays on row 0, so hiding one row affects exactly one clip.
    Clip second = blue;
    second.trackIndex = 1;
    second.transitionIn = Transition{TransitionKind::crossDissolve, ProjectTime{0.5}, EasingCurve::linear};
    const struct {
        const char* name;
        std::size_t hiddenRow;
        bool redBlack;
        bool blueBlack;
    } cases[] = {
        {"the first clip's row", 0, true, false},
        {"the second clip's row", 1, false, true},
    };
    for (const auto& c : cases) {
        // Starts from the default rows again; otherwise the row hidden by the previous case would
        // stay hidden.
        source.project.timeline.tracks = Timeline::defaultTracks();
        source.project.timeline.tracks[c.hiddenRow].visible = false;
        const ExportConfiguration movie = config(std::string("hidden-") + std::to_string(c.hiddenRow) + ".mov",
                                                 ExportConfiguration::Container::mov);
        exportWith({red, second}, movie);
        const auto probed = probeMovie(movie.outputPath);
        ASSERT_TRUE(probed) << c.name;
        EXPECT_NEAR(probed->durationSeconds, 2.0, 0.06) << c.name;
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 0.5), c.redBlack ? black : plainFrame(red).qimage()), 3.0)
            << c.name;
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 1.6), c.blueBlack ? black : plainFrame(blue).qimage()), 3.0)
            << c.name;
        // With blue hidden, the middle of the transition is fully black and no red shows through.
        // With red hidden, blue is half dissolved in from black.
        const QImage midway = c.blueBlack ? black
                                          : TransitionFrames::composeTransitionFrame(
                                                Image(black), plainFrame(blue), TransitionKind::crossDissolve, 0.5,
                                                QSize(kWidth, kHeight)).qimage();
        EXPECT_LT(meanDifference(frameAt(movie.outputPath, 1.25), midway), 3.0) << c.name;
    }
}

} // namespace
