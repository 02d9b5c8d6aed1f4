#include "Platform/Vision/PictureInput.h"

#include "Platform/Image/ParallelRows.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// The picture input as it was first written, in floats: each output row's input rows
// summed by share one after the other into a row of sums, then each value summed from its
// columns' sums by share, from zero, and scaled to 0...1.
Tensor plainAreaAverage(const Image& picture, TensorShape shape)
{
    const auto spans = [](int output, int input) {
        struct Span {
            int first = 0;
            std::vector<float> shares;
        };
        std::vector<Span> result(static_cast<std::size_t>(output));
        const double scale = static_cast<double>(input) / output;
        for (int o = 0; o < output; ++o) {
            const double begin = o * scale;
            const double end = std::min(static_cast<double>(input), (o + 1) * scale);
            Span& span = result[static_cast<std::size_t>(o)];
            span.first = static_cast<int>(std::floor(begin));
            for (int i = span.first; i < input && i < end; ++i) {
                const double covered = std::min(end, i + 1.0) - std::max(begin, static_cast<double>(i));
                if (covered <= 1e-9) {
                    if (span.shares.empty())
                        ++span.first;
                    continue;
                }
                span.shares.push_back(static_cast<float>(covered / scale));
            }
        }
        return result;
    };
    const auto rows = spans(shape.height, picture.height());
    const auto columns = spans(shape.width, picture.width());
    Tensor input(shape);
    std::vector<float> sums(static_cast<std::size_t>(4 * picture.width()));
    for (int y = 0; y < shape.height; ++y) {
        const auto& r = rows[static_cast<std::size_t>(y)];
        for (std::size_t i = 0; i < r.shares.size(); ++i) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.row(r.first + static_cast<int>(i)));
            for (std::size_t k = 0; k < sums.size(); ++k) {
                const float product = r.shares[i] * static_cast<float>(bytes[k]);
                sums[k] = i == 0 ? product : sums[k] + product;
            }
        }
        for (int x = 0; x < shape.width; ++x) {
            const auto& c = columns[static_cast<std::size_t>(x)];
            float sum[4] = {0, 0, 0, 0};
            for (std::size_t j = 0; j < c.shares.size(); ++j)
                for (int lane = 0; lane < 4; ++lane)
                    sum[lane] = sum[lane] + c.shares[j] * sums[4 * (static_cast<std::size_t>(c.first) + j) + static_cast<std::size_t>(lane)];
            float* out = input.view().pixel(y, x);
            out[0] = sum[2] * (1.0f / 255.0f);
            out[1] = sum[1] * (1.0f / 255.0f);
            out[2] = sum[0] * (1.0f / 255.0f);
        }
    }
    return input;
}

} // namespace

// The integer sums differ from the float ones by rounding alone: the row sums are kept to
// within 1/128 of a level, so no value is off by more than a small fraction of a level.
TEST(PictureInput, ShrinkingKeepsThePlainFloatSumsToWithinRounding)
{
    const struct {
        int width, height, outWidth, outHeight, threads;
    } cases[] = {
        {1280, 720, 256, 256, 1},  // the camera picture
        {1280, 720, 256, 256, 0},
        {1920, 1080, 256, 256, 0}, // a 1080p camera: 7.5 columns a value
        {720, 720, 256, 256, 1},   // a square one: spans of two and three
        {37, 23, 8, 5, 1},         // fractional both ways, a row shorter than a register
        {641, 17, 255, 16, 1},     // odd widths: a last group of three pixels, a short last strip
        {30, 20, 10, 10, 1},
        {16, 16, 16, 16, 1},
        {257, 3, 7, 1, 1},         // one output row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " -> " << c.outWidth << "x" << c.outHeight
                                        << " threads " << c.threads);
        ImageThreads::setThreadCount(c.threads);
        const Image picture = noise(c.width, c.height, static_cast<unsigned>(c.width * 17 + c.height));
        Tensor input({c.outHeight, c.outWidth, 3}, -1.0f);
        fillPictureInput(picture, input.view());
        const Tensor expected = plainAreaAverage(picture, input.shape);
        ASSERT_EQ(input.values.size(), expected.values.size());
        float worst = 0;
        for (std::size_t i = 0; i < expected.values.size(); ++i)
            worst = std::max(worst, std::abs(input.values[i] - expected.values[i]));
        EXPECT_LE(worst, 0.01f / 255.0f);
    }
    ImageThreads::setThreadCount(0);
}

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
        {70001, 2, 301, 1, 1},     // too wide for the integer sums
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

// Each path of the picture input (plain, AVX2, AVX-512) gives the plain path's values bit
// for bit, shrinking by whole and by fractional factors and enlarging, at widths that
// leave tails past the lanes.
TEST(PictureInput, EveryProcessorPathGivesThePlainValues)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    const struct {
        QSize picture;
        TensorShape input;
    } cases[] = {
        {{640, 360}, {160, 90, 3}},
        {{643, 361}, {256, 144, 3}},
        {{203, 117}, {37, 21, 3}},
        {{61, 37}, {97, 53, 3}},
    };
    for (const auto& c : cases) {
        const Image picture = noise(c.picture.width(), c.picture.height(), static_cast<unsigned>(c.input.width));
        const std::string what = std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height()) +
                                 " into " + std::to_string(c.input.width) + "x" + std::to_string(c.input.height);
        KernelPaths::expectSameAsPlain(paths, what, [&] {
            Tensor input(c.input);
            fillPictureInput(picture, input.view());
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(input.values.data());
            return std::vector<std::uint8_t>(bytes, bytes + input.values.size() * sizeof(float));
        });
    }
}
