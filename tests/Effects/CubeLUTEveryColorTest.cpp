#include "Effects/CubeLUT.h"

#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The interpolation of an 8-bit opaque pixel as it is defined, written out plainly in
// single precision: each channel through the domain onto the lattice (in double
// precision), the eight surrounding entries blended along red, then green, then blue as
// a + (b - a)·t, the result clamped to 0...1, scaled by 255, one half added and the
// fraction dropped. The kernels may read the table in any layout and several pixels at
// once, but must give these bytes for every colour.
class DefinedTrilinear {
public:
    explicit DefinedTrilinear(const CubeLUT& lut) : lut_(lut)
    {
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                const double unit =
                    std::clamp((v / 255.0 - lut.domainMin[c]) / (lut.domainMax[c] - lut.domainMin[c]), 0.0, 1.0);
                const double position = unit * (lut.size - 1);
                lower_[c][v] = std::min(static_cast<int>(position), lut.size - 2);
                fraction_[c][v] = static_cast<float>(position - lower_[c][v]);
            }
        }
    }

    // Bytes blue, green, red of the opaque pixel red r, green g, blue b.
    std::array<std::uint8_t, 3> operator()(int r, int g, int b) const
    {
        const int r0 = lower_[0][r], g0 = lower_[1][g], b0 = lower_[2][b];
        const float fr = fraction_[0][r], fg = fraction_[1][g], fb = fraction_[2][b];
        std::array<std::uint8_t, 3> bgr{};
        for (int c = 0; c < 3; ++c) {
            const auto at = [&](int dr, int dg, int db) {
                return lut_.data[4 * (((b0 + db) * lut_.size + g0 + dg) * lut_.size + r0 + dr) + c];
            };
            const auto mix = [](float a, float z, float t) { return a + (z - a) * t; };
            const float c00 = mix(at(0, 0, 0), at(1, 0, 0), fr);
            const float c10 = mix(at(0, 1, 0), at(1, 1, 0), fr);
            const float c01 = mix(at(0, 0, 1), at(1, 0, 1), fr);
            const float c11 = mix(at(0, 1, 1), at(1, 1, 1), fr);
            float v = mix(mix(c00, c10, fg), mix(c01, c11, fg), fb);
            v = v < 0.0f ? 0.0f : v;
            v = v > 1.0f ? 1.0f : v;
            bgr[2 - c] = static_cast<std::uint8_t>(static_cast<int>(v * 255.0f + 0.5f));
        }
        return bgr;
    }

private:
    const CubeLUT& lut_;
    std::array<std::array<int, 256>, 3> lower_{};
    std::array<std::array<float, 256>, 3> fraction_{};
};

// Entries scattered over -0.3...1.3, so that neighbouring entries differ a lot, some
// results are clamped and rounding is exercised everywhere.
CubeLUT scatteredTable(int size, unsigned seed, std::array<double, 3> domainMin, std::array<double, 3> domainMax)
{
    CubeLUT lut;
    lut.size = size;
    lut.domainMin = domainMin;
    lut.domainMax = domainMax;
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-0.3f, 1.3f);
    for (int i = 0; i < size * size * size; ++i)
        lut.data.insert(lut.data.end(), {value(random), value(random), value(random), 1.0f});
    return lut;
}

// Every one of the 2^24 opaque colours, in rows whose width is no multiple of any number of
// pixels a kernel takes at once; colours run on from row to row.
constexpr int kEveryColorWidth = 4093;
constexpr int kEveryColorHeight = ((1 << 24) + kEveryColorWidth - 1) / kEveryColorWidth;

std::vector<std::uint8_t> everyOpaqueColor()
{
    constexpr int colors = 1 << 24;
    std::vector<std::uint8_t> pixels(std::size_t{4} * kEveryColorWidth * kEveryColorHeight);
    for (std::size_t i = 0; i < std::size_t{kEveryColorWidth} * kEveryColorHeight; ++i) {
        const std::uint32_t pixel = (static_cast<std::uint32_t>(i) % colors) | 0xff000000u;
        std::memcpy(&pixels[4 * i], &pixel, 4);
    }
    return pixels;
}

TEST(CubeLUTEveryColor, EveryOpaqueColorMapsExactlyAsDefined)
{
    struct Case {
        const char* name;
        CubeLUT lut;
    };
    const Case cases[] = {
        {"33 points", scatteredTable(33, 1, {0, 0, 0}, {1, 1, 1})},
        {"33 points, a domain of its own per channel", scatteredTable(33, 2, {-0.1, 0.2, 0}, {1.2, 0.8, 3})},
        {"17 points", scatteredTable(17, 3, {0, 0, 0}, {1, 1, 1})},
        {"25 points", scatteredTable(25, 4, {0, 0, 0}, {1, 1, 1})},
    };
    constexpr int width = kEveryColorWidth;
    constexpr int height = kEveryColorHeight;
    const std::vector<std::uint8_t> input = everyOpaqueColor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> pixels = input;
        c.lut.apply({pixels.data(), width, height, 4 * width});
        const DefinedTrilinear defined(c.lut);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            const std::uint8_t* in = &input[i];
            const std::array<std::uint8_t, 3> expected = defined(in[2], in[1], in[0]);
            const std::uint8_t* out = &pixels[i];
            if (out[0] != expected[0] || out[1] != expected[1] || out[2] != expected[2] || out[3] != 255) {
                if (differing++ < 5)
                    ADD_FAILURE() << "colour " << int(in[2]) << " " << int(in[1]) << " " << int(in[0]) << ": got "
                                  << int(out[2]) << " " << int(out[1]) << " " << int(out[0]) << " " << int(out[3])
                                  << ", defined " << int(expected[2]) << " " << int(expected[1]) << " "
                                  << int(expected[0]);
            }
        }
        EXPECT_EQ(differing, 0u);
    }
}

