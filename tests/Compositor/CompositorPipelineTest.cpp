#include "Compositor/Compositor.h"

#include "Compositor/AreaShrink.h"
#include "Compositor/Probes.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/Transform.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

const QSizeF kPipelineCanvas(640, 360);
const QRgb kTeal = qRgb(0, 128, 128);
const QRgb kOrange = qRgb(240, 140, 20);

// Left half red, right half green.
Image halves(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            q.setPixel(x, y, x < size.width() / 2 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
        }
    }
    return Image(q);
}

BackgroundStyle solid(QRgb color)
{
    return BackgroundStyle{BackgroundStyle::Solid{RGBAColor{qRed(color) / 255.0, qGreen(color) / 255.0,
                                                            qBlue(color) / 255.0, 1}}};
}

// An orange 640 x 360 recording on teal, padding 0.1 (content 64, 36, 512, 288),
// no corners, no shadow.
FrameLook plainLook()
{
    FrameLook look;
    look.sourceSize = QSizeF(640, 360);
    look.background = solid(kTeal);
    look.frame = FrameStyle::standard();
    look.frame.paddingFraction = 0.1;
    look.frame.cornerRadius = 0;
    look.frame.shadow = ShadowStyle::none;
    return look;
}

int brightness(QRgb p)
{
    return qRed(p) + qGreen(p) + qBlue(p);
}

KeyframeTrack<double> constantTrack(double value)
{
    return KeyframeTrack<double>({Keyframe<double>{ProjectTime{0}, value, EasingCurve{}}});
}

} // namespace

TEST(CompositorPipeline, BackgroundAtTheCornersRecordingInsideTheContentRect)
{
    Compositor compositor(kPipelineCanvas);
    const Image frame = compositor.composeLook(flat(QSize(640, 360), kOrange), plainLook());
    ASSERT_EQ(frame.size(), QSize(640, 360));
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 359), QPoint(639, 359), QPoint(63, 180)}) {
        SCOPED_TRACE(corner.x());
        expectColorNear(frame.pixel(corner.x(), corner.y()), kTeal, 1);
    }
    for (const QPoint inside : {QPoint(64, 36), QPoint(320, 180), QPoint(575, 323)}) {
        SCOPED_TRACE(inside.x());
        expectColorNear(frame.pixel(inside.x(), inside.y()), kOrange, 1);
    }
}

TEST(CompositorPipeline, RoundedCornerShowsTheBackgroundAndTheShadowFallsBelow)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    look.frame.cornerRadius = 40;
    const Image rounded = compositor.composeLook(flat(QSize(640, 360), kOrange), look);
    expectColorNear(rounded.pixel(66, 38), kTeal, 1);
    expectColorNear(rounded.pixel(573, 321), kTeal, 1);
    expectColorNear(rounded.pixel(64 + 40, 37), kOrange, 1);

    look.background = solid(qRgb(255, 255, 255));
    look.frame.shadow = ShadowStyle::premium;  // radius 60, 24 down, 0.45
    const Image shadowed = compositor.composeLook(flat(QSize(640, 360), kOrange), look);
    const int below = brightness(shadowed.pixel(320, 324 + 10));
    const int above = brightness(shadowed.pixel(320, 36 - 10));
    EXPECT_LT(below, above - 30) << "below " << below << ", above " << above;
    EXPECT_LT(below, 3 * 255 - 60);
}

TEST(CompositorPipeline, PlusOneStopOfExposureBrightensTheRecording)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    const Image grey = flat(QSize(640, 360), qRgb(128, 128, 128));
    const Image plain = compositor.composeLook(grey, look);
    look.grade.exposure = 1;
    const Image brighter = compositor.composeLook(grey, look);
    expectColorNear(plain.pixel(320, 180), qRgb(128, 128, 128), 1);
    expectColorNear(brighter.pixel(320, 180), qRgb(176, 176, 176), 2);
    expectColorNear(brighter.pixel(5, 5), kTeal, 1);  // the background is not graded
    // An exposure track overrides the grade's own value.
    look.animations.tracks[AnimatablePropertyID::exposure] = constantTrack(0);
    expectColorNear(compositor.composeLook(grey, look).pixel(320, 180), qRgb(128, 128, 128), 1);
}

TEST(CompositorPipeline, CropFollowsTheDecodedFrameSize)
{
    // The zoom shows the right (green) half, whatever size the frame was decoded at.
    for (const QSize decoded : {QSize(640, 360), QSize(320, 180), QSize(1280, 720)}) {
        SCOPED_TRACE(decoded.width());
        Compositor compositor(kPipelineCanvas);
        FrameLook look = plainLook();
        look.zoom = QRectF(0.5, 0, 0.5, 1);
        const Image frame = compositor.composeLook(halves(decoded), look);
        const QRectF content = FrameLayout::frameRect(kPipelineCanvas, 0.1, QSizeF(320, 360));
        expectColorNear(frame.pixel(static_cast<int>(content.left()) + 3, 180), qRgb(0, 255, 0), 2);
        expectColorNear(frame.pixel(static_cast<int>(content.right()) - 3, 180), qRgb(0, 255, 0), 2);
    }
}

TEST(CompositorPipeline, WithoutARecordingTheFrameIsTheBackgroundAlone)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    look.hasRecording = false;
    expectColorNear(compositor.composeLook(Image(), look).pixel(320, 180), kTeal, 1);
    look.background = BackgroundStyle{BackgroundStyle::BlurredExtension{30}};
    expectColorNear(compositor.composeLook(Image(), look).pixel(320, 180), qRgb(13, 13, 20), 1);
}

