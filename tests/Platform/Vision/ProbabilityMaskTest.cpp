#include "Platform/Vision/ProbabilityMask.h"

#include <gtest/gtest.h>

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

} // namespace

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
