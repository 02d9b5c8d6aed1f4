#include "Platform/Image/Blur.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearPlan.h"
#include "TestSupport/BlurredByRows.h"
#include "TestSupport/KernelPaths.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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

namespace {

// Noise with every fourth pixel translucent (premultiplied) and a white block, which
// gives the largest sums.
Image blurSample(QSize size, std::uint32_t seed)
{
    Image image = Generators::noise(size, seed);
    image.detach();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            std::uint32_t& p = image.row(y)[x];
            if (x < size.width() / 3 && y < size.height() / 3) {
                p = 0xffffffffu;
            } else if ((x + y) % 4 == 0) {
                const std::uint32_t a = (p >> 24) & 0xffu;
                const auto scaled = [&](int shift) { return (((p >> shift) & 0xffu) * a / 255) << shift; };
                p = (a << 24) | scaled(16) | scaled(8) | scaled(0);
            }
        }
    }
    return image;
}

} // namespace

// Streaming rows (the film look's glow) must equal the whole-picture blur byte for byte,
// at the edges too, and in pictures smaller than the blur's reach.
TEST(Blur, RowByRowGaussianEqualsTheWholePictureBlur)
{
    for (const QSize size : {QSize(97, 61), QSize(240, 3), QSize(5, 40), QSize(17, 9), QSize(1, 1)}) {
        for (const double sigma : {0.2, 0.5, 1.0, 1.875, 2.8125, 3.0}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " sigma " << sigma);
            const Blur::GaussianRows rows(sigma);
            ASSERT_TRUE(rows.isValid());
            EXPECT_EQ(rows.reach(), static_cast<int>(std::ceil(3 * sigma)));
            const Image picture = blurSample(size, 11 + static_cast<std::uint32_t>(10 * sigma));
            EXPECT_EQ(blurredByRows(picture, rows).qimage(), Blur::gaussian(picture, sigma, Blur::Edges::clamp).qimage());
        }
    }
    // Above 3 the whole-picture blur works on a reduced copy, which rows do not follow; above
    // 6 they have no weights.
    for (const double sigma : {0.0, -1.0, 6.01, 40.0, std::nan("")}) {
        EXPECT_FALSE(Blur::GaussianRows(sigma).isValid()) << sigma;
    }
}

namespace {

// FNV-1a over the pixel bytes, row by row.
std::uint64_t pixelHash(const Image& image)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.row(y));
        for (int i = 0; i < 4 * image.width(); ++i) {
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        }
    }
    return hash;
}

} // namespace

// Every byte of blurs on both roads (direct and halved, then enlarged to twice or any
// size), at both edges, as OpenCV's Gaussian and resizing made them: pictures, shadows and
// masks stay what they were.
TEST(Blur, GaussianBytesStayPinned)
{
    const struct {
        QSize size;
        double sigma;
        Blur::Edges edges;
        std::uint32_t seed;
        std::uint64_t hash;
    } cases[] = {
        {QSize(1922, 1082), 8, Blur::Edges::clamp, 3u, 0x94825f405dc52a68ull},
        {QSize(202, 98), 10.3, Blur::Edges::transparent, 4u, 0x3db40ea188002190ull},
        {QSize(26, 20), 8, Blur::Edges::clamp, 5u, 0x719df092762fa30bull},
        {QSize(640, 360), 24, Blur::Edges::clamp, 6u, 0xc935d6ed93f2aef0ull},
        {QSize(97, 61), 4.4, Blur::Edges::transparent, 7u, 0x0a9e678361a9df90ull},
        // Deviations whose outermost weights round to nothing, down to none but the centre.
        {QSize(131, 67), 0.2, Blur::Edges::clamp, 8u, 0x512b61674bd15699ull},
        {QSize(131, 67), 0.5, Blur::Edges::transparent, 9u, 0x2028b067d1f7e472ull},
        {QSize(131, 67), 0.7, Blur::Edges::clamp, 10u, 0x8a2f4d87e8e6974cull},
        {QSize(131, 67), 1.5, Blur::Edges::transparent, 11u, 0x04cfae8bf4f836d8ull},
        {QSize(1922, 1082), 3.5, Blur::Edges::clamp, 12u, 0xc96e5632e3e5f6d3ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma);
        EXPECT_EQ(pixelHash(Blur::gaussian(Generators::noise(c.size, c.seed), c.sigma, c.edges)), c.hash);
    }
}

// Masks blur on one channel: each colour channel of the same picture in grey gets the
// same bytes, on the direct and the halving paths, at both edges.
TEST(Blur, GreyBlurGivesEveryColourChannelTheWholeBlur)
{
    for (const QSize size : {QSize(97, 61), QSize(5, 40), QSize(643, 361)}) {
        QImage grey(size, QImage::Format_Grayscale8);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                grey.scanLine(y)[x] = static_cast<uchar>(x < size.width() / 3 ? 255 : (x * 37 + y * 91 + x * y) % 256);
            }
        }
        const Image colour(grey);
        for (const double sigma : {0.7, 3.0, 6.0, 8.0, 24.0}) {
            for (const Blur::Edges edges : {Blur::Edges::clamp, Blur::Edges::transparent}) {
                SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " sigma " << sigma
                                                << (edges == Blur::Edges::clamp ? " clamp" : " transparent"));
                const QImage blurred = Blur::gaussianGrey(grey, sigma, edges);
                const Image expected = Blur::gaussian(colour, sigma, edges);
                ASSERT_EQ(blurred.size(), size);
                int differing = 0;
                for (int y = 0; y < size.height(); ++y) {
                    for (int x = 0; x < size.width(); ++x) {
                        const QRgb e = expected.pixel(x, y);
                        const int v = blurred.constScanLine(y)[x];
                        differing += qRed(e) != v || qGreen(e) != v || qBlue(e) != v;
                    }
                }
                EXPECT_EQ(differing, 0);
            }
        }
    }
    const QImage colourPicture(QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(Blur::gaussianGrey(colourPicture, 4, Blur::Edges::clamp).format(), QImage::Format_ARGB32_Premultiplied);
}

namespace {

// A black picture with one white dot.
Image dot(QSize size, QPoint at)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    q.fill(qRgb(0, 0, 0));
    q.setPixel(at, qRgb(255, 255, 255));
    return Image(q);
}

} // namespace

