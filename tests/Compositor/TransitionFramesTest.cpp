#include "Compositor/TransitionFrames.h"

#include "Compositor/Probes.h"
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ImageSpace.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

constexpr QRgb kRed = 0xffff0000;   // the outgoing frame
constexpr QRgb kBlue = 0xff0000ff;  // the incoming frame
const QSize kTransitionCanvas(400, 200);

// Every pixel different from its neighbours, opaque.
Image pattern(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (x + y * 5) % 256, (x * y) % 256));
        }
    }
    return Image(picture);
}

} // namespace

TEST(TransitionFrames, KindsAtTheirProbes)
{
    const Image prev = flat(kTransitionCanvas, kRed);
    const Image curr = flat(kTransitionCanvas, kBlue);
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
        ASSERT_EQ(frame.size(), kTransitionCanvas);
        expectColorNear(frame.pixel(c.probe.x(), c.probe.y()), c.color, 6);
    }
}

TEST(TransitionFrames, IrisMaskReachesTheCorners)
{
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
                const Image expected = in ? Blend::blendWithMask(curr, prev, mask) : Blend::blendWithMask(prev, curr, mask);
                const TransitionKind kind = in ? TransitionKind::irisIn : TransitionKind::irisOut;
                EXPECT_EQ(TransitionFrames::composeTransitionFrame(prev, curr, kind, p, canvas).qimage(), expected.qimage());
            }
        }
    }
}

// A wipe's mask is the band drawn white on black over the whole canvas and blurred (6):
// drawn and blurred as one line and repeated, the frame keeps every byte.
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
                painter.fillRect(ImageSpace::flip(wipe.band, h), Qt::white);
            }
            const Image expected = Blend::blendWithMask(curr, prev, Blur::gaussian(mask, 6, Blur::Edges::clamp));
            EXPECT_EQ(TransitionFrames::composeTransitionFrame(prev, curr, wipe.kind, p, canvas).qimage(),
                      expected.qimage());
        }
    }
}
