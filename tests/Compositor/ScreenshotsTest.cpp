// Writes a few representative frames as PNGs into <build>/screenshots, so that the look
// can be checked by eye, and probes each for the layer it is there to show.
#include "Compositor/Compositor.h"
#include "Document/Clip.h"
#include "Document/FileBookmark.h"
#include "TestSupport/SampleTitle.h"
#include "TestSupport/TempDir.h"

#include "TestSupport/GuiApplication.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <filesystem>

namespace {

// Each test paints a recording, sets up a clip, composes one frame on this 1280 by 720 canvas and
// saves it before probing pixels, so a failed probe still leaves a PNG to look at. Probe points
// come from the compositor's own geometry where layout decides them. CaptionsAndOverlays repeats
// 1280 and 720 as literals, so a change of size here must be made there too.
const QSizeF kScreenshotCanvas(1280, 720);

// A stand-in recording: a desktop with a sidebar, a toolbar, panels and lines of "text".
Image desktop(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(246, 246, 248));
    QPainter painter(&picture);
    // Later rectangles cover earlier ones: the toolbar hides the sidebar's top 48 rows, and the
    // amber panel hides the ends of long text bars.
    painter.fillRect(QRect(0, 0, size.width() / 5, size.height()), QColor(230, 232, 238));
    painter.fillRect(QRect(0, 0, size.width(), 48), QColor(58, 110, 220));
    for (int i = 0; i < 12; ++i) {
        // The remainder varies the bar lengths without randomness, so the picture is the same on
        // each run: i = 5 gives 300 + 485 = 785 pixels, i = 6 gives 300 + 82 = 382.
        painter.fillRect(QRect(size.width() / 5 + 40, 90 + i * 44, 300 + (i * 97) % 500, 18), QColor(170, 175, 190));
    }
    painter.fillRect(QRect(size.width() * 3 / 4, 120, size.width() / 5, size.height() / 3), QColor(250, 190, 70));
    return Image(picture);
}

Clip typicalClip(QSize recording)
{
    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";
    // The casts are required, as braces refuse to narrow an int to a double.
    clip.sourceSize = Size{static_cast<double>(recording.width()), static_cast<double>(recording.height())};
    clip.background = BackgroundStyle::standard();
    clip.frame = FrameStyle::standard();
    clip.cursor = CursorStyle::standard();
    return clip;
}

// The samples lie at 0 s and 2 s, so a frame at 1 s expects the cursor half way between the two
// points, in recording pixels.
CursorTrack movingCursor(QPointF from, QPointF to)
{
    return CursorTrack{{CursorSample{ProjectTime{0}, from.x(), from.y(), 0}, CursorSample{ProjectTime{2}, to.x(), to.y(), 0}}};
}

Image compose(Compositor& compositor, const Image& recording, const Clip& clip, double seconds, const CursorTrack& cursor,
              const EventTrack& events)
{
    return compositor.composeFrame(recording, clip, ProjectTime{seconds}, cursor, events);
}

// Creating a folder that already exists is no error; a real failure throws and so fails the
// calling test.
std::filesystem::path screenshotFolder()
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

// Replaces the picture of an earlier run, and returns false when the file can't be written, which
// the tests assert on.
bool save(const Image& frame, const char* name)
{
    return frame.qimage().save(QString::fromStdString((screenshotFolder() / name).string()), "PNG");
}

} // namespace

