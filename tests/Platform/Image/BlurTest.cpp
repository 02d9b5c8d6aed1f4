#include "Platform/Image/Blur.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>

namespace {

// Left half black, right half white, opaque.
Image stepEdge(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            q.setPixel(x, y, x < size.width() / 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
    }
    return Image(q);
}

} // namespace

// A blurred step is the normal distribution's integral; the pyramid path for large
// deviations must stay close to it.
TEST(Blur, StepEdgeFollowsTheGaussianProfileForSmallAndLargeDeviations)
{
    for (const double sigma : {2.0, 5.0, 12.0, 40.0}) {
        SCOPED_TRACE(sigma);
        const Image step = stepEdge(QSize(800, 40));
        const Image blurred = Blur::gaussian(step, sigma, Blur::Edges::clamp);
        for (const double offset : {-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 2.0}) {
            const int x = 400 + static_cast<int>(std::lround(offset * sigma));
            const double expected = 255 * 0.5 * std::erfc(-((x + 0.5 - 400) / sigma) / std::sqrt(2.0));
            EXPECT_NEAR(qRed(blurred.pixel(x, 20)), expected, 8) << "x " << x;
        }
    }
}

TEST(Blur, ClampedEdgesKeepAFlatPictureFlatWhileTransparentEdgesFade)
{
    const Image flat = Image::filled(QSize(200, 120), PremultipliedColor::fromStraight(0.8, 0.4, 0.2, 1));
    for (const double sigma : {10.0, 60.0}) {
        SCOPED_TRACE(sigma);
        const Image clamped = Blur::gaussian(flat, sigma, Blur::Edges::clamp);
        for (const QPoint p : {QPoint(0, 0), QPoint(199, 119), QPoint(100, 0), QPoint(100, 60)}) {
            EXPECT_NEAR(qRed(clamped.pixel(p.x(), p.y())), 204, 2);
            EXPECT_NEAR(qAlpha(clamped.pixel(p.x(), p.y())), 255, 1);
        }
        const Image faded = Blur::gaussian(flat, sigma, Blur::Edges::transparent);
        EXPECT_LT(qAlpha(faded.pixel(0, 0)), 100);
        EXPECT_GT(qAlpha(faded.pixel(100, 60)), qAlpha(faded.pixel(0, 60)));
    }
}

TEST(Blur, ZeroDeviationAndNullImagesPassThrough)
{
    const Image step = stepEdge(QSize(10, 10));
    EXPECT_EQ(Blur::gaussian(step, 0, Blur::Edges::clamp).qimage(), step.qimage());
    EXPECT_TRUE(Blur::gaussian(Image(), 5, Blur::Edges::clamp).isNull());
}