TEST(CompositorPipeline, BlurredExtensionBackgroundReachesTheCanvasEdges)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    look.background = BackgroundStyle{BackgroundStyle::BlurredExtension{40}};
    const Image frame = compositor.composeLook(flat(QSize(640, 360), kOrange), look);
    for (const QPoint corner : {QPoint(0, 0), QPoint(639, 359), QPoint(320, 0)}) {
        expectColorNear(frame.pixel(corner.x(), corner.y()), kOrange, 2);
    }
}

TEST(CompositorPipeline, AnimationBagWithoutKeyframesChangesNothing)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    look.frame.cornerRadius = 20;
    const Image source = halves(QSize(640, 360));
    const Image plain = compositor.composeLook(source, look);
    for (const auto property : {AnimatablePropertyID::opacity, AnimatablePropertyID::scale, AnimatablePropertyID::rotation,
                                AnimatablePropertyID::blur, AnimatablePropertyID::exposure}) {
        look.animations.tracks[property] = KeyframeTrack<double>();
    }
    EXPECT_EQ(compositor.composeLook(source, look).qimage(), plain.qimage());
}

TEST(CompositorPipeline, AnimatedOpacityScaleAndPosition)
{
    struct Case {
        const char* name;
        AnimatablePropertyID property;
        double value;
        QPoint probe;
        QRgb expected;
    };
    const Case cases[] = {
        {"opacity below 0 hides the recording", AnimatablePropertyID::opacity, -0.5, QPoint(320, 180), kTeal},
        {"opacity 0.5 mixes", AnimatablePropertyID::opacity, 0.5, QPoint(320, 180), qRgb(120, 134, 74)},
        {"scale 0.5 shrinks about the centre", AnimatablePropertyID::scale, 0.5, QPoint(100, 180), kTeal},
        {"positionY 0.2 moves down", AnimatablePropertyID::positionY, 0.2, QPoint(320, 60), kTeal},
        {"positionY 0.2 lands lower", AnimatablePropertyID::positionY, 0.2, QPoint(320, 350), kOrange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compositor compositor(kPipelineCanvas);
        FrameLook look = plainLook();
        look.animations.tracks[c.property] = constantTrack(c.value);
        const Image frame = compositor.composeLook(flat(QSize(640, 360), kOrange), look);
        expectColorNear(frame.pixel(c.probe.x(), c.probe.y()), c.expected, 2);
    }
}

TEST(CompositorPipeline, AberrationOnlyWhileTheZoomMovesSinceTheFrameBefore)
{
    Compositor compositor(kPipelineCanvas);
    FrameLook look = plainLook();
    look.background = solid(qRgb(0, 0, 0));
    look.zoom = QRectF(0.25, 0.25, 0.5, 0.5);
    look.chromaticAberration = ChromaticAberrationConfig{true, 50, false};
    const Image source = flat(QSize(640, 360), qRgb(255, 255, 255));

    FrameLook without = look;
    without.chromaticAberration.isEnabled = false;
    const Image clean = compositor.composeLook(source, without);

    EXPECT_EQ(compositor.composeLook(source, look).qimage(), clean.qimage()) << "first frame";
    look.previousZoom = look.zoom;
    EXPECT_EQ(compositor.composeLook(source, look).qimage(), clean.qimage()) << "steady zoom";
    look.zoom = QRectF(0.2, 0.2, 0.6, 0.6);
    without.zoom = look.zoom;
    EXPECT_NE(compositor.composeLook(source, look).qimage(), compositor.composeLook(source, without).qimage())
        << "fringes while zooming";
}

TEST(CompositorPipeline, GeometryPlacesTheRecordingAndItsTilt)
{
    Compositor compositor(QSizeF(1920, 1080));
    FrameLook look;
    look.sourceSize = QSizeF(1920, 1080);
    look.frame.paddingFraction = 0.1;
    const auto flat = compositor.geometryOf(look);
    EXPECT_EQ(flat.source, QRectF(0, 0, 1920, 1080));
    EXPECT_EQ(flat.content, QRectF(192, 108, 1536, 864));
    EXPECT_EQ(flat.frameBox, QRectF(192, 108, 1536, 864));
    EXPECT_FALSE(flat.perspective.has_value());

    look.frame.chrome = ChromeStyle{ChromeStyle::MacOSWindow{"Notes", ChromeStyle::WindowTheme::light}};
    EXPECT_EQ(compositor.geometryOf(look).content, QRectF(192, 136, 1536, 836));

    look.frame.chrome = ChromeStyle{};
    look.frame.perspective = PerspectiveStyle{true, 1, 0, 1};
    const auto tilted = compositor.geometryOf(look);
    ASSERT_TRUE(tilted.perspective.has_value());
    EXPECT_EQ(tilted.perspective->topLeft, QPointF(192 + 0.175 * 1536, 108 + 864));
    look.frame.perspective.depth = 0.001;
    EXPECT_FALSE(compositor.geometryOf(look).perspective.has_value()) << "depth 0.001 is not drawn";
}

TEST(CompositorPipeline, AnimatedBlurIsLimitedAndIgnoredBelowAHundredth)
{
    const Image source = halves(QSize(640, 360));
    const auto render = [&](std::optional<double> blur) {
        Compositor compositor(kPipelineCanvas);
        FrameLook look = plainLook();
        if (blur) {
            look.animations.tracks[AnimatablePropertyID::blur] = constantTrack(*blur);
        }
        return compositor.composeLook(source, look);
    };
    const Image sharp = render(std::nullopt);
    EXPECT_EQ(render(0.01).qimage(), sharp.qimage());
    EXPECT_NE(render(1).qimage(), sharp.qimage());
    EXPECT_EQ(render(500).qimage(), render(100).qimage());
}

namespace {

// Peak signal to noise ratio of a picture against another of its size, all four channels, in dB.
double psnrOf(const Image& image, const Image& reference)
{
    double squares = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 4; ++c) {
                const double d = static_cast<double>((image.row(y)[x] >> (8 * c)) & 0xffu) -
                                 static_cast<double>((reference.row(y)[x] >> (8 * c)) & 0xffu);
                squares += d * d;
            }
        }
    }
    const double values = 4.0 * image.width() * image.height();
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * values / squares);
}

