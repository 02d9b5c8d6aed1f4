#include "Playback/PreviewRenderer.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/SampleTitle.h"
#include "Playback/ClipFrameSource.h"
#include "Export/ExportConfiguration.h"
#include "Platform/Media/MediaReader.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/GuiApplication.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <numbers>

// The look keeps its proportions in every export preset: the caption box, the cursor and
// the frame's corners take the same share of the recording's frame in an export as in the
// preview, whatever the recording's size and the preset's.

namespace {

constexpr QSize kDrawable(960, 600);

// Measures of one composed frame, in its own pixels.
struct Measures {
    double contentWidth = 0;   // the recording's width on the canvas
    double captionHeight = 0;  // the caption box
    double cursorHeight = 0;   // the cursor's white fill
    double cornerRadius = 0;   // the frame's top-left corner
    double cameraHeight = 0;   // the camera bubble
};

double red(QRgb pixel) { return qRed(pixel) / 255.0; }
double white(QRgb pixel) { return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) / 255.0; }
double blue(QRgb pixel) { return qBlue(pixel) / 255.0; }
// Magenta over the blue recording: red and blue without green (white has green).
double magenta(QRgb pixel) { return std::min(qRed(pixel), qBlue(pixel)) / 255.0 * (1 - qGreen(pixel) / 255.0); }

// Green background, blue recording, a red caption (text and box alike), a white cursor, a
// magenta camera bubble without border or shadow over the recording:
// each measure reads one colour's coverage, so anti-aliased edges count by their share.
Measures measure(const QImage& frame)
{
    Measures m;
    const int w = frame.width();
    const int h = frame.height();
    // Coverage summed over rows of each row's strongest pixel: the height of a shape.
    const auto height = [&](double (*coverage)(QRgb), int from, int to) {
        double total = 0;
        for (int y = from; y < to; ++y) {
            double strongest = 0;
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < w; ++x)
                strongest = std::max(strongest, coverage(row[x]));
            total += strongest;
        }
        return total;
    };
    // The caption lies low, the bubble and the cursor above it: the caption's edges over the
    // blue recording are half magenta.
    m.captionHeight = height(red, h * 2 / 3, h);
    m.cursorHeight = height(white, 0, h * 2 / 3);
    m.cameraHeight = height(magenta, 0, h * 2 / 3);
    // The recording's edges along the middle row and the middle column.
    const auto* middle = reinterpret_cast<const QRgb*>(frame.constScanLine(h / 2));
    int left = 0;
    while (left < w && blue(middle[left]) < 0.5)
        ++left;
    int right = w - 1;
    while (right > left && blue(middle[right]) < 0.5)
        --right;
    int top = 0;
    while (top < h && blue(frame.pixel(w / 2, top)) < 0.5)
        ++top;
    m.contentWidth = right - left + 1;
    const double inside = blue(frame.pixel(w / 2, h / 2));
    // The corner left out by a radius r is r² (1 − π/4).
    double missing = 0;
    const int box = std::min(w, h) / 6;
    for (int y = top; y < top + box; ++y)
        for (int x = left; x < left + box; ++x)
            missing += 1 - std::min(blue(frame.pixel(x, y)) / inside, 1.0);
    m.cornerRadius = std::sqrt(missing / (1 - std::numbers::pi / 4));
    return m;
}

Clip proportionsClip(QSize recording)
{
    Clip clip = sampleClip("proportions", 0, 0, 1);
    clip.sourceSize = Size{double(recording.width()), double(recording.height())};
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor{0, 1, 0, 1}}};
    clip.frame.paddingFraction = 0.1;
    clip.frame.cornerRadius = 40;
    clip.frame.innerBorderWidth = 0;
    clip.frame.shadow = ShadowStyle::none;
    clip.frame.chrome = ChromeStyle{};
    clip.cursor = CursorStyle::standard();
    clip.cursor.color = RGBAColor::white;
    clip.cursor.rotationEnabled = false;
    clip.cursor.clickRipple.isEnabled = false;
    clip.camera = CameraOverlay::standard();
    clip.camera.isEnabled = true;
    clip.camera.position = NormalizedPoint{0.7, 0.4};
    clip.camera.borderWidth = 0;
    clip.camera.shadow = ShadowStyle::none;
    CaptionsStyle style = CaptionsStyle::standard();
    style.color = RGBAColor{1, 0, 0, 1};
    style.backgroundColor = RGBAColor{1, 0, 0, 1};
    style.wordHighlight = false;
    clip.captions = CaptionsTrack{{Caption{Uuid::random(), ProjectTime{0}, ProjectTime{10}, "Same proportions", std::nullopt}},
                                  style};
    return clip;
}

