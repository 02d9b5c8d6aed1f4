#include "Platform/Media/PixelConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace {

struct Yuv {
    int y, u, v;
};

// A width x height frame: each 2 x 2 block filled from `pixel(x, y)` as B, G, R, A bytes.
template <class Pixel>
std::vector<Yuv> convert(int width, int height, Pixel pixel)
{
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<int, 3> rgb = pixel(x, y);
            std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<std::uint8_t>(rgb[2]);
            p[1] = static_cast<std::uint8_t>(rgb[1]);
            p[2] = static_cast<std::uint8_t>(rgb[0]);
            p[3] = 255;
        }
    }
    std::vector<std::uint8_t> luma(width * height), cb(width * height / 4), cr(width * height / 4);
    std::uint8_t* const planes[3] = {luma.data(), cb.data(), cr.data()};
    const int strides[3] = {width, width / 2, width / 2};
    convertBgraToI420(bgra.data(), width * 4, width, height, planes, strides);
    std::vector<Yuv> blocks;
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2)
            blocks.push_back({luma[y * width + x], cb[(y / 2) * (width / 2) + x / 2], cr[(y / 2) * (width / 2) + x / 2]});
    }
    return blocks;
}

}   // namespace

// The BT.601 studio-swing values of the primaries, as every decoder expects them.
TEST(PixelConversion, GivesTheStudioSwingValuesOfSolidColours)
{
    struct Case {
        const char* name;
        std::array<int, 3> rgb;
        Yuv expected;
    };
    const Case cases[] = {
        {"black", {0, 0, 0}, {16, 128, 128}},
        {"white", {255, 255, 255}, {235, 128, 128}},
        {"red", {255, 0, 0}, {82, 90, 240}},
        {"green", {0, 255, 0}, {145, 54, 34}},
        {"blue", {0, 0, 255}, {41, 240, 110}},
        {"mid grey", {128, 128, 128}, {126, 128, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto blocks = convert(4, 2, [&](int, int) { return c.rgb; });
        for (const Yuv& block : blocks) {
            EXPECT_NEAR(block.y, c.expected.y, 1);
            EXPECT_NEAR(block.u, c.expected.u, 1);
            EXPECT_NEAR(block.v, c.expected.v, 1);
        }
    }
}

// Chroma is the mean of its 2 x 2 block; luma stays per pixel, and rows and blocks never mix.
TEST(PixelConversion, AveragesChromaOverEachBlockOnly)
{
    // Left block: red and blue columns; right block: all white.
    const auto blocks = convert(4, 4, [](int x, int) -> std::array<int, 3> {
        if (x >= 2)
            return {255, 255, 255};
        return x == 0 ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{0, 0, 255};
    });
    ASSERT_EQ(blocks.size(), 4u);
    for (int row : {0, 2}) {
        const Yuv& mixed = blocks[row];
        EXPECT_NEAR(mixed.y, 82, 1) << "the block's first pixel is red";
        EXPECT_NEAR(mixed.u, (90 + 240) / 2, 1);
        EXPECT_NEAR(mixed.v, (240 + 110) / 2, 1);
        const Yuv& white = blocks[row + 1];
        EXPECT_NEAR(white.y, 235, 1);
        EXPECT_NEAR(white.u, 128, 1);
        EXPECT_NEAR(white.v, 128, 1);
    }
}
