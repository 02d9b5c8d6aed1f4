#include "Platform/Image/Blur.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/SmearPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <numbers>

namespace {

using Pixel = std::uint32_t;

unsigned channel(Pixel p, int k)
{
    return (p >> (8 * k)) & 0xffu;
}

Pixel fromChannels(const unsigned (&c)[4])
{
    return c[0] | (c[1] << 8) | (c[2] << 16) | (c[3] << 24);
}

// One zoom pass made the plain way, over the whole picture a pixel at a time: each pixel
// the mean of itself and the picture scaled by factor about the centre, sampled between
// the two nearest rows and then the two nearest columns.
Image zoomPassByPixel(const Image& in, QPointF centre, double factor, bool roundUp)
{
    const int width = in.width();
    const int height = in.height();
    Image out = Image::uninitialized(in.size());
    for (int y = 0; y < height; ++y) {
        const SmearPlan::ScaleTap row = SmearPlan::scaleTapOf(y, centre.y(), factor, height);
        for (int x = 0; x < width; ++x) {
            const SmearPlan::ScaleTap column = SmearPlan::scaleTapOf(x, centre.x(), factor, width);
            unsigned c[4];
            for (int k = 0; k < 4; ++k) {
                const auto mixedAt = [&](int sx) {
                    return (channel(in.row(row.lower)[sx], k) * (256 - row.weight) +
                            channel(in.row(row.upper)[sx], k) * row.weight + 128) >> 8;
                };
                const unsigned scaled =
                    (mixedAt(column.lower) * (256 - column.weight) + mixedAt(column.upper) * column.weight + 128) >> 8;
                c[k] = (channel(in.row(y)[x], k) + scaled + (roundUp ? 1 : 0)) >> 1;
            }
            out.row(y)[x] = fromChannels(c);
        }
    }
    return out;
}

// The line made the plain way: each pixel the weighted sum of the taps, edges repeated.
Image lineByPixel(const Image& in, const std::vector<SmearPlan::Tap>& taps)
{
    const int width = in.width();
    const int height = in.height();
    Image out = Image::uninitialized(in.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned c[4] = {128, 128, 128, 128};
            for (const SmearPlan::Tap& tap : taps) {
                const Pixel p = in.row(std::clamp(y + tap.dy, 0, height - 1))[std::clamp(x + tap.dx, 0, width - 1)];
                for (int k = 0; k < 4; ++k) {
                    c[k] += tap.weight * channel(p, k);
                }
            }
            for (unsigned& v : c) {
                v >>= 8;
            }
            out.row(y)[x] = fromChannels(c);
        }
    }
    return out;
}

// zoomThenDirectional made pass after pass over the whole picture, from the same weights.
Image smearedByPixel(const Image& image, QPointF centre, double amount, double radius, double angle)
{
    Image result = image;
    const std::vector<double> factors = SmearPlan::zoomFactors(image.size(), centre, amount, radius, angle);
    for (std::size_t pass = 0; pass < factors.size(); ++pass) {
        result = zoomPassByPixel(result, centre, factors[pass], pass % 2 == 0);
    }
    const std::vector<SmearPlan::Tap> taps = SmearPlan::lineTaps(image.size(), radius, angle);
    if (!taps.empty()) {
        result = lineByPixel(result, taps);
    }
    return result;
}

} // namespace

// The motion blur's rows, made in bands, rings and runs of vector lanes, are those of the
// plain pass-after-pass reference, byte for byte: smears of every length and direction,
// zoom centres inside, on the edge and outside, and pictures down to one pixel, each
// opaque (worked on without alphas), with one pixel not opaque in its last row (which
// a band finds only at its end), and translucent throughout.
TEST(Smear, MotionBlurIsThePlainPassAfterPassReference)
{
    constexpr double pi = std::numbers::pi;
    struct Case {
        const char* name;
        QSize size;
        QPointF centre;
        double amount;
        double radius;
        double angle;
    };
    const Case cases[] = {
        {"a slow zoom and a level pan, as a moving zoom window makes", QSize(480, 270), QPointF(240, 135), 3, 2.88, 0},
        {"a level pan the other way", QSize(480, 270), QPointF(240, 135), 3, 2.88, pi},
        {"a wide picture, short rows of one shift", QSize(1920, 48), QPointF(960, 24), 0.8, 2.88, 0},
        {"a fast zoom off centre, a steep pan", QSize(301, 203), QPointF(90, 160), 20, 9, 1.9},
        {"the farthest zoom, a vertical pan", QSize(130, 67), QPointF(65, 33.5), 100, 4, pi / 2},
        {"a zoom centred in a corner", QSize(257, 129), QPointF(257, 129), 8, 0, 0},
        {"a zoom centred outside the picture", QSize(200, 90), QPointF(-150, 400), 5, 1.5, 0.4},
        {"zoom only, less than a pixel", QSize(97, 61), QPointF(48.5, 30.5), 0.3, 0, 0},
        {"pan only, diagonal", QSize(97, 61), QPointF(0, 0), 0, 6, 0.785},
        {"pan only, level, longer than the picture", QSize(33, 31), QPointF(0, 0), 0, 40, 0},
        {"odd sides", QSize(17, 9), QPointF(8.5, 4.5), 30, 3, 0},
        {"a row", QSize(70, 1), QPointF(35, 0.5), 10, 2.88, 0},
        {"a column", QSize(1, 70), QPointF(0.5, 35), 10, 5, pi / 2},
        {"two by three", QSize(2, 3), QPointF(1, 1.5), 50, 2, 0.3},
        {"one pixel", QSize(1, 1), QPointF(0.5, 0.5), 50, 2, 0},
    };
    const auto opaque = [](QSize size) { return Generators::noise(size, 7); };
    const auto lastPixelTranslucent = [](QSize size) {
        Image picture = Generators::noise(size, 7);
        picture.row(size.height() - 1)[size.width() - 1] = 0x80404040u;
        return picture;
    };
    const auto translucent = [](QSize size) {
        // Premultiplied: each channel at most the alpha, which runs from 0 to 255.
        Image picture = Generators::noise(size, 7);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const Pixel p = picture.row(y)[x];
                const unsigned a = (x * 7 + y * 3) % 256;
                picture.row(y)[x] = (a << 24) | (channel(p, 2) * a / 255) << 16 | (channel(p, 1) * a / 255) << 8 |
                                    channel(p, 0) * a / 255;
            }
        }
        return picture;
    };
    const struct {
        const char* name;
        std::function<Image(QSize)> make;
    } pictures[] = {{"opaque", opaque}, {"last pixel not opaque", lastPixelTranslucent}, {"translucent", translucent}};
    for (const Case& c : cases) {
        for (const auto& kind : pictures) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            const Image picture = kind.make(c.size);
            const Image expected = smearedByPixel(picture, c.centre, c.amount, c.radius, c.angle);
            for (const int threads : {1, 0}) {
                ImageThreads::setThreadCount(threads);
                const Image smeared = Blur::zoomThenDirectional(picture, c.centre, c.amount, c.radius, c.angle);
                ImageThreads::setThreadCount(0);
                ASSERT_EQ(smeared.size(), c.size);
                for (int y = 0; y < c.size.height(); ++y) {
                    for (int x = 0; x < c.size.width(); ++x) {
                        ASSERT_EQ(smeared.row(y)[x], expected.row(y)[x])
                            << "threads " << threads << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}
