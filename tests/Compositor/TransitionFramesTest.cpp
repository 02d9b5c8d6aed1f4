/*
 * Checks composed transition frames byte for byte against frames rebuilt here by drawing whole
 * canvases. Reference::frame makes the expected picture: it limits the progress, fits both input
 * frames to the canvas, then goes by kind to slide, wiped, iris, zoomed or a dissolve. One test
 * runs it over a grid of sizes, kinds and progresses, and two others build the iris and wipe masks
 * without it. Probes on flat red and blue frames check known colours, so a mistake shared with the
 * reference can still show. Slide shifts and wipe bands have y pointing up and are turned over
 * just before drawing, because image rows run downwards.
 */
#include "Compositor/TransitionFrames.h"

#include "Compositor/Probes.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/Transform.h"
#include "TestSupport/BlurredByRows.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// Blur::gaussian(image, sigma, clamp) made at full size, without halving.
Image directlyBlurred(const Image& image, double sigma)
{
    return blurredByRows(image, Blur::GaussianRows(sigma));
}

constexpr QRgb kRed = 0xffff0000;   // the outgoing frame
constexpr QRgb kBlue = 0xff0000ff;  // the incoming frame
// A quarter of the width and half of the height are both 100 pixels, so the edges in the probe
// cases are easy to work out by hand.
const QSize kTransitionCanvas(400, 200);

// Every pixel different from its neighbours, opaque.
Image pattern(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // qRgb sets alpha to 255, so straight and premultiplied values are the same here.
            // Pixel (40, 10) gets red 290 % 256 = 34, green 90 and blue 400 % 256 = 144.
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (x + y * 5) % 256, (x * y) % 256));
        }
    }
    return Image(picture);
}

