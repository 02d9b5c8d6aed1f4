/*
 * Checks how the preview chooses its sizes, scales a clip's look to them and keeps its tracks up
 * to date. The first tests call static functions on tables of clips: the canvas gives the composed
 * size, that size gives a scale factor, and the factor gives the scaled look and the size to
 * decode the recording at. The picture test then composes real frames and compares them by pixel
 * differences. The remaining tests drive a live renderer, where update() sets players, clip and
 * playhead before render() composes, and a logging composer records what reached it. Track files
 * load in the background, so those tests wait for tracksChanged before they read the result.
 */
#include "Playback/PreviewRenderer.h"

#include "Document/ProjectBundle.h"
#include "Document/Recording/EventTrack.h"
#include "TestSupport/EveryLayerClip.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/GuiApplication.h"
#include "TestSupport/ManualSeconds.h"
#include "TestSupport/PreviewMovies.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/WaitUntil.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

// Works through the fallback order of the canvas from the bottom up: a project canvas wins over
// the clip's source size, that over the drawable, and 1920 x 1080 is left when neither clip nor
// drawable gives a size.
TEST(PreviewRenderer, CanvasFitAndCameraVisibility)
{
    Clip sized = sampleClip("sized", 0, 0, 4);
    sized.sourceSize = Size{1280, 720};
    Clip unsized = sized;
    // A zero source size counts as unknown, so the canvas falls through to the drawable although
    // there is a clip.
    unsized.sourceSize = Size{0, 0};
    struct CanvasCase {
        const char* name;
        std::optional<Clip> clip;
        QSize drawable;
        QSize canvas;
    };
    const CanvasCase canvases[] = {
        {"the clip's source size", sized, QSize(800, 600), QSize(1280, 720)},
        {"else the drawable", unsized, QSize(800, 600), QSize(800, 600)},
        {"no clip: the drawable", std::nullopt, QSize(800, 600), QSize(800, 600)},
        {"else 1920 x 1080", std::nullopt, QSize(0, 0), QSize(1920, 1080)},
    };
    for (const CanvasCase& c : canvases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewRenderer::canvasSize(c.clip, c.drawable), c.canvas);
    }
    // The project's canvas, when there is one, whatever the clip's size; composed smaller at
    // exactly its proportions where a size near the fitted one has them.
    struct ProjectCase {
        const char* name;
        QSize project;
        QSize drawable;
        QSize composed;
    };
    // Exact proportions need whole steps of the reduced ratio. 1920 x 1080 reduces to 16 x 9; 853
    // pixels hold 53 such steps, which makes 848 x 477, while 54 would need 864. 1919 x 1080 has
    // no common divisor, so its only exact size is the full one, and the fitted 960 x 540 stays
    // although its ratio is slightly off.
    const ProjectCase projects[] = {
        {"9:16 in a wide pane", QSize(1080, 1920), QSize(640, 400), QSize(225, 400)},
        {"16:9, a whole number of 16 x 9 steps", QSize(1920, 1080), QSize(853, 480), QSize(848, 477)},
        {"square, never larger", QSize(1080, 1080), QSize(3000, 2000), QSize(1080, 1080)},
        {"a coarse step keeps the fitted size", QSize(1919, 1080), QSize(960, 540), QSize(960, 540)},
    };
    for (const ProjectCase& c : projects) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewRenderer::canvasSize(sized, c.drawable, c.project), c.project);
        EXPECT_EQ(PreviewRenderer::composedSize(sized, c.drawable, c.project), c.composed);
    }

    // The tighter side sets the scale and the other side is centred. Here the height binds: 500 /
    // 1080 draws the canvas 888.9 wide, which leaves (2000 - 888.9) / 2 = 555.6 on the left.
    const PreviewRenderer::Fit wide = PreviewRenderer::aspectFit(QSizeF(1920, 1080), QSizeF(2000, 500));
    EXPECT_DOUBLE_EQ(wide.scale, 500.0 / 1080);
    EXPECT_NEAR(wide.offset.x(), 555.6, 0.05);
    EXPECT_DOUBLE_EQ(wide.offset.y(), 0);
    // Now the width binds: 960 / 1920 = 0.5 draws the canvas 540 high, so the free 460 pixels are
    // split into 230 above and 230 below.
    const PreviewRenderer::Fit tall = PreviewRenderer::aspectFit(QSizeF(1920, 1080), QSizeF(960, 1000));
    EXPECT_DOUBLE_EQ(tall.scale, 0.5);
    EXPECT_DOUBLE_EQ(tall.offset.y(), (1000 - 540) / 2.0);

    struct CameraCase {
        const char* name;
        std::optional<double> keyframe;   // one keyframe at 0 s with this value
        bool enabled;
        bool shows;
    };
    // A keyframe overrides the switch in both directions, which is why the first two cases set the
    // switch against the expected answer. The limit is strict: exactly 0.5 still hides the camera.
    // The switch counts only while the track is empty.
    const CameraCase cameras[] = {
        {"keyframe 0.5 hides", 0.5, true, false},
        {"keyframe 0.51 shows", 0.51, false, true},
        {"no keyframes, switched off", std::nullopt, false, false},
        {"no keyframes, switched on", std::nullopt, true, true},
    };
    for (const CameraCase& c : cameras) {
        SCOPED_TRACE(c.name);
        Clip clip = sized;
        clip.camera.isEnabled = c.enabled;
        if (c.keyframe)
            clip.cameraEnabledTrack.insert(Keyframe<double>{ProjectTime{0}, *c.keyframe, EasingCurve::linear});
        // Asked at 1.0, after the lone keyframe at 0, so the cases also need the last keyframe's
        // value to hold beyond its own time.
        EXPECT_EQ(PreviewRenderer::cameraShows(clip, 1.0), c.shows);
    }
}

