#include "Platform/Vision/ProbabilityMask.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

Tensor map(int height, int width, std::vector<float> values)
{
    Tensor t({height, width, 1});
    t.values = std::move(values);
    return t;
}

std::vector<int> greys(const QImage& mask)
{
    EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
    std::vector<int> row;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            row.push_back(static_cast<int>(mask.constScanLine(y)[x]));
    return row;
}

// Where output position `at` samples an axis of `input` values, pixel centres aligned.
struct Tap {
    int lower;
    int upper;
    float fraction;
};
Tap tapAt(int at, int output, int input)
{
    const float source = (static_cast<float>(at) + 0.5f) * static_cast<float>(input) / static_cast<float>(output) - 0.5f;
    const float clamped = std::clamp(source, 0.0f, static_cast<float>(input - 1));
    const int lower = static_cast<int>(clamped);
    return {lower, std::min(lower + 1, input - 1), clamped - static_cast<float>(lower)};
}

// The mask pixel by pixel: the two model rows about a mask row each mixed at the mask
// column, then the two mixed, rounded to a grey level.
QImage plainMask(const Tensor& probability, QSize size, QRect area)
{
    const TensorShape& s = probability.shape;
    QImage mask(area.size(), QImage::Format_Grayscale8);
    const auto value = [&](int y, int x) { return probability.values[static_cast<std::size_t>(y) * s.width + x]; };
    for (int y = 0; y < area.height(); ++y) {
        const Tap r = tapAt(area.top() + y, size.height(), s.height);
        for (int x = 0; x < area.width(); ++x) {
            const Tap c = tapAt(area.left() + x, size.width(), s.width);
            const float above = value(r.lower, c.lower) + (value(r.lower, c.upper) - value(r.lower, c.lower)) * c.fraction;
            const float below = value(r.upper, c.lower) + (value(r.upper, c.upper) - value(r.upper, c.lower)) * c.fraction;
            const float p = above + (below - above) * r.fraction;
            mask.scanLine(y)[x] = static_cast<uchar>(std::clamp(static_cast<int>(p * 255.0f + 0.5f), 0, 255));
        }
    }
    return mask;
}

} // namespace