// An opaque picture with detail everywhere, so a blur changes every part of it.
Image detailed(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            q.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
        }
    }
    return Image(q);
}

// The animated layer made as a whole canvas: the layer moved onto a transparent canvas,
// laid on another one where it was not moved, and all of that canvas blurred.
Image animatedOnWholeCanvas(const Image& layer, QPoint at, QRectF frameBox, QSizeF canvas, double scale,
                            double rotation, QPointF position, double blur)
{
    const QSize pixels = canvas.toSize();
    Image result = layer;
    QPoint resultAt = at;
    if (scale != 1 || rotation != 0 || !position.isNull()) {
        const QPointF m = frameBox.center();
        const QTransform imageSpace =
            QTransform::fromTranslate(canvas.width() * position.x() - m.x(), -canvas.height() * position.y() - m.y()) *
            QTransform().rotate(rotation) * QTransform::fromScale(scale, scale) * QTransform::fromTranslate(m.x(), m.y());
        result = Image::transparent(pixels);
        Transform::drawTransformed(result, layer,
                                   QTransform::fromTranslate(at.x(), at.y()) * ImageSpace::flip(imageSpace, canvas.height()));
        resultAt = QPoint(0, 0);
    }
    Image spread = result;
    if (resultAt != QPoint(0, 0) || result.size() != pixels) {
        spread = Image::transparent(pixels);
        Blend::sourceOver(spread, result, resultAt);
    }
    return Blur::gaussian(spread, std::min(blur, 100.0), Blur::Edges::transparent);
}

} // namespace

// The blurred layer is made only where the blur reaches, yet every byte of the frame is
// the one a blur of the whole canvas gives, moved, turned and scaled alike.
TEST(CompositorPipeline, AnimatedBlurGivesTheBytesOfAWholeCanvasBlur)
{
    const Image source = detailed(QSize(640, 360));
    const FrameLook still = plainLook();
    Compositor compositor(kPipelineCanvas);
    const QRect content(64, 36, 512, 288);
    const Image layer = compositor.composeLook(source, still).cropped(content);
    const QRectF frameBox = compositor.geometryOf(still).frameBox;
    const struct {
        const char* name;
        double scale, rotation;
        QPointF position;
    } moves[] = {
        {"unmoved", 1, 0, {}},
        {"smaller", 0.7, 0, {}},
        {"turned and shifted", 1, 20, {0.1, 0}},
        {"larger, partly off the canvas", 1.4, 0, {0, -0.3}},
        {"off the canvas", 1, 0, {1.5, 0}},
    };
    for (const auto& m : moves) {
        for (const double blur : {0.0, 0.02, 3.0, 6.0, 6.01, 10.0, 40.0, 100.0, 500.0}) {
            for (const double opacity : {1.0, 0.45}) {
                SCOPED_TRACE(testing::Message() << m.name << ", blur " << blur << ", opacity " << opacity);
                FrameLook look = still;
                look.animations.tracks[AnimatablePropertyID::blur] = constantTrack(blur);
                look.animations.tracks[AnimatablePropertyID::scale] = constantTrack(m.scale);
                look.animations.tracks[AnimatablePropertyID::rotation] = constantTrack(m.rotation);
                look.animations.tracks[AnimatablePropertyID::positionX] = constantTrack(m.position.x());
                look.animations.tracks[AnimatablePropertyID::positionY] = constantTrack(m.position.y());
                look.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(opacity);
                Image expected = flat(QSize(640, 360), kTeal);
                Blend::sourceOver(expected,
                                  animatedOnWholeCanvas(layer, content.topLeft(), frameBox, kPipelineCanvas, m.scale,
                                                        m.rotation, m.position, blur),
                                  {}, static_cast<float>(opacity));
                const Image frame = Compositor(kPipelineCanvas).composeLook(source, look);
                if (m.scale == 1 && m.rotation == 0 && m.position.isNull() &&
                    Blur::blursFromHalf(kPipelineCanvas.toSize(), content, blur)) {
                    // Read from the recording shrunk straight to half size instead.
                    EXPECT_GE(psnrOf(frame, expected), 45);
                } else {
                    EXPECT_EQ(frame.qimage(), expected.qimage());
                }
            }
        }
    }
}