TEST(Blur, DirectionalBlurSmearsOnlyAlongItsAngle)
{
    struct Case { const char* name; double angle; QPoint along; QPoint across; };
    const Case cases[] = {
        {"horizontal", 0, QPoint(4, 0), QPoint(0, 4)},
        {"vertical", M_PI / 2, QPoint(0, 4), QPoint(4, 0)},
        {"leftwards", M_PI, QPoint(-4, 0), QPoint(0, -4)},
        {"diagonal", M_PI / 4, QPoint(3, 3), QPoint(3, -3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint centre(20, 20);
        const Image smeared = Blur::directional(dot(QSize(41, 41), centre), 6, c.angle);
        const QPoint along = centre + c.along;
        const QPoint across = centre + c.across;
        EXPECT_NEAR(qRed(smeared.pixel(along.x(), along.y())), 255 / 13.0, 3);
        EXPECT_NEAR(qRed(smeared.pixel(centre.x() - c.along.x(), centre.y() - c.along.y())), 255 / 13.0, 3)
            << "both ways";
        EXPECT_EQ(qRed(smeared.pixel(across.x(), across.y())), 0);
        EXPECT_LT(qRed(smeared.pixel(centre.x(), centre.y())), 40);
        int total = 0;
        for (int y = 0; y < smeared.height(); ++y) {
            for (int x = 0; x < smeared.width(); ++x) {
                total += qRed(smeared.pixel(x, y));
            }
        }
        EXPECT_NEAR(total, 255, 13) << "the dot's light is spread, not lost";
    }
    const Image still = dot(QSize(9, 9), QPoint(4, 4));
    EXPECT_EQ(Blur::directional(still, 0.2, 0).qimage(), still.qimage());
}

// Edges repeat: a flat picture stays flat however long the smear, also where the
// picture is narrower than the smear's reach; a dot on the border keeps its light inside.
TEST(Blur, DirectionalBlurAtThePicturesEdges)
{
    const PremultipliedColor colour = PremultipliedColor::fromStraight(0.8, 0.4, 0.2, 0.6);
    for (const QSize size : {QSize(1, 1), QSize(3, 40), QSize(40, 3), QSize(64, 48)}) {
        for (const double angle : {0.0, 0.3, M_PI / 2, 2.0}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " angle " << angle);
            const Image flat = Image::filled(size, colour);
            EXPECT_EQ(Blur::directional(flat, 15, angle).qimage(), flat.qimage());
        }
    }
    const Image smeared = Blur::directional(dot(QSize(30, 9), QPoint(0, 4)), 4, 0);
    EXPECT_NEAR(qRed(smeared.pixel(0, 4)), 255 * 5 / 9.0, 3) << "the taps past the edge read the dot";
    EXPECT_NEAR(qRed(smeared.pixel(4, 4)), 255 / 9.0, 3);
    EXPECT_EQ(qRed(smeared.pixel(6, 4)), 0);
}

TEST(Blur, ZoomBlurSmearsRadiallyAndGrowsWithDistance)
{
    // Dots on a ray from the centre: near one barely spreads, far one spreads along the ray only.
    QImage q(401, 401, QImage::Format_ARGB32_Premultiplied);
    q.fill(qRgb(0, 0, 0));
    q.setPixel(200, 200, qRgb(255, 255, 255));
    q.setPixel(390, 200, qRgb(255, 255, 255));
    const Image blurred = Blur::zoom(Image(q), QPointF(200.5, 200.5), 10);
    EXPECT_GT(qRed(blurred.pixel(200, 200)), 100) << "the centre stays sharp";
    EXPECT_LT(qRed(blurred.pixel(390, 200)), 60) << "a far dot is spread out";
    // A pixel averages the picture towards the centre, so the dot's smear lies outward.
    EXPECT_GT(qRed(blurred.pixel(398, 200)), 0);
    EXPECT_EQ(qRed(blurred.pixel(385, 200)), 0);
    EXPECT_EQ(qRed(blurred.pixel(390, 190)), 0) << "not across the ray";
    EXPECT_EQ(Blur::zoom(Image(q), QPointF(200, 200), 0).qimage(), q);
}

namespace {

// The public-domain astronaut portrait of the test data: a photograph, 512 x 512.
Image photograph()
{
    const QImage picture(QString::fromStdString((testDataDir() / "astronaut.png").string()));
    EXPECT_FALSE(picture.isNull());
    return Image(picture);
}

// Bilinear sample of the picture at (x, y) in pixel-centre coordinates, edges repeated.
std::array<double, 4> bilinearAt(const Image& image, double x, double y)
{
    const auto at = [&](int px, int py) {
        return image.pixel(std::clamp(px, 0, image.width() - 1), std::clamp(py, 0, image.height() - 1));
    };
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    std::array<double, 4> v{};
    for (int k = 0; k < 4; ++k) {
        const auto channel = [&](int px, int py) { return static_cast<double>((at(px, py) >> (8 * k)) & 0xffu); };
        v[static_cast<std::size_t>(k)] = (1 - fy) * ((1 - fx) * channel(x0, y0) + fx * channel(x0 + 1, y0)) +
                                         fy * ((1 - fx) * channel(x0, y0 + 1) + fx * channel(x0 + 1, y0 + 1));
    }
    return v;
}

// The exposure the zoom blur stands for, taken directly: up to 24 copies scaled evenly
// between 1 and 1 - amount / 100 about the centre, averaged in floating point.
Image manyTapZoom(const Image& image, QPointF centre, double amount)
{
    const double farthest = std::hypot(std::max(centre.x(), image.width() - centre.x()),
                                       std::max(centre.y(), image.height() - centre.y()));
    const double reach = std::min(amount / 100, 1.0);
    const int samples = std::clamp(static_cast<int>(std::ceil(farthest * reach)), 2, 24);
    Image result = Image::uninitialized(image.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            std::array<double, 4> sum{};
            for (int i = 0; i < samples; ++i) {
                const double s = 1 - reach * i / (samples - 1);
                const auto v = bilinearAt(image, centre.x() + (x - centre.x()) * s, centre.y() + (y - centre.y()) * s);
                for (std::size_t k = 0; k < 4; ++k) {
                    sum[k] += v[k];
                }
            }
            std::uint32_t p = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                p |= static_cast<std::uint32_t>(std::lround(sum[k] / samples)) << (8 * k);
            }
            result.row(y)[x] = p;
        }
    }
    return result;
}

// Mean and largest difference of two pictures of one size, over all channels.
struct PictureDifference {
    double mean;
    int largest;
};

PictureDifference pictureDifference(const Image& a, const Image& b)
{
    double total = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int k = 0; k < 4; ++k) {
                const int d = std::abs(static_cast<int>((a.pixel(x, y) >> (8 * k)) & 0xffu) -
                                       static_cast<int>((b.pixel(x, y) >> (8 * k)) & 0xffu));
                total += d;
                largest = std::max(largest, d);
            }
        }
    }
    return {total / (4.0 * a.width() * a.height()), largest};
}

// Peak signal to noise ratio of a's colour channels against b's, in dB.
double psnrBetween(const Image& a, const Image& b)
{
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int k = 0; k < 3; ++k) {
                const double d = static_cast<double>((a.pixel(x, y) >> (8 * k)) & 0xffu) -
                                 static_cast<double>((b.pixel(x, y) >> (8 * k)) & 0xffu);
                squares += d * d;
            }
        }
    }
    const double count = 3.0 * a.width() * a.height();
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squares);
}

} // namespace

// The zoom blur on a photograph against the direct many-tap exposure, for smears of under
// a pixel to about 20 pixels (where the many taps are still dense), the centre inside, on
// an edge and in a corner.
TEST(Blur, ZoomBlurMatchesTheManyTapExposure)
{
    struct Case { const char* name; QPointF centre; double amount; };
    const Case cases[] = {
        {"a slow zoom", QPointF(160, 160), 1.5},
        {"a fast zoom", QPointF(160, 160), 8},
        {"off centre", QPointF(100, 200), 3},
        {"centre on the left edge", QPointF(0, 160), 4},
        {"centre in a corner", QPointF(320, 320), 3},
        {"less than a pixel", QPointF(160, 160), 0.2},
    };
    // The face and its surroundings.
    const Image photo = photograph().cropped(QRect(96, 32, 320, 320));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureDifference d = pictureDifference(Blur::zoom(photo, c.centre, c.amount), manyTapZoom(photo, c.centre, c.amount));
        EXPECT_LT(d.mean, 0.75);
        EXPECT_LE(d.largest, 32);
    }
}