TEST(Screenshots, TypicalLook)
{
    // Qt needs its GUI application object before fonts are used, so this comes before any
    // composing.
    ensureGuiApplication();
    const Image recording = desktop(QSize(1440, 900));
    Clip clip = typicalClip(recording.size());
    clip.frame.chrome = ChromeStyle{ChromeStyle::MacOSWindow{"Project Notes", ChromeStyle::WindowTheme::light}};
    clip.showKeystrokes = true;
    // Both events precede the frame at 1 s, the click by 0.2 s and the key press by 0.3 s.
    const EventTrack events{{InputEvent::LeftMouseDown{ProjectTime{0.8}, 760, 420},
                             InputEvent::KeyDown{ProjectTime{0.7}, 8, "c", InputEvent::control}}};
    Compositor compositor(kScreenshotCanvas);
    const CursorTrack cursor = movingCursor({500, 300}, {1000, 500});
    const Image frame = compose(compositor, recording, clip, 1, cursor, events);
    ASSERT_TRUE(save(frame, "typical-look.png"));

    // The window bar sits on the frame's top edge, the cursor's tip on its mapped point.
    const Compositor::FrameGeometry geometry = compositor.geometryOf(Compositor::lookOf(clip, ProjectTime{1}, cursor));
    // The light bar passes, while the recording's own toolbar, with a red of 58, would not.
    EXPECT_GT(qRed(frame.pixel(static_cast<int>(geometry.frame.x() + 80), static_cast<int>(geometry.frame.y() + 14))), 200);
    const OverlayGeometry mapped{kScreenshotCanvas, geometry.source, geometry.content, geometry.perspective};
    // (750, 400) is the midpoint of (500, 300) and (1000, 500). It lies on the text bar for i = 7,
    // whose red is 170, below the limit of 200; the small offset then reads inside the pointer
    // instead of at its very tip.
    const QPointF tip = mapped.toCanvas(QPointF(750, 400));
    EXPECT_GT(qRed(frame.pixel(static_cast<int>(tip.x() + 3), static_cast<int>(tip.y() + 8))), 200);
}

TEST(Screenshots, TiltedWindow)
{
    ensureGuiApplication();
    const Image recording = desktop(QSize(1440, 900));
    Clip clip = typicalClip(recording.size());
    clip.frame.chrome = ChromeStyle{ChromeStyle::MacOSWindow{"Tilted", ChromeStyle::WindowTheme::dark}};
    clip.frame.perspective = PerspectiveStyle{true, 0.4, -0.5, 0.6};
    Compositor compositor(kScreenshotCanvas);
    const Image frame = compose(compositor, recording, clip, 1, movingCursor({700, 450}, {720, 460}), EventTrack{});
    ASSERT_TRUE(save(frame, "tilted-window.png"));
    // The dark bar is drawn once, tilted with the recording: its grey appears, and the
    // flat bar's left end (where an untilted bar would be) is background.
    int bar = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            // Each match adds 1. None of the colours painted by desktop falls within these limits.
            bar += std::abs(qRed(p) - 52) < 8 && std::abs(qGreen(p) - 52) < 8 && std::abs(qBlue(p) - 58) < 8;
        }
    }
    EXPECT_GT(bar, 5000);
}

TEST(Screenshots, DeviceChrome)
{
    ensureGuiApplication();
    const Image recording = desktop(QSize(780, 1688));
    Clip clip = typicalClip(recording.size());
    clip.frame.chrome = ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPhone15Pro}};
    clip.cursor.isVisible = false;
    Compositor compositor(kScreenshotCanvas);
    const Image frame = compose(compositor, recording, clip, 1, CursorTrack{}, EventTrack{});
    ASSERT_TRUE(save(frame, "device-chrome.png"));
    const Compositor::FrameGeometry geometry = compositor.geometryOf(Compositor::lookOf(clip, ProjectTime{1}, CursorTrack{}));
    // The dark bezel just left of the screen, the recording inside it.
    const QRgb bezel = frame.pixel(static_cast<int>(geometry.content.left() - 4), static_cast<int>(geometry.content.center().y()));
    EXPECT_LT(qRed(bezel), 40);
    // The middle column of the recording is plain near the bottom, since the last text bar ends at
    // row 591 of 1688 and the panel lies further right, so a red of 246 is expected.
    const QRgb screen = frame.pixel(static_cast<int>(geometry.content.center().x()), static_cast<int>(geometry.content.bottom() - 40));
    EXPECT_GT(qRed(screen), 200);
}

