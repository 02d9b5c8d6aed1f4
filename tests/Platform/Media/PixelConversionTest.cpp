#include "Platform/Media/PixelConversion.h"

#include "Support/ProcessorFeatures.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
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
TEST(PixelConversion, GivesTheStudioSwingValuesOfSolidColors)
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

// Every pixel of a noisy picture gets exactly the fixed-point formula's bytes, whatever the
// width leaves over after the wide kernels' 32- and 64-pixel steps and with padding at the
// row ends; on every processor path this machine has (plain, AVX2 and AVX-512).
TEST(PixelConversion, GivesTheFormulasExactBytesAtEveryWidth)
{
    using ProcessorFeatures::Path;
    KernelPaths::reportPaths({Path::avx2, Path::avx512});
    std::mt19937 random(7);
    for (const Path path : {Path::plain, Path::avx2, Path::avx512}) {
        if (!ProcessorFeatures::offers(path)) {
            continue;
        }
        const ProcessorFeatures::ScopedCap cap(path);
        for (const int width : {2, 30, 32, 34, 62, 64, 96, 126, 130, 1918, 1920}) {
            SCOPED_TRACE(std::string(ProcessorFeatures::nameOf(path)) + " at width " + std::to_string(width));
            const int height = 6;
            const int bytesPerLine = width * 4 + 12;
            std::vector<std::uint8_t> bgra(static_cast<std::size_t>(bytesPerLine) * height);
            for (std::uint8_t& byte : bgra)
                byte = static_cast<std::uint8_t>(random());
            // The extremes too: white, and a pure channel at full strength.
            std::fill_n(bgra.begin(), 16, std::uint8_t{255});
            for (int x = 4; x < 8 && x < width; ++x) {
                bgra[4 * x] = 255;
                bgra[4 * x + 1] = 0;
                bgra[4 * x + 2] = 0;
            }
            std::vector<std::uint8_t> luma(width * height), cb(width * height / 4), cr(width * height / 4);
            std::uint8_t* const planes[3] = {luma.data(), cb.data(), cr.data()};
            const int strides[3] = {width, width / 2, width / 2};
            convertBgraToI420(bgra.data(), bytesPerLine, width, height, planes, strides);

            const auto at = [&](int x, int y, int channel) { return int{bgra[y * bytesPerLine + 4 * x + channel]}; };
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int expected = (66 * at(x, y, 2) + 129 * at(x, y, 1) + 25 * at(x, y, 0) + 128 + 4096) >> 8;
                    ASSERT_EQ(luma[y * width + x], expected) << "luma at " << x << ", " << y;
                }
            }
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    const auto sum = [&](int channel) {
                        return at(2 * x, 2 * y, channel) + at(2 * x + 1, 2 * y, channel) + at(2 * x, 2 * y + 1, channel)
                               + at(2 * x + 1, 2 * y + 1, channel);
                    };
                    const int b = sum(0), g = sum(1), r = sum(2);
                    ASSERT_EQ(cb[y * (width / 2) + x], (-38 * r - 74 * g + 112 * b + 512 + (128 << 10)) >> 10)
                        << "cb at " << x << ", " << y;
                    ASSERT_EQ(cr[y * (width / 2) + x], (112 * r - 94 * g - 18 * b + 512 + (128 << 10)) >> 10)
                        << "cr at " << x << ", " << y;
                }
            }
        }
    }
}

// Every wider path gives the plain path's planes byte for byte: at every width that leaves
// each remainder of the 32- and 64-pixel steps (odd ones too, whose last pixel has luma but
// no block), odd heights (whose last row is left), rows and planes with padding beyond
// them, and opaque as well as premultiplied, partly transparent pixels. The planes start
// filled, so a byte written past a row or a plane's width shows.
TEST(PixelConversion, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    std::vector<int> widths;
    for (int width = 1; width <= 130; ++width)
        widths.push_back(width);
    widths.insert(widths.end(), {418, 1366, 1919, 1920});
    struct Layout {
        int height;
        int rowPadding;     // pixels past each source row
        int planePadding;   // bytes past each row of every plane
    };
    const Layout layouts[] = {{1, 0, 0}, {2, 0, 0}, {3, 5, 7}, {6, 16, 64}, {7, 1, 3}};
    for (const bool opaque : {true, false}) {
        for (const Layout& layout : layouts) {
            for (const int width : widths) {
                const int height = layout.height;
                const int bytesPerLine = (width + layout.rowPadding) * 4;
                const QImage picture = KernelPaths::randomPixels(QSize(bytesPerLine / 4, height),
                                                                 static_cast<std::uint32_t>(width * 8 + height), opaque);
                const int strides[3] = {width + layout.planePadding, width / 2 + layout.planePadding,
                                        width / 2 + layout.planePadding};
                const std::size_t lumaBytes = static_cast<std::size_t>(strides[0]) * height;
                const std::size_t chromaBytes = static_cast<std::size_t>(strides[1]) * ((height + 1) / 2);
                const std::string what = std::to_string(width) + "x" + std::to_string(height) + " padded "
                                         + std::to_string(layout.rowPadding) + "/"
                                         + std::to_string(layout.planePadding) + (opaque ? " opaque" : " translucent");
                KernelPaths::expectSameAsPlain(paths, what, [&] {
                    std::vector<std::uint8_t> planes(lumaBytes + 2 * chromaBytes, 0xa5);
                    std::uint8_t* const at[3] = {planes.data(), planes.data() + lumaBytes,
                                                 planes.data() + lumaBytes + chromaBytes};
                    convertBgraToI420(picture.constBits(), bytesPerLine, width, height, at, strides);
                    return planes;
                });
            }
        }
    }
}