// A flat blue recording of that size, made once per size.
std::filesystem::path blueRecording(const TempDir& folder, QSize size)
{
    const std::filesystem::path path =
        folder / ("blue-" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ".mp4");
    if (!std::filesystem::exists(path)) {
        const std::string source = "color=c=0x0000FF:s=" + std::to_string(size.width()) + "x" +
                                   std::to_string(size.height()) + ":r=10:d=0.5";
        EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", source, "-c:v", "libx264", "-pix_fmt", "yuv444p", path.string()}));
    }
    return path;
}

} // namespace

TEST(LookProportions, EveryPresetKeepsThePreviewsProportions)
{
    ensureGuiApplication();
    TempDir folder;
    const QSize recordings[] = {{1280, 720}, {1920, 1080}, {2880, 1800}};
    const struct {
        const char* name;
        ExportConfiguration::Preset preset;
    } presets[] = {
        {"web1080", ExportConfiguration::Preset::web1080()},
        {"web4K", ExportConfiguration::Preset::web4K()},
        {"square", ExportConfiguration::Preset::socialSquare()},
    };
    for (const QSize recording : recordings) {
        const Clip clip = proportionsClip(recording);
        const CursorTrack cursor{{CursorSample{ProjectTime{0}, 0.3 * recording.width(), 0.3 * recording.height(), 0},
                                  CursorSample{ProjectTime{1}, 0.3 * recording.width(), 0.3 * recording.height(), 0}}};

        // The preview, composed as the preview renderer composes it at its drawable's size.
        const QSize drawn = PreviewRenderer::composedSize(clip, kDrawable);
        const double factor = double(drawn.width()) / recording.width();
        const Image source = Image::filled(recording, PremultipliedColor{0, 0, 1, 1});
        const Image camera = Image::filled(QSize(320, 240), PremultipliedColor{1, 0, 1, 1});
        const Measures preview = measure(compositorComposers()(drawn, LookScales::uniform(factor))
                                             ->composeFrame(source, PreviewRenderer::scaledLook(clip, LookScales::uniform(factor)),
                                                            ProjectTime{0.2}, cursor, EventTrack{}, camera)
                                             .qimage());
        ASSERT_GT(preview.captionHeight, 5);
        ASSERT_GT(preview.cursorHeight, 5);
        ASSERT_GT(preview.cornerRadius, 3);
        ASSERT_GT(preview.cameraHeight, 20);

        for (const auto& p : presets) {
            SCOPED_TRACE(std::to_string(recording.width()) + "x" + std::to_string(recording.height()) + " at " + p.name);
            const QSize canvas = p.preset.size().toSize();
            auto frames = ClipFrameSource::open(
                ClipFrameRequest{blueRecording(folder, recording), clip, cursor, EventTrack{},
                                 [camera](MediaTimestamp) { return std::optional<Image>(camera); }, canvas},
                FrameTiming{10, false});
            ASSERT_TRUE(frames);
            auto first = (*frames)->next();
            ASSERT_TRUE(first && *first);
            const Measures exported = measure((*first)->image.qimage());
            ASSERT_EQ((*first)->image.size(), canvas);
            // At the preview's size: the export's measures scaled by the recording's width on each.
            const double toPreview = preview.contentWidth / exported.contentWidth;
            EXPECT_NEAR(exported.captionHeight * toPreview, preview.captionHeight, 1.0);
            EXPECT_NEAR(exported.cursorHeight * toPreview, preview.cursorHeight, 1.0);
            EXPECT_NEAR(exported.cornerRadius * toPreview, preview.cornerRadius, 1.0);
            EXPECT_NEAR(exported.cameraHeight * toPreview, preview.cameraHeight, 1.0);
        }
    }
}