// Opaque, but for a band of translucent pixels down the middle.
Image patternWithTranslucentBand(QSize size)
{
    Image picture = pattern(size);
    for (int y = 0; y < size.height(); ++y) {
        // The bounds are whole-number divisions: a width of 333 gives columns 133 to 198, and a
        // width of 1 gives none, so that picture stays opaque.
        for (int x = size.width() * 2 / 5; x < size.width() * 3 / 5; ++x) {
            const int a = (x * 11 + y * 3) % 256;
            const QRgb p = picture.pixel(x, y);
            // The row holds premultiplied pixels, so each colour channel is scaled by a and cannot
            // exceed it: red 200 with a = 102 is stored as 80. p was read while the pixel was
            // still opaque, so the scaling happens just once.
            picture.row(y)[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    return picture;
}

// The frames made the plain way: every layer a whole canvas, masks drawn and blurred over
// all of it, blended everywhere.
namespace Reference {

// Raises each side to at least one pixel, so a 0x50 canvas still gives a 1x50 image to draw on.
QSize maskSize(QSize canvas)
{
    return {std::max(canvas.width(), 1), std::max(canvas.height(), 1)};
}

// Returns an image of the canvas's own size as it is. Any other is laid over transparent ground,
// and a null one leaves that ground empty, so the layers that follow have the size given by
// maskSize.
Image fitted(const Image& image, QSize canvas)
{
    if (!image.isNull() && image.size() == canvas) {
        return image;
    }
    Image result = Image::transparent(maskSize(canvas));
    if (!image.isNull()) {
        Blend::sourceOver(result, image);
    }
    return result;
}

// The pixel is written as stored, without premultiplying. The callers pass opaque colours, for
// which both forms are equal.
Image solid(QSize canvas, QRgb pixel)
{
    Image image = Image::transparent(maskSize(canvas));
    image.qimage().fill(pixel);
    return image;
}

// Shifts have y upwards, hence the minus signs on y: a shift of {0, 50} moves a layer 50 rows
// towards the top. The upper layer is drawn second and covers the lower one where they meet, and
// pixels that neither reaches stay transparent.
Image slide(const Image& lower, QPointF lowerShift, const Image& upper, QPointF upperShift, QSize canvas)
{
    Image frame = Image::transparent(maskSize(canvas));
    Transform::drawTransformed(frame, lower, QTransform::fromTranslate(lowerShift.x(), -lowerShift.y()));
    Transform::drawTransformed(frame, upper, QTransform::fromTranslate(upperShift.x(), -upperShift.y()));
    return frame;
}

// The wipe's band drawn and blurred as one line across the canvas, repeated.
Image wiped(const Image& inside, const Image& outside, QSize canvas, const QRectF& band)
{
    const QSize size = maskSize(canvas);
    // A band as tall as the canvas varies along x alone, so one row describes it; otherwise one
    // column does. The vertical wipes at p = 1 also take the row form, which on a canvas with some
    // width is white from end to end, the same as the column would be.
    const bool acrossRows = band.top() <= 0 && band.bottom() >= size.height();
    Image line = solid(acrossRows ? QSize(size.width(), 1) : QSize(1, size.height()), 0xff000000);
    {
        const QRectF flipped = ImageSpace::flip(band, size.height());
        // The inner block ends the painter before the line is blurred and replaced.
        QPainter painter(&line.qimage());
        painter.fillRect(acrossRows ? QRectF(flipped.left(), 0, flipped.width(), 1)
                                    : QRectF(0, flipped.top(), 1, flipped.height()),
                         Qt::white);
    }
    // Across the strip's one-pixel side, clamping finds the same pixel again, so the blur acts
    // along the line only. That is why it can stand for the blur of the whole band.
    line = Blur::gaussian(line, 6, Blur::Edges::clamp);
    Image mask = Image::transparent(size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            mask.row(y)[x] = acrossRows ? line.pixel(x, 0) : line.pixel(0, y);
        }
    }
    // White in the mask shows the first image and black the second, with the blurred edge mixing
    // them.
    return Blend::blendWithMask(inside, outside, mask);
}

// Mixes through an antialiased white disc on black, softened by the blur. The centre is taken from
// the canvas itself, so an odd width such as 333 puts it at 166.5, between whole coordinates.
Image iris(const Image& inside, const Image& outside, QSize canvas, double radius)
{
    Image disc = solid(canvas, 0xff000000);
    {
        QPainter painter(&disc.qimage());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(canvas.width() / 2.0, canvas.height() / 2.0), radius, radius);
    }
    return Blend::blendWithMask(inside, outside, Blur::gaussian(disc, 8, Blur::Edges::clamp));
}

// lower is taken by value because the scaled picture is drawn into it and it is then returned.
Image zoomed(Image lower, const Image& upper, double scale, QSize canvas)
{
    const double cx = canvas.width() / 2.0;
    const double cy = canvas.height() / 2.0;
    Image scaled = Image::transparent(maskSize(canvas));
    // QTransform products apply from left to right: the centre moves to the origin, the picture is
    // scaled, and the centre moves back. On 400x200 at scale 0.5 the corner (0, 0) goes to (-200,
    // -100), then (-100, -50), then (100, 50).
    Transform::drawTransformed(scaled, upper,
                               QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(scale, scale) *
                                   QTransform::fromTranslate(cx, cy));
    Blend::sourceOver(lower, scaled);
    return lower;
}

// Builds the expected frame for one kind. The arithmetic stays in double, and amount narrows the
// result to float only when it is handed to a dissolve.
Image frame(const Image& previous, const Image& current, TransitionKind kind, double progress, QSize canvas)
{
    // NaN is tested first because std::clamp would hand it back unchanged: its comparisons with
    // NaN are false.
    const double p = std::isnan(progress) ? 0 : std::clamp(progress, 0.0, 1.0);
    const Image prev = fitted(previous, canvas);
    const Image curr = fitted(current, canvas);
    const double w = canvas.width();
    const double h = canvas.height();
    const auto amount = [](double t) { return static_cast<float>(t); };
    // The first half goes from prev to the plain colour and the second from that colour to curr.
    // At p = 0.5 the amount is 1, which is the plain colour alone, and p = 0.75 is half way from
    // it to curr.
    const auto fadeThrough = [&](QRgb color) {
        const Image plain = solid(canvas, color);
        return p <= 0.5 ? Blend::dissolve(prev, plain, amount(2 * p)) : Blend::dissolve(plain, curr, amount(2 * (p - 0.5)));
    };
    // Half the diagonal is the distance from centre to corner, so the full circle just reaches the
    // corners: about 223.6 on 400x200.
    const double irisRadius = std::hypot(w, h) / 2;
    switch (kind) {
    case TransitionKind::none:
        return p < 0.5 ? prev : curr;
    case TransitionKind::crossDissolve:
        return Blend::dissolve(prev, curr, amount(p));
    case TransitionKind::fade:
        return fadeThrough(0xff000000);
    case TransitionKind::fadeToWhite:
        return fadeThrough(0xffffffff);
    case TransitionKind::slideLeft:
        // In each slide the two shifts differ by one whole canvas side, so the layers stay edge to
        // edge. With p = 0.25 and a width of 400, prev moves by -100 and curr starts at 300.
        return slide(prev, {-p * w, 0}, curr, {(1 - p) * w, 0}, canvas);
    case TransitionKind::slideRight:
        return slide(prev, {p * w, 0}, curr, {-(1 - p) * w, 0}, canvas);
    case TransitionKind::slideUp:
        return slide(prev, {0, p * h}, curr, {0, -(1 - p) * h}, canvas);
    case TransitionKind::slideDown:
        return slide(prev, {0, -p * h}, curr, {0, (1 - p) * h}, canvas);
    case TransitionKind::wipeRight:
        // The wipes reveal curr inside the band. Its y runs upwards, so wipeDown's band, which
        // starts at y = 0, grows from the bottom of the picture.
        return wiped(curr, prev, canvas, QRectF(0, 0, p * w, h));
    case TransitionKind::wipeLeft:
        return wiped(curr, prev, canvas, QRectF((1 - p) * w, 0, p * w, h));
    case TransitionKind::wipeDown:
        return wiped(curr, prev, canvas, QRectF(0, 0, w, p * h));
    case TransitionKind::wipeUp:
        return wiped(curr, prev, canvas, QRectF(0, (1 - p) * h, w, p * h));
    case TransitionKind::irisIn:
        return iris(curr, prev, canvas, p * irisRadius);
    case TransitionKind::irisOut:
        // irisOut swaps the roles: prev is inside a disc that shrinks as p grows.
        return iris(prev, curr, canvas, (1 - p) * irisRadius);
    case TransitionKind::zoomIn:
        // The old frame darkens towards black by at most 0.4 while curr grows. The floor of 0.001
        // keeps the scale above zero, where the transform would have no inverse.
        return zoomed(Blend::dissolve(prev, solid(canvas, 0xff000000), amount(0.4 * p)), curr, std::max(p, 0.001),
                      canvas);
    case TransitionKind::zoomOut:
        return zoomed(curr, prev, std::max(1 - p, 0.001), canvas);
    }
    // Reached only by a value that matches none of the listed kinds.
    return curr;
}

} // namespace Reference

} // namespace