// An unmoved, unfaded recording covers the canvas where its blur mixes only opaque pixels,
// so the background is not copied there; frame after frame, as the blur and with it that
// middle grow and shrink over a kept background with a shadow and rounded corners, every
// byte is the one of the general pipeline (a fade of 0.999999 sends the frame there and is
// the same byte factor as none).
TEST(CompositorPipeline, ABlurredRecordingInPlaceCoversItsMiddleWithTheGeneralPipelinesBytes)
{
    const Image source = detailed(QSize(640, 360));
    FrameLook look = plainLook();
    look.frame.cornerRadius = 18;
    look.frame.shadow = ShadowStyle{RGBAColor::black, 20, 0, 8, 0.5};
    const EasingCurve linear = EasingCurve::linear;
    look.animations.tracks[AnimatablePropertyID::blur] = KeyframeTrack<double>(
        {{ProjectTime{0}, 0.0, linear}, {ProjectTime{1}, 9.0, linear}, {ProjectTime{2}, 40.0, linear}, {ProjectTime{3}, 0.5, linear}});
    FrameLook general = look;
    general.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(0.999999);
    Compositor compositor(kPipelineCanvas);   // one for the whole run, its kept pictures and all
    for (const double seconds : {0.0, 0.4, 0.8, 1.0, 1.5, 2.0, 2.5, 2.9, 3.0, 0.4}) {
        SCOPED_TRACE(seconds);
        look.seconds = general.seconds = seconds;
        EXPECT_EQ(compositor.composeLook(source, look).qimage(), Compositor(kPipelineCanvas).composeLook(source, general).qimage());
    }
}

namespace {

// A recording blurred in place as the whole sharp layer was once made for it: shrunk (or as
// it is where it fits its frame), its corners rounded, then blurred onto what lies under it.
// What lies under it is the frame of a clear recording, to which a clear layer adds nothing.
// The part of the recording the look's zoom shows.
Image zoomedPart(const Image& source, const FrameLook& look)
{
    const QRect crop = FrameLayout::pixelRect(FrameLayout::sourceRect(look.zoom, QSizeF(source.size())));
    return crop == source.rect() ? source : source.view(crop);
}

Image blurredWholeLayer(const Image& source, const FrameLook& look, double sigma, float opacity)
{
    Compositor compositor(kPipelineCanvas);
    const Compositor::FrameGeometry geometry = compositor.geometryOf(look);
    const QRect placed = FrameLayout::pixelRect(geometry.content);
    const Image shown = zoomedPart(source, look);
    const bool shrunk = placed.width() < shown.width() && placed.height() < shown.height();
    const Image sharp = placed.size() == shown.size() ? shown
                        : shrunk                      ? AreaShrink::shrunk(shown, placed.size())
                                                      : shown.resized(placed.size());
    const Layer layer = compositor.applyRoundedCorners(Layer{sharp, placed.topLeft()},
                                                       ImageSpace::flip(geometry.content, kPipelineCanvas.height()),
                                                       look.frame.cornerRadius);
    Image frame = compositor.composeLook(Image::transparent(source.size()), look);
    Blur::gaussianOntoCanvas(frame, layer.image, layer.at, sigma, opacity);
    return frame;
}

bool shrinksHalf(const Image& shown, QRect halfPlaced)
{
    return halfPlaced.width() < shown.width() && halfPlaced.height() < shown.height();
}

// The same blur, where it halves its picture once and the recording is resized to a place on
// even pixels with even sides, read from the recording resized straight to half that size
// (shrunk: halved exactly, then shrunk; enlarged but larger than half: shrunk there), its
// corners rounded there, and from a deviation of 6 on blurred from a quarter of it; nothing
// for any other blur or a recording shown at its own size.
std::optional<Image> blurredHalfLayer(const Image& source, const FrameLook& look, double sigma, float opacity)
{
    Compositor compositor(kPipelineCanvas);
    const QRect placed = FrameLayout::pixelRect(compositor.geometryOf(look).content);
    const Image shown = zoomedPart(source, look);
    const bool shrunk = placed.width() < shown.width() && placed.height() < shown.height();
    if (placed.size() == shown.size() || !Blur::blursFromHalf(kPipelineCanvas.toSize(), placed, sigma)) {
        return std::nullopt;
    }
    const QRect halfPlaced(placed.topLeft() / 2, placed.size() / 2);
    const Layer layer = compositor.applyRoundedCorners(
        Layer{shrunk                       ? AreaShrink::shrunk(Blur::halved(shown), halfPlaced.size())
              : shrinksHalf(shown, halfPlaced) ? AreaShrink::shrunk(shown, halfPlaced.size())
                                               : shown.resized(halfPlaced.size()),
              halfPlaced.topLeft()},
        ImageSpace::flip(QRectF(halfPlaced), kPipelineCanvas.height()), look.frame.cornerRadius / 2);
    Image frame = compositor.composeLook(Image::transparent(source.size()), look);
    const Blur::PictureRow halfRow = [&](int y, std::uint32_t* row) {
        std::copy_n(layer.image.row(y), layer.image.width(), row);
    };
    // A large deviation is blurred from a quarter of the size, made from the half picture.
    if (!Blur::gaussianOntoCanvasFromQuarter(frame, placed.size(), halfRow, placed.topLeft(), sigma, opacity)) {
        Blur::gaussianOntoCanvasFromHalf(frame, placed.size(), halfRow, placed.topLeft(), sigma, opacity);
    }
    return frame;
}

} // namespace