// Covers the three steps from a clip to a small preview: the size to compose at, the look scaled
// to that size, and the size the recording should be decoded at.
TEST(PreviewRenderer, ComposesAtTheDrawnSizeWithEveryLayer)
{
    const Clip typical = sampleClip("typical", 0, 0, 4);   // 1920 x 1080
    // Each case changes a fresh copy of the typical clip, so no change leaks from one row of a
    // table into the next.
    const auto with = [&](auto change) {
        Clip clip = typical;
        change(clip);
        return clip;
    };
    struct SizeCase {
        const char* name;
        Clip clip;
        QSize drawable;
        QSize composed;
    };
    // The layers must not influence the size: whatever the look contains, the result is the 16:9
    // canvas fitted into the drawable and capped at the clip's own size. For 640 x 400 the width
    // binds at a third, giving 640 x 360; 3840 x 2400 would allow a factor of 2 but is held at 1.
    const SizeCase cases[] = {
        {"the typical look, fitted into the drawable", typical, QSize(640, 400), QSize(640, 360)},
        {"a blurred background, the camera and a spotlight", with([](Clip& c) {
             c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{40}};
             c.camera.isEnabled = true;
             c.spotlight.isEnabled = true;
         }), QSize(960, 540), QSize(960, 540)},
        {"never above the clip's size", typical, QSize(3840, 2400), QSize(1920, 1080)},
        {"no drawable yet", typical, QSize(0, 0), QSize(1920, 1080)},
        {"a window frame", with([](Clip& c) { c.frame.chrome.value = ChromeStyle::MacOSWindow{"t", {}}; }), QSize(640, 360),
         QSize(640, 360)},
        {"keystrokes", with([](Clip& c) { c.showKeystrokes = true; }), QSize(640, 360), QSize(640, 360)},
        {"captions", with([](Clip& c) { c.captions = CaptionsTrack{{Caption{}}, CaptionsStyle::standard()}; }),
         QSize(640, 360), QSize(640, 360)},
        {"film grain", with([](Clip& c) { c.filmLook.isEnabled = true; }), QSize(640, 360), QSize(640, 360)},
        {"an animated blur", with([](Clip& c) {
             c.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 4, EasingCurve::linear});
         }), QSize(640, 360), QSize(640, 360)},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewRenderer::composedSize(c.clip, c.drawable), c.composed);
    }

    // Sizes in canvas pixels scale; fractions of the canvas do not.
    Clip look = with([](Clip& c) { c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{40}}; });
    // Half scale takes the blur radius from 40 to 20. The other expected numbers are literals that
    // rest on the sample clip's defaults, so changing those defaults breaks these checks even when
    // the scaling is right.
    const Clip half = PreviewRenderer::scaledLook(look, LookScales::uniform(0.5));
    EXPECT_DOUBLE_EQ(half.frame.cornerRadius, 8);
    EXPECT_DOUBLE_EQ(half.frame.shadow.radius, 30);
    EXPECT_DOUBLE_EQ(half.frame.shadow.offsetY, 12);
    EXPECT_DOUBLE_EQ(std::get<BackgroundStyle::BlurredExtension>(half.background.value).blurRadius, 20);
    EXPECT_DOUBLE_EQ(half.cursor.scale, 0.7);
    EXPECT_DOUBLE_EQ(half.cursor.clickRipple.maxRadius, 40);
    EXPECT_DOUBLE_EQ(half.cursor.clickRipple.thickness, 2);
    // Padding and camera size are shares of the canvas and shrink with it. Scaling them as well
    // would shrink them twice.
    EXPECT_DOUBLE_EQ(half.frame.paddingFraction, look.frame.paddingFraction);
    EXPECT_DOUBLE_EQ(half.camera.sizeFraction, look.camera.sizeFraction);

    // The player's pictures: the recording's drawn size, enough for the deepest zoom.
    const auto zoomed = [&](double width) {
        return with([&](Clip& c) {
            c.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect::unit, EasingCurve::linear});
            c.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{1}, NormalizedRect{0.1, 0.1, width, width}, EasingCurve::linear});
        });
    };
    struct FrameSizeCase {
        const char* name;
        Clip clip;
        QSize drawn;
        std::optional<QSize> frame;
    };
    // An empty result means that no reduced size is asked for. Zoom 0.5 turns 430 x 242 into 860 x
    // 484, but zoom 0.2 would need 2150 x 1210, more than the 1920 x 1080 recording has. An
    // animated scale or position also rules a reduced size out, whereas blur and opacity leave the
    // drawn size as it is.
    const FrameSizeCase frames[] = {
        {"unzoomed: the drawn size", typical, QSize(430, 242), QSize(430, 242)},
        {"zoomed to half", zoomed(0.5), QSize(430, 242), QSize(860, 484)},
        {"zoomed past the movie's pixels", zoomed(0.2), QSize(430, 242), std::nullopt},
        {"drawn as large as the movie", typical, QSize(1920, 1080), std::nullopt},
        {"animated scale", with([](Clip& c) {
             c.animations.tracks[AnimatablePropertyID::scale].insert(Keyframe<double>{ProjectTime{0}, 2, EasingCurve::linear});
         }), QSize(430, 242), std::nullopt},
        {"animated move", with([](Clip& c) {
             c.animations.tracks[AnimatablePropertyID::positionX].insert(Keyframe<double>{ProjectTime{0}, 0.2, EasingCurve::linear});
         }), QSize(430, 242), std::nullopt},
        {"animated blur and opacity", with([](Clip& c) {
             c.animations.tracks[AnimatablePropertyID::blur].insert(Keyframe<double>{ProjectTime{0}, 4, EasingCurve::linear});
             c.animations.tracks[AnimatablePropertyID::opacity].insert(Keyframe<double>{ProjectTime{0}, 0.5, EasingCurve::linear});
         }), QSize(430, 242), QSize(430, 242)},
    };
    for (const FrameSizeCase& c : frames) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewRenderer::frameSize(c.clip, c.drawn), c.frame);
    }
}

