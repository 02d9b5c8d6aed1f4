/*
 * Checks that pictures cached between frames never leak into a later frame, by drawing the same
 * frame with and without other frames before it and counting the pixels that differ. Small
 * builders each return a DrawFrame closure that owns one drawing object and turns a single number
 * into a frame. lastOf runs such a closure over a list of values from an empty cursor table, and
 * the first test feeds it pairs of nearby values. The second test does the same with whole clips
 * through Compositor, on one thread and on all cores.
 */
#include "Compositor/AnnotationRenderer.h"
#include "Compositor/CameraBubble.h"
#include "Compositor/ClickRings.h"
#include "Compositor/Compositor.h"
#include "Compositor/CursorLayer.h"
#include "Compositor/FrameLayout.h"
#include "TestSupport/GuiApplication.h"
#include "Compositor/KeystrokeBadges.h"
#include "TestSupport/EveryLayerClip.h"
#include "Effects/CursorRenderer.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"

#include "Compositor/Probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

// A kept sprite is a function of its cache key alone: a frame drawn after another frame
// with a value near its own (one that shares its key, or that shared it when sizes were
// truncated) has the bytes of the same frame drawn first, on a fresh layer (and with the
// process-wide cursor table emptied).
namespace {

const QSizeF kCanvas(640, 360);
const OverlayGeometry kFlat{kCanvas, QRectF(0, 0, 640, 360), QRectF(0, 0, 640, 360), std::nullopt};

// Draws one frame for a value on a canvas of its own.
using DrawFrame = std::function<Image(double value)>;

// The size is in pixels, with a scale of 1 standing for 36, so a size of 36.4 becomes a scale of
// 1.0111. Rotation is on so that the track's heading can tilt the arrow.
CursorStyle arrow(double size, const RGBAColor& color)
{
    CursorStyle style = CursorStyle::standard();
    style.scale = size / 36;
    style.color = color;
    style.rotationEnabled = true;
    return style;
}

// A cursor at (200.25, 120.5) moving along a heading whose tilt is `degrees`.
CursorTrack tiltedBy(double degrees)
{
    // Dividing by 0.18 turns the wanted tilt back into the heading that causes it: 3.4 degrees of
    // tilt needs a heading of about 18.9 degrees. The second sample lies 100 units along that
    // heading one second later, with heading 0 pointing to smaller y.
    const double heading = degrees / 0.18 * std::numbers::pi / 180;
    const double x = 200.25;
    const double y = 120.5;
    return CursorTrack{{CursorSample{ProjectTime{0}, x, y, 0},
                        CursorSample{ProjectTime{1}, x + 100 * std::sin(heading), y - 100 * std::cos(heading), 0}}};
}

DrawFrame cursorLayer(std::function<CursorStyle(double)> style, std::function<CursorTrack(double)> track)
{
    // The layer is made once here and shared by every call of the returned closure, so what it
    // keeps from one frame is still there for the next. Making it inside the lambda would give
    // each frame a fresh layer and the test could no longer fail. The shared_ptr also lets
    // std::function copy the closure without copying the layer.
    auto layer = std::make_shared<CursorLayer>();
    return [=](double value) {
        Image frame = flat(kCanvas.toSize(), kBlack);
        layer->draw(frame, track(value), 0, style(value), kFlat);
        return frame;
    };
}

DrawFrame clickRings(std::function<ClickRippleStyle(double)> style, std::function<double(double)> seconds)
{
    auto rings = std::make_shared<ClickRings>();
    // The press happens at 1 s, so seconds(value) must return a later time for a ring to show. The
    // ring grows to 80 over 0.5 s, which is why the radius case asks for 1 + 0.5 * radius / 80: a
    // radius of 40 falls at 1.25 s.
    const EventTrack press{{InputEvent::LeftMouseDown{ProjectTime{1}, 300.5, 180.25}}};
    return [=](double value) {
        Image frame = flat(kCanvas.toSize(), kBlack);
        rings->draw(frame, press, seconds(value), style(value), kFlat);
        return frame;
    };
}

ClickRippleStyle ring(double alpha)
{
    return ClickRippleStyle{true, RGBAColor{1, 0.5, 0.25, alpha}, 80, 0.5, 6.3, false};
}

DrawFrame cameraBubble()
{
    auto bubble = std::make_shared<CameraBubble>(QSizeF(1920, 1080));
    QImage picture(320, 240, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(40, 160, 90));
    const Image camera(picture);
    return [=](double side) {
        CameraOverlay config = CameraOverlay::standard();
        config.isEnabled = true;
        config.position = NormalizedPoint{0.5, 0.5};
        // The fraction is taken of the canvas height, 1080, so the bubble's side comes out as
        // exactly the value under test.
        config.sizeFraction = side / 1080;
        config.shape = CameraOverlay::Shape::circle;
        config.mirror = false;
        Image frame = flat(QSize(1920, 1080), kBlack);
        bubble->draw(frame, camera, config);
        return frame;
    };
}

// The recording with rounded corners on a canvas.
DrawFrame roundedCorners(std::function<QRectF(double)> rect, std::function<double(double)> radius)
{
    auto compositor = std::make_shared<Compositor>(kCanvas);
    return [=](double value) {
        const QRectF r = rect(value);
        // The layer covers whole pixels while the exact rectangle goes on to the mask, so widths
        // of 300.4 and 300.1 give layers of one size but different exact inputs.
        const QRect placed = FrameLayout::pixelRect(r);
        const Layer recording{flat(placed.size(), qRgb(250, 120, 10)), placed.topLeft()};
        // applyRoundedCorners takes its rectangle with y measured from the opposite edge, hence
        // the flip by the canvas height; the layer's own position stays unflipped.
        const Layer masked =
            compositor->applyRoundedCorners(recording, ImageSpace::flip(r, kCanvas.height()), radius(value));
        Image frame = flat(kCanvas.toSize(), kBlack);
        Blend::sourceOver(frame, masked.image, masked.at);
        return frame;
    };
}

struct ShadowOf {
    QRectF rect;
    double radius;
    double opacity;
    double cornerRadius;
};

DrawFrame shadow(std::function<ShadowOf(double)> of)
{
    auto compositor = std::make_shared<Compositor>(kCanvas);
    return [=](double value) {
        const ShadowOf s = of(value);
        // The background is white because a dark shadow on black would leave the frame uniform and
        // the comparison would prove nothing.
        Image frame = flat(kCanvas.toSize(), qRgb(255, 255, 255));
        // No shadow leaves the frame plain white, which the caller's uniform check then reports as
        // a failure.
        if (const auto dropped = compositor->makeShadow(s.rect, s.radius, QPointF(3, 8), s.opacity, s.cornerRadius)) {
            Blend::sourceOver(frame, dropped->image, dropped->at);
        }
        return frame;
    };
}

// An arrow and a circle as the every-layer look draws them (the arrow's tip at tipX, in
// red), shown over 0...2 s, at `seconds` on a canvas of `scale`.
struct MarksAt {
    double tipX = 0.35;
    double red = 1;
    double stroke = 6;
    double seconds = 1;
    double scale = 1;
};

DrawFrame keptMarks(std::function<MarksAt(double)> of)
{
    auto marks = std::make_shared<AnnotationRenderer::KeptMarks>();
    return [=](double value) {
        const MarksAt at = of(value);
        const TimeRange range{ProjectTime{0}, ProjectTime{2}};
        // The ids are random on each call, so two frames of the same marks don't share them. What
        // is drawn may depend only on the values in MarksAt, not on an id from an earlier frame.
        Annotation arrow{Uuid::random(), Annotation::AnnotationKind::arrow, range, NormalizedPoint{0.2, 0.2},
                         NormalizedPoint{at.tipX, 0.3}, RGBAColor{at.red, 0.2, 0.2, 1}, at.stroke, 0,
                         Annotation::AnnotationAnimation::none};
        Annotation circle = arrow;
        circle.id = Uuid::random();
        circle.kind = Annotation::AnnotationKind::circle;
        circle.position = NormalizedPoint{0.7, 0.35};
        circle.size = 0.05;
        Image frame = flat(kCanvas.toSize(), kBlack);
        marks->draw(frame, kCanvas, {arrow, circle}, at.seconds, at.scale);
        return frame;
    };
}

// Shortcuts pressed at 0.1 s and 0.6 s, the later one of keyCode, at `seconds` on a canvas
// of `scale`.
struct BadgesAt {
    std::int64_t keyCode = 1;
    double seconds = 0.8;
    double scale = 1;
};

DrawFrame keptBadges(std::function<BadgesAt(double)> of)
{
    auto badges = std::make_shared<KeystrokeBadges::KeptBadges>();
    return [=](double value) {
        // Only the later shortcut, the time and the scale vary; the first shortcut is the same in
        // every frame, so a wrong picture can be traced to one of those three.
        const BadgesAt at = of(value);
        const EventTrack events{{InputEvent::KeyDown{ProjectTime{0.1}, 8, "c", InputEvent::control},
                                 InputEvent::KeyDown{ProjectTime{0.6}, at.keyCode, "", InputEvent::command}}};
        Image frame = flat(kCanvas.toSize(), kBlack);
        badges->draw(frame, kCanvas, events, at.seconds, at.scale);
        return frame;
    };
}

// Guards against a comparison that passes because nothing was drawn. An image without pixels also
// counts as uniform, since neither loop runs.
bool uniform(const Image& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return false;
            }
        }
    }
    return true;
}