// A recording blurred in place is shrunk a row at a time as its blur reads it, its sharp
// layer never stored: every frame has the bytes of the whole layer made first and blurred,
// for every road of the blur (direct, halved once and streamed, halved more), faded or not,
// with rounded corners (overlapping on a tiny frame), a shadow, a recording that fits its
// frame unscaled, odd sizes, frame after frame on one compositor, on one thread and all.
// Where the blur halves its picture once and the recording is resized to even pixels, it
// reads the recording resized straight to half size, which stays within 45 dB of the whole
// layer; so does a zoomed-in recording, enlarged.
TEST(CompositorPipeline, ABlurredRecordingInPlaceHasTheBytesOfItsWholeLayerBlurred)
{
    const struct {
        const char* name;
        QSize source;
        double padding;
        double cornerRadius;
        bool shadow;
        QRectF zoom = QRectF(0, 0, 1, 1);
    } frames[] = {
        {"shrunk", QSize(640, 360), 0.1, 0, false},
        {"shrunk, rounded, shadowed", QSize(640, 360), 0.1, 18, true},
        {"odd sizes, rounded", QSize(643, 357), 0.13, 25, false},
        {"unscaled, rounded", QSize(640, 360), 0, 18, false},
        {"tiny, corners overlapping", QSize(640, 360), 0.45, 40, true},
        {"zoomed in, enlarged, rounded, shadowed", QSize(640, 360), 0.1, 18, true, QRectF(0.3, 0.2, 0.5, 0.5)},
        {"zoomed in on odd sizes, enlarged", QSize(643, 357), 0, 0, false, QRectF(0.1, 0.35, 0.6, 0.6)},
    };
    bool fromHalfSeen = false;
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& f : frames) {
            const Image source = detailed(f.source);
            FrameLook look = plainLook();
            look.sourceSize = QSizeF(f.source);
            look.frame.paddingFraction = f.padding;
            look.frame.cornerRadius = f.cornerRadius;
            look.frame.shadow = f.shadow ? ShadowStyle{RGBAColor::black, 20, 0, 8, 0.5} : ShadowStyle::none;
            look.zoom = f.zoom;
            Compositor compositor(kPipelineCanvas);  // one for the whole run, its kept pictures and all
            for (const double blur : {0.5, 4.0, 6.01, 9.0, 12.0, 12.5, 40.0, 9.0}) {
                for (const double opacity : {1.0, 0.45}) {
                    SCOPED_TRACE(testing::Message() << f.name << ", blur " << blur << ", opacity " << opacity
                                                    << ", threads " << threads);
                    look.animations.tracks[AnimatablePropertyID::blur] = constantTrack(blur);
                    look.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(opacity);
                    const Image frame = compositor.composeLook(source, look);
                    const Image whole = blurredWholeLayer(source, look, blur, static_cast<float>(opacity));
                    if (const auto fromHalf = blurredHalfLayer(source, look, blur, static_cast<float>(opacity))) {
                        fromHalfSeen = true;
                        EXPECT_EQ(frame.qimage(), fromHalf->qimage());
                        EXPECT_GE(psnrOf(frame, whole), 45);
                    } else {
                        EXPECT_EQ(frame.qimage(), whole.qimage());
                    }
                }
            }
        }
    }
    EXPECT_TRUE(fromHalfSeen);
    ImageThreads::setThreadCount(0);
}