namespace {

// A picture without hard edges: colour fields and soft blobs. Hard edges inside the
// recording land a fraction of a pixel apart when resampled in another order; what is
// compared here is the look around and over the recording, not the resampling.
Image softPicture(QSize size, QColor tint)
{
    // The pixels start out uninitialised. The opaque gradient painted over the whole rectangle
    // gives each of them a value before the translucent blobs are blended on top.
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, tint);
    fill.setColorAt(1, tint.darker(250));
    painter.fillRect(picture.rect(), fill);
    // The shorter side sets the radius, so the blobs stay round at any aspect ratio: 1280 x 720
    // gives 216 pixels. Beyond the radius the fill is fully transparent and leaves the gradient
    // visible.
    const double r = std::min(size.width(), size.height()) * 0.3;
    for (const QPointF& centre : {QPointF(0.3, 0.4), QPointF(0.7, 0.6)}) {
        QRadialGradient blob(QPointF(centre.x() * size.width(), centre.y() * size.height()), r);
        blob.setColorAt(0, QColor(240, 235, 220));
        blob.setColorAt(1, QColor(240, 235, 220, 0));
        painter.fillRect(picture.rect(), blob);
    }
    // Ending the painter finishes the drawing before the picture is handed to the Image.
    painter.end();
    return Image(picture);
}