// Masks of the model's size stretched over camera pictures, read sixteen columns at a
// time, are the pixel-by-pixel mask to the bit, whatever the sizes and the area.
TEST(ProbabilityMask, EveryAreaAndSizeIsThePlainMask)
{
    const auto tensor = [](int height, int width) {
        Tensor t({height, width, 1});
        for (std::size_t i = 0; i < t.values.size(); ++i)
            t.values[i] = static_cast<float>((i * 7919) % 1013) / 1000.0f - 0.005f;  // a little past 0 and 1
        return t;
    };
    const Tensor square = tensor(256, 256);
    const Tensor wide = tensor(144, 256);
    const struct {
        const char* name;
        const Tensor& probability;
        QSize size;
        QRect area;
    } cases[] = {
        {"a camera picture's middle square", square, {1280, 720}, QRect(280, 0, 720, 720)},
        {"a whole camera picture", square, {1280, 720}, QRect(0, 0, 1280, 720)},
        {"the model's own size", square, {256, 256}, QRect(0, 0, 256, 256)},
        {"a corner at odd places", square, {1283, 721}, QRect(3, 5, 37, 41)},
        {"to the right edge, odd sizes", square, {1283, 721}, QRect(1000, 700, 283, 21)},
        {"seventeen columns", wide, {640, 360}, QRect(100, 10, 17, 9)},
        {"a mask narrower than the model", square, {160, 120}, QRect(0, 0, 160, 120)},
        {"a little narrower", square, {250, 250}, QRect(0, 0, 250, 250)},
        {"a wide model over a tall picture", wide, {720, 1280}, QRect(0, 280, 720, 720)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage mask = probabilityMask(c.probability, c.size, c.area);
        ASSERT_EQ(mask.size(), c.area.size());
        EXPECT_EQ(mask, plainMask(c.probability, c.size, c.area));
    }
}

TEST(ProbabilityMask, StretchesWithCentresAlignedAndEdgesHeld)
{
    const struct {
        const char* name;
        Tensor probability;
        QSize size;
        std::vector<int> expected;
    } cases[] = {
        // Centres of 4 output pixels over 2 inputs: -0.25 (held at 0), 0.25, 0.75, 1.25 (held at 1).
        {"two to four", map(1, 2, {0.0f, 1.0f}), {4, 1}, {0, 64, 191, 255}},
        {"same size", map(2, 2, {0.0f, 0.5f, 1.0f, 0.25f}), {2, 2}, {0, 128, 255, 64}},
        {"down the rows", map(2, 1, {1.0f, 0.0f}), {1, 4}, {255, 191, 64, 0}},
        {"out of range values are clamped", map(1, 2, {-1.0f, 2.0f}), {2, 1}, {0, 255}},
        {"one value everywhere", map(1, 1, {0.5f}), {3, 2}, {128, 128, 128, 128, 128, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage mask = probabilityMask(c.probability, c.size);
        ASSERT_EQ(mask.size(), c.size);
        EXPECT_EQ(greys(mask), c.expected);
    }
    EXPECT_TRUE(probabilityMask(Tensor(), {4, 4}).isNull());
    EXPECT_TRUE(probabilityMask(map(2, 2, {1.0f}), {4, 4}).isNull());
    EXPECT_TRUE(probabilityMask(Tensor({2, 2, 2}), {4, 4}).isNull());
    EXPECT_TRUE(probabilityMask(map(1, 1, {1.0f}), {0, 4}).isNull());
}

// The area alone holds the whole mask's pixels there, whatever rows and columns it starts
// on; an area not inside the size gives nothing.
TEST(ProbabilityMask, AnAreaIsThatPartOfTheWholeMask)
{
    Tensor probability({5, 7, 1});
    for (std::size_t i = 0; i < probability.values.size(); ++i)
        probability.values[i] = static_cast<float>((i * 37) % 101) / 100.0f;
    const QSize size(64, 36);
    const QImage whole = probabilityMask(probability, size);
    ASSERT_EQ(whole.size(), size);
    const struct {
        const char* name;
        QRect area;
    } cases[] = {
        {"the whole mask", QRect(0, 0, 64, 36)},
        {"the middle square", QRect(14, 0, 36, 36)},
        {"a top-left corner", QRect(0, 0, 9, 5)},
        {"a bottom-right corner", QRect(50, 30, 14, 6)},
        {"one pixel inside", QRect(23, 17, 1, 1)},
        {"one column", QRect(63, 0, 1, 36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage part = probabilityMask(probability, size, c.area);
        ASSERT_EQ(part.size(), c.area.size());
        EXPECT_EQ(part, whole.copy(c.area));
    }
    for (const QRect outside : {QRect(60, 0, 5, 5), QRect(-1, 0, 4, 4), QRect(0, 0, 0, 4)})
        EXPECT_TRUE(probabilityMask(probability, size, outside).isNull());
}

// Each path of the mask (plain, AVX2, AVX-512) gives the plain path's bytes: stretched by
// whole and fractional factors, narrowed, and for an area, at widths that leave tails
// past the lanes.
TEST(ProbabilityMask, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    std::mt19937 random(3);
    std::vector<float> values(37 * 29);
    for (float& v : values) {
        v = static_cast<float>(random() % 1001) / 1000.0f;
    }
    const Tensor probability = map(29, 37, values);
    const struct {
        QSize size;
        QRect area;
    } cases[] = {
        {{640, 360}, {0, 0, 640, 360}},
        {{203, 117}, {0, 0, 203, 117}},
        {{31, 17}, {0, 0, 31, 17}},
        {{1921, 1081}, {113, 57, 1001, 333}},
    };
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
        KernelPaths::expectSameAsPlain(
            paths, what, [&] { return KernelPaths::bytesOf(probabilityMask(probability, c.size, c.area)); });
    }
}

// An area stretched to another size samples the map where each mask pixel's centre falls
// on the area, also where the area reaches past the picture's edges (the edge held); a
// whole-pixel area at its own size is the area's mask itself. Every path gives those bytes.
TEST(ProbabilityMask, AStretchedAreaSamplesAtItsPixelsCentres)
{
    using ProcessorFeatures::Path;
    std::mt19937 random(5);
    std::vector<float> values(256 * 256);
    for (float& v : values) {
        v = static_cast<float>(random() % 1001) / 1000.0f;
    }
    const Tensor probability = map(256, 256, values);
    // The pixel by pixel mask, each sample's centre placed on the picture's axis.
    const auto plain = [&](QSize size, QRectF area, QSize out) {
        QImage mask(out, QImage::Format_Grayscale8);
        const auto tap = [](double centre, int output, int input) {
            const float source = static_cast<float>(centre) * static_cast<float>(input) / static_cast<float>(output) - 0.5f;
            const float clamped = std::clamp(source, 0.0f, static_cast<float>(input - 1));
            const int lower = static_cast<int>(clamped);
            return Tap{lower, std::min(lower + 1, input - 1), clamped - static_cast<float>(lower)};
        };
        const auto value = [&](int y, int x) { return probability.values[static_cast<std::size_t>(y) * 256 + x]; };
        for (int y = 0; y < out.height(); ++y) {
            const Tap r = tap(area.top() + (y + 0.5) * area.height() / out.height(), size.height(), 256);
            for (int x = 0; x < out.width(); ++x) {
                const Tap c = tap(area.left() + (x + 0.5) * area.width() / out.width(), size.width(), 256);
                const float above = value(r.lower, c.lower) + (value(r.lower, c.upper) - value(r.lower, c.lower)) * c.fraction;
                const float below = value(r.upper, c.lower) + (value(r.upper, c.upper) - value(r.upper, c.lower)) * c.fraction;
                const float p = above + (below - above) * r.fraction;
                mask.scanLine(y)[x] = static_cast<uchar>(std::clamp(static_cast<int>(p * 255.0f + 0.5f), 0, 255));
            }
        }
        return mask;
    };
    const struct {
        const char* name;
        QSize size;
        QRectF area;
        QSize out;
    } cases[] = {
        {"a camera square shown in a bubble", {1280, 720}, QRectF(280, 0, 720.9, 720.9), {195, 195}},
        {"the same reaching left, as mirrored", {1280, 720}, QRectF(-0.9, 0, 720.9, 720.9), {195, 195}},
        {"a quarter at odd places", {1283, 721}, QRectF(3.5, 5.25, 401, 300), {101, 77}},
        {"stretched wider than the area", {640, 360}, QRectF(10, 10, 20, 30), {47, 61}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage mask = probabilityMask(probability, c.size, c.area, c.out);
        ASSERT_EQ(mask.size(), c.out);
        EXPECT_EQ(mask, plain(c.size, c.area, c.out));
        KernelPaths::expectSameAsPlain({Path::avx2, Path::avx512}, c.name, [&] {
            return KernelPaths::bytesOf(probabilityMask(probability, c.size, c.area, c.out));
        });
    }
    const QRect area(280, 0, 720, 720);
    EXPECT_EQ(probabilityMask(probability, {1280, 720}, QRectF(area), area.size()),
              probabilityMask(probability, {1280, 720}, area));
    EXPECT_TRUE(probabilityMask(probability, {1280, 720}, QRectF(1280, 0, 5, 5), {5, 5}).isNull());
    EXPECT_TRUE(probabilityMask(probability, {1280, 720}, QRectF(0, 0, 5, 5), {0, 5}).isNull());
}
