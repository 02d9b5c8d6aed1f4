/*
 * Checks that the preview composes transitions as the exporter does. Two solid-colour clips are
 * generated with ffmpeg and placed in a project, which is then opened in a preview widget and, for
 * comparison, exported to a movie. The preview picture is taken from the canvas only after the
 * player's frame and the transition's source picture have arrived, and is compared with the
 * decoded export frame by mean channel difference. The fixture keeps the open bundle, so the
 * playhead can be moved again without reopening the project.
 */
#include "UI/Preview/PreviewCanvas.h"
#include "Playback/PreviewRenderer.h"
#include "UI/Preview/PreviewWidget.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Export/Exporter.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "UI/Editor/EditorState.h"
#include "TestSupport/WidgetApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 96;

// Mean absolute difference per colour channel, from 0 to 255. Pure red against pure blue gives
// (255 + 0 + 255) / 3 = 170, so a limit of 3 leaves room only for small coding errors. A wrong
// size on either side returns 255, which fails such a limit and keeps the loops inside both
// buffers.
double meanDifference(const std::vector<unsigned char>& rgb, const QImage& image)
{
    const QImage picture = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.size() != static_cast<std::size_t>(kWidth * kHeight * 3) || picture.size() != QSize(kWidth, kHeight))
        return 255;
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x)
            sum += std::abs(int(rgb[static_cast<std::size_t>(y * kWidth * 3 + x)]) - int(picture.constScanLine(y)[x]));
    return sum / (kWidth * kHeight * 3);
}

// The QImage built on `rgb` only borrows its bytes, so the deep copy is what lets the result
// outlive the vector. A buffer of another size gives a null image.
QImage rgbImage(const std::vector<unsigned char>& rgb)
{
    if (rgb.size() != static_cast<std::size_t>(kWidth * kHeight * 3))
        return {};
    return QImage(rgb.data(), kWidth, kHeight, kWidth * 3, QImage::Format_RGB888).copy();
}

// Red then blue, one second each, back to back on the first row; the preview drawn at the
// export's size, so that both compose the same canvas.
class PreviewTransitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureDarkWidgetApplication();
        // Widgets need an application object first, so the preview is made here and not as a plain
        // member.
        previewWidget = std::make_unique<PreviewWidget>(editor);
        std::filesystem::create_directories(folder / "media");
        // One second at 20 frames per second for each colour, at the path and size that clipOf
        // gives its clips. A failed ffmpeg run is fatal in SetUp, so the test body is then
        // skipped.
        for (const char* colour : {"red", "blue"})
            ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", std::string("color=c=") + colour + ":s=160x96:r=20:d=1",
                                   "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p",
                                   (folder / "media" / (std::string(colour) + ".mov")).string()}));
    }

    static Clip clipOf(const char* colour, double start)
    {
        Clip clip = sampleClip(colour, start, 0, 1);
        clip.sourceVideoPath = std::string("media/") + colour + ".mov";
        clip.sourceSize = Size{kWidth, kHeight};
        return clip;
    }

    // The picture the preview shows with the playhead at `seconds`, once the frame there and
    // the picture a transition mixes from are in.
    QImage previewAt(const Project& project, double seconds)
    {
        // Kept in the fixture because shownAt looks up the loaded clip in it.
        bundle = std::make_shared<ProjectBundle>(folder.path(), project);
        preview().setBundle(bundle);
        preview().resize(640, 400);
        return shownAt(seconds);
    }
    // The same in the project open now.
    QImage shownAt(double seconds)
    {
        editor.setPlayheadTime(seconds);
        preview().show();
        QSignalSpy rendered(preview().canvas(), &PreviewCanvas::frameRendered);
        // Needs a clip under the playhead: the loaded clip's ID is dereferenced unchecked.
        const Clip* shown = bundle->project().timeline.clip(*preview().loadedClipID());
        // Time within the clip: with the playhead at 1.25 and blue starting at 1, this is 0.25.
        const double source = seconds - shown->timelineStart.seconds;
        // A clip at time 0 has nothing before it to mix from, so waiting for a picture there would
        // only time out.
        const bool mixes = shown->transitionIn && shown->timelineStart.seconds > 0;
        // The 0.01 s tolerance is well below the 0.05 s between source frames, so a neighbouring
        // frame doesn't pass. EXPECT is used because fatal assertions can't be used in a function
        // that returns a value.
        EXPECT_TRUE(waitUntil([&] {
            const auto frame = preview().player() ? preview().player()->frameAt(source) : std::nullopt;
            return frame && std::abs(frame->time.seconds() - source) < 0.01 && !preview().renderer().isLoadingTracks()
                   && (!mixes || preview().renderer().transitionFromPicture());
        }, std::chrono::seconds(20)));
        // A picture composed before all that was in may still arrive first: the second one
        // drawn from here on was composed after it.
        for (int drawn = 0; drawn < 2; ++drawn) {
            rendered.clear();
            preview().canvas()->markChanged();
            EXPECT_TRUE(rendered.wait(10000));
        }
        return preview().canvas()->frame().qimage();
    }

    std::vector<unsigned char> exportedAt(const Project& project, double seconds, const std::string& name)
    {
        const ExportConfiguration config{folder / (name + ".mov"), ExportConfiguration::Container::mov,
                                         ExportConfiguration::Codec::prores, false,
                                         ExportConfiguration::Preset::custom(kWidth, kHeight, 20, 0)};
        Exporter exporter;
        const auto result = exporter.exportProject(ExportSource{folder.path(), project}, config, [](double) {});
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
        // At 20 frames per second 1.25 s is exactly where frame 25 starts, so the time asked for
        // lies just before that boundary.
        return decodedRgbFrame(config.outputPath, seconds - 0.001, kWidth, kHeight);
    }

    TempDir folder;
    EditorState editor;
    std::shared_ptr<ProjectBundle> bundle;
    // Declared after `editor`, which it is built on, so it is destroyed first.
    std::unique_ptr<PreviewWidget> previewWidget;
    PreviewWidget& preview() { return *previewWidget; }
};