// How far two pictures of one size lie apart: the mean difference of a channel (0-255), and
// the share of pixels where some channel differs by more than 24.
struct PictureDifference {
    double mean = 0;
    double farShare = 0;
};

// Walks both pictures by the size of the first, so the second must be at least as large, and both
// need 32-bit pixels for the row casts. Alpha is ignored. Two 10 x 10 pictures that differ by 30
// in the red of one pixel give a mean of 30 / 300 = 0.1 and a far share of 1 / 100.
PictureDifference differenceOf(const QImage& a, const QImage& b)
{
    double total = 0;
    std::size_t far = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = std::abs(qRed(left[x]) - qRed(right[x]));
            const int dg = std::abs(qGreen(left[x]) - qGreen(right[x]));
            const int db = std::abs(qBlue(left[x]) - qBlue(right[x]));
            total += dr + dg + db;
            // The largest channel difference decides, so a pixel counts once however many of its
            // channels are off. This catches small, strong errors, such as a misplaced edge, that
            // the mean would dilute.
            far += std::max({dr, dg, db}) > 24 ? 1 : 0;
        }
    }
    const double pixels = double(a.width()) * a.height();
    return {total / (3 * pixels), double(far) / pixels};
}

}   // namespace

// The reference is composed at full size and then shrunk; the preview is composed small from the
// scaled look. Any length in the look that is scaled wrongly moves the two apart.
TEST(PreviewRenderer, AFrameComposedAtTheDrawnSizeLooksLikeTheFullFrameScaledDown)
{
    ensureGuiApplication();
    const QSize full(1280, 720);
    // This sample clip keeps its 1920 x 1080 size, but it has the same 16:9 shape as the 1280 x
    // 720 source, so both fit to 512 x 288. The factor below is taken from 1280, the width the
    // compared clips are given.
    const QSize drawn = PreviewRenderer::composedSize(sampleClip("c", 0, 0, 4), QSize(512, 400));
    ASSERT_EQ(drawn, QSize(512, 288));
    const double factor = 512.0 / 1280;
    const Image source = softPicture(full, QColor(90, 140, 200));
    const Image camera = softPicture(QSize(320, 240), QColor(200, 120, 90));
    // The cursor over the panel, a click on it 0.2 s before the frame: the ring is half grown.
    const CursorTrack cursor{{CursorSample{ProjectTime{0}, 500, 300, 0}, CursorSample{ProjectTime{2}, 500, 300, 0}}};
    // And a shortcut 0.5 s before it, shown as a badge where keystrokes are on.
    const EventTrack events{{InputEvent::LeftMouseDown{ProjectTime{0.8}, 500, 300},
                             InputEvent::KeyDown{ProjectTime{0.5}, 1, "s", InputEvent::command}}};
    const ProjectTime at{1.0};

    const auto clipWith = [&](auto change) {
        Clip clip = sampleClip("c", 0, 0, 4);
        clip.sourceSize = Size{double(full.width()), double(full.height())};
        change(clip);
        return clip;
    };
    struct LookCase {
        const char* name;
        Clip clip;
        bool withCamera;
        // Compared at 1 / coarse of the drawn size: grain is noise of its own at any size,
        // alike only once averaged over a few of its grains.
        int coarse = 1;
        // Text and thin strokes drawn at the small size keep sharper edges than the
        // full-size ones scaled down: their outlines differ by a few levels.
        double meanLimit = 1.0;
        double farLimit = 0.005;
    };

    // With a coarse value of 4 the grainy pictures are compared at 128 x 72. The case without
    // grain runs the same layers at the drawn size, so that averaging cannot hide an error in one
    // of them.
    const LookCase cases[] = {
        {"the typical look with the cursor and a click", clipWith([](Clip&) {}), false},
        {"a blurred background and a strong shadow", clipWith([](Clip& c) {
             c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{40}};
             c.frame.shadow = ShadowStyle::dramatic;
             c.frame.cornerRadius = 40;
         }), false},
        {"zoomed in, with the camera bubble", clipWith([](Clip& c) {
             c.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0.2, 0.2, 0.5, 0.5}, EasingCurve::linear});
             c.camera.isEnabled = true;
         }), true},
        {"every layer but the grain", clipWith([](Clip& c) {
             addEveryLayer(c, 4);
             c.filmLook.isEnabled = false;
         }), false, 1, 2.5, 0.04},
        {"every layer", clipWith([](Clip& c) { addEveryLayer(c, 4); }), false, 4, 2.5, 0.04},
    };
    const PreviewComposers composers = compositorComposers();
    const auto coarsened = [](const QImage& image, int coarse) {
        return coarse == 1 ? image : image.scaled(image.size() / coarse, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Image> cameraFrame = c.withCamera ? std::optional<Image>(camera) : std::nullopt;
        // The empty scales leave the look at its full-size numbers, which fit only the full
        // canvas.
        const QImage reference = composers(full, {})
                                     ->composeFrame(source, c.clip, at, cursor, events, cameraFrame)
                                     .qimage()
                                     .scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Image preview =
            composers(drawn, LookScales::uniform(factor))->composeFrame(source, PreviewRenderer::scaledLook(c.clip, LookScales::uniform(factor)), at, cursor, events, cameraFrame);
        ASSERT_EQ(preview.size(), drawn);
        const PictureDifference scaled =
            differenceOf(coarsened(preview.qimage(), c.coarse), coarsened(reference, c.coarse));
        EXPECT_LT(scaled.mean, c.meanLimit);
        EXPECT_LT(scaled.farShare, c.farLimit);
        // The recording decoded at the size the player is asked for looks the same.
        const Clip scaledClip = PreviewRenderer::scaledLook(c.clip, LookScales::uniform(factor));
        // Two sizes are chained here: the composer tells how large the recording is drawn within
        // the small canvas, and frameSize enlarges that for the deepest zoom. The second step
        // takes the unscaled clip, as zoom rectangles are shares of the picture.
        const std::optional<QSize> recording = composers(drawn, LookScales::uniform(factor))->recordingSize(scaledClip);
        ASSERT_TRUE(recording);
        const std::optional<QSize> decoded = PreviewRenderer::frameSize(c.clip, *recording);
        ASSERT_TRUE(decoded);
        const QSize decodedSize = *decoded;
        // Keeps the next comparison meaningful: if the decoded size were the full width, no
        // smaller picture would be tried at all.
        EXPECT_LT(decoded->width(), full.width());
        const Image small(source.qimage().scaled(decodedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        const PictureDifference fromSmall = differenceOf(
            coarsened(composers(drawn, LookScales::uniform(factor))->composeFrame(small, scaledClip, at, cursor, events, cameraFrame).qimage(),
                      c.coarse),
            coarsened(reference, c.coarse));
        EXPECT_LT(fromSmall.mean, c.meanLimit);
        EXPECT_LT(fromSmall.farShare, c.farLimit);
        // The look left at its full-size numbers (shadow, corners, cursor, ring) is plainly
        // another picture.
        const Image unscaled = composers(drawn, {})->composeFrame(source, c.clip, at, cursor, events, cameraFrame);
        const PictureDifference wrong =
            differenceOf(coarsened(unscaled.qimage(), c.coarse), coarsened(reference, c.coarse));
        // A counter-check on the measure itself. If it could not tell an unscaled look from a
        // scaled one, the limits above would prove little. The bounds are relative: a scaled mean
        // of 0.8 requires the unscaled one to exceed 2.0.
        EXPECT_GT(wrong.mean, 2.5 * scaled.mean);
        EXPECT_GT(wrong.farShare, 2 * scaled.farShare);
        std::printf("%s: scaled look mean %.2f, far %.4f; from %dx%d mean %.2f, far %.4f; unscaled mean %.2f, far %.4f\n",
                    c.name, scaled.mean, scaled.farShare, decodedSize.width(), decodedSize.height(), fromSmall.mean,
                    fromSmall.farShare, wrong.mean, wrong.farShare);
    }
}

// Follows one renderer through changes of clip, player, camera and size. The counts in the log add
// up from step to step, so the order of the steps matters.
TEST_F(PreviewMovies, TheRendererComposesThePlayersFrameAtTheClipsSourceTime)
{
    ComposeLog log;
    PreviewRenderer renderer(loggingComposers(log));
    MediaPlayer player({false, {}});
    ASSERT_TRUE(loadAndWait(player, bundleFolder() / "media" / "index.mov"));
    player.seek(1.5, SeekTolerance::exact);
    // Seeking finishes later, so the test waits for the exact picture: at 30 frames a second, 1.5
    // s is frame 45. Rendering earlier could log another index.
    ASSERT_TRUE(waitUntil([&] { return player.frameAt(1.5) && frameIndexOf(player.frameAt(1.5)->image) == 45; }));

    // No clip: black, and nothing composed.
    renderer.update(&player, nullptr, std::nullopt, bundleFolder(), 10.5);
    const Image black = renderer.render(QSize(320, 180));
    EXPECT_EQ(black.size(), QSize(320, 180));
    EXPECT_EQ(black.pixel(160, 90), 0xff000000u);
    EXPECT_EQ(log.count(), 0u);

    // The playhead 10.5 of a clip at 10 from 0.5 at speed 2 is source 1.5.
    const Clip clip = indexClip();
    renderer.update(&player, nullptr, clip, bundleFolder(), 10.5);
    const Image composed = renderer.render(QSize(320, 180));
    // The clip's 64 x 36 is smaller than the drawable, and a composed frame is not enlarged to
    // fill it.
    EXPECT_EQ(composed.size(), QSize(64, 36));
    ASSERT_EQ(log.count(), 1u);
    EXPECT_DOUBLE_EQ(log.lastTime(), 1.5);
    EXPECT_EQ(log.lastSourceFrame(), 45);
    EXPECT_EQ(log.composersMade, 2);   // the canvas went from 320 x 180 to the clip's 64 x 36

    // A new player feeds the next frame.
    MediaPlayer camera({false, {}});
    ASSERT_TRUE(loadAndWait(camera, bundleFolder() / "media" / "camera.mov"));
    ASSERT_TRUE(waitUntil([&] { return camera.frameAt(1.5).has_value(); }));
    renderer.update(&camera, nullptr, clip, bundleFolder(), 10.5);
    renderer.render(QSize(320, 180));
    EXPECT_EQ(log.lastSourceFrame(), -1);   // red codes no index

    // The camera picture goes with the frame only while the camera shows.
    Clip withCamera = clip;
    withCamera.camera.isEnabled = true;
    for (const bool enabled : {true, false}) {
        withCamera.camera.isEnabled = enabled;
        renderer.update(&player, &camera, withCamera, bundleFolder(), 10.5);
        renderer.render(QSize(320, 180));
        EXPECT_EQ(log.lastWithCamera(), enabled);
    }
    // Still two: neither the other player nor the camera switch made a new composer, because the
    // canvas size stayed the same.
    EXPECT_EQ(log.composersMade, 2);
    EXPECT_DOUBLE_EQ(log.lastCornerRadius(), 16);

    // A clip larger than the drawable is composed at the drawn size, its look scaled alike.
    Clip large = clip;
    large.sourceSize = Size{640, 360};
    // 640 x 360 fits into 320 x 200 at one half, which gives 320 x 180 and takes the corner radius
    // from 16 to 8. The new canvas size also costs a third composer.
    renderer.update(&player, nullptr, large, bundleFolder(), 10.5);
    EXPECT_EQ(renderer.render(QSize(320, 200)).size(), QSize(320, 180));
    EXPECT_DOUBLE_EQ(log.lastCornerRadius(), 8);
    EXPECT_EQ(log.lastSourceFrame(), 45);
    EXPECT_EQ(log.composersMade, 3);
}

// While playing, a frame composed before the player's next picture is decoded would show
// the same picture again and hold the next one back; the canvas waits for it instead.
TEST_F(PreviewMovies, WhilePlayingTheRendererTellsWhenNoNewPictureIsDecodedYet)
{
    // Start 0, source 0 and speed 1 make the playhead equal to the source time, so each case's
    // time can serve for the clip and the player alike.
    Clip clip = indexClip();
    clip.timelineStart = ProjectTime{0};
    clip.sourceIn = ProjectTime{0};
    clip.speed = 1;
    // Because the clock does not advance, play() sets only the rate. Otherwise playback could run
    // on to another frame between the calls and the answers would depend on timing.
    ManualSeconds clock;   // stands still: the time is where each case puts it
    const struct {
        const char* name;
        double at;
        double rate;
        bool prepared;
        bool awaits;
    } cases[] = {
        {"playing at the last frame", 1.98, 1, true, true},
        {"paused at the last frame", 1.98, 0, true, false},
        {"playing backward at the last frame", 1.98, -1, true, false},
        {"playing at the last frame, nothing prepared yet", 1.98, 1, false, false},
        {"playing with the next frame decoded", 0.51, 1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPlayer player({false, clock.clock()});
        ASSERT_TRUE(loadAndWait(player, bundleFolder() / "media" / "index.mov"));
        player.seek(c.at, SeekTolerance::exact);
        // 1.98 s falls in frame 59, the movie's last, and 0.51 s in frame 15, which has a
        // successor.
        const int frame = static_cast<int>(c.at * 30);
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<VideoFrame> shown = player.frameAt(c.at);
            // For frame 15 the following picture must be decoded too, or the case would wait like
            // the others. Frame 59 has none to wait for, so demanding one would run into the
            // timeout.
            return shown && frameIndexOf(shown->image) == frame && (frame == 59 || player.nextFrameTime(c.at));
        }));
        ComposeLog log;
        PreviewRenderer renderer(loggingComposers(log));
        renderer.update(&player, nullptr, clip, bundleFolder(), c.at);
        player.play(c.rate);
        // Waiting makes sense only once a picture has been shown that would be repeated. Without
        // this render there is none, and the renderer must not hold back its first frame.
        if (c.prepared) {
            EXPECT_EQ(frameIndexOf(renderer.render(QSize(64, 36)).qimage()), frame);
        }
        EXPECT_EQ(renderer.awaitsNextFrame(), c.awaits);
        // The time to the next frame is known only in the last case: playback runs forward, a
        // frame has been rendered and its successor is decoded.
        EXPECT_EQ(renderer.secondsToNextFrame().has_value(), c.rate > 0 && c.prepared && frame != 59);
    }
}