// The frame a 4K export writes beside the preview of the same moment, for the eye: the
// export scaled to the preview's size at the left, the preview at the right.
TEST(LookProportions, A4KExportFrameBesideThePreview)
{
    ensureGuiApplication();
    TempDir folder;
    const QSize recording(1920, 1080);
    Clip clip = proportionsClip(recording);
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.frame.paddingFraction = 0.08;
    clip.cursor = CursorStyle::standard();
    clip.cursor.spotlight = SpotlightStyle::subtle();
    clip.captions->style = CaptionsStyle::standard();
    clip.camera.isEnabled = false;
    clip.textOverlays.push_back(
        sampleTitle("A lower third stays inside the frame", TextStyle::lowerThird(), TextOverlay::Position::lowerThird));
    const CursorTrack cursor{{CursorSample{ProjectTime{0}, 700, 420, 0}, CursorSample{ProjectTime{1}, 700, 420, 0}}};

    // A recording with something to see: the moving test picture.
    const std::filesystem::path movie = folder / "picture.mp4";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=10:d=0.5", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", movie.string()}));
    auto frames = ClipFrameSource::open(ClipFrameRequest{movie, clip, cursor, EventTrack{}, {}, QSize(3840, 2160)},
                                        FrameTiming{10, false});
    ASSERT_TRUE(frames);
    auto first = (*frames)->next();
    ASSERT_TRUE(first && *first);
    ASSERT_EQ((*first)->image.size(), QSize(3840, 2160));

    // The preview of that moment, from the same decoded picture.
    auto reader = MediaReader::open(movie);
    ASSERT_TRUE(reader && (*reader)->setVideoOutput({std::nullopt, FrameOrientation::upright}));
    auto decoded = (*reader)->readVideoFrame();
    ASSERT_TRUE(decoded && *decoded);
    const QSize drawn = PreviewRenderer::composedSize(clip, kDrawable);
    const double factor = double(drawn.width()) / recording.width();
    const Image preview = compositorComposers()(drawn, LookScales::uniform(factor))->composeFrame(
        Image((*decoded)->image), PreviewRenderer::scaledLook(clip, LookScales::uniform(factor)), ProjectTime{(*decoded)->time.seconds()},
        cursor, EventTrack{}, std::nullopt);

    QImage sheet(drawn.width() * 2 + 12, drawn.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(QPoint(0, 0),
                          (*first)->image.qimage().scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        painter.drawImage(QPoint(drawn.width() + 12, 0), preview.qimage());
    }
    const std::filesystem::path screenshots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(screenshots);
    ASSERT_TRUE(sheet.save(QString::fromStdString((screenshots / "look-4k-export-beside-preview.png").string())));
    (*first)->image.qimage().save(QString::fromStdString((screenshots / "look-4k-export-frame.png").string()));
}

namespace {

// What the user sizes on the finished picture, as tall as it is drawn.
struct CanvasSized {
    double caption = 0;   // the caption's red letters, low
    double title = 0;     // the title's green letters, high
    double cursor = 0;    // the cursor's white fill, between them
};

// Black background, blue recording, letters without boxes: each colour is one layer.
CanvasSized canvasSizedHeights(const QImage& frame)
{
    const int h = frame.height();
    const auto height = [&](auto coverage, int from, int to) {
        double total = 0;
        for (int y = from; y < to; ++y) {
            double strongest = 0;
            const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                strongest = std::max(strongest, coverage(row[x]));
            total += strongest;
        }
        return total;
    };
    const auto green = [](QRgb pixel) { return qGreen(pixel) / 255.0 * (1 - qRed(pixel) / 255.0); };
    return {height(red, h * 2 / 3, h), height(green, 0, h / 5), height(white, h / 5, h * 2 / 3)};
}

Clip canvasSizedClip(QSize recording)
{
    Clip clip = proportionsClip(recording);
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor{0, 0, 0, 1}}};
    clip.camera.isEnabled = false;
    clip.captions->style.backgroundColor = RGBAColor{0, 0, 0, 0};
    clip.captions->captions.front().text = "Same height";
    TextOverlay title = sampleTitle("Title", TextStyle::standard(), TextOverlay::Position::topCenter);
    title.style.fontSize = 64;
    title.style.color = RGBAColor{0, 1, 0, 1};
    title.style.backgroundColor = RGBAColor{0, 0, 0, 0};
    title.style.shadow = ShadowStyle::none;
    title.style.stroke.width = 0;
    clip.textOverlays.push_back(title);
    return clip;
}

