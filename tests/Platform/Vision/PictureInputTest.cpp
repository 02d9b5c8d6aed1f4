#include "Platform/Vision/PictureInput.h"

#include "Platform/Image/ParallelRows.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

Image noise(int width, int height, unsigned seed)
{
    QImage q(width, height, QImage::Format_ARGB32_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(q.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgb(static_cast<int>(random() % 256), static_cast<int>(random() % 256), static_cast<int>(random() % 256));
    }
    return Image(q);
}

// The mean of a channel over the picture rectangle an output pixel covers, by
// integrating each input pixel's overlap: slow and obviously right.
double areaMean(const QImage& q, int channel, int ox, int oy, int outWidth, int outHeight)
{
    const double sx = static_cast<double>(q.width()) / outWidth, sy = static_cast<double>(q.height()) / outHeight;
    const double left = ox * sx, right = (ox + 1) * sx, top = oy * sy, bottom = (oy + 1) * sy;
    double sum = 0;
    for (int y = static_cast<int>(top); y < q.height() && y < bottom; ++y)
        for (int x = static_cast<int>(left); x < q.width() && x < right; ++x) {
            const double w = (std::min(right, x + 1.0) - std::max(left, 1.0 * x)) * (std::min(bottom, y + 1.0) - std::max(top, 1.0 * y));
            const QRgb p = q.pixel(x, y);
            const int value = channel == 0 ? qRed(p) : channel == 1 ? qGreen(p) : qBlue(p);
            sum += w * value;
        }
    return sum / (sx * sy) / 255.0;
}

} // namespace

TEST(PictureInput, ShrinkingAveragesTheCoveredAreaOfEachChannel)
{
    const struct {
        int width, height, outWidth, outHeight, threads;
    } cases[] = {
        {1280, 720, 256, 256, 1},  // the camera picture: 5 columns, 2.8125 rows per value
        {1280, 720, 256, 256, 0},  // the same on every core
        {37, 23, 8, 5, 1},         // fractional both ways
        {30, 20, 10, 10, 1},       // whole numbers both ways
        {16, 16, 16, 16, 1},       // same size: the pixels themselves
        {640, 17, 256, 16, 0},     // one axis barely shrunk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight
                                        << " threads " << c.threads);
        ImageThreads::setThreadCount(c.threads);
        const Image picture = noise(c.width, c.height, static_cast<unsigned>(c.width * 31 + c.height));
        Tensor input({c.outHeight, c.outWidth, 3}, -1.0f);
        fillPictureInput(picture, input.view());
        const QImage q = picture.qimage();
        double worst = 0;
        for (int y = 0; y < c.outHeight; ++y)
            for (int x = 0; x < c.outWidth; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    worst = std::max(worst, std::abs(input.view().pixel(y, x)[channel] -
                                                     areaMean(q, channel, x, y, c.outWidth, c.outHeight)));
        EXPECT_LT(worst, 1e-4);
    }
    ImageThreads::setThreadCount(0);
}

TEST(PictureInput, ASmallerPictureIsStretched)
{
    QImage q(2, 1, QImage::Format_ARGB32_Premultiplied);
    q.setPixel(0, 0, qRgb(0, 0, 0));
    q.setPixel(1, 0, qRgb(255, 255, 255));
    Tensor input({2, 4, 3}, -1.0f);
    fillPictureInput(Image(q), input.view());
    for (int y = 0; y < 2; ++y) {
        const float* row = input.view().pixel(y, 0);
        EXPECT_FLOAT_EQ(row[0], 0.0f);   // the edges are held
        EXPECT_FLOAT_EQ(row[9], 1.0f);
        EXPECT_GT(row[3], 0.0f);          // between them a ramp
        EXPECT_LT(row[3], row[6]);
        EXPECT_LT(row[6], 1.0f);
        for (int x = 0; x < 4; ++x)
            EXPECT_TRUE(row[3 * x] == row[3 * x + 1] && row[3 * x] == row[3 * x + 2]);
    }
}