TEST_F(PreviewMovies, TracksLoadOncePerClipAndABadCursorFileKeepsTheEvents)
{
    TempDir bundle;
    // The broken file must cost only the cursor: its track ends up empty while the events from the
    // other file still arrive.
    std::ofstream(bundle / "cursor.json") << "{ this is not JSON";
    EventTrack events;
    events.events.push_back(InputEvent{InputEvent::LeftMouseDown{ProjectTime{0.5}, 10, 12}});
    ASSERT_TRUE(events.writeAtomically(bundle / "events.json"));
    Clip clip = indexClip();
    clip.sourceCursorPath = "cursor.json";
    clip.sourceEventsPath = "events.json";

    ComposeLog log;
    PreviewRenderer renderer(loggingComposers(log));
    // The spy is connected before the first update so that it cannot miss the signal. Its wait()
    // also runs the event loop, which delivers the finished load.
    QSignalSpy loaded(&renderer, &PreviewRenderer::tracksChanged);
    renderer.update(nullptr, nullptr, clip, bundle.path(), 10);
    EXPECT_TRUE(renderer.isLoadingTracks());
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(renderer.tracks().cursor.samples.empty());
    ASSERT_EQ(renderer.tracks().events.events.size(), 1u);

    // The same clip with another look: no second read.
    clip.frame.cornerRadius += 20;
    // Corner radius, speed and playhead have no bearing on which tracks are read, so changing them
    // must not start another load.
    clip.speed = 3;
    renderer.update(nullptr, nullptr, clip, bundle.path(), 10.2);
    EXPECT_FALSE(renderer.isLoadingTracks());
    EXPECT_EQ(renderer.tracks().events.events.size(), 1u);

    // Another clip reads its own (here: none).
    renderer.update(nullptr, nullptr, indexClip(), bundle.path(), 10);
    // A clip without track files goes through the same loading and signal. That replaces the
    // former clip's events with empty tracks instead of leaving them in place.
    EXPECT_TRUE(renderer.isLoadingTracks());
    ASSERT_TRUE(loaded.wait(10000));
    EXPECT_TRUE(renderer.tracks().events.events.empty());
}