// A flat picture stays flat at any amount, a one-pixel one as it is; amounts past the
// whole distance still blur (no sample scale folds the picture to nothing) and keep every
// pixel a valid premultiplied one.
TEST(Blur, ZoomBlurEdgeCases)
{
    const PremultipliedColor colour = PremultipliedColor::fromStraight(0.8, 0.4, 0.2, 0.6);
    for (const QSize size : {QSize(1, 1), QSize(2, 7), QSize(64, 48)}) {
        for (const double amount : {0.001, 20.0, 100.0, 1e6}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " amount " << amount);
            const Image flat = Image::filled(size, colour);
            EXPECT_EQ(Blur::zoom(flat, QPointF(size.width() / 2.0, size.height() / 2.0), amount).qimage(), flat.qimage());
        }
    }
    const Image photo = photograph();
    for (const double amount : {-1.0, 0.0, std::nan("")}) {
        EXPECT_EQ(Blur::zoom(photo, QPointF(256, 256), amount).qimage(), photo.qimage()) << amount;
    }
    EXPECT_EQ(Blur::zoom(photo, QPointF(std::nan(""), 0), 5).qimage(), photo.qimage());

    Image translucent = blurSample(QSize(120, 80), 5);
    const Image huge = Blur::zoom(translucent, QPointF(60, 40), 1e6);
    EXPECT_GT(pictureDifference(huge, translucent).mean, 10);
    for (int y = 0; y < huge.height(); ++y) {
        for (int x = 0; x < huge.width(); ++x) {
            const std::uint32_t p = huge.pixel(x, y);
            const std::uint32_t a = p >> 24;
            ASSERT_TRUE(((p >> 16) & 0xffu) <= a && ((p >> 8) & 0xffu) <= a && (p & 0xffu) <= a) << x << "," << y;
        }
    }
}

// The one-sweep motion blur is the zoom blur and then the directional blur, byte for byte,
// with either left out, a line too short to average the zoom's samples or samples whose
// steps across the line need every pass. Otherwise the line lets the zoom take fewer
// samples, further apart along it: the picture then stays within 45 dB of the two blurs in
// turn.
TEST(Blur, ZoomThenDirectionalIsBothBlursInTurn)
{
    struct Case { const char* name; QPointF centre; double amount; double radius; double angle; bool fewerPasses; };
    const Case cases[] = {
        {"both", QPointF(256, 256), 3, 6, 0.4, true},
        {"a steep pan off centre", QPointF(100, 400), 1, 15, 1.9, true},
        {"a level pan, made row by row after the zoom", QPointF(256, 256), 1.5, 2.88, 0, true},
        {"a fast zoom under a short pan", QPointF(256, 256), 20, 3, 0.8, false},
        {"a line too short to average the samples", QPointF(256, 256), 3, 1.2, 0.4, false},
        {"zoom only", QPointF(256, 256), 3, 0, 0, false},
        {"pan only", QPointF(256, 256), 0, 2.88, 0, false},
        {"neither", QPointF(256, 256), 0, 0.2, 0, false},
    };
    const Image photo = photograph();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image inTurn = Blur::directional(Blur::zoom(photo, c.centre, c.amount), c.radius, c.angle);
        const Image swept = Blur::zoomThenDirectional(photo, c.centre, c.amount, c.radius, c.angle);
        const std::size_t passes = SmearPlan::zoomFactors(photo.size(), c.centre, c.amount, c.radius, c.angle).size();
        if (!c.fewerPasses) {
            EXPECT_EQ(swept.qimage(), inTurn.qimage());
            EXPECT_EQ(passes, SmearPlan::zoomFactors(photo.size(), c.centre, c.amount).size());
        } else {
            EXPECT_LT(passes, SmearPlan::zoomFactors(photo.size(), c.centre, c.amount).size());
            const double db = psnrBetween(swept, inTurn);
            std::printf("[  PSNR    ] %s: %.1f dB\n", c.name, db);
            EXPECT_GE(db, 45.0);
        }
        // The picture is made in bands and strips: one thread makes the same bytes.
        ImageThreads::setThreadCount(1);
        const Image alone = Blur::zoomThenDirectional(photo, c.centre, c.amount, c.radius, c.angle);
        ImageThreads::setThreadCount(0);
        EXPECT_EQ(alone.qimage(), swept.qimage());
    }
}

namespace {

// The blur of a picture laid on a transparent canvas, made as the canvas itself: the
// picture blended onto a canvas-sized bitmap, all of it blurred.
Image blurredWholeCanvas(const Image& picture, QPoint at, QSize canvas, double sigma)
{
    Image spread = picture;
    if (at != QPoint(0, 0) || picture.size() != canvas) {
        spread = Image::transparent(canvas);
        Blend::sourceOver(spread, picture, at);
    }
    return Blur::gaussian(spread, sigma, Blur::Edges::transparent);
}

// The placed part copied (not blended) onto a transparent canvas.
Image laidOnCanvas(const Blur::Placed& placed, QSize canvas)
{
    Image result = Image::transparent(canvas);
    for (int y = 0; y < placed.image.height(); ++y) {
        std::copy_n(placed.image.row(y), placed.image.width(), result.row(placed.at.y() + y) + placed.at.x());
    }
    return result;
}

} // namespace

// Blurring only the box the blur can reach gives the whole canvas's bytes, on the direct
// and halving roads, where the canvas halves exactly and where it does not, with the
// picture anywhere on it, partly off it or larger than it.
TEST(Blur, BlurOnCanvasGivesTheWholeCanvasBytesInItsBox)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"at the origin", QSize(640, 360), QRect(0, 0, 200, 120)},
        {"offset, odd size", QSize(640, 360), QRect(137, 51, 201, 97)},
        {"off the left and bottom", QSize(640, 360), QRect(-40, 300, 180, 100)},
        {"off the right and top", QSize(640, 360), QRect(560, -30, 97, 77)},
        {"one pixel", QSize(640, 360), QRect(321, 179, 1, 1)},
        {"the whole canvas", QSize(640, 360), QRect(0, 0, 640, 360)},
        {"larger than the canvas", QSize(640, 360), QRect(-3, -5, 650, 371)},
        {"odd canvas", QSize(333, 201), QRect(61, 17, 150, 99)},
        {"odd canvas, one pixel at its corner", QSize(333, 201), QRect(332, 200, 1, 1)},
        {"canvas halving exactly only across", QSize(512, 270), QRect(101, 40, 130, 70)},
        {"canvas of odd halves, picture at its far corner", QSize(642, 362), QRect(301, 201, 341, 161)},
    };
    for (const auto& p : placements) {
        const Image picture = blurSample(p.picture.size(), static_cast<std::uint32_t>(p.picture.x() + 1000));
        for (const double sigma : {0.02, 3.0, 6.0, 6.01, 10.0, 40.0, 100.0}) {
            SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma);
            const Blur::Placed placed = Blur::gaussianOnCanvas(picture, p.picture.topLeft(), p.canvas, sigma);
            ASSERT_FALSE(placed.image.isNull());
            ASSERT_TRUE(QRect(QPoint(0, 0), p.canvas).contains(QRect(placed.at, placed.image.size())));
            EXPECT_EQ(laidOnCanvas(placed, p.canvas).qimage(),
                      blurredWholeCanvas(picture, p.picture.topLeft(), p.canvas, sigma).qimage());
        }
    }
}

