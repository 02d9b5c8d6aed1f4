#include "UI/Preview/PreviewCanvas.h"
#include "UI/Preview/PreviewWidget.h"

#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/SampleTitle.h"
#include "Export/ExportConfiguration.h"
#include "Export/Exporter.h"
#include "TestSupport/WaitUntil.h"
#include "Playback/ClipTime.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"
#include "UI/Editor/EditorState.h"
#include "UI/Inspector/SpeedInspector.h"
#include "App/ClipVerbs.h"
#include "App/ProjectSession.h"
#include "Document/TimeMap.h"
#include "TestSupport/WidgetApplication.h"

#include <QAbstractButton>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The preview shows the frame the export writes: composed on the project's canvas, with the
// look, a title and a long caption placed and wrapped alike, whatever the canvas's shape and
// the recording's size.

namespace {

std::string sizeName(QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); }

// Per pixel and channel, how far the two pictures are apart: their mean, and the share of
// pixels off by more than an encoder's loss at a sharp edge.
struct Difference {
    double mean = 255;
    double farShare = 1;
};

Difference differenceOf(const std::vector<unsigned char>& rgb, const QImage& image)
{
    const QImage picture = image.convertToFormat(QImage::Format_RGB888);
    const auto w = static_cast<std::size_t>(picture.width());
    const auto h = static_cast<std::size_t>(picture.height());
    if (rgb.size() != w * h * 3 || w == 0)
        return {};
    double sum = 0;
    std::size_t far = 0;
    for (std::size_t y = 0; y < h; ++y) {
        const unsigned char* row = picture.constScanLine(static_cast<int>(y));
        for (std::size_t x = 0; x < w; ++x) {
            int worst = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(rgb[(y * w + x) * 3 + c]) - int(row[x * 3 + c]));
                sum += d;
                worst = std::max(worst, d);
            }
            far += worst > 48 ? 1 : 0;
        }
    }
    return {sum / double(w * h * 3), double(far) / double(w * h)};
}

QImage rgbImage(const std::vector<unsigned char>& rgb, QSize size)
{
    if (rgb.size() != static_cast<std::size_t>(size.width() * size.height() * 3))
        return {};
    return QImage(rgb.data(), size.width(), size.height(), size.width() * 3, QImage::Format_RGB888).copy();
}

class PreviewIsTheExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureDarkWidgetApplication();
        preview = std::make_unique<PreviewWidget>(editor);
        std::filesystem::create_directories(folder / "media");
    }

    // A recording of that size: a flat colour with a lighter square in its middle, so that
    // its place on the canvas shows and no scaler's sharpening differs at fine detail.
    std::string recording(QSize size, int seconds = 1, int rate = 10)
    {
        const std::string name =
            "media/" + sizeName(size) + "-" + std::to_string(seconds) + "s-" + std::to_string(rate) + ".mov";
        if (!std::filesystem::exists(folder / name)) {
            const std::string square = "drawbox=x=iw/4:y=ih/4:w=iw/2:h=ih/2:color=0xD0A040:t=fill";
            EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                                   "color=c=0x3060C0:s=" + sizeName(size) + ":r=" + std::to_string(rate)
                                       + ":d=" + std::to_string(seconds),
                                   "-vf",
                                   square, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv444p",
                                   (folder / name).string()}));
        }
        return name;
    }

    static Project projectOf(QSize canvas, QSize source, const std::string& movie)
    {
        Project project = sampleProject("Same frame");
        project.canvasSize = Size{double(canvas.width()), double(canvas.height())};
        project.frameRate = 10;
        Clip clip = sampleClip("clip", 0, 0, 1);
        clip.sourceVideoPath = movie;
        clip.sourceSize = Size{double(source.width()), double(source.height())};
        clip.camera.isEnabled = false;
        clip.textOverlays.push_back(
            sampleTitle("A title at the top", TextStyle::lowerThird(), TextOverlay::Position::topCenter));
        CaptionsStyle style = CaptionsStyle::standard();
        style.wordHighlight = false;
        clip.captions = CaptionsTrack{
            {Caption{Uuid::random(), ProjectTime{0}, ProjectTime{10},
                     "A long caption that runs on over more than one line of the frame, however wide the canvas is",
                     std::nullopt}},
            style};
        project.timeline.clips = {clip};
        return project;
    }

    // The preview's frame on the whole canvas with the playhead at `seconds`, once the
    // player's frame there and the clip's tracks are in.
    Image previewAt(const Project& project, double seconds)
    {
        bundle = std::make_shared<ProjectBundle>(folder.path(), project);
        preview->setBundle(bundle);
        editor.setPlayheadTime(seconds);
        preview->show();
        const Clip& clip = bundle->project().timeline.clips.front();
        const double source = clipSourceTime(clip, seconds);
        EXPECT_TRUE(waitUntil([&] {
            const auto frame = preview->player() ? preview->player()->frameAt(source) : std::nullopt;
            // The frame on screen then, at the recording's 10 frames a second.
            return frame && std::abs(frame->time.seconds() - source) < 0.06 && !preview->renderer().isLoadingTracks();
        }, std::chrono::seconds(20)));
        // A drawable larger than any canvas: the preview composes the canvas whole.
        return preview->renderer().render(QSize(4000, 4000));
    }

    std::vector<unsigned char> exportedAt(const Project& project, double seconds, const std::string& name, QSize canvas)
    {
        // The sheet's own choice for the project, written as ProRes so that little is lost.
        ExportConfiguration::Preset preset =
            presetForCanvas(QSizeF(project.canvasSize.width, project.canvasSize.height), project.frameRate);
        EXPECT_EQ(preset.size().toSize(), canvas);
        const ExportConfiguration config{folder / (name + ".mov"), ExportConfiguration::Container::mov,
                                         ExportConfiguration::Codec::prores, false, preset};
        Exporter exporter;
        const auto result = exporter.exportProject(ExportSource{folder.path(), project}, config, [](double) {});
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
        return decodedRgbFrame(config.outputPath, seconds, canvas.width(), canvas.height());
    }

    TempDir folder;
    EditorState editor;
    std::shared_ptr<ProjectBundle> bundle;
    std::unique_ptr<PreviewWidget> preview;
};

}   // namespace

TEST_F(PreviewIsTheExportTest, ThePreviewsFrameIsTheExportsOnEveryCanvas)
{
    const QSize canvases[] = {{1920, 1080}, {1080, 1920}, {1080, 1080}};
    const QSize sources[] = {{1280, 720}, {2880, 1800}};
    for (const QSize canvas : canvases)
        for (const QSize source : sources) {
            const std::string name = sizeName(source) + "-on-" + sizeName(canvas);
            SCOPED_TRACE(name);
            const Project project = projectOf(canvas, source, recording(source));
            const Image shown = previewAt(project, 0.55);
            ASSERT_EQ(shown.size(), canvas);
            const std::vector<unsigned char> exported = exportedAt(project, 0.55, name, canvas);
            const Difference d = differenceOf(exported, shown.qimage());
            EXPECT_LT(d.mean, 2.0);
            EXPECT_LT(d.farShare, 0.003);
        }
}