TEST_F(PreviewMovies, ANewCursorSmoothingSmoothsThePathAgainKeepingTheFormerUntilThen)
{
    TempDir bundle;
    CursorTrack path;
    for (int i = 0; i < 60; ++i)
        path.samples.push_back(CursorSample{ProjectTime{i / 30.0}, 100.0 + 10 * i, i % 2 == 0 ? 100.0 : 160.0, 0});
    ASSERT_TRUE(path.writeAtomically(bundle / "cursor.json"));
    Clip clip = indexClip();
    clip.sourceCursorPath = "cursor.json";
    clip.cursor.smoothing = 0;

    ComposeLog log;
    PreviewRenderer renderer(loggingComposers(log));
    QSignalSpy loaded(&renderer, &PreviewRenderer::tracksChanged);
    renderer.update(nullptr, nullptr, clip, bundle.path(), 10);
    ASSERT_TRUE(loaded.wait(10000));
    // Copied by value, because the second load replaces the renderer's track and both versions are
    // compared afterwards.
    const CursorTrack light = renderer.tracks().cursor;
    ASSERT_EQ(light.samples.size(), path.samples.size());

    clip.cursor.smoothing = 1;
    renderer.update(nullptr, nullptr, clip, bundle.path(), 10);
    EXPECT_TRUE(renderer.isLoadingTracks());
    EXPECT_EQ(renderer.tracks().cursor.samples, light.samples);   // the former path stays shown meanwhile
    ASSERT_TRUE(loaded.wait(10000));
    const CursorTrack& strong = renderer.tracks().cursor;
    // Smoothing moves samples but neither adds nor drops them, so the same index means the same
    // moment in both tracks.
    ASSERT_EQ(strong.samples.size(), light.samples.size());
    // The zigzag is flattened: the middle samples lie nearer the middle line.
    const auto swing = [](const CursorTrack& track) {
        double total = 0;
        // Leaves out ten samples at each end and sums the distance from 130 over the 40 between.
        // The raw zigzag would give 40 x 30 = 1200; the strong path has to stay below 80 percent
        // of the light one's sum.
        for (std::size_t i = 10; i < 50; ++i)
            total += std::abs(track.samples[i].y - 130);
        return total;
    };
    EXPECT_LT(swing(strong), swing(light) * 0.8);

    // The same smoothing again: nothing read.
    renderer.update(nullptr, nullptr, clip, bundle.path(), 10.2);
    EXPECT_FALSE(renderer.isLoadingTracks());
}