// Blurring onto a canvas blends the bytes the placed blur would, whether the box is blurred
// as it is blended (no halving), enlarged as it is blended (one halving of a canvas that
// halves exactly) or made first: boxes inside, at the canvas's edges and corners, odd
// canvases, any band of rows.
TEST(Blur, BlurOntoCanvasBlendsThePlacedBlursBytes)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"inside", QSize(640, 360), QRect(137, 51, 201, 97)},
        {"at the top left corner", QSize(640, 360), QRect(-20, -11, 151, 90)},
        {"at the right and bottom edges", QSize(640, 360), QRect(500, 290, 140, 70)},
        {"the whole canvas", QSize(640, 360), QRect(0, 0, 640, 360)},
        {"one pixel", QSize(640, 360), QRect(321, 179, 1, 1)},
        {"odd height", QSize(640, 361), QRect(101, 40, 130, 70)},
        {"odd width, at the corner", QSize(333, 200), QRect(300, 170, 40, 40)},
    };
    for (const int threads : {1, 3}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture = blurSample(p.picture.size(), static_cast<std::uint32_t>(p.picture.y() + 77));
            const Image canvas = blurSample(p.canvas, 5);
            for (const double sigma : {0.0, 3.0, 6.01, 10.0, 12.0, 40.0}) {
                for (const float opacity : {1.0f, 0.6f, 0.0f}) {
                    SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                    << ", threads " << threads);
                    Image expected = canvas;
                    const Blur::Placed placed = Blur::gaussianOnCanvas(picture, p.picture.topLeft(), p.canvas, sigma);
                    Blend::sourceOver(expected, placed.image, placed.at, opacity);
                    Image blended = canvas;
                    Blur::gaussianOntoCanvas(blended, picture, p.picture.topLeft(), sigma, opacity);
                    EXPECT_EQ(blended.qimage(), expected.qimage());
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);
    // The canvas it was copied from keeps its bytes.
    const Image canvas = blurSample(QSize(64, 48), 5);
    Image blended = canvas;
    Blur::gaussianOntoCanvas(blended, blurSample(QSize(20, 20), 1), QPoint(10, 10), 10);
    EXPECT_EQ(canvas.qimage(), blurSample(QSize(64, 48), 5).qimage());
    EXPECT_NE(blended.qimage(), canvas.qimage());
}

// A picture handed over a row at a time is blurred onto the canvas with the bytes of the
// whole picture, on the streamed roads (no halving, or one halving of a canvas that halves
// exactly) and the others (the picture made whole first), on one thread and several; only
// rows of the picture are asked for.
namespace {

// gaussianOntoCanvas of `picture` handed over a row at a time; false if a row outside it was asked for.
bool blurredRowByRowOnto(Image& canvas, const Image& picture, QPoint at, double sigma, float opacity)
{
    std::atomic<bool> inside = true;
    Blur::gaussianOntoCanvas(
        canvas, picture.size(),
        [&](int y, std::uint32_t* pixels) {
            if (y < 0 || y >= picture.height()) {
                inside = false;
                return;
            }
            std::copy_n(picture.row(y), picture.width(), pixels);
        },
        at, sigma, opacity);
    return inside;
}

} // namespace

TEST(Blur, APictureMadeRowByRowIsBlurredOntoTheCanvasAsTheWholePicture)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"inside, odd size", QSize(640, 360), QRect(137, 51, 201, 97)},
        {"at the top left corner", QSize(640, 360), QRect(-20, -11, 151, 90)},
        {"at the right and bottom edges", QSize(640, 360), QRect(500, 291, 141, 71)},
        {"the whole canvas", QSize(640, 360), QRect(0, 0, 640, 360)},
        {"one pixel", QSize(640, 360), QRect(321, 179, 1, 1)},
        {"odd canvas", QSize(333, 201), QRect(30, 20, 250, 150)},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture = blurSample(p.picture.size(), static_cast<std::uint32_t>(p.picture.x() + 31));
            const Image canvas = blurSample(p.canvas, 6);
            for (const double sigma : {0.0, 0.5, 4.0, 6.01, 9.0, 12.0, 12.5, 40.0}) {
                for (const float opacity : {1.0f, 0.6f}) {
                    SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                    << ", threads " << threads);
                    Image expected = canvas;
                    Blur::gaussianOntoCanvas(expected, picture, p.picture.topLeft(), sigma, opacity);
                    Image blended = canvas;
                    EXPECT_TRUE(blurredRowByRowOnto(blended, picture, p.picture.topLeft(), sigma, opacity));
                    EXPECT_EQ(blended.qimage(), expected.qimage());
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);
}

// A picture given at half its size, exactly halved, is blurred onto the canvas with the bytes
// of the whole picture's blur, which halves it so: inside, off each edge, the whole canvas,
// each deviation one halving blurs, faded, on one thread and all. Where the blur takes
// another road (no halving or two, odd places or sides, an odd canvas, off the canvas)
// nothing is drawn and the caller is told so.
TEST(Blur, APictureGivenAtHalfSizeIsBlurredOntoTheCanvasAsTheWholePicture)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"inside", QSize(640, 360), QRect(136, 50, 202, 98)},
        {"off the top left corner", QSize(640, 360), QRect(-20, -12, 152, 90)},
        {"off the right and bottom edges", QSize(640, 360), QRect(500, 290, 142, 72)},
        {"the whole canvas", QSize(640, 360), QRect(0, 0, 640, 360)},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture = blurSample(p.picture.size(), static_cast<std::uint32_t>(p.picture.x() + 41));
            const Image half = Blur::halved(picture);
            const Image canvas = blurSample(p.canvas, 9);
            for (const double sigma : {3.01, 4.0, 6.01, 9.0, 12.0}) {
                for (const float opacity : {1.0f, 0.6f}) {
                    SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                    << ", threads " << threads);
                    EXPECT_TRUE(Blur::blursFromHalf(p.canvas, p.picture, sigma));
                    Image expected = canvas;
                    Blur::gaussianOntoCanvas(expected, picture, p.picture.topLeft(), sigma, opacity);
                    Image blended = canvas;
                    EXPECT_TRUE(Blur::gaussianOntoCanvasFromHalf(
                        blended, p.picture.size(),
                        [&](int y, std::uint32_t* row) { std::copy_n(half.row(y), half.width(), row); },
                        p.picture.topLeft(), sigma, opacity));
                    EXPECT_EQ(blended.qimage(), expected.qimage());
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);

    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
        double sigma;
    } others[] = {
        {"blurred directly", QSize(640, 360), QRect(136, 50, 202, 98), 3.0},
        {"halved twice", QSize(640, 360), QRect(136, 50, 202, 98), 12.01},
        {"at an odd column", QSize(640, 360), QRect(137, 50, 202, 98), 6.0},
        {"at an odd row", QSize(640, 360), QRect(136, 51, 202, 98), 6.0},
        {"of odd width", QSize(640, 360), QRect(136, 50, 201, 98), 6.0},
        {"of odd height", QSize(640, 360), QRect(136, 50, 202, 97), 6.0},
        {"on an odd canvas", QSize(641, 360), QRect(136, 50, 202, 98), 6.0},
        {"off the canvas", QSize(640, 360), QRect(700, 50, 202, 98), 6.0},
        {"no blur", QSize(640, 360), QRect(136, 50, 202, 98), 0.0},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        const Image canvas = blurSample(o.canvas, 9);
        Image blended = canvas;
        int rowsAsked = 0;
        EXPECT_FALSE(Blur::blursFromHalf(o.canvas, o.picture, o.sigma));
        EXPECT_FALSE(Blur::gaussianOntoCanvasFromHalf(
            blended, o.picture.size(), [&](int, std::uint32_t*) { ++rowsAsked; }, o.picture.topLeft(), o.sigma));
        EXPECT_EQ(rowsAsked, 0);
        EXPECT_EQ(blended.qimage(), canvas.qimage());
    }
}