// The first frame an export of a project on `project` writes on `canvas`, the recording's
// cursor standing in its middle.
std::optional<Image> exportedFrame(const TempDir& folder, const Clip& clip, QSize recording, QSize project, QSize canvas)
{
    const CursorTrack cursor{{CursorSample{ProjectTime{0}, recording.width() / 2.0, recording.height() / 2.0, 0},
                              CursorSample{ProjectTime{1}, recording.width() / 2.0, recording.height() / 2.0, 0}}};
    ClipFrameRequest request{blueRecording(folder, recording), clip, cursor, EventTrack{}, {}, canvas};
    request.projectCanvas = project;
    auto frames = ClipFrameSource::open(std::move(request), FrameTiming{10, false});
    if (!frames)
        return std::nullopt;
    auto first = (*frames)->next();
    if (!first || !*first)
        return std::nullopt;
    return (*first)->image;
}

} // namespace

// A caption, a title and the cursor are sized on the project's canvas: a take of any size on
// a 16:9 or a 9:16 canvas draws them as tall as a take of the canvas's own size does, and a
// 4K export of the 1080p canvas twice as tall.
TEST(LookProportions, TextAndCursorAreSizedOnTheCanvasWhateverWasRecorded)
{
    ensureGuiApplication();
    TempDir folder;
    const QSize canvases[] = {{1920, 1080}, {1080, 1920}};
    const QSize recordings[] = {{544, 316}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    for (const QSize canvas : canvases) {
        const auto heightsOn = [&](QSize recording, QSize drawn) {
            const std::optional<Image> frame = exportedFrame(folder, canvasSizedClip(recording), recording, canvas, drawn);
            EXPECT_TRUE(frame && frame->size() == drawn);
            return frame ? canvasSizedHeights(frame->qimage()) : CanvasSized{};
        };
        // The display take: recorded at the canvas's own size.
        const CanvasSized display = heightsOn(canvas, canvas);
        ASSERT_GT(display.caption, 20);
        ASSERT_GT(display.title, 30);
        ASSERT_GT(display.cursor, 20);
        for (const QSize recording : recordings) {
            SCOPED_TRACE(std::to_string(recording.width()) + "x" + std::to_string(recording.height()) + " on " +
                         std::to_string(canvas.width()) + "x" + std::to_string(canvas.height()));
            const CanvasSized take = heightsOn(recording, canvas);
            EXPECT_NEAR(take.caption / display.caption, 1, 0.05);
            EXPECT_NEAR(take.title / display.title, 1, 0.05);
            EXPECT_NEAR(take.cursor / display.cursor, 1, 0.05);
        }
        const CanvasSized twice = heightsOn(QSize(544, 316), canvas * 2);
        EXPECT_NEAR(twice.caption / display.caption, 2, 0.1);
        EXPECT_NEAR(twice.title / display.title, 2, 0.1);
        EXPECT_NEAR(twice.cursor / display.cursor, 2, 0.1);
    }
}

// For the eye: a 544 x 316 window take's caption and cursor at the left, a display take's
// at the right, both exported on the same 1920 x 1080 canvas.
TEST(LookProportions, AWindowTakesCaptionBesideADisplayTakes)
{
    ensureGuiApplication();
    TempDir folder;
    const QSize canvas(1920, 1080);
    const QSize takes[] = {{544, 316}, {1920, 1080}};
    const QSize half = canvas / 2;
    QImage sheet(half.width() * 2 + 12, half.height(), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < 2; ++i) {
        Clip clip = proportionsClip(takes[i]);
        clip.background = BackgroundStyle::standard();
        clip.camera.isEnabled = false;
        clip.captions->style = CaptionsStyle::standard();
        clip.captions->style.wordHighlight = false;
        const std::optional<Image> frame = exportedFrame(folder, clip, takes[i], canvas, canvas);
        ASSERT_TRUE(frame);
        painter.drawImage(QPoint(i * (half.width() + 12), 0),
                          frame->qimage().scaled(half, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    painter.end();
    const std::filesystem::path screenshots = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(screenshots);
    ASSERT_TRUE(sheet.save(QString::fromStdString((screenshots / "window-take-beside-display-take.png").string())));
}