// The pixels in which two images differ; every pixel of the larger when their sizes do.
long differingPixels(const Image& a, const Image& b)
{
    // Without this check the loops below would read b outside its bounds or miss its extra pixels.
    // Two null images have equal sizes and give 0, so callers must rule out null first.
    if (a.size() != b.size()) {
        return std::max<long>(long{a.width()} * a.height(), long{b.width()} * b.height());
    }
    long count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            count += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
        }
    }
    return count;
}

// Draws the values in order on one new drawing object and returns only the last frame; the earlier
// ones matter just for what they leave in the caches. An empty list gives a null image.
Image lastOf(const std::function<DrawFrame()>& fresh, const std::vector<double>& values)
{
    // The cursor table belongs to the process, not to the layer, so a fresh layer alone would
    // still see sprites from earlier runs.
    CursorRenderer::clearCache();
    const DrawFrame draw = fresh();
    Image last;
    for (const double value : values) {
        last = draw(value);
    }
    return last;
}

} // namespace

TEST(KeptSprites, AFrameDoesNotDependOnTheFramesBeforeIt)
{
    ensureGuiApplication();   // the badges' text
    const RGBAColor white = RGBAColor::white;
    // A single sample keeps the cursor in place, so size or colour is the only thing that changes
    // between two frames.
    const auto still = [](double) { return CursorTrack{{CursorSample{ProjectTime{0}, 200.25, 120.5, 0}}}; };
    const auto rect = [](double width) { return QRectF(40, 30, width, 200.5); };
    // Each row draws `first` and then `then`, two values picked to fall on one cache key or close
    // to it. The rounding differs by cache: a red of 0.5015 is 127.88 of 255 and is truncated to
    // 127, while a grey of 0.5005 in the cursor table is 127.63 and rounds to 128. If a sprite
    // were drawn from the exact value instead of the key, the second frame would show the first
    // one's pixels.
    const struct {
        const char* name;
        // A factory rather than a ready DrawFrame, because each run needs a drawing object that
        // has kept nothing yet.
        std::function<DrawFrame()> fresh;
        double first;  // drawn before then, near it
        double then;
    } cases[] = {
        {"cursor size: 36 after 36.4, which is drawn in a box of 37",
         [=] { return cursorLayer([=](double size) { return arrow(size, white); }, still); }, 36.4, 36},
        {"cursor size: 36.1 and 36.4 are both 36.5",
         [=] { return cursorLayer([=](double size) { return arrow(size, white); }, still); }, 36.4, 36.1},
        {"cursor tilt: 3.4 and 3.1 degrees are both 3",
         [=] { return cursorLayer([=](double) { return arrow(36, white); }, tiltedBy); }, 3.4, 3.1},
        {"cursor colour: a red of 0.5015 and 0.499 are both 127 / 255",
         [=] { return cursorLayer([](double red) { return arrow(36, RGBAColor{red, 0.2, 0.9, 1}); }, still); }, 0.5015,
         0.499},
        {"cursor table size: 36.2 and 35.8 round to 36",
         [] {
             return DrawFrame([](double size) {
                 return CursorRenderer::render(CursorShape::hand, size, RGBAColor::white, 0).value();
             });
         },
         36.2, 35.8},
        {"cursor table tilt: 2.1 and 2.2 round to 2",
         [] {
             return DrawFrame([](double degrees) {
                 return CursorRenderer::render(CursorShape::arrow, 30, RGBAColor::white, degrees).value();
             });
         },
         2.2, 2.1},
        {"cursor table colour: greys 0.5005 and 0.5 are both 128 / 255, with outlines of their own",
         [] {
             return DrawFrame([](double grey) {
                 return CursorRenderer::render(CursorShape::resizeH, 30, RGBAColor{grey, grey, grey, 1}, 0).value();
             });
         },
         0.5005, 0.5},
        {"ring radius: 40.4 and 40.1 are both 40",
         [] { return clickRings([](double) { return ring(1); }, [](double radius) { return 1 + 0.5 * radius / 80; }); },
         40.4, 40.1},
        {"ring colour: an alpha of 0.5015 and 0.499 are both 127 / 255",
         [] { return clickRings(ring, [](double) { return 1.25; }); }, 0.5015, 0.499},
        {"camera circle: sides 216.7 and 216.3 are both 216", cameraBubble, 216.7, 216.3},
        {"corner mask radius: 12.7 and 12.2 are both 12",
         [=] { return roundedCorners([=](double) { return rect(300.5); }, [](double radius) { return radius; }); },
         12.7, 12.2},
        {"corner mask size: widths 300.4 and 300.1 are both placed at 300",
         [=] { return roundedCorners(rect, [](double) { return 16.5; }); }, 300.4, 300.1},
        {"shadow size: widths 300.8 and 300.3 are both 300",
         [=] { return shadow([=](double width) { return ShadowOf{rect(width), 12, 0.45, 10}; }); }, 300.8, 300.3},
        {"shadow blur: radii 12.7 and 12.2 are both 12",
         [=] { return shadow([=](double radius) { return ShadowOf{rect(300), radius, 0.45, 10}; }); }, 12.7, 12.2},
        {"shadow opacity: 0.457 and 0.452 are both 45 %",
         [=] { return shadow([=](double opacity) { return ShadowOf{rect(300), 12, opacity, 10}; }); }, 0.457, 0.452},
        {"shadow corners: 10.8 and 10.2 are both 10",
         [=] { return shadow([=](double corner) { return ShadowOf{rect(300), 12, 0.45, corner}; }); }, 10.8, 10.2},
        // Marks and badges are kept by the exact values they are drawn from.
        {"marks: an arrow's tip moved a little", [] { return keptMarks([](double tip) { return MarksAt{tip}; }); },
         0.3501, 0.35},
        {"marks: another colour", [] { return keptMarks([](double red) { return MarksAt{0.35, red}; }); }, 0.5, 1},
        {"marks: another stroke", [] { return keptMarks([](double stroke) { return MarksAt{0.35, 1, stroke}; }); },
         6.2, 6},
        {"marks: fading in, then at full strength",
         [] { return keptMarks([](double seconds) { return MarksAt{0.35, 1, 6, seconds}; }); }, 0.1, 1},
        {"marks: a smaller canvas",
         [] { return keptMarks([](double scale) { return MarksAt{0.35, 1, 6, 1, scale}; }); }, 0.5, 0.75},
        {"badges: another shortcut",
         [] { return keptBadges([](double key) { return BadgesAt{static_cast<std::int64_t>(key)}; }); }, 2, 1},
        {"badges: rising and fading", [] { return keptBadges([](double seconds) { return BadgesAt{1, seconds}; }); },
         0.65, 1.4},
        {"badges: a smaller canvas", [] { return keptBadges([](double scale) { return BadgesAt{1, 0.8, scale}; }); },
         0.5, 0.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `alone` is the reference, drawn with nothing before it. It must be neither null nor
        // uniform, or the zero difference below would hold for empty pictures too.
        const Image alone = lastOf(c.fresh, {c.then});
        ASSERT_FALSE(alone.isNull());
        EXPECT_FALSE(uniform(alone)) << "the frame draws something";
        EXPECT_EQ(differingPixels(lastOf(c.fresh, {c.first, c.then}), alone), 0);
    }
    // Leaves the process-wide table empty for whichever test runs next.
    CursorRenderer::clearCache();
}

namespace {

// What a run of frames varies: the sizes and tilts that the kept pictures are keyed by.
struct Sizes {
    double cursorScale;
    double tiltX, tiltY;
    double cornerRadius;
    double shadowRadius, shadowOpacity;
    double cameraSize;
    double ringThickness;
    double padding;
};

// Every layer (see EveryLayerClip.h), tilted, with a zoom that moves, the camera bubble and
// the rings, at the given sizes.
Clip everyLayer(const Sizes& sizes)
{
    Clip clip;
    clip.sourceVideoPath = "media/recording.mov";   // never read: the frames are given
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = ProjectTime{2};
    clip.sourceSize = Size{1280, 720};   // the tracks' cursor and presses lie inside
    // This has to come before the assignments below, which replace parts of the look with the
    // sizes under test.
    addEveryLayer(clip, 2);
    clip.cursor.scale = sizes.cursorScale;
    clip.cursor.clickRipple.thickness = sizes.ringThickness;
    clip.frame.perspective = PerspectiveStyle{true, sizes.tiltX, sizes.tiltY, 0.35};
    clip.frame.cornerRadius = sizes.cornerRadius;
    clip.frame.paddingFraction = sizes.padding;
    clip.frame.shadow = ShadowStyle{RGBAColor::black, sizes.shadowRadius, 0, 8, sizes.shadowOpacity};
    clip.camera = CameraOverlay::standard();
    clip.camera.isEnabled = true;
    clip.camera.position = NormalizedPoint{0.8, 0.75};
    clip.camera.sizeFraction = sizes.cameraSize;
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{0}, NormalizedRect{0, 0, 1, 1}, EasingCurve::linear});
    // The window shrinks steadily from the whole picture to half of it over 2 s, so at 0.8 s it is
    // 40 % of the way, about 0.8 wide. It differs between any two neighbouring frames, which gives
    // the motion blur something to work on.
    clip.zoomTrack.insert(Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.2, 0.3, 0.5, 0.5}, EasingCurve::linear});
    return clip;
}