// An opaque picture's blur written as it is inside a part the caller names opaque, farther in
// from the picture's edges on the canvas than the blur reaches, gives the blended bytes
// whatever the canvas held there: made row by row (blurred directly, or halved first) and
// from half its size, inside the canvas, off its corner, the whole canvas, on one thread and
// all. Faded, the part is blended as everywhere else.
TEST(Blur, AnOpaquePartOfAPictureBlurredOntoTheCanvasIsWrittenAsItIs)
{
    const struct {
        const char* name;
        QRect picture;
    } placements[] = {
        {"inside", QRect(136, 50, 202, 98)},
        {"off the top left corner", QRect(-20, -12, 152, 90)},
        {"the whole canvas", QRect(0, 0, 640, 360)},
    };
    const QSize canvasSize(640, 360);
    const Image canvas = blurSample(canvasSize, 9);
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture(KernelPaths::randomPixels(p.picture.size(), 23, true));
            const Image half = Blur::halved(picture);
            for (const double sigma : {0.4, 2.0, 4.0, 9.0, 12.0}) {
                for (const float opacity : {1.0f, 0.6f}) {
                    for (const bool fromHalf : {false, true}) {
                        if (fromHalf && sigma <= 3) {
                            continue;
                        }
                        SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                        << ", threads " << threads << (fromHalf ? ", from half" : ""));
                        const int reach = Blur::reach(sigma);
                        const QRect opaque =
                            p.picture.intersected(canvas.rect()).adjusted(reach, reach, -reach, -reach);
                        Image expected = canvas;
                        Blur::gaussianOntoCanvas(expected, picture, p.picture.topLeft(), sigma, opacity);
                        Image written = canvas;
                        written.detach();
                        const QRect scrawled = opacity == 1 ? opaque : QRect();
                        for (int y = scrawled.top(); y <= scrawled.bottom(); ++y) {
                            std::fill_n(written.row(y) + scrawled.left(), scrawled.width(), 0x40302010u + 7u * y);
                        }
                        if (fromHalf) {
                            EXPECT_TRUE(Blur::gaussianOntoCanvasFromHalf(
                                written, p.picture.size(),
                                [&](int y, std::uint32_t* row) { std::copy_n(half.row(y), half.width(), row); },
                                p.picture.topLeft(), sigma, opacity, opaque));
                        } else {
                            Blur::gaussianOntoCanvas(
                                written, p.picture.size(),
                                [&](int y, std::uint32_t* row) { std::copy_n(picture.row(y), picture.width(), row); },
                                p.picture.topLeft(), sigma, opacity, opaque);
                        }
                        EXPECT_EQ(written.qimage(), expected.qimage());
                    }
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);
}

// Each pixel of a halved picture is the mean of its 2 x 2 block rounded half up, a last odd
// row and column left out, on every processor path and any band split.
TEST(Blur, AHalvedPictureAveragesEachBlockOfFour)
{
    using ProcessorFeatures::Path;
    const std::initializer_list<Path> paths{Path::plain, Path::avx2, Path::avx512};
    for (const QSize size : {QSize(2, 2), QSize(37, 23), QSize(640, 361), QSize(1, 9)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const Image picture = blurSample(size, 17);
        const Image half = Blur::halved(picture);
        if (size.width() < 2) {
            EXPECT_TRUE(half.isNull());
            continue;
        }
        ASSERT_EQ(half.size(), QSize(size.width() / 2, size.height() / 2));
        for (int y = 0; y < half.height(); ++y) {
            for (int x = 0; x < half.width(); ++x) {
                std::uint32_t expected = 0;
                for (int c = 0; c < 4; ++c) {
                    const auto channel = [&](int dx, int dy) {
                        return (picture.row(2 * y + dy)[2 * x + dx] >> (8 * c)) & 0xffu;
                    };
                    expected |= ((channel(0, 0) + channel(1, 0) + channel(0, 1) + channel(1, 1) + 2) / 4) << (8 * c);
                }
                ASSERT_EQ(half.row(y)[x], expected) << "pixel " << x << ", " << y;
            }
        }
        for (const int threads : {1, 3}) {
            ImageThreads::setThreadCount(threads);
            KernelPaths::expectSameAsPlain(paths, "halved, " + std::to_string(threads) + " threads",
                                           [&] { return KernelPaths::bytesOf(Blur::halved(picture).qimage()); });
        }
    }
    ImageThreads::setThreadCount(0);
}

// A deviation blurred without halving is blurred onto the canvas a band of rows at a time,
// from the whole picture or one made row by row, with the bytes of the placed box blurred
// whole and then blended: pictures inside, at each edge and corner, partly off the canvas or
// larger than it, one pixel, each deviation up to the largest blurred directly (and one past
// it, which only a canvas too small to halve blurs directly), opacities down to nothing, on
// one thread and on every core.
TEST(Blur, ADirectBlurStreamedOntoTheCanvasHasTheWholeBoxBlursBytes)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"inside, odd size", QSize(320, 180), QRect(57, 31, 151, 97)},
        {"at the top left corner", QSize(320, 180), QRect(0, 0, 90, 60)},
        {"at the bottom right corner", QSize(320, 180), QRect(241, 121, 79, 59)},
        {"off the left edge", QSize(320, 180), QRect(-30, 50, 100, 70)},
        {"off the top edge", QSize(320, 180), QRect(100, -17, 90, 60)},
        {"off the right and bottom edges", QSize(320, 180), QRect(280, 150, 70, 50)},
        {"larger than the canvas", QSize(320, 180), QRect(-3, -5, 330, 191)},
        {"the whole canvas", QSize(320, 180), QRect(0, 0, 320, 180)},
        {"one pixel", QSize(320, 180), QRect(160, 90, 1, 1)},
        {"one pixel at the far corner", QSize(320, 180), QRect(319, 179, 1, 1)},
        {"a canvas too small to halve", QSize(7, 40), QRect(-2, 5, 8, 20)},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture = blurSample(p.picture.size(), static_cast<std::uint32_t>(p.picture.width() + 13));
            const Image canvas = blurSample(p.canvas, 8);
            for (const double sigma : {0.3, 1.0, 2.5, 4.0, 6.0, 9.0}) {
                for (const float opacity : {1.0f, 0.45f, 0.0f}) {
                    SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                    << ", threads " << threads);
                    const Blur::Placed placed = Blur::gaussianOnCanvas(picture, p.picture.topLeft(), p.canvas, sigma);
                    ASSERT_FALSE(placed.image.isNull());
                    Image expected = canvas;
                    Blend::sourceOver(expected, placed.image, placed.at, opacity);

                    Image whole = canvas;
                    Blur::gaussianOntoCanvas(whole, picture, p.picture.topLeft(), sigma, opacity);
                    EXPECT_EQ(whole.qimage(), expected.qimage()) << "from the whole picture";

                    Image rows = canvas;
                    EXPECT_TRUE(blurredRowByRowOnto(rows, picture, p.picture.topLeft(), sigma, opacity));
                    EXPECT_EQ(rows.qimage(), expected.qimage()) << "from a picture made row by row";
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);
    // The canvas it was copied from keeps its bytes.
    const Image canvas = blurSample(QSize(64, 48), 5);
    Image blended = canvas;
    Blur::gaussianOntoCanvas(blended, blurSample(QSize(20, 20), 1), QPoint(10, 10), 3);
    EXPECT_EQ(canvas.qimage(), blurSample(QSize(64, 48), 5).qimage());
    EXPECT_NE(blended.qimage(), canvas.qimage());
}