// A recording blurred from half its placed size gives the same bytes on every processor path
// and any band split, and stays within 45 dB of the whole layer resized at full size and
// blurred, for odd recordings shrunk or zoomed in and enlarged to even places, rounded and
// faded.
TEST(CompositorPipeline, ARecordingBlurredFromHalfSizeIsOneOnEveryPathAndNearTheWholeLayer)
{
    using ProcessorFeatures::Path;
    const std::initializer_list<Path> paths{Path::plain, Path::avx2, Path::avx512, Path::avx512Vbmi,
                                            Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    const struct {
        const char* name;
        QSize source;
        double cornerRadius;
        double blur;
        double opacity;
        QRectF zoom = QRectF(0, 0, 1, 1);
    } cases[] = {
        {"even recording", QSize(640, 360), 0, 6.5, 1},
        {"odd recording, rounded", QSize(643, 357), 25, 9, 1},
        {"odd recording, faded, at the largest deviation", QSize(643, 357), 12, 12, 0.45},
        {"odd recording zoomed in, enlarged", QSize(643, 357), 18, 8, 1, QRectF(0.2, 0.3, 0.55, 0.55)},
    };
    for (const auto& c : cases) {
        const Image source = detailed(c.source);
        FrameLook look = plainLook();
        look.sourceSize = QSizeF(c.source);
        look.frame.cornerRadius = c.cornerRadius;
        look.zoom = c.zoom;
        look.animations.tracks[AnimatablePropertyID::blur] = constantTrack(c.blur);
        look.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(c.opacity);
        const auto fromHalf = blurredHalfLayer(source, look, c.blur, static_cast<float>(c.opacity));
        ASSERT_TRUE(fromHalf.has_value()) << c.name;
        const Image whole = blurredWholeLayer(source, look, c.blur, static_cast<float>(c.opacity));
        std::printf("[  PSNR    ] %s: %.1f dB\n", c.name, psnrOf(*fromHalf, whole));
        for (const int threads : {1, 3, 0}) {
            ImageThreads::setThreadCount(threads);
            KernelPaths::expectSameAsPlain(paths, std::string(c.name) + ", " + std::to_string(threads) + " threads", [&] {
                const Image frame = Compositor(kPipelineCanvas).composeLook(source, look);
                EXPECT_GE(psnrOf(frame, whole), 45) << c.name << ", " << threads << " threads";
                return KernelPaths::bytesOf(frame.qimage());
            });
        }
    }
    ImageThreads::setThreadCount(0);
}

TEST(CompositorPipeline, NonsenseNumbersStillGiveABackgroundFrame)
{
    struct Case { const char* name; void (*spoil)(FrameLook&); };
    const Case cases[] = {
        {"NaN padding", [](FrameLook& l) { l.frame.paddingFraction = std::nan(""); }},
        {"zero source size", [](FrameLook& l) { l.sourceSize = QSizeF(0, 0); }},
        {"zoom far outside", [](FrameLook& l) { l.zoom = QRectF(5, 5, 1e9, 1e9); }},
        {"huge shadow", [](FrameLook& l) { l.frame.shadow = ShadowStyle{RGBAColor::black, 1e12, 0, 1e12, 0.5}; }},
        {"shadow thrown far away", [](FrameLook& l) { l.frame.shadow = ShadowStyle{RGBAColor::black, 10, -1e15, 1e15, 0.5}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compositor compositor(kPipelineCanvas);
        FrameLook look = plainLook();
        c.spoil(look);
        const Image frame = compositor.composeLook(flat(QSize(640, 360), kOrange), look);
        ASSERT_EQ(frame.size(), QSize(640, 360));
        expectColorNear(frame.pixel(0, 0), kTeal, 1);
    }
}

namespace {

// Opaque noise of size, the same for a seed, with one pixel made translucent where asked.
Image opaqueNoise(QSize size, unsigned seed, std::optional<QPoint> translucentAt = std::nullopt)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(q.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xff000000u | (state >> 8);
        }
    }
    if (translucentAt) {
        q.setPixel(*translucentAt, qPremultiply(qRgba(200, 40, 90, 128)));
    }
    return Image(q);
}

bool sameBytes(const Image& a, const Image& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// An opaque recording that covers the whole canvas as it is becomes the canvas itself
// instead of being blended over a background. The same frame through the general pipeline
// (an opacity track holding 1 sends it there and changes nothing else) gives the same
// bytes, for looks with and without what lies under or over it, and for looks just outside
// the shortcut (a translucent pixel, a one-pixel margin, rounded corners, another shape, a
// zoom window shown pixel for pixel). Drawing on the frame never writes to the decoded picture,
// and the frame stays as it was when the decoded picture is written afterwards.
TEST(CompositorPipeline, ARecordingCoveringTheCanvasGivesTheBytesOfTheGeneralPipeline)
{
    const QSize canvas(640, 360);
    struct Case {
        const char* name;
        QSize source;
        std::optional<QPoint> translucentAt;
        std::function<void(FrameLook&)> change;
        std::optional<QPoint> backgroundShowsAt;   // where the teal background must show through
    };
    const Case cases[] = {
        {"plain", canvas, {}, [](FrameLook&) {}, {}},
        {"shadow and blurred extension under it", canvas, {},
         [](FrameLook& look) {
             look.frame.shadow = ShadowStyle::premium;
             look.background = BackgroundStyle{BackgroundStyle::BlurredExtension{20}};
         },
         {}},
        {"graded", canvas, {}, [](FrameLook& look) { look.grade.exposure = 0.5; }, {}},
        {"vignette over it", canvas, {},
         [](FrameLook& look) {
             look.dynamicVignette.isEnabled = true;
             look.dynamicVignette.intensity = 0.6;
         },
         {}},
        {"a translucent pixel", canvas, QPoint(5, 7), [](FrameLook&) {}, QPoint(5, 7)},
        {"a one-pixel margin", canvas, {}, [](FrameLook& look) { look.frame.paddingFraction = 0.003; }, QPoint(0, 0)},
        {"rounded corners", canvas, {}, [](FrameLook& look) { look.frame.cornerRadius = 6; }, QPoint(0, 0)},
        {"another shape", QSize(640, 400), {}, [](FrameLook&) {}, QPoint(0, 0)},
        {"a zoom window pixel for pixel", QSize(1280, 720), {},
         [](FrameLook& look) { look.zoom = QRectF(0.25, 0.25, 0.5, 0.5); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameLook look = plainLook();
        look.sourceSize = QSizeF(c.source);
        look.frame.paddingFraction = 0;
        c.change(look);
        FrameLook general = look;
        general.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(1);

        // Over the recording: a translucent square, as the cursor and overlays draw.
        const auto drawOver = [](Image& frame, const Compositor::FrameGeometry&) {
            Blend::sourceOver(frame, flat(QSize(40, 30), qPremultiply(qRgba(255, 255, 255, 100))), QPoint(300, 160));
        };
        for (const bool over : {false, true}) {
            SCOPED_TRACE(over ? "with a layer over it" : "alone");
            Image source = opaqueNoise(c.source, 3, c.translucentAt);
            const Image untouched = opaqueNoise(c.source, 3, c.translucentAt);
            Compositor fast(kPipelineCanvas);
            Compositor slow(kPipelineCanvas);
            const Image shortcut = over ? fast.composeLook(source, look, drawOver) : fast.composeLook(source, look);
            const Image expected = over ? slow.composeLook(source, general, drawOver) : slow.composeLook(source, general);
            ASSERT_EQ(shortcut.size(), canvas);
            EXPECT_TRUE(sameBytes(shortcut, expected));
            EXPECT_TRUE(sameBytes(source, untouched)) << "the decoded picture was written";
            if (c.backgroundShowsAt) {
                const QPoint p = *c.backgroundShowsAt;
                EXPECT_NE(shortcut.pixel(p.x(), p.y()), source.pixel(p.x(), p.y()));
            }
            // The decoder writes its picture again for a later frame: the composed one stays.
            source.qimage().fill(kBlack);
            EXPECT_TRUE(sameBytes(shortcut, expected)) << "the frame changed with the decoded picture";
        }
    }
}

// The background with the shadow around a frame that stays put is blended once and kept,
// also under an animated recording (which covers nothing for sure). A sequence of frames on
// one compositor (the same look again, then a change of each thing the kept picture depends
// on, then the first look again; each plain, then animated) gives the bytes of a fresh
// compositor running the general pipeline.
TEST(CompositorPipeline, TheKeptShadowedBackgroundFollowsEveryChangeOfBackgroundShadowAndFrame)
{
    struct Step {
        const char* name;
        std::function<void(FrameLook&)> change;
    };
    const Step steps[] = {
        {"first", [](FrameLook&) {}},
        {"the same again", [](FrameLook&) {}},
        {"a zoom within the same frame", [](FrameLook& look) { look.zoom = QRectF(0.1, 0.1, 0.8, 0.8); }},
        {"a lighter shadow", [](FrameLook& look) { look.frame.shadow.opacity = 0.2; }},
        {"another background", [](FrameLook& look) { look.background = solid(qRgb(250, 250, 250)); }},
        {"a moved frame", [](FrameLook& look) { look.frame.paddingFraction = 0.15; }},
        {"larger corners", [](FrameLook& look) { look.frame.cornerRadius = 30; }},
        {"the first again", [](FrameLook&) {}},
    };
    Compositor kept(kPipelineCanvas);
    const Image source = opaqueNoise(QSize(640, 360), 5);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        FrameLook look = plainLook();
        look.frame.cornerRadius = 12;
        look.frame.shadow = ShadowStyle::premium;
        step.change(look);
        FrameLook general = look;
        general.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(1);
        Compositor fresh(kPipelineCanvas);
        const Image expected = fresh.composeLook(source, general);
        const Image frame = kept.composeLook(source, look);
        EXPECT_TRUE(sameBytes(frame, expected));
        // The kept picture is never drawn on: a frame made from it leaves the next one as it was.
        EXPECT_TRUE(sameBytes(kept.composeLook(source, look), frame));
        // Animated: the first keeps a picture for a frame that covers nothing, the second takes it.
        EXPECT_TRUE(sameBytes(kept.composeLook(source, general), expected));
        EXPECT_TRUE(sameBytes(kept.composeLook(source, general), expected));
    }
}

// A recording whose maker says it is opaque (a decoded frame of a movie without alpha) is
// not looked at to find out, and gives the bytes of the same pixels looked at, for each
// look that rests on its being opaque: covering the canvas, inside the padding with the
// background kept around it, blurred in place with rounded corners and a shadow; on a
// fresh compositor and on one that composed the other pictures before. A picture written
// after its maker spoke (one pixel made transparent, one changed) is looked at again: its
// frame is that of the same pixels never said to be opaque.
TEST(CompositorPipeline, ARecordingKnownToBeOpaqueGivesTheBytesOfOneLookedAt)
{
    const QSize size(640, 360);
    const struct {
        const char* name;
        std::function<void(FrameLook&)> change;
    } looks[] = {
        {"covering the canvas", [](FrameLook& look) { look.frame.paddingFraction = 0; }},
        {"inside the padding",
         [](FrameLook& look) {
             look.frame.cornerRadius = 12;
             look.frame.shadow = ShadowStyle::premium;
         }},
        {"blurred in place",
         [](FrameLook& look) {
             look.frame.cornerRadius = 12;
             look.frame.shadow = ShadowStyle::premium;
             look.animations.tracks[AnimatablePropertyID::blur] = constantTrack(3);
         }},
    };
    const QPoint at(100, 60);
    const struct {
        const char* name;
        std::uint32_t pixel;
    } writes[] = {
        {"made transparent", 0},
        {"changed", 0xff204060u},
    };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.name);
        FrameLook look = plainLook();
        l.change(look);
        const Image lookedAt = opaqueNoise(size, 7);
        const Image known = Image::knownOpaque(opaqueNoise(size, 7).qimage());
        ASSERT_TRUE(known.isKnownOpaque());
        Compositor kept(kPipelineCanvas);
        const Image expected = Compositor(kPipelineCanvas).composeLook(lookedAt, look);
        EXPECT_TRUE(sameBytes(kept.composeLook(known, look), expected));
        for (const auto& w : writes) {
            SCOPED_TRACE(w.name);
            Image written = known;
            written.row(at.y())[at.x()] = w.pixel;
            ASSERT_FALSE(written.isKnownOpaque());
            Image writtenLookedAt = opaqueNoise(size, 7);
            writtenLookedAt.row(at.y())[at.x()] = w.pixel;
            const Image frame = kept.composeLook(written, look);
            EXPECT_TRUE(sameBytes(frame, Compositor(kPipelineCanvas).composeLook(writtenLookedAt, look)));
            EXPECT_FALSE(sameBytes(frame, expected)) << "the written pixel shows";
        }
        EXPECT_TRUE(sameBytes(kept.composeLook(known, look), expected)) << "the claim's picture, unwritten";
    }
}

// An opaque recording laid in place is made a row at a time as it is put on the canvas, its
// layer never stored: every frame has the bytes of the general pipeline, which blends the
// whole layer (a fade of 0.999999 sends the frame there and is the same byte factor as
// none), shrunk or unscaled, zoomed, with rounded corners (overlapping on a tiny frame, so
// that nothing is covered for sure), a shadow, odd sizes, frame after frame on one
// compositor, on one thread and all.
TEST(CompositorPipeline, ARecordingLaidInPlaceRowByRowHasTheBytesOfItsWholeLayerBlended)
{
    const struct {
        const char* name;
        QSize source;
        double padding;
        double cornerRadius;
        bool shadow;
        QRectF zoom;
    } frames[] = {
        {"shrunk", QSize(640, 360), 0.1, 0, false, QRectF(0, 0, 1, 1)},
        {"shrunk, rounded, shadowed", QSize(640, 360), 0.1, 18, true, QRectF(0, 0, 1, 1)},
        {"odd sizes, rounded", QSize(643, 357), 0.13, 25, false, QRectF(0, 0, 1, 1)},
        {"unscaled, rounded, the whole canvas", QSize(640, 360), 0, 18, false, QRectF(0, 0, 1, 1)},
        {"zoomed in, shrunk", QSize(1920, 1080), 0.08, 16, true, QRectF(0.2, 0.3, 0.5, 0.5)},
        {"tiny, corners overlapping", QSize(640, 360), 0.45, 40, true, QRectF(0, 0, 1, 1)},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& f : frames) {
            SCOPED_TRACE(testing::Message() << f.name << ", threads " << threads);
            const Image source = opaqueNoise(f.source, 11);
            FrameLook look = plainLook();
            look.sourceSize = QSizeF(f.source);
            look.frame.paddingFraction = f.padding;
            look.frame.cornerRadius = f.cornerRadius;
            look.frame.shadow = f.shadow ? ShadowStyle{RGBAColor::black, 20, 0, 8, 0.5} : ShadowStyle::none;
            look.zoom = f.zoom;
            FrameLook general = look;
            general.animations.tracks[AnimatablePropertyID::opacity] = constantTrack(0.999999);
            const Image expected = Compositor(kPipelineCanvas).composeLook(source, general);
            Compositor compositor(kPipelineCanvas);   // one for the whole run, its kept pictures and all
            for (int frame = 0; frame < 3; ++frame) {
                EXPECT_TRUE(sameBytes(compositor.composeLook(source, look), expected)) << "frame " << frame;
            }
        }
    }
    ImageThreads::setThreadCount(0);
}

// A recording given as pairs of rows made where they are read is placed with the very bytes
// of its stored picture, whether the look reads it a row at a time (shrunk into its place,
// laid or blurred there) or needs it whole, which the compositor then makes; placesFromRows
// says which, on one thread and all.
TEST(CompositorPipeline, ARecordingMadeInRowsIsPlacedAsItsPictureIs)
{
    const QSize frameSize(1280, 720);
    const Image picture(KernelPaths::randomPixels(frameSize, 11, true));
    std::atomic<int> pairsMade{0};
    const AreaShrink::RowPairs rows{frameSize, [&](int j, std::uint32_t* pixels) {
                                        const auto bytes = 4 * static_cast<std::size_t>(frameSize.width());
                                        std::memcpy(pixels, picture.row(j), bytes);
                                        std::memcpy(pixels + frameSize.width(), picture.row(j + 1), bytes);
                                        pairsMade += 1;
                                    }};
    struct Case {
        const char* name;
        std::function<void(FrameLook&)> change;
        bool inRows;
    };
    const Case cases[] = {
        {"laid inside the padding", [](FrameLook&) {}, true},
        {"the standard frame: corners and shadow", [](FrameLook& l) { l.frame = FrameStyle::standard(); }, true},
        {"zoomed to a window at odd rows",
         [](FrameLook& l) { l.zoom = QRectF(0.1 + 1.0 / 1280, 0.2 + 1.0 / 720, 0.7, 0.7); }, true},
        {"blurred a little", [](FrameLook& l) { l.animations.tracks[AnimatablePropertyID::blur] = constantTrack(2); }, true},
        {"blurred from half its place",
         [](FrameLook& l) { l.animations.tracks[AnimatablePropertyID::blur] = constantTrack(9); }, true},
        {"no recording", [](FrameLook& l) { l.hasRecording = false; }, true},
        {"graded", [](FrameLook& l) { l.grade.exposure = 0.5; }, false},
        {"on its blurred extension", [](FrameLook& l) { l.background = BackgroundStyle{BackgroundStyle::BlurredExtension{30}}; }, false},
        {"covering the canvas", [](FrameLook& l) { l.frame.paddingFraction = 0; }, false},
        {"tilted", [](FrameLook& l) { l.frame.perspective = PerspectiveStyle{true, 0.4, 0.2, 0.35}; }, false},
        {"moved", [](FrameLook& l) { l.animations.tracks[AnimatablePropertyID::scale] = constantTrack(0.8); }, false},
        {"enlarged", [](FrameLook& l) { l.zoom = QRectF(0.2, 0.2, 0.3, 0.3); }, false},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (threads == 1 ? ", one thread" : ", every thread"));
            FrameLook look = plainLook();
            look.sourceSize = QSizeF(frameSize);
            c.change(look);
            Compositor fromPicture(kPipelineCanvas);
            Compositor fromRows(kPipelineCanvas);
            EXPECT_EQ(fromRows.placesFromRows(look, frameSize), c.inRows);
            const Compositor::Placed expected = fromPicture.placeRecording(picture, look);
            pairsMade = 0;
            const Compositor::Placed placed = fromRows.placeRecording(rows, look);
            EXPECT_EQ(placed.canvas.qimage(), expected.canvas.qimage());
            EXPECT_EQ(placed.geometry.has_value(), expected.geometry.has_value());
            if (threads == 1 && c.inRows) {
                // Only the rows of the window are made, each pair once.
                EXPECT_LE(pairsMade.load(), (static_cast<int>(look.zoom.height() * frameSize.height()) + 3) / 2);
            }
        }
    }
    ImageThreads::setThreadCount(0);
}
