/*
 * Composes small frames through the whole compositor and reads single pixels to show that a look's
 * settings reach the picture. The first two tests share one path: a plain clip with the extras
 * switched off is composed, one setting is turned on in that same clip, it is composed again, and
 * a check compares the two frames. The later tests measure a title's bitmap or look for a magenta
 * box in the frame, row by row, to find where titles and captions end. Flat, strongly different
 * colours for recording, camera and text boxes let one pixel tell which layer is on top.
 */
#include "Compositor/Compositor.h"
#include "TestSupport/GuiApplication.h"
#include "Compositor/LookScale.h"
#include "Compositor/Probes.h"
#include "Compositor/TextOverlayRenderer.h"

#include "Document/Clip.h"
#include "Document/FileBookmark.h"
#include "Document/Recording/CursorTrack.h"
#include "TestSupport/SampleTitle.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <functional>

// Every control of a look draws: each frame composed with the control on differs from the
// frame with it off where the control says it should.

namespace {

constexpr QSize kControlsCanvas(640, 360);
constexpr QRgb kRecordingGrey = 0xff808080;       // the recording
constexpr QRgb kCameraRed = 0xffff0000;  // the camera picture

// The baseline of the tests that compose a frame. Rotation, ripple, shadows, border and mirroring
// are off, so a pixel that changes between two frames can be put down to the one control a case
// turns on.
Clip controlsClip()
{
    Clip clip;
    clip.sourceVideoPath = "media/clip.mov";
    clip.sourceSize = Size{640, 360};
    clip.sourceOut = ProjectTime{10};
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor{0.1, 0.1, 0.1, 1}}};
    // The padding leaves 64 px at each side and 36 px above and below, and shrinks the recording
    // to 512/640 = 0.8. A recording point (400, 150) thus lands at 64 + 320 = 384 and 36 + 120 =
    // 156. Probes in this border read the background.
    clip.frame.paddingFraction = 0.1;   // the recording at (64, 36, 512, 288)
    clip.frame.shadow = ShadowStyle::none;
    clip.cursor = CursorStyle::standard();
    clip.cursor.rotationEnabled = false;
    clip.cursor.clickRipple.isEnabled = false;
    clip.camera = CameraOverlay::standard();
    clip.camera.isEnabled = true;
    clip.camera.position = NormalizedPoint{0.25, 0.5};   // centred at (160, 180), 64.8 px across
    clip.camera.borderWidth = 0;
    clip.camera.shadow = ShadowStyle::none;
    clip.camera.mirror = false;
    return clip;
}

// The pointer rests at (400, 150) of the recording: (384, 156) on the canvas.
const CursorTrack kRestingCursor{{CursorSample{ProjectTime{0}, 400, 150, 0}, CursorSample{ProjectTime{10}, 400, 150, 0}}};

// Builds a new compositor for each call, so nothing kept from the frame with a control off can
// reach the frame with it on. The recording is a 640 × 360 picture whatever size the clip states,
// and the moment drawn, 1 s, lies inside the clip's ten seconds.
Image composeControls(const Clip& clip, QSize canvas = kControlsCanvas, LookScales scales = {})
{
    Compositor compositor(QSizeF(canvas), {}, ModelPersonSegmenter::Schedule::everyFrame, scales);
    return compositor.composeFrame(flat(QSize(640, 360), kRecordingGrey), clip, ProjectTime{1}, kRestingCursor, EventTrack{},
                                   flat(QSize(320, 240), kCameraRed));
}