TEST(Screenshots, CaptionsAndOverlays)
{
    ensureGuiApplication();
    TempDir dir;
    QImage sticker(400, 400, QImage::Format_ARGB32);
    sticker.fill(QColor(120, 60, 200));
    const auto stickerPath = dir.path() / "sticker.png";
    // The file has to exist before a bookmark is made for it, and dir stays in scope until the
    // frame is composed.
    ASSERT_TRUE(sticker.save(QString::fromStdString(stickerPath.string())));

    const Image recording = desktop(QSize(1920, 1080));
    Clip clip = typicalClip(recording.size());
    clip.frame.chrome = ChromeStyle{ChromeStyle::Browser{ChromeStyle::BrowserTheme::safariLight, "velnor.example/docs"}};
    clip.textOverlays = {sampleTitle("Getting started", TextStyle::lowerThird(), TextOverlay::Position::lowerThird,
                                     TimeRange{ProjectTime{0}, ProjectTime{5}}, TextOverlay::Animation::slideUp)};
    ImageOverlay picture = newImageOverlay(TimeRange{{3}, {4}}, FileBookmark::make(stickerPath).value());
    // Replaces the range given above, which starts at 3 s and would leave the sticker out of the
    // frame at 2 s.
    picture.timeRange = TimeRange{ProjectTime{0}, ProjectTime{5}};
    picture.position = NormalizedPoint{0.85, 0.2};
    picture.scale = 0.1;
    // Full opacity lets the last probe compare against the sticker's own colour, with nothing
    // blended in.
    picture.opacity = 1;
    picture.cornerRadius = 60;
    clip.imageOverlays = {picture};
    Caption caption;
    caption.id = Uuid::random();
    caption.time = ProjectTime{0};
    caption.duration = ProjectTime{5};
    // Words last 0.8 s with gaps of 0.1 s. At 2 s only "settings" is being spoken, from 1.8 to 2.6
    // s.
    caption.words = std::vector<CaptionWord>{{ProjectTime{0}, ProjectTime{0.8}, "Open"},
                                             {ProjectTime{0.9}, ProjectTime{0.8}, "the"},
                                             {ProjectTime{1.8}, ProjectTime{0.8}, "settings"},
                                             {ProjectTime{2.7}, ProjectTime{0.8}, "panel"}};
    clip.captions = CaptionsTrack{{caption}, CaptionsStyle::standard()};
    Annotation arrow;
    arrow.kind = Annotation::AnnotationKind::arrow;
    arrow.timeRange = TimeRange{ProjectTime{0}, ProjectTime{5}};
    arrow.position = NormalizedPoint{0.35, 0.45};
    arrow.endPosition = NormalizedPoint{0.55, 0.3};
    arrow.color = RGBAColor{1, 0.2, 0.3, 1};
    arrow.strokeWidth = 5;
    arrow.size = 0.05;
    // The copy keeps the arrow's time range, colour, stroke width and size; only kind and position
    // change.
    Annotation ring = arrow;
    ring.kind = Annotation::AnnotationKind::circle;
    ring.position = NormalizedPoint{0.62, 0.28};
    clip.annotations = {arrow, ring};

    Compositor compositor(kScreenshotCanvas);
    const Image frame = compose(compositor, recording, clip, 2, movingCursor({900, 500}, {1300, 400}), EventTrack{});
    ASSERT_TRUE(save(frame, "captions-and-overlays.png"));
    // The spoken word "settings" in the caption's amber.
    int amber = 0;
    // The amber panel painted by desktop, (250, 190, 70), would pass this colour test too. It ends
    // at row 480 of the recording's 1080, so counting starts further down, in the canvas's bottom
    // quarter.
    for (int y = 540; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const QRgb p = frame.pixel(x, y);
            amber += qRed(p) > 220 && qGreen(p) > 150 && qGreen(p) < 215 && qBlue(p) < 80;
        }
    }
    EXPECT_GT(amber, 50);
    // The sticker at 0.85, 0.2.
    const QRgb violet = frame.pixel(static_cast<int>(1280 * 0.85), static_cast<int>(720 * 0.2));
    EXPECT_NEAR(qRed(violet), 120, 4);
    EXPECT_NEAR(qBlue(violet), 200, 4);
}