// Red rises across, blue rises downwards and green switches between 0 and 200 in diagonal bands,
// so a layer that is shifted or scaled by a pixel changes the bytes. With a period of 7, x + y
// from 0 to 6 is dark and 7 to 13 is lit. The period must not be 0.
Image stripes(QSize size, int period)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            q.setPixel(x, y, qRgb((x * 255) / size.width(), ((x + y) / period % 2) * 200, (y * 255) / size.height()));
        }
    }
    return Image(q);
}

} // namespace

// Frame N of an every-layer clip, composed after a run of frames at other sizes and tilts
// (some sharing the frame's cache keys with other exact values), has the bytes of frame N
// composed by a fresh compositor with the cursor table emptied, on one thread and on all.
// Both compose frame N - 1 first: the motion blur reads the zoom of the frame before.
TEST(KeptSprites, AnEveryLayerFrameDoesNotDependOnTheFramesBeforeIt)
{
    ensureGuiApplication();
    const Sizes target{1.413, 0.113, -0.087, 12.7, 20.6, 0.457, 0.2537, 4.3, 0.0813};
    // The second entry differs from the target in its exact values but not in its keys: camera
    // sides of 0.2537 * 360 = 91.33 and 0.2533 * 360 = 91.19 are both 91, and corner radii of 12.7
    // and 12.2 are both 12. The first and third are far away and fill the caches with unrelated
    // sprites.
    const std::vector<Sizes> history{
        {2.0, 0.4, 0.3, 30, 40, 0.8, 0.35, 8, 0.12},
        {1.4125, 0.113, -0.087, 12.2, 20.2, 0.452, 0.2533, 4.1, 0.0813},   // the target's keys
        {0.8, -0.3, 0, 4, 8, 0.2, 0.15, 2, 0.05},
        {1.4139, 0.114, -0.086, 12.9, 20.9, 0.459, 0.2539, 4.45, 0.08135},   // nearly
    };
    const double seconds = 0.8;   // the cursor moving, a ring 0.05 s old, a caption's word lit
    const double before = seconds - 1.0 / 30;
    const Image source = stripes(QSize(1280, 720), 7);
    const Image camera = stripes(QSize(320, 240), 5);
    const auto [cursor, events] = everyLayerTracks(2);
    // The clip is built anew for each frame, so anything carried over from one frame to the next
    // can only live in the compositor or in the process-wide cursor table.
    const auto compose = [&](Compositor& compositor, const Sizes& sizes, double at) {
        return compositor.composeFrame(source, everyLayer(sizes), ProjectTime{at}, cursor, events, camera);
    };

    std::vector<Image> fresh;
    // 1 means a single thread and 0 means all cores, so fresh[0] and fresh[1] end up holding the
    // two results in that order.
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "one thread" : "all cores");
        ImageThreads::setThreadCount(threads);
        CursorRenderer::clearCache();
        Compositor first(kCanvas);
        compose(first, target, before);
        fresh.push_back(compose(first, target, seconds));

        // The reference run has just filled the table with the target's own sprites. Without
        // clearing it again, the second run would find those instead of the ones its history
        // leaves behind.
        CursorRenderer::clearCache();
        Compositor afterRun(kCanvas);
        for (const Sizes& sizes : history) {
            // The times jump back and forth, so the compositor also sees zoom windows and cursor
            // positions that don't lead up to the target frame.
            for (const double at : {before, seconds, 0.3, 1.6}) {
                compose(afterRun, sizes, at);
            }
        }
        // The last history frame was at 1.6 s with other sizes. Composing the neighbouring frame
        // first gives the blur the same previous zoom as in the reference run, so a difference can
        // only come from the caches.
        compose(afterRun, target, before);
        const Image after = compose(afterRun, target, seconds);
        ASSERT_FALSE(fresh.back().isNull());
        EXPECT_EQ(differingPixels(after, fresh.back()), 0);
    }
    // Splitting the rows among threads must not change a single pixel either.
    EXPECT_EQ(differingPixels(fresh[0], fresh[1]), 0) << "one thread and all cores";
    // The thread count is a global setting, so it goes back to all cores for the tests that
    // follow.
    ImageThreads::setThreadCount(0);
    CursorRenderer::clearCache();
}