// A table read from a file holds entries as large as 1e30 (infinities are held there), so
// blends reach far beyond what an integer conversion can take; each channel must still
// come out clamped to 0 or 255, whatever the others do.
TEST(CubeLUTEveryColor, HugeEntriesClampLikeAnyOther)
{
    CubeLUT lut = scatteredTable(17, 6, {0, 0, 0}, {1, 1, 1});
    std::mt19937 random(8);
    for (std::size_t i = 0; i < lut.data.size(); i += 4) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (random() % 8 == 0)
                lut.data[i + c] = random() % 2 ? 1e30f : -1e30f;
        }
    }
    constexpr int width = kEveryColorWidth;
    constexpr int height = kEveryColorHeight;
    const std::vector<std::uint8_t> input = everyOpaqueColor();
    std::vector<std::uint8_t> pixels = input;
    lut.apply({pixels.data(), width, height, 4 * width});
    const DefinedTrilinear defined(lut);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::array<std::uint8_t, 3> expected = defined(input[i + 2], input[i + 1], input[i]);
        if (!std::equal(expected.begin(), expected.end(), &pixels[i]) && differing++ < 5)
            ADD_FAILURE() << "colour " << int(input[i + 2]) << " " << int(input[i + 1]) << " " << int(input[i])
                          << ": got " << int(pixels[i + 2]) << " " << int(pixels[i + 1]) << " " << int(pixels[i])
                          << ", defined " << int(expected[2]) << " " << int(expected[1]) << " " << int(expected[0]);
    }
    EXPECT_EQ(differing, 0u);
}

// Premultiplied pixels of every alpha (transparent ones with stray colour bytes among
// them) map in long rows exactly as each does on its own.
TEST(CubeLUTEveryColor, PixelsOfEveryAlphaMapInRowsAsTheyDoAlone)
{
    const CubeLUT lut = scatteredTable(33, 5, {0, 0, 0}, {1, 1, 1});
    constexpr int width = 1021;
    constexpr int height = 4;
    std::vector<std::uint8_t> pixels(std::size_t{4} * width * height);
    std::mt19937 random(20);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const auto alpha = static_cast<std::uint8_t>(i / 4 % 256);
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<std::uint8_t>(random() % (alpha + 1u));
        if (alpha == 0 && i / 4 % 512 == 0)
            pixels[i] = 77;
        pixels[i + 3] = alpha;
    }
    const std::vector<std::uint8_t> input = pixels;
    lut.apply({pixels.data(), width, height, 4 * width});
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        std::array<std::uint8_t, 4> alone{input[i], input[i + 1], input[i + 2], input[i + 3]};
        lut.apply({alone.data(), 1, 1, 4});
        ASSERT_TRUE(std::equal(alone.begin(), alone.end(), &pixels[i]))
            << "pixel " << i / 4 << " (alpha " << int(input[i + 3]) << ")";
    }
}

} // namespace

// Each path of the table look-up (plain, AVX2 with eight lanes, AVX-512 with sixteen) gives
// the plain path's bytes: the sizes whose strides are known while compiling and another,
// a narrowed domain, pixels of every alpha, widths that leave tails past the lanes.
TEST(CubeLUTEveryColor, EveryProcessorPathGivesThePlainBytes)
{
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    const struct {
        int size;
        std::array<double, 3> domainMin;
        std::array<double, 3> domainMax;
    } tables[] = {
        {17, {0, 0, 0}, {1, 1, 1}},
        {33, {0.1, 0, 0.2}, {0.9, 1, 0.7}},
        {65, {0, 0, 0}, {1, 1, 1}},
        {5, {-0.2, 0, 0}, {1.2, 1, 1}},
    };
    for (const auto& t : tables) {
        const CubeLUT lut = scatteredTable(t.size, static_cast<unsigned>(t.size), t.domainMin, t.domainMax);
        for (const int width : {1, 7, 23, 203}) {
            const QImage picture = KernelPaths::randomPixels(QSize(width, 5), static_cast<std::uint32_t>(width), false);
            const std::string what = "size " + std::to_string(t.size) + ", width " + std::to_string(width);
            KernelPaths::expectSameAsPlain(paths, what, [&] {
                QImage mapped = picture.copy();
                lut.apply({mapped.bits(), mapped.width(), mapped.height(), mapped.bytesPerLine()});
                return KernelPaths::bytesOf(mapped);
            });
        }
    }
}