int lightness(QRgb pixel) { return (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3; }

// The opaque magenta box is what magentaSpan looks for. The shadow is off so that the span found
// ends where the box ends.
TextOverlay lowerThirdTitle(std::string text)
{
    TextOverlay title = sampleTitle(std::move(text), TextStyle::lowerThird(), TextOverlay::Position::lowerThird);
    title.style.backgroundColor = RGBAColor{1, 0, 1, 1};
    title.style.shadow = ShadowStyle::none;
    return title;
}

// A plain white title in the middle of the frame, on no box.
TextOverlay centredTitle(const ShadowStyle& shadow, const StrokeStyle& stroke)
{
    // One id for all calls: titles that differ only in shadow or stroke still count as the same
    // title.
    static const Uuid id = Uuid::random();
    TextOverlay title = sampleTitle("Title", TextStyle::titleCard(), TextOverlay::Position::middleCenter);
    title.id = id;
    title.style.backgroundColor = RGBAColor::clear;
    title.style.shadow = shadow;
    title.style.stroke = stroke;
    return title;
}

// The leftmost and rightmost magenta pixel of a row, -1 for none.
std::pair<int, int> magentaSpan(const Image& image, int y)
{
    // The last match overwrites the earlier ones, so white glyphs inside a magenta box make gaps
    // but do not shorten the span.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qRed(p) > 200 && qBlue(p) > 200 && qGreen(p) < 60) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

} // namespace

TEST(LookControls, EachControlDrawsAgainstItsControlOff)
{
    ensureGuiApplication();
    TempDir folder;
    QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(0, 200, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString((folder / "sky.png").string())));
    const Bytes sky = FileBookmark::make(folder / "sky.png").value();

    // The cases keep references to locals such as the bookmark, so these must be declared before
    // the table and outlive the loop.
    const struct {
        const char* name;
        std::function<void(Clip&)> on;
        std::function<void(const Image& on, const Image& off)> check;
    } cases[] = {
        {"camera border: a ring inside the bubble's edge", [](Clip& c) {
             c.camera.borderWidth = 6;
             c.camera.borderColor = RGBAColor{0, 0, 1, 1};
         }, [](const Image& on, const Image& off) {
             // The bubble's radius is 32.4 px, so a 6 px ring inside its edge covers 26.4 to 32.4
             // px from the centre, and 30 px out is within it.
             expectColorNear(on.pixel(160 - 30, 180), qRgb(0, 0, 255), 2);
             expectColorNear(off.pixel(160 - 30, 180), kCameraRed, 2);
             expectColorNear(on.pixel(160, 180), kCameraRed, 2);   // the picture inside it
         }},
        {"camera shadow: darker below the bubble", [](Clip& c) { c.camera.shadow = ShadowStyle::dramatic; },
         [](const Image& on, const Image& off) {
             // 60 px below the centre is well outside the 32.4 px radius but still over the grey
             // recording, which ends at y 324, so only the shadow can darken it.
             EXPECT_LT(lightness(on.pixel(160, 180 + 60)), lightness(off.pixel(160, 180 + 60)) - 10);
             EXPECT_EQ(on.pixel(600, 20), off.pixel(600, 20));   // far away: untouched
             expectColorNear(on.pixel(160, 180), kCameraRed, 2);
         }},
        {"cursor spotlight: brighter around the pointer", [](Clip& c) { c.cursor.spotlight = SpotlightStyle::subtle(); },
         [](const Image& on, const Image& off) {
             // White at 15 % out to 32 px, fading to nothing at 80.
             for (const QPoint p : {QPoint(384 - 25, 156), QPoint(384, 156 - 25)})
                 EXPECT_GT(lightness(on.pixel(p.x(), p.y())), lightness(off.pixel(p.x(), p.y())) + 15);
             // This point is about 57 px from the pointer, inside the fading zone, so it needs a
             // smaller gain than the points at 25 px. There, 15 % white over grey 128 gives about
             // 147, a gain of 19 against the 15 asked for.
             EXPECT_GT(lightness(on.pixel(384 - 40, 156 - 40)), lightness(off.pixel(384 - 40, 156 - 40)) + 3);
             // Nothing beyond its radius.
             EXPECT_EQ(on.pixel(384 - 90, 156), off.pixel(384 - 90, 156));
         }},
        {"camera layout hidden: no camera", [](Clip& c) { c.cameraLayout = CameraLayout::hidden; },
         [](const Image& on, const Image& off) {
             // The camera itself stays enabled in this case, so the layout alone must take the
             // bubble away and leave the recording visible.
             expectColorNear(on.pixel(160, 180), kRecordingGrey, 1);
             expectColorNear(off.pixel(160, 180), kCameraRed, 2);
         }},
        {"camera layout fullscreen: the camera fills the frame", [](Clip& c) { c.cameraLayout = CameraLayout::fullscreen; },
         [](const Image& on, const Image& off) {
             // The camera picture is 4:3 and the frame 16:9, so red in two opposite corners means
             // it is cropped to fill, without bars. The last point is where the pointer rests,
             // which must not show either.
             for (const QPoint p : {QPoint(0, 0), QPoint(639, 359), QPoint(320, 180), QPoint(384, 156)})
                 expectColorNear(on.pixel(p.x(), p.y()), kCameraRed, 1);
             // The background's 0.1 is 25.5 of 255, rounded to 26.
             expectColorNear(off.pixel(0, 0), qRgb(26, 26, 26), 1);
         }},
        {"background picture: fills the background", [&](Clip& c) {
             c.background = BackgroundStyle{BackgroundStyle::CustomImage{sky}};
         }, [](const Image& on, const Image& off) {
             // All three points lie in the padding around the recording, at the top left, bottom
             // right and top middle.
             for (const QPoint p : {QPoint(2, 2), QPoint(637, 357), QPoint(320, 10)})
                 expectColorNear(on.pixel(p.x(), p.y()), qRgb(0, 200, 255), 1);
             expectColorNear(off.pixel(2, 2), qRgb(26, 26, 26), 1);
         }},
        {"gradient: its middle stop shows", [](Clip& c) {
             c.background = BackgroundStyle{BackgroundStyle::Gradient{GradientFill{
                 {{0, RGBAColor{1, 0, 0, 1}}, {0.5, RGBAColor{0, 1, 0, 1}}, {1, RGBAColor{0, 0, 1, 1}}}, 0}}};
         }, [](const Image& on, const Image&) {
             // Left of the recording, half way down: the middle stop.
             expectColorNear(on.pixel(20, 180), qRgb(0, 255, 0), 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clip clip = controlsClip();
        // The frame without the control has to be composed first, because the case then changes
        // this same clip.
        const Image off = composeControls(clip);
        c.on(clip);
        const Image on = composeControls(clip);
        c.check(on, off);
    }
}

TEST(LookControls, ATitlesShadowAndStrokeDraw)
{
    ensureGuiApplication();
    const struct {
        const char* name;
        std::function<void(Clip&)> on;
        std::function<void(const Image& on, const Image& off)> check;
    } cases[] = {
        {"text shadow: darker below the title", [](Clip& c) {
             c.textOverlays = {centredTitle(ShadowStyle::dramatic, StrokeStyle::none)};
         }, [](const Image& on, const Image& off) {
             EXPECT_LT(lightness(on.pixel(320, 250)), lightness(off.pixel(320, 250)) - 10);
         }},
        {"text stroke: a red outline around the white glyphs", [](Clip& c) {
             c.textOverlays = {centredTitle(ShadowStyle::none, StrokeStyle{4, RGBAColor{1, 0, 0, 1}})};
         }, [](const Image& on, const Image& off) {
             // Counts strong red in a window around the title. It lies within the grey recording,
             // so neither the background nor the white glyphs can add to the count.
             int red = 0;
             int redBefore = 0;
             for (int y = 140; y < 220; ++y) {
                 for (int x = 100; x < 540; ++x) {
                     const auto strong = [](QRgb p) { return qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80; };
                     red += strong(on.pixel(x, y)) ? 1 : 0;
                     redBefore += strong(off.pixel(x, y)) ? 1 : 0;
                 }
             }
             EXPECT_GT(red, 300);
             // Shows that the red counted above comes from the stroke and not from something else
             // in the window.
             EXPECT_EQ(redBefore, 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same title with its shadow and stroke off.
        Clip clip = controlsClip();
        // The red bubble would cover about x 128 to 192 and y 148 to 212, inside the window where
        // the stroke case counts red pixels.
        clip.camera.isEnabled = false;
        clip.cursor.isVisible = false;
        clip.textOverlays = {centredTitle(ShadowStyle::none, StrokeStyle::none)};
        const Image off = composeControls(clip);
        c.on(clip);
        c.check(composeControls(clip), off);
    }
}

TEST(LookControls, ATitleIsDrawnInItsStylesFamily)
{
    ensureGuiApplication();
    TextOverlayRenderer renderer{QSizeF(kControlsCanvas)};
    TextOverlay title = centredTitle(ShadowStyle::none, StrokeStyle::none);
    // Narrow letters bring out the difference: a proportional font gives each a small advance, a
    // monospaced one its full cell. The 40 px asked for below are 5 px for each of the eight.
    title.text = "iiiiiiii";
    const int proportional = renderer.textImage(title)->width();
    // The title keeps its id and goes to the same renderer, so the second image must follow the
    // changed style and not just the id.
    title.style.fontFamily = "SF Mono";   // drawn with the installed monospaced family
    const int monospaced = renderer.textImage(title)->width();
    EXPECT_GT(monospaced, proportional + 40);
}

TEST(LookControls, ALowerThirdStaysInsideTheFrame)
{
    ensureGuiApplication();
    // 360 × 0.78 is 280.8, cut to row 280, which crosses the title's box.
    const int row = static_cast<int>(360 * 0.78);
    // A short title starts at its anchor.
    Clip clip = controlsClip();
    clip.camera.isEnabled = false;
    clip.textOverlays = {lowerThirdTitle("Ada")};
    const auto [shortLeft, shortRight] = magentaSpan(composeControls(clip), row);
    // The anchor is 8 % of the width, 51.2 px from the left.
    EXPECT_NEAR(shortLeft, 0.08 * 640, 1);
    EXPECT_GT(shortRight, shortLeft + 40);
    // One too wide to start there ends at the frame's right edge, whole.
    TextOverlayRenderer renderer{QSizeF(kControlsCanvas)};
    std::string text = "A title";
    // Grows the title until its image is at least 598.8 px wide. Started at 51.2 it would then end
    // at 650, 10 px past the frame, so it has to move left.
    while (renderer.textImage(lowerThirdTitle(text))->width() < 640 - 0.08 * 640 + 10)
        text += "i";
    // The title must still fit the 640 px frame as a whole, or the checks on both of its ends
    // could not hold together.
    ASSERT_LT(renderer.textImage(lowerThirdTitle(text))->width(), 630);
    clip.textOverlays = {lowerThirdTitle(text)};
    const Image wide = composeControls(clip);
    const auto [wideLeft, wideRight] = magentaSpan(wide, row);
    EXPECT_GT(wideLeft, 0);
    // The box has moved left of its anchor, but not as far as the frame's left edge.
    EXPECT_LT(wideLeft, 0.08 * 640);
    EXPECT_GE(wideRight, 636);
    // Still a box with both its ends: its left end is rounded (above the row's start, background).
    EXPECT_NE(qGreen(wide.pixel(wideLeft, row)), 255);
}

TEST(LookControls, AGifsCaptionsStayInsideItsFrame)
{
    ensureGuiApplication();
    // A 1080p recording drawn on the 800 × 600 frame of a GIF, as the export scales its look.
    Clip clip = controlsClip();
    clip.sourceSize = Size{1920, 1080};
    clip.camera.isEnabled = false;
    CaptionsStyle style = CaptionsStyle::standard();
    style.backgroundColor = RGBAColor{1, 0, 1, 1};
    // Lets the text use the full width, so the box has no slack of its own and must be kept off
    // the edges.
    style.maxWidthFraction = 1;
    clip.captions = CaptionsTrack{
        {Caption{Uuid::random(), ProjectTime{0}, ProjectTime{10},
                 "Captions that run across the whole width of the frame and on to a second line "
                 "with an unbreakablewordthatislongerthananylinecouldeverholdatthissize",
                 std::nullopt}},
        style};
    const QSize gif(800, 600);
    const LookScales scale = LookScales::uniform(lookScaleFor(QSizeF(gif), QSizeF(1920, 1080)));
    // The same scale goes to the clip's look and to the compositor, which draws on the GIF's size
    // instead of the recording's.
    const Image frame = composeControls(scaledLook(clip, scale), gif, scale);
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < gif.height(); ++y) {
        const auto [left, right] = magentaSpan(frame, y);
        // Rows without magenta lie above or below the captions and say nothing about their sides.
        if (left < 0)
            continue;
        top = top < 0 ? y : top;
        bottom = y;
        EXPECT_GT(left, 0) << "row " << y;
        EXPECT_LT(right, gif.width() - 1) << "row " << y;
    }
    // Without any caption drawn, the loop would have checked nothing and top would still be -1.
    ASSERT_GE(top, 0);
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, gif.height() - 1);
}