TEST(Blur, BlurOnCanvasOfAPictureOffTheCanvasIsNothing)
{
    const Image picture = blurSample(QSize(40, 30), 9);
    for (const QPoint at : {QPoint(-40, 0), QPoint(640, 10), QPoint(5, 360), QPoint(0, -30)}) {
        EXPECT_TRUE(Blur::gaussianOnCanvas(picture, at, QSize(640, 360), 10).image.isNull()) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(Blur::gaussianOnCanvas(Image(), QPoint(), QSize(640, 360), 10).image.isNull());
}

// A region of a grey blur holds the whole picture's bytes there and leaves the rest of its
// target as it was: regions inside, at the edges and corners, one pixel, the whole picture,
// odd offsets and sizes, on the halving road (a deviation halved once on an even picture,
// made from the region's surroundings alone) and the others (the whole picture blurred).
TEST(Blur, GreyRegionBlurGivesTheWholeBlursBytesInItsRegion)
{
    const struct {
        const char* name;
        QSize size;
        QRect region;
    } regions[] = {
        {"inside", QSize(320, 180), QRect(101, 47, 64, 33)},
        {"top left corner", QSize(320, 180), QRect(0, 0, 40, 25)},
        {"bottom right corner, odd offset", QSize(320, 180), QRect(281, 151, 39, 29)},
        {"a column at the left edge", QSize(320, 180), QRect(0, 30, 1, 120)},
        {"a row at the bottom edge", QSize(320, 180), QRect(17, 179, 250, 1)},
        {"one pixel", QSize(320, 180), QRect(160, 91, 1, 1)},
        {"the whole picture", QSize(320, 180), QRect(0, 0, 320, 180)},
        {"reaching past the picture", QSize(320, 180), QRect(300, -10, 60, 60)},
        {"odd picture", QSize(321, 181), QRect(50, 50, 70, 41)},
        {"small picture", QSize(12, 10), QRect(3, 2, 5, 5)},
    };
    for (const auto& r : regions) {
        QImage grey(r.size, QImage::Format_Grayscale8);
        for (int y = 0; y < r.size.height(); ++y) {
            for (int x = 0; x < r.size.width(); ++x) {
                // Blocks large enough that the blur keeps them apart, a white band at the left.
                grey.scanLine(y)[x] =
                    static_cast<uchar>(x < r.size.width() / 4 ? 255 : ((x / 9) * 37 + (y / 7) * 71 + x) % 256);
            }
        }
        const QRect region = r.region.intersected(grey.rect());
        for (const double sigma : {3.0, 6.01, 8.0, 12.0, 24.0}) {
            for (const Blur::Edges edges : {Blur::Edges::clamp, Blur::Edges::transparent}) {
                SCOPED_TRACE(testing::Message() << r.name << ", sigma " << sigma
                                                << (edges == Blur::Edges::clamp ? " clamp" : " transparent"));
                QImage target(r.size, QImage::Format_Grayscale8);
                target.fill(77);
                ASSERT_TRUE(Blur::gaussianGreyInto(grey, sigma, edges, r.region, target));
                QImage expected(r.size, QImage::Format_Grayscale8);
                expected.fill(77);
                const QImage whole = Blur::gaussianGrey(grey, sigma, edges);
                for (int y = region.top(); y <= region.bottom(); ++y) {
                    std::copy_n(whole.constScanLine(y) + region.left(), region.width(), expected.scanLine(y) + region.left());
                }
                EXPECT_EQ(target, expected);
            }
        }
    }
    // A target of another size or format is refused and left as it was.
    QImage grey(QSize(64, 48), QImage::Format_Grayscale8);
    grey.fill(40);
    for (QImage target : {QImage(QSize(64, 40), QImage::Format_Grayscale8), QImage(QSize(64, 48), QImage::Format_RGB32)}) {
        target.fill(0);
        const QImage before = target;
        EXPECT_FALSE(Blur::gaussianGreyInto(grey, 8, Blur::Edges::clamp, QRect(0, 0, 10, 10), target));
        EXPECT_EQ(target, before);
    }
}

// Each path of the blur's kernels (plain, AVX2, AVX-512, AVX-512 VNNI) gives the plain
// path's bytes: direct and halved blurs of odd and even sizes, grey, region and canvas
// blurs, and the row-at-a-time filter, with widths that leave tails past the lanes; the
// direct blur and the row-at-a-time filter at every reach up to that of a deviation of 6.
TEST(Blur, EveryProcessorPathGivesThePlainBytes)
{
    using KernelPaths::bytesOf;
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    const auto picture = [](QSize size, std::uint32_t seed) {
        return Image(KernelPaths::randomPixels(size, seed, false));
    };
    const auto grey = [](QSize size, std::uint32_t seed) {
        return KernelPaths::randomPixels(size, seed, true).convertToFormat(QImage::Format_Grayscale8);
    };
    const Image small = picture(QSize(37, 23), 1);
    const Image odd = picture(QSize(203, 101), 2);
    const Image even = picture(QSize(202, 98), 3);
    const Image wide = picture(QSize(130, 66), 4);
    const Image onCanvas = picture(QSize(97, 61), 5);
    const Image thin = picture(QSize(300, 7), 11);
    const QImage greyOdd = grey(QSize(77, 41), 6);
    const QImage greyEven = grey(QSize(150, 90), 7);
    const QImage greyRegion = grey(QSize(96, 64), 8);
    // Widths of one block of sixteen pixels, blocks with a tail, and more than one chunk of
    // blocks; white and black stripes give the largest sums.
    std::vector<Image> widths;
    // Seven rows: too few to halve, so every deviation up to 6 is blurred directly.
    for (const int width : {16, 47, 300, 530}) {
        widths.push_back(picture(QSize(width, 7), static_cast<std::uint32_t>(width)));
    }
    QImage stripes(QSize(83, 7), QImage::Format_ARGB32_Premultiplied);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y) {
            stripes.setPixel(x, y, (x / 3) % 2 == 0 ? 0xffffffffu : 0xff000000u);
        }
    }
    widths.emplace_back(stripes);
    // A deviation for each reach up to that of 6, and 0.1, whose centre weighs 256.
    std::vector<double> deviations = {0.1};
    for (int reach = 1; reach <= 18; ++reach) {
        deviations.push_back((reach - 0.5) / 3);
    }
    const struct {
        std::string name;
        std::function<std::vector<std::uint8_t>()> run;
    } cases[] = {
        {"direct, clamp", [&] { return bytesOf(Blur::gaussian(small, 2.5, Blur::Edges::clamp).qimage()); }},
        {"direct, transparent", [&] { return bytesOf(Blur::gaussian(odd, 5.9, Blur::Edges::transparent).qimage()); }},
        {"direct, each deviation up to 6 at each width",
         [&] {
             std::vector<std::uint8_t> all;
             for (const Image& sample : widths) {
                 for (const double sigma : deviations) {
                     for (const auto edges : {Blur::Edges::clamp, Blur::Edges::transparent}) {
                         const std::vector<std::uint8_t> bytes = bytesOf(Blur::gaussian(sample, sigma, edges).qimage());
                         all.insert(all.end(), bytes.begin(), bytes.end());
                     }
                 }
             }
             return all;
         }},
        {"direct past a deviation of 6, too thin to halve",
         [&] {
             std::vector<std::uint8_t> all;
             for (const double sigma : {9.0, 21.0, 40.0}) {
                 const std::vector<std::uint8_t> bytes =
                     bytesOf(Blur::gaussian(thin, sigma, Blur::Edges::transparent).qimage());
                 all.insert(all.end(), bytes.begin(), bytes.end());
             }
             return all;
         }},
        {"halved, odd size", [&] { return bytesOf(Blur::gaussian(odd, 9, Blur::Edges::clamp).qimage()); }},
        {"halved, doubled back", [&] { return bytesOf(Blur::gaussian(even, 10.3, Blur::Edges::transparent).qimage()); }},
        {"halved twice", [&] { return bytesOf(Blur::gaussian(wide, 25, Blur::Edges::clamp).qimage()); }},
        {"grey, direct", [&] { return bytesOf(Blur::gaussianGrey(greyOdd, 3, Blur::Edges::clamp)); }},
        {"grey, doubled back", [&] { return bytesOf(Blur::gaussianGrey(greyEven, 8, Blur::Edges::transparent)); }},
        {"grey region",
         [&] {
             QImage out(greyRegion.size(), QImage::Format_Grayscale8);
             out.fill(0);
             EXPECT_TRUE(Blur::gaussianGreyInto(greyRegion, 9, Blur::Edges::clamp, QRect(13, 7, 41, 29), out));
             return bytesOf(out);
         }},
        {"onto a canvas",
         [&] {
             Image canvas(KernelPaths::randomPixels(QSize(220, 140), 9, false));
             Blur::gaussianOntoCanvas(canvas, onCanvas, QPoint(31, 17), 9, 0.8f);
             return bytesOf(canvas.qimage());
         }},
        {"onto a canvas, direct, made row by row",
         [&] {
             Image canvas(KernelPaths::randomPixels(QSize(180, 120), 10, false));
             Blur::gaussianOntoCanvas(
                 canvas, onCanvas.size(),
                 [&](int y, std::uint32_t* pixels) { std::copy_n(onCanvas.row(y), onCanvas.width(), pixels); },
                 QPoint(-7, 70), 3.5, 0.7f);
             return bytesOf(canvas.qimage());
         }},
        {"on a canvas, boxed",
         [&] { return bytesOf(Blur::gaussianOnCanvas(onCanvas, QPoint(-5, 12), QSize(160, 100), 14).image.qimage()); }},
        {"rows, each reach",
         [&] {
             std::vector<std::uint8_t> all;
             const Image& tall = odd;
             const int width = tall.width();
             for (const double sigma : deviations) {
                 const Blur::GaussianRows rows(sigma);
                 std::vector<std::vector<std::uint16_t>> across;
                 for (int k = 0; k <= 2 * rows.reach(); ++k) {
                     across.emplace_back(4 * static_cast<std::size_t>(width));
                     rows.across(tall.row(k), width, across.back().data());
                 }
                 std::vector<const std::uint16_t*> taps;
                 for (const auto& row : across) {
                     taps.push_back(row.data());
                 }
                 std::vector<std::uint32_t> scratch(4 * static_cast<std::size_t>(width));
                 std::vector<std::uint32_t> out(static_cast<std::size_t>(width));
                 rows.down(taps.data(), width, scratch.data(), out.data());
                 const auto* bytes = reinterpret_cast<const std::uint8_t*>(out.data());
                 all.insert(all.end(), bytes, bytes + 4 * width);
             }
             return all;
         }},
    };
    for (const auto& c : cases) {
        KernelPaths::expectSameAsPlain(paths, c.name, c.run);
    }
}