// However a frame is made, it has the bytes of the plain whole-canvas route: every kind,
// progresses at and near the ends, canvases even, odd, tiny and unlike the frames' size.
TEST(TransitionFrames, FramesMatchTheWholeCanvasRoute)
{
    const TransitionKind kinds[] = {
        TransitionKind::none,      TransitionKind::crossDissolve, TransitionKind::fade,      TransitionKind::fadeToWhite,
        TransitionKind::slideLeft, TransitionKind::slideRight,    TransitionKind::slideUp,   TransitionKind::slideDown,
        TransitionKind::wipeRight, TransitionKind::wipeLeft,      TransitionKind::wipeDown,  TransitionKind::wipeUp,
        TransitionKind::irisIn,    TransitionKind::irisOut,       TransitionKind::zoomIn,    TransitionKind::zoomOut,
    };
    const double progresses[] = {0, 1e-4, 0.23, 0.37, 0.5, 0.61, 0.77, 0.9999, 1, std::nan("")};
    // The last entry has a canvas of width 0, for which both routes must agree on a frame one
    // pixel wide.
    const struct {
        QSize frames;
        QSize canvas;
    } sizes[] = {
        {{1920, 1080}, {1920, 1080}},
        {{333, 211}, {333, 211}},
        {{1, 1}, {1, 1}},
        {{400, 300}, {333, 211}},  // frames larger than the canvas
        {{300, 200}, {402, 258}},  // and smaller
        {{64, 50}, {0, 50}},
    };
    for (const auto& size : sizes) {
        // Both frames translucent in places, the one drawn on top as much as the other.
        const Image prev = patternWithTranslucentBand(size.frames);
        // Mirroring both ways keeps the translucent band in the middle, so the bands of the two
        // frames overlap where the frames lie on each other.
        const Image curr(prev.qimage().mirrored(true, true));
        for (const TransitionKind kind : kinds) {
            for (const double p : progresses) {
                SCOPED_TRACE(testing::Message() << "canvas " << size.canvas.width() << "x" << size.canvas.height()
                                                << ", frames " << size.frames.width() << "x" << size.frames.height()
                                                << ", kind " << static_cast<int>(kind) << ", progress " << p);
                // ASSERT stops at the first mismatch among the 960 combinations, and the trace
                // names the one that failed.
                ASSERT_EQ(TransitionFrames::composeTransitionFrame(prev, curr, kind, p, size.canvas).qimage(),
                          Reference::frame(prev, curr, kind, p, size.canvas).qimage());
            }
        }
    }
}