TEST_F(PreviewTransitionTest, ThePreviewShowsTheExportsFrameWithinATransitionAndIgnoresTheFirstClips)
{
    struct Case {
        TransitionKind kind;
        double playhead;
    };
    std::vector<Case> cases;
    // Blue starts at 1 and its transition lasts 0.5 s, so 1.25 is halfway through, before easing.
    for (const TransitionKind kind : allCases<TransitionKind>())
        if (kind != TransitionKind::none)
            cases.push_back({kind, 1.25});
    cases.push_back({TransitionKind::crossDissolve, 1.1});
    cases.push_back({TransitionKind::crossDissolve, 0.25});   // the first clip's transition
    for (const Case& c : cases) {
        // Kind and playhead together, such as 125 for 1.25, give each case its own export file.
        const std::string name = std::string(rawValue(c.kind)) + "-" + std::to_string(int(c.playhead * 100));
        SCOPED_TRACE(name);
        Project project = sampleProject("Transitions");
        project.canvasSize = Size{kWidth, kHeight};
        Clip red = clipOf("red", 0);
        Clip blue = clipOf("blue", 1);
        red.transitionIn = Transition{c.kind, ProjectTime{0.5}, EasingCurve::easeIn};
        blue.transitionIn = Transition{c.kind, ProjectTime{0.5}, EasingCurve::easeIn};
        project.timeline.clips = {red, blue};
        const QImage shown = previewAt(project, c.playhead);
        ASSERT_EQ(shown.size(), QSize(kWidth, kHeight));
        const std::vector<unsigned char> exported = exportedAt(project, c.playhead, name);
        EXPECT_LT(meanDifference(exported, shown), 3.0);
        if (c.kind == TransitionKind::irisIn) {
            const std::filesystem::path shots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
            std::filesystem::create_directories(shots);
            EXPECT_TRUE(preview().grab().save(QString::fromStdString((shots / "transition-preview-iris.png").string()), "PNG"));
            // Four times the export's 160 x 96, so the proportions stay the same.
            EXPECT_TRUE(rgbImage(exported).scaled(640, 384).save(
                QString::fromStdString((shots / "transition-export-iris.png").string()), "PNG"));
        }
    }
}

// While the first clip is shown its last frame is read ahead, so the second mixes in from
// its first frame on without reading it again.
TEST_F(PreviewTransitionTest, TheClipBeforeATransitionReadsItsLastFrameAhead)
{
    Project project = sampleProject("Ahead");
    project.canvasSize = Size{kWidth, kHeight};
    Clip blue = clipOf("blue", 1);
    blue.transitionIn = Transition{TransitionKind::wipeRight, ProjectTime{0.5}, EasingCurve::linear};
    project.timeline.clips = {clipOf("red", 0), blue};
    // Attached before the project opens, since the read ahead may finish while previewAt is still
    // waiting.
    QSignalSpy read(&preview().renderer(), &PreviewRenderer::transitionFromPictureChanged);
    previewAt(project, 0.5);
    // At 0.5 the first clip is shown, for which shownAt doesn't wait for a transition picture, so
    // the wait is made here.
    ASSERT_TRUE(waitUntil([&] { return read.count() > 0 && !preview().renderer().isReadingTransitionPicture(); },
                          std::chrono::seconds(20)));
    const qsizetype readAhead = read.count();
    // shownAt and not previewAt: reopening the project would spoil the count.
    const QImage mixed = shownAt(1.25);
    EXPECT_EQ(read.count(), readAhead) << "nothing read once the second clip shows";
    EXPECT_LT(meanDifference(exportedAt(project, 1.25, "ahead"), mixed), 3.0);
}

TEST_F(PreviewTransitionTest, AHiddenRowsClipIsBlackInThePreview)
{
    Project project = sampleProject("Hidden");
    project.canvasSize = Size{kWidth, kHeight};
    project.timeline.clips = {clipOf("red", 0)};
    project.timeline.tracks[0].visible = false;
    const QImage shown = previewAt(project, 0.5);
    ASSERT_FALSE(shown.isNull());
    // Opaque black, at the centre and near a corner.
    EXPECT_EQ(shown.pixel(kWidth / 2, kHeight / 2), 0xff000000u);
    EXPECT_EQ(shown.pixel(2, 2), 0xff000000u);
    EXPECT_TRUE(preview().player()) << "its sound still plays";
}

} // namespace