namespace {

// Text lines on a light page beside a dark sidebar, as a recorded screen shows them.
Image screenLike(QSize size)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const bool sidebar = x < size.width() / 7;
            const bool text = !sidebar && (y % 24) < 12 && ((x * 7 + y * 3) % 11) < 5;
            row[x] = sidebar ? qRgb(40, 60, 110) : text ? qRgb(30, 30, 35) : qRgb(245, 246, 248);
        }
    }
    return Image(q);
}

// The plain Gaussian in floating point, each pixel from every one within 4 sigma, edges
// repeated: what a blur of sigma is, whatever road a faster one takes.
std::vector<double> referenceGaussian(const Image& image, double sigma)
{
    const int w = image.width(), h = image.height();
    const int r = static_cast<int>(std::ceil(4 * sigma));
    std::vector<double> weights(static_cast<std::size_t>(2 * r + 1));
    double sum = 0;
    for (int i = -r; i <= r; ++i) {
        sum += weights[static_cast<std::size_t>(i + r)] = std::exp(-0.5 * i * i / (sigma * sigma));
    }
    for (double& weight : weights) {
        weight /= sum;
    }
    const auto at = [](int v, int size) { return static_cast<std::size_t>(std::clamp(v, 0, size - 1)); };
    std::vector<double> across(static_cast<std::size_t>(w) * h * 4), out(across.size());
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* row = image.row(y);
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (int i = -r; i <= r; ++i) {
                    v += weights[static_cast<std::size_t>(i + r)] * ((row[at(x + i, w)] >> (8 * c)) & 0xff);
                }
                across[(static_cast<std::size_t>(y) * w + x) * 4 + c] = v;
            }
        }
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (int i = -r; i <= r; ++i) {
                    v += weights[static_cast<std::size_t>(i + r)] * across[(at(y + i, h) * w + x) * 4 + c];
                }
                out[(static_cast<std::size_t>(y) * w + x) * 4 + c] = v;
            }
        }
    }
    return out;
}

// Peak signal to noise ratio of image's colour channels against values, in dB.
double psnr(const Image& image, const std::vector<double>& values)
{
    double squares = 0;
    std::size_t count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint32_t* row = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = ((row[x] >> (8 * c)) & 0xff) - values[(static_cast<std::size_t>(y) * image.width() + x) * 4 + c];
                squares += d * d;
                ++count;
            }
        }
    }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares);
}

} // namespace