// For the eye: a 9:16 project in the preview pane, letterboxed, beside the frame its export
// wrote at the same moment.
TEST_F(PreviewIsTheExportTest, AVerticalProjectsPreviewBesideItsExport)
{
    const QSize canvas(1080, 1920);
    const Project project = projectOf(canvas, QSize(1280, 720), recording(QSize(1280, 720)));
    preview->resize(480, 560);
    (void)previewAt(project, 0.55);
    QSignalSpy rendered(preview->canvas(), &PreviewCanvas::frameRendered);
    for (int drawn = 0; drawn < 2; ++drawn) {
        rendered.clear();
        preview->canvas()->markChanged();
        ASSERT_TRUE(rendered.wait(10000));
    }
    const QImage pane = preview->grab().toImage();
    const QImage file = rgbImage(exportedAt(project, 0.55, "vertical", canvas), canvas);
    ASSERT_FALSE(file.isNull());
    // The shown picture keeps the canvas's shape: taller than wide.
    const QSize shownSize = preview->canvas()->frame().size();
    EXPECT_GT(shownSize.height(), shownSize.width());

    const QImage scaledFile = file.scaledToHeight(pane.height(), Qt::SmoothTransformation);
    QImage sheet(pane.width() + 12 + scaledFile.width(), pane.height(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(QPoint(0, 0), pane);
        painter.drawImage(QPoint(pane.width() + 12, 0), scaledFile);
    }
    const std::filesystem::path shots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(sheet.save(QString::fromStdString((shots / "preview-beside-export-9x16.png").string()), "PNG"));
}

// A ramp counts like a constant speed for the titles over a clip: a 3 s title on a clip that
// then takes "Slow Mo In" still shows for 3 s, in the preview and in the file alike.
TEST_F(PreviewIsTheExportTest, ARampPresetKeepsATitlesSecondsOnScreen)
{
    const QSize canvas(640, 360);
    // 30 frames a second: the preview's frame lies near every time the ramp asks for.
    Project project = projectOf(canvas, canvas, recording(canvas, 4, 30));
    Clip& clip = project.timeline.clips.front();
    clip.sourceOut = ProjectTime{4};
    clip.captions.reset();
    TextOverlay& title = clip.textOverlays.front();
    title.timeRange = TimeRange{ProjectTime{0.5}, ProjectTime{3}};
    // A red box alone, so that the middle of the picture is red while the title shows.
    title.text = " ";
    title.style = TextStyle::titleCard();
    title.style.backgroundColor = RGBAColor{1, 0, 0, 1};
    title.style.backgroundPadding = 60;
    title.position = TextOverlay::Position::middleCenter;
    auto edited = std::make_shared<ProjectBundle>(folder.path(), project);
    ProjectSession session(10);
    session.setBundle(edited);

    // The preset pressed in the Speed tab, which changes the clip through the clip verbs.
    const Uuid id = clip.id;
    SpeedInspector speed(clip, [&](const ClipMutation& change) {
        ASSERT_TRUE(ClipVerbs(session, Ripple::on).change(id, {"Speed"}, change));
    }, session);
    QAbstractButton* slowMoIn = nullptr;
    for (QAbstractButton* button : speed.findChildren<QAbstractButton*>())
        if (button->accessibleName() == QStringLiteral("Slow Mo In"))
            slowMoIn = button;
    ASSERT_NE(slowMoIn, nullptr);
    slowMoIn->click();
    const Project ramped = edited->project();
    ASSERT_EQ(ramped.timeline.clips.front().speedRamp.count(), 2);
    ASSERT_GT(ramped.timeline.clips.front().timelineDuration().seconds, 10);

    // The title's red box over the middle of the picture, or the recording there.
    const auto titled = [&](QRgb middle) { return qRed(middle) > 200 && qGreen(middle) < 60; };
    const struct {
        double seconds;
        bool shown;
    } moments[] = {{0.3, false}, {0.8, true}, {3.3, true}, {3.7, false}, {6.0, false}};
    const QPoint middle(canvas.width() / 2, canvas.height() / 2);
    (void)exportedAt(ramped, 0, "ramped", canvas);
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.seconds);
        EXPECT_EQ(titled(previewAt(ramped, moment.seconds).qimage().pixel(middle)), moment.shown) << "preview";
        const QImage file = rgbImage(
            decodedRgbFrame(folder / "ramped.mov", moment.seconds, canvas.width(), canvas.height()), canvas);
        ASSERT_FALSE(file.isNull());
        EXPECT_EQ(titled(file.pixel(middle)), moment.shown) << "file";
    }
}
