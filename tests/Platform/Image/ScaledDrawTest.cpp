#include "Platform/Image/ScaledDraw.h"

#include "Platform/Image/Transform.h"
#include "Support/ProcessorFeatures.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Every pixel unlike its neighbours; a band of translucent ones, premultiplied.
Image pattern(QSize size)
{
    Image image = Image::transparent(size);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t a = (x > size.width() / 3 && x < size.width() / 2) ? (x * 11 + y * 3) % 256 : 255;
            const std::uint32_t r = (x * 7 + y) % 256 * a / 255;
            const std::uint32_t g = (x + y * 5) % 256 * a / 255;
            const std::uint32_t b = (x * y) % 256 * a / 255;
            image.row(y)[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return image;
}

QTransform scaledAbout(QPointF centre, double scale)
{
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * QTransform::fromScale(scale, scale) *
           QTransform::fromTranslate(centre.x(), centre.y());
}

} // namespace

// Scales from a tenth to almost one, about the centre and off it, on canvases even,
// odd, tiny and wider than the painter samples at once: the bytes are the painter's. Below
// a half they are drawn here only where the processor has AVX-512.
TEST(ScaledDraw, DrawsWhatThePainterDraws)
{
    const struct {
        QSize image;
        QSize canvas;
        QPointF centre;  // of the scale, in canvas pixels
    } layouts[] = {
        {{1920, 1080}, {1920, 1080}, {960, 540}},
        {{333, 211}, {333, 211}, {166.5, 105.5}},
        {{333, 211}, {401, 260}, {130.25, 97.75}},
        {{2300, 40}, {2300, 40}, {1150, 20}},
        {{7, 5}, {7, 5}, {3.5, 2.5}},
        {{1, 1}, {1, 1}, {0.5, 0.5}},
    };
    const double scales[] = {0.11, 0.1729, 0.25, 0.3333, 0.4999, 0.5,  0.5000001,
                             0.5123, 0.6180339887, 0.75, 0.9, 0.999, 0.99999};
    for (const auto& layout : layouts) {
        const Image top = pattern(layout.image);
        for (const double scale : scales) {
            SCOPED_TRACE(testing::Message() << layout.image.width() << "x" << layout.image.height() << " on "
                                            << layout.canvas.width() << "x" << layout.canvas.height() << ", scale "
                                            << scale);
            const QTransform transform = scaledAbout(layout.centre, scale);
            Image painted = Image::transparent(layout.canvas);
            Transform::drawTransformed(painted, top, transform);
            Image drawn = Image::transparent(layout.canvas);
            const bool drawnHere = scale >= 0.5 || ProcessorFeatures::hasAvx512();
            ASSERT_EQ(ScaledDraw::drawOntoClear(drawn, top, transform), drawnHere);
            ASSERT_EQ(drawn.qimage(), (drawnHere ? painted : Image::transparent(layout.canvas)).qimage());
        }
    }
}

// What it does not work out, it leaves undrawn for the painter.
TEST(ScaledDraw, DeclinesOtherTransforms)
{
    const Image top = pattern({64, 48});
    QTransform turned;
    turned.rotate(10);
    const struct {
        const char* name;
        QTransform transform;
    } cases[] = {
        {"too small for the painter's fixed point", scaledAbout({32, 24}, 0.005)},
        {"larger than the canvas", scaledAbout({32, 24}, 1.2)},
        {"reaching past the canvas", QTransform::fromScale(0.75, 0.75) * QTransform::fromTranslate(-5, 2)},
        {"unlike scales across and down", QTransform::fromScale(0.7, 0.8)},
        {"a turn", turned},
        {"a move alone", QTransform::fromTranslate(3.5, 2)},
        {"a mirror", QTransform::fromScale(-0.75, -0.75) * QTransform::fromTranslate(60, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image canvas = Image::transparent({64, 48});
        EXPECT_FALSE(ScaledDraw::drawOntoClear(canvas, top, c.transform));
        EXPECT_EQ(canvas.qimage(), Image::transparent({64, 48}).qimage());
    }
}

// Each processor path (plain, AVX2, AVX-512) draws the plain path's bytes wherever the plain
// path draws (scales from a half up, and below where the processor has AVX-512), on even,
// odd and tiny canvases.
TEST(ScaledDraw, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    const struct {
        QSize image;
        QSize canvas;
        QPointF centre;
    } layouts[] = {
        {{333, 211}, {333, 211}, {166.5, 105.5}},
        {{333, 211}, {401, 260}, {130.25, 97.75}},
        {{640, 360}, {640, 360}, {300, 170}},
        {{7, 5}, {7, 5}, {3.5, 2.5}},
    };
    std::vector<double> scales{0.5, 0.5123, 0.6180339887, 0.75, 0.999};
    if (ProcessorFeatures::offers(Path::avx512)) {
        scales.insert(scales.end(), {0.11, 0.27, 0.3333, 0.4999});
    }
    for (const auto& layout : layouts) {
        const Image top = pattern(layout.image);
        for (const double scale : scales) {
            const QTransform transform = scaledAbout(layout.centre, scale);
            const std::string what = std::to_string(layout.image.width()) + "x" +
                                     std::to_string(layout.image.height()) + " at scale " + std::to_string(scale);
            KernelPaths::expectSameAsPlain(paths, what, [&] {
                Image drawn = Image::transparent(layout.canvas);
                EXPECT_TRUE(ScaledDraw::drawOntoClear(drawn, top, transform)) << what;
                return KernelPaths::bytesOf(drawn.qimage());
            });
        }
    }
}