// Deviations above 3 are blurred on halved copies: the picture stays within 45 dB of the
// plain Gaussian, on odd and even sizes, on every processor path.
TEST(Blur, AHalvedBlurStaysWithinItsToleranceOfThePlainGaussian)
{
    using ProcessorFeatures::Path;
    const std::initializer_list<Path> paths{Path::plain, Path::avx2, Path::avx512, Path::avx512Vnni};
    KernelPaths::reportPaths(paths);
    for (const QSize size : {QSize(641, 363), QSize(320, 180)}) {
        const Image screen = screenLike(size);
        for (const double sigma : {2.5, 3.0, 3.01, 4.0, 5.0, 6.0, 8.0, 12.0}) {
            const std::vector<double> reference = referenceGaussian(screen, sigma);
            for (const Path path : {Path::plain, Path::avx2, Path::avx512, Path::avx512Vnni}) {
                if (path != Path::plain && !ProcessorFeatures::offers(path)) {
                    continue;
                }
                const ProcessorFeatures::ScopedCap cap(path);
                const double db = psnr(Blur::gaussian(screen, sigma, Blur::Edges::clamp), reference);
                if (path == Path::plain) {
                    std::printf("[  PSNR    ] %dx%d, sigma %.2f: %.1f dB\n", size.width(), size.height(), sigma, db);
                }
                EXPECT_GE(db, 45) << size.width() << "x" << size.height() << " sigma " << sigma << " "
                                  << ProcessorFeatures::nameOf(path);
            }
        }
    }
}

namespace {

// Peak signal to noise ratio of two pictures' colour channels inside area, in dB.
double psnrIn(const Image& image, const Image& other, QRect area)
{
    double squares = 0;
    std::size_t count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const double d = static_cast<double>((image.row(y)[x] >> (8 * c)) & 0xff) -
                                 static_cast<double>((other.row(y)[x] >> (8 * c)) & 0xff);
                squares += d * d;
                ++count;
            }
        }
    }
    return squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares);
}

} // namespace

// A picture given at half size is blurred from a quarter of its size for a deviation from 6
// until one halving no longer does: within 43 dB of the blur from half on lines of text, the
// hardest picture for it (the least at the smallest deviation, where a canvas edge cuts the
// picture), inside, off each edge, the whole canvas, faded, on one thread and all, the same
// on every processor path; inside a
// part named opaque it is written as it is, whatever the canvas held there. For a smaller
// deviation, one halved twice, odd places, a canvas whose sides are not multiples of 4, or a
// picture off the canvas, nothing is drawn.
TEST(Blur, APictureGivenAtHalfSizeIsBlurredFromAQuarterNearTheBlurFromHalf)
{
    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
    } placements[] = {
        {"inside", QSize(640, 360), QRect(136, 50, 202, 98)},
        {"at odd places of the half picture", QSize(640, 360), QRect(34, 26, 310, 214)},
        {"off the top left corner", QSize(640, 360), QRect(-20, -12, 152, 90)},
        {"off the right and bottom edges", QSize(640, 360), QRect(500, 290, 142, 72)},
        {"the whole canvas", QSize(640, 360), QRect(0, 0, 640, 360)},
    };
    for (const int threads : {1, 0}) {
        ImageThreads::setThreadCount(threads);
        for (const auto& p : placements) {
            const Image picture = screenLike(p.picture.size());
            const Image half = Blur::halved(picture);
            const auto halfRow = [&](int y, std::uint32_t* row) { std::copy_n(half.row(y), half.width(), row); };
            const Image canvas = blurSample(p.canvas, 9);
            const QRect area = p.picture.intersected(canvas.rect());
            for (const double sigma : {6.0, 7.5, 9.0, 10.5, 12.0}) {
                const int reach = Blur::reach(sigma);
                // An inset past the middle names no part (not its mirror image).
                const QRect inset = area.adjusted(reach, reach, -reach, -reach);
                const QRect opaque = inset.isValid() ? inset : QRect();
                for (const float opacity : {1.0f, 0.6f}) {
                    SCOPED_TRACE(testing::Message() << p.name << ", sigma " << sigma << ", opacity " << opacity
                                                    << ", threads " << threads);
                    Image fromHalf = canvas;
                    ASSERT_TRUE(Blur::gaussianOntoCanvasFromHalf(fromHalf, p.picture.size(), halfRow,
                                                                 p.picture.topLeft(), sigma, opacity));
                    Image blended = canvas;
                    ASSERT_TRUE(Blur::gaussianOntoCanvasFromQuarter(blended, p.picture.size(), halfRow,
                                                                    p.picture.topLeft(), sigma, opacity));
                    const double db = psnrIn(blended, fromHalf, area);
                    if (threads == 1 && opacity == 1) {
                        std::printf("[  PSNR    ] %s, sigma %.1f: %.1f dB\n", p.name, sigma, db);
                    }
                    EXPECT_GE(db, 43);
                    // Outside the blur's reach of the picture, the canvas is untouched.
                    const QRect reached = area.adjusted(-reach, -reach, reach, reach);
                    for (const QPoint corner : {QPoint(0, 0), QPoint(p.canvas.width() - 1, p.canvas.height() - 1)}) {
                        if (!reached.contains(corner)) {
                            EXPECT_EQ(blended.pixel(corner.x(), corner.y()), canvas.pixel(corner.x(), corner.y()));
                        }
                    }
                    Image written = canvas;
                    written.detach();
                    const QRect scrawled = opacity == 1 ? opaque : QRect();
                    for (int y = scrawled.top(); y <= scrawled.bottom(); ++y) {
                        std::fill_n(written.row(y) + scrawled.left(), scrawled.width(), 0x40302010u + 7u * y);
                    }
                    EXPECT_TRUE(Blur::gaussianOntoCanvasFromQuarter(written, p.picture.size(), halfRow,
                                                                    p.picture.topLeft(), sigma, opacity, opaque));
                    EXPECT_EQ(written.qimage(), blended.qimage());
                }
            }
        }
    }
    ImageThreads::setThreadCount(0);

    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512, Path::avx512Vnni};
    const Image odd = screenLike(QSize(238, 126));
    const Image oddHalf = Blur::halved(odd);
    for (const double sigma : {6.0, 11.0}) {
        KernelPaths::expectSameAsPlain(paths, "from a quarter, sigma " + std::to_string(sigma), [&] {
            Image canvas(KernelPaths::randomPixels(QSize(320, 180), 12, false));
            EXPECT_TRUE(Blur::gaussianOntoCanvasFromQuarter(
                canvas, odd.size(),
                [&](int y, std::uint32_t* row) { std::copy_n(oddHalf.row(y), oddHalf.width(), row); }, QPoint(-6, 30),
                sigma, 0.8f));
            return KernelPaths::bytesOf(canvas.qimage());
        });
    }

    const struct {
        const char* name;
        QSize canvas;
        QRect picture;
        double sigma;
    } others[] = {
        {"a smaller deviation", QSize(640, 360), QRect(136, 50, 202, 98), 5.99},
        {"halved twice", QSize(640, 360), QRect(136, 50, 202, 98), 12.01},
        {"at an odd column", QSize(640, 360), QRect(137, 50, 202, 98), 8.0},
        {"of odd height", QSize(640, 360), QRect(136, 50, 202, 97), 8.0},
        {"on a canvas of even sides, not multiples of 4", QSize(642, 362), QRect(136, 50, 202, 98), 8.0},
        {"off the canvas", QSize(640, 360), QRect(700, 50, 202, 98), 8.0},
        {"no blur", QSize(640, 360), QRect(136, 50, 202, 98), 0.0},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        const Image canvas = blurSample(o.canvas, 9);
        Image blended = canvas;
        int rowsAsked = 0;
        EXPECT_FALSE(Blur::gaussianOntoCanvasFromQuarter(
            blended, o.picture.size(), [&](int, std::uint32_t*) { ++rowsAsked; }, o.picture.topLeft(), o.sigma));
        EXPECT_EQ(rowsAsked, 0);
        EXPECT_EQ(blended.qimage(), canvas.qimage());
    }
}