TEST(TransitionFrames, KindsAtTheirProbes)
{
    const Image prev = flat(kTransitionCanvas, kRed);
    const Image curr = flat(kTransitionCanvas, kBlue);
    // Most probes sit far from a moving edge, so the soft borders do not reach them: wipeRight at
    // 0.5 has its edge at x = 200 and is read at 50 and 350. For zoomIn at 0.5 the old red is
    // darkened by 0.4 * 0.5 = 0.2, and 255 * 0.8 gives 204.
    const struct {
        const char* name;
        TransitionKind kind;
        double progress;
        QPoint probe;
        QRgb color;
    } cases[] = {
        {"cut before the midpoint", TransitionKind::none, 0.49, {200, 100}, kRed},
        {"cut at the midpoint", TransitionKind::none, 0.5, {200, 100}, kBlue},
        {"dissolve half way", TransitionKind::crossDissolve, 0.5, {200, 100}, qRgb(128, 0, 128)},
        {"progress below 0 is 0", TransitionKind::crossDissolve, -0.3, {200, 100}, kRed},
        {"progress above 1 is 1", TransitionKind::crossDissolve, 1.7, {200, 100}, kBlue},
        {"fade is black at its middle", TransitionKind::fade, 0.5, {200, 100}, 0xff000000},
        {"fade to white", TransitionKind::fadeToWhite, 0.5, {200, 100}, 0xffffffff},
        {"slide left: right quarter is the new frame", TransitionKind::slideLeft, 0.25, {350, 100}, kBlue},
        {"slide left: the rest the old", TransitionKind::slideLeft, 0.25, {250, 100}, kRed},
        {"slide right: enters from the left", TransitionKind::slideRight, 0.25, {50, 100}, kBlue},
        {"slide up: enters from the bottom", TransitionKind::slideUp, 0.25, {200, 190}, kBlue},
        {"slide down: enters from the top", TransitionKind::slideDown, 0.25, {200, 10}, kBlue},
        {"wipe right: revealed from the left", TransitionKind::wipeRight, 0.5, {50, 100}, kBlue},
        {"wipe right: not yet on the right", TransitionKind::wipeRight, 0.5, {350, 100}, kRed},
        {"wipe left: revealed from the right", TransitionKind::wipeLeft, 0.5, {350, 100}, kBlue},
        {"wipe down: revealed from the bottom", TransitionKind::wipeDown, 0.5, {200, 180}, kBlue},
        {"wipe up: revealed from the top", TransitionKind::wipeUp, 0.5, {200, 20}, kBlue},
        {"iris in at 0: all old", TransitionKind::irisIn, 0, {200, 100}, kRed},
        {"iris in half way: centre new", TransitionKind::irisIn, 0.5, {200, 100}, kBlue},
        {"iris in half way: corner old", TransitionKind::irisIn, 0.5, {2, 2}, kRed},
        {"iris out half way: centre old", TransitionKind::irisOut, 0.5, {200, 100}, kRed},
        {"zoom in at 1 covers the canvas", TransitionKind::zoomIn, 1, {5, 5}, kBlue},
        {"zoom in half way: corner is the darkened old", TransitionKind::zoomIn, 0.5, {5, 5}, qRgb(204, 0, 0)},
        {"zoom out half way: corner is the new", TransitionKind::zoomOut, 0.5, {5, 5}, kBlue},
        {"zoom out half way: centre the old", TransitionKind::zoomOut, 0.5, {200, 100}, kRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image frame = TransitionFrames::composeTransitionFrame(prev, curr, c.kind, c.progress, kTransitionCanvas);
        // Checked before the pixel is read, since the probes are valid positions only in a frame
        // of this size.
        ASSERT_EQ(frame.size(), kTransitionCanvas);
        expectColorNear(frame.pixel(c.probe.x(), c.probe.y()), c.color, 6);
    }
}

TEST(TransitionFrames, IrisMaskReachesTheCorners)
{
    // This radius takes the circle through the corners, where the blur mixes in black from outside
    // the disc; the centre is far enough inside to stay fully white.
    const Image full = TransitionFrames::makeIrisMask(kTransitionCanvas, std::hypot(400, 200) / 2);
    EXPECT_GT(qRed(full.pixel(0, 0)), 60);  // the soft edge reaches the corner
    EXPECT_EQ(qRed(full.pixel(200, 100)), 255);
    const Image thin = TransitionFrames::makeIrisMask(QSize(0, 50), 10);
    EXPECT_EQ(thin.size(), QSize(1, 50));
}

// The iris mixes through its disc drawn white on black over the canvas and blurred (8),
// byte for byte, whichever way its mask is made.
TEST(TransitionFrames, IrisesMixThroughTheWholeBlurredDisc)
{
    for (const QSize canvas : {QSize(301, 167), QSize(1920, 1080)}) {
        const Image prev = pattern(canvas);
        const Image curr = flat(canvas, kBlue);
        const double reach = std::hypot(canvas.width(), canvas.height()) / 2;
        // 0 gives irisIn an empty disc and 1 does the same for irisOut. At 0.013 the radius on
        // 301x167 is about 2.2 pixels, smaller than the blur's sigma of 8.
        for (const double p : {0.0, 0.013, 0.37, 1.0}) {
            for (const bool in : {true, false}) {
                SCOPED_TRACE(testing::Message() << canvas.width() << "x" << canvas.height() << (in ? " in" : " out")
                                                << ", progress " << p);
                Image disc = flat(canvas, 0xff000000);
                {
                    QPainter painter(&disc.qimage());
                    painter.setRenderHint(QPainter::Antialiasing);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(Qt::white);
                    painter.drawEllipse(QPointF(canvas.width() / 2.0, canvas.height() / 2.0), (in ? p : 1 - p) * reach,
                                        (in ? p : 1 - p) * reach);
                }
                const Image mask = Blur::gaussian(disc, 8, Blur::Edges::clamp);
                // The frame shown inside the disc comes first: the new one when opening, the old
                // one when closing.
                const Image expected = in ? Blend::blendWithMask(curr, prev, mask) : Blend::blendWithMask(prev, curr, mask);
                const TransitionKind kind = in ? TransitionKind::irisIn : TransitionKind::irisOut;
                EXPECT_EQ(TransitionFrames::composeTransitionFrame(prev, curr, kind, p, canvas).qimage(), expected.qimage());
            }
        }
    }
}

// A wipe's mask is the band drawn white on black over the whole canvas and blurred (6) at
// full size: drawn and blurred as one line (too thin to halve) and repeated, the frame keeps
// every byte of that blur.
TEST(TransitionFrames, WipesMixThroughTheWholeBlurredBand)
{
    const QSize canvas(301, 167);
    const Image prev = pattern(canvas);
    const Image curr = flat(canvas, kBlue);
    const double w = canvas.width(), h = canvas.height();
    for (const double p : {0.0, 0.013, 0.37, 0.5, 0.991, 1.0}) {
        const struct {
            TransitionKind kind;
            QRectF band;  // image space
        } wipes[] = {
            {TransitionKind::wipeRight, QRectF(0, 0, p * w, h)},
            {TransitionKind::wipeLeft, QRectF((1 - p) * w, 0, p * w, h)},
            {TransitionKind::wipeDown, QRectF(0, 0, w, p * h)},
            {TransitionKind::wipeUp, QRectF(0, (1 - p) * h, w, p * h)},
        };
        for (const auto& wipe : wipes) {
            SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(wipe.kind) << ", progress " << p);
            Image mask = Image::filled(canvas, PremultipliedColor{0, 0, 0, 1});
            {
                QPainter painter(&mask.qimage());
                // The flip turns the y-up band into rows: for wipeDown at p = 0.37 and h = 167,
                // the band from 0 to 61.79 becomes 105.21 to 167. No antialiasing is asked for,
                // just as in the drawing of the single line.
                painter.fillRect(ImageSpace::flip(wipe.band, h), Qt::white);
            }
            // The whole mask is blurred without halving, because the line it is compared with is
            // never halved either.
            const Image expected = Blend::blendWithMask(curr, prev, directlyBlurred(mask, 6));
            EXPECT_EQ(TransitionFrames::composeTransitionFrame(prev, curr, wipe.kind, p, canvas).qimage(),
                      expected.qimage());
        }
    }
}
