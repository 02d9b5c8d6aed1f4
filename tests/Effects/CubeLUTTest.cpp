/*
 * Exercises CubeLUT::apply, which maps 8-bit premultiplied BGRA pixels in place through a
 * three-dimensional table. Tables come from LUTLoader, either as an identity or parsed from
 * ".cube" text written here, or are filled in by hand. A test puts pixels in a BgraBuffer, hands
 * its view to apply and compares the bytes with fixed values, with another run of apply, with the
 * double-precision ReferenceTable or with ffmpeg's output. Buffers hold blue first while tables
 * and ffmpeg's raw pictures hold red first, so the comparisons swap channels.
 */
#include "Effects/CubeLUT.h"
#include "Effects/LUTLoader.h"

#include "TestSupport/TempDir.h"

#include <QProcess>
#include <QStringList>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>

namespace {

// Owns its pixels, so copying a buffer keeps a snapshot that a later apply on the original does
// not touch. A view only points into bytes and must not outlive the buffer.
struct BgraBuffer {
    int width;
    int height;
    // Has to stay declared before bytes: members are initialized in declaration order, and the
    // size of bytes is computed from it.
    std::ptrdiff_t bytesPerLine;
    std::vector<std::uint8_t> bytes;

    BgraBuffer(int w, int h, std::ptrdiff_t padding = 0)
        : width(w), height(h), bytesPerLine(4 * w + padding), bytes(static_cast<std::size_t>(bytesPerLine * h), 0)
    {
    }
    // Steps by bytesPerLine rather than 4 * width, so rows are found past any padding. With
    // padding, x = width gives the first padding byte of the row.
    std::uint8_t* pixel(int x, int y) { return bytes.data() + y * bytesPerLine + 4 * x; }
    const std::uint8_t* pixel(int x, int y) const { return bytes.data() + y * bytesPerLine + 4 * x; }
    BGRAImageView view() { return {bytes.data(), width, height, bytesPerLine}; }
};

void setBGRA(BgraBuffer& image, int x, int y, std::array<std::uint8_t, 4> bgra)
{
    std::copy(bgra.begin(), bgra.end(), image.pixel(x, y));
}

// Opaque pixels of random colours, with every grey level in the first row.
BgraBuffer opaqueTestImage(int width, int height)
{
    BgraBuffer image(width, height);
    // The fixed seed repeats the same picture on each run, so a failing pixel can be looked at
    // again.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // All grey levels appear only from a width of 256 on; a row of 97 pixels stops at grey
            // 96.
            const auto grey = static_cast<std::uint8_t>(x % 256);
            if (y == 0)
                setBGRA(image, x, y, {grey, grey, grey, 255});
            else
                setBGRA(image, x, y,
                        {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                         static_cast<std::uint8_t>(byte(random)), 255});
        }
    }
    return image;
}

// A table that bends and mixes the channels, so interpolation errors would show.
std::string curvedCube(int size)
{
    std::string text = "TITLE \"curved\"\nLUT_3D_SIZE " + std::to_string(size) + "\n";
    // Red runs fastest and blue slowest, the order in which a ".cube" file lists its entries. The
    // size must be at least 2, as size - 1 is a divisor below.
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const double rf = r / double(size - 1), gf = g / double(size - 1), bf = b / double(size - 1);
                const double outR = std::pow(rf, 0.7) * 0.85 + 0.15 * bf;
                const double outG = 0.1 + 0.6 * gf * gf + 0.3 * rf;
                // Only blue can leave 0...1: with bf = 0 and gf = 0.25 it reaches 1 + 0.1 + 0.05 =
                // 1.15 and is cut to 1. Red and green peak at exactly 1.
                const double outB = 1.0 - 0.8 * bf + 0.1 * std::sin(6.283185307179586 * gf) + 0.05;
                text += fmt::format("{:.6f} {:.6f} {:.6f}\n", outR, outG, std::clamp(outB, 0.0, 1.0));
            }
        }
    }
    return text;
}

TEST(CubeLUT, IdentityTableKeepsEveryOpaqueColor)
{
    // With 17 points the entries lie 255 / 16, about 15.9 levels, apart, so nearly all inputs fall
    // between entries and come back unchanged only if blending and rounding are both right.
    for (int size : {17, 33, 65}) {
        SCOPED_TRACE(size);
        BgraBuffer image = opaqueTestImage(256, 64);
        const std::vector<std::uint8_t> before = image.bytes;
        LUTLoader::identityLUT(size)->apply(image.view());
        EXPECT_EQ(image.bytes, before);
    }
}

// An inverting 2-point table makes the expected value of every pixel obvious.
CubeLUT invertingTable()
{
    CubeLUT lut;
    lut.size = 2;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r)
                lut.data.insert(lut.data.end(), {1.0f - r, 1.0f - g, 1.0f - b, 1.0f});
    return lut;
}

TEST(CubeLUT, TranslucentPixelsAreMappedUnpremultiplied)
{
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> in;   // premultiplied B, G, R, A
        std::array<std::uint8_t, 4> out;
    };
    // The mapped colour is premultiplied again with the unchanged alpha: in "half transparent" the
    // straight green 127 gives 127 * 128 / 255 = 63.75, stored as 64. In "quarter" the blue 215
    // gives 215 * 64 / 255 = 53.96, stored as 54.
    const Case cases[] = {
        {"opaque", {0, 100, 255, 255}, {255, 155, 0, 255}},
        {"half transparent", {0, 64, 128, 128}, {128, 64, 0, 128}},     // straight (0, 128, 255) -> (255, 127, 0)
        {"quarter", {10, 20, 30, 64}, {54, 44, 34, 64}},                // straight (40, 80, 120) -> (215, 175, 135)
        {"fully transparent", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    const CubeLUT lut = invertingTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BgraBuffer image(1, 1);
        setBGRA(image, 0, 0, c.in);
        lut.apply(image.view());
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ((std::array<std::uint8_t, 4>{image.bytes[0], image.bytes[1], image.bytes[2], image.bytes[3]}), c.out);
    }
}

TEST(CubeLUT, BandsAndPaddedRowsGiveTheSameResultAsTheWholeImage)
{
    const CubeLUT lut = *LUTLoader::parse(curvedCube(17));
    BgraBuffer whole = opaqueTestImage(97, 40);
    // Twelve spare bytes make each row 4 * 97 + 12 = 400 bytes long, against 388 in the whole
    // image.
    BgraBuffer padded(97, 40, 12);
    for (int y = 0; y < 40; ++y)
        std::copy_n(whole.pixel(0, y), 4 * 97, padded.pixel(0, y));
    // A marker value in the padding shows whether apply writes past the last pixel of a row.
    for (int y = 0; y < 40; ++y)
        std::fill_n(padded.pixel(97, y), 12, std::uint8_t{0xAB});

    lut.apply(whole.view());
    // The two bands cover rows 0 to 12 and 13 to 39, so together they map each row exactly once;
    // an overlap would map rows twice. Both keep the stride of the padded buffer.
    BGRAImageView top = padded.view();
    top.height = 13;
    BGRAImageView bottom = padded.view();
    bottom.pixels = padded.pixel(0, 13);
    bottom.height = 27;
    lut.apply(top);
    lut.apply(bottom);

    for (int y = 0; y < 40; ++y) {
        ASSERT_TRUE(std::equal(whole.pixel(0, y), whole.pixel(0, y) + 4 * 97, padded.pixel(0, y))) << "row " << y;
        ASSERT_TRUE(std::all_of(padded.pixel(97, y), padded.pixel(97, y) + 12, [](auto b) { return b == 0xAB; }));
    }
}

// Runs of one colour (opaque, translucent, transparent, transparent with stray colour
// bytes) broken by other pixels: every pixel maps as it does on its own.
TEST(CubeLUT, RunsOfOneColorMapLikeTheirPixelsAlone)
{
    const CubeLUT lut = *LUTLoader::parse(curvedCube(17));
    // Some colours differ in a single byte: the fifth from the first only in blue, the sixth from
    // the second only in alpha. Treating either pair as one run would give a wrong pixel.
    const std::array<std::array<std::uint8_t, 4>, 6> colors{{{200, 40, 90, 255},
                                                              {60, 30, 20, 128},
                                                              {0, 0, 0, 0},
                                                              {90, 10, 70, 0},
                                                              {201, 40, 90, 255},
                                                              {60, 30, 20, 129}}};
    const int pattern[] = {2, 2, 0, 0, 0, 4, 0, 1, 1, 5, 1, 3, 3, 0, 2, 4, 4, 1, 0, 0};
    const int width = static_cast<int>(std::size(pattern));
    BgraBuffer row(width, 2);
    // The second row is the pattern shifted by one pixel, so its runs start and end at other
    // columns than in the first.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x)
            setBGRA(row, x, y, colors[pattern[(x + y) % width]]);
    lut.apply(row.view());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < width; ++x) {
            // A buffer of one pixel has no neighbours, so its result cannot depend on a run.
            BgraBuffer alone(1, 1);
            setBGRA(alone, 0, 0, colors[pattern[(x + y) % width]]);
            lut.apply(alone.view());
            EXPECT_TRUE(std::equal(alone.pixel(0, 0), alone.pixel(0, 0) + 4, row.pixel(x, y))) << x << ", " << y;
        }
}

// Tables are made ready once and kept for the next frames; one changed after use (its
// entries or its domain) maps by what it holds now, whatever other tables ran meanwhile.
TEST(CubeLUT, ATableChangedAfterUseMapsByWhatItHoldsNow)
{
    using Pixels = std::array<std::uint8_t, 8>;  // two pixels, premultiplied B, G, R, A
    const Pixels in{0, 100, 255, 255, 255, 255, 255, 255};
    struct Step {
        const char* name;
        std::function<void(CubeLUT&)> change;
        Pixels out;
    };
    // Makes a change that sets red, green and blue of each entry to one value and leaves the
    // fourth float as it is.
    const auto setEntries = [](float value) {
        return [value](CubeLUT& lut) {
            for (std::size_t i = 0; i < lut.data.size(); i += 4)
                std::fill_n(lut.data.begin() + static_cast<std::ptrdiff_t>(i), 3, value);
        };
    };
    // The steps run in order on the same table, each starting from what the previous one left. The
    // last needs the inverting entries put back by the third, since it changes only the domain.
    const Step steps[] = {
        {"inverting", [](CubeLUT&) {}, {255, 155, 0, 255, 0, 0, 0, 255}},
        {"every entry white", setEntries(1.0f), {255, 255, 255, 255, 255, 255, 255, 255}},
        {"inverting again", [](CubeLUT& lut) { lut = invertingTable(); }, {255, 155, 0, 255, 0, 0, 0, 255}},
        // Inputs 0...1 now reach the lattice's middle: 1 - 100/510 and 1 - 1/2.
        {"domain 0...2", [](CubeLUT& lut) { lut.domainMax = {2, 2, 2}; }, {255, 205, 128, 255, 128, 128, 128, 255}},
    };
    CubeLUT lut = invertingTable();
    // Two of these share the size 17 but not their entries, so telling tables apart by size alone
    // would not be enough.
    const CubeLUT others[] = {*LUTLoader::identityLUT(17), *LUTLoader::parse(curvedCube(17)), *LUTLoader::identityLUT(33)};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(lut);
        BgraBuffer image(2, 1);
        std::copy(in.begin(), in.end(), image.pixel(0, 0));
        lut.apply(image.view());
        EXPECT_TRUE(std::equal(step.out.begin(), step.out.end(), image.pixel(0, 0)))
            << int(image.bytes[0]) << " " << int(image.bytes[1]) << " " << int(image.bytes[2]) << " / "
            << int(image.bytes[4]) << " " << int(image.bytes[5]) << " " << int(image.bytes[6]);
        // Other tables run between two uses of the table under test, so the next step cannot count
        // on being the last one used.
        for (const CubeLUT& other : others) {
            BgraBuffer elsewhere = opaqueTestImage(16, 2);
            other.apply(elsewhere.view());
        }
    }
}

TEST(CubeLUT, TableWithoutEnoughDataLeavesTheImageAlone)
{
    CubeLUT lut = *LUTLoader::identityLUT(17);
    // Drops one entry of four floats while size still says 17, so the table claims more entries
    // than it holds.
    lut.data.resize(lut.data.size() - 4);
    BgraBuffer image = opaqueTestImage(16, 4);
    const std::vector<std::uint8_t> before = image.bytes;
    lut.apply(image.view());
    EXPECT_EQ(image.bytes, before);
}

// An independent reading of a ".cube" table, written from the format's meaning: the
// input is mapped through the domain onto the lattice (inputs outside it take its edge),
// the eight surrounding entries are blended as written, and only the result is clamped.
struct ReferenceTable {
    // At least 2: inputAt divides by size - 1, and apply needs two neighbouring entries per
    // channel.
    int size;
    std::array<double, 3> domainMin;
    std::array<double, 3> domainMax;
    // The entry at a lattice point, from the input the point stands for.
    std::function<std::array<double, 3>(double r, double g, double b)> entry;

    // Inverse of the mapping in apply: index 0 gives domainMin and index size - 1 gives domainMax.
    // With 17 points over 0...2, index 8 stands for the input 1.
    double inputAt(int channel, int index) const
    {
        return domainMin[channel] + (domainMax[channel] - domainMin[channel]) * index / (size - 1);
    }
    std::array<double, 3> lattice(int r, int g, int b) const { return entry(inputAt(0, r), inputAt(1, g), inputAt(2, b)); }

    std::string cubeText() const
    {
        std::string text = fmt::format("LUT_3D_SIZE {}\nDOMAIN_MIN {} {} {}\nDOMAIN_MAX {} {} {}\n", size, domainMin[0],
                                       domainMin[1], domainMin[2], domainMax[0], domainMax[1], domainMax[2]);
        for (int b = 0; b < size; ++b)
            for (int g = 0; g < size; ++g)
                for (int r = 0; r < size; ++r) {
                    const auto e = lattice(r, g, b);
                    // Nine significant digits are enough to tell any two floats apart, so the text
                    // costs a single-precision table no accuracy.
                    text += fmt::format("{:.9g} {:.9g} {:.9g}\n", e[0], e[1], e[2]);
                }
        return text;
    }

    // 8-bit in, 8-bit out.
    std::array<int, 3> apply(std::array<int, 3> rgb) const
    {
        std::array<int, 3> lower{};
        std::array<double, 3> t{};
        for (int c = 0; c < 3; ++c) {
            const double x = rgb[c] / 255.0;
            const double unit = std::clamp((x - domainMin[c]) / (domainMax[c] - domainMin[c]), 0.0, 1.0);
            const double position = unit * (size - 1);
            // Stopping at size - 2 keeps the upper neighbour inside the table. With 17 points over
            // 0...1, level 255 has position 16, so lower is 15 and t is 1, which puts the full
            // weight on entry 16.
            lower[c] = std::min(static_cast<int>(std::floor(position)), size - 2);
            t[c] = position - lower[c];
        }
        std::array<int, 3> out{};
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int corner = 0; corner < 8; ++corner) {
                // The three bits of corner choose the lower or upper neighbour for red, green and
                // blue: corner 5 is binary 101, upper in red and blue, lower in green. The eight
                // weights add up to 1.
                const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
                const double weight = (dr ? t[0] : 1 - t[0]) * (dg ? t[1] : 1 - t[1]) * (db ? t[2] : 1 - t[2]);
                sum += weight * lattice(lower[0] + dr, lower[1] + dg, lower[2] + db)[c];
            }
            out[c] = static_cast<int>(std::lround(std::clamp(sum, 0.0, 1.0) * 255));
        }
        return out;
    }
};

// Every colour of a ramp: each channel runs through all 256 levels along a row, at
// different phases on different rows, so every part of the lattice is crossed.
BgraBuffer colorRamp()
{
    BgraBuffer image(256, 24);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Levels climb by 1, 2 or 3 per pixel depending on the row and wrap at 256. Row 0 is
            // grey because all phases are 0; on row 1 blue, green and red start at 97, 31 and 11.
            const auto level = [&](int phase) { return static_cast<std::uint8_t>((x * (1 + y % 3) + phase) % 256); };
            setBGRA(image, x, y, {level(y * 97), level(y * 31), level(y * 11), 255});
        }
    }
    return image;
}

TEST(CubeLUT, MapsInputThroughTheDomainAndClampsOnlyTheResult)
{
    struct Case {
        const char* name;
        ReferenceTable table;
    };
    const Case cases[] = {
        // The lattice spans 0...2: inputs 0...1 use only its lower half, where the curve bends.
        {"DOMAIN_MAX 2 2 2",
         {17, {0, 0, 0}, {2, 2, 2},
          [](double r, double g, double b) {
              return std::array<double, 3>{0.25 * r * r + 0.1 * b, 0.5 * std::sqrt(g) + 0.05 * r, 0.9 - 0.4 * b};
          }}},
        {"a domain of its own per channel",
         {33, {-0.5, 0.2, 0}, {1.5, 0.8, 4},
          [](double r, double g, double b) {
              // Green is 0 at the domain's lower edge 0.2 and 1 at its upper edge 0.8, so levels
              // below 51 must all give 0. Red uses only positions 8 to 24 of the lattice, and blue
              // only 0 to 8.
              return std::array<double, 3>{0.2 + 0.5 * r, (g - 0.2) / 0.6, std::sin(b) * 0.5 + 0.5};
          }}},
        // Entries outside 0...1 blend as written: clamping them first would bend every cell
        // that reaches past the range.
        {"entries outside 0...1",
         {17, {0, 0, 0}, {1, 1, 1},
          [](double r, double g, double b) {
              // Red is -0.0625 at index 5 and 0.125 at index 6. Halfway between them the blend is
              // 0.03125, about 8 levels; with entries clamped first it would be 0.0625, about 16.
              return std::array<double, 3>{3 * r - 1, 1.6 * g - 0.3 + 0.2 * r, 2.5 - 3 * b};
          }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lut = LUTLoader::parse(c.table.cubeText());
        ASSERT_TRUE(lut) << lut.error().message();
        BgraBuffer image = colorRamp();
        const BgraBuffer input = image;
        lut->apply(image.view());
        int largest = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* in = input.pixel(x, y);
                const std::array<int, 3> expected = c.table.apply({in[2], in[1], in[0]});
                const std::uint8_t* out = image.pixel(x, y);
                const std::array<int, 3> actual = {out[2], out[1], out[0]};
                for (int channel = 0; channel < 3; ++channel)
                    largest = std::max(largest, std::abs(actual[channel] - expected[channel]));
                ASSERT_EQ(out[3], 255);
            }
        }
        // One level is allowed because the reference blends unrounded entries in double precision,
        // so a result close to a half may round the other way.
        EXPECT_LE(largest, 1) << "largest difference from the reference, in levels";
    }
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path)
{
    // A file that cannot be opened yields an empty vector, not an error, so the caller has to
    // check the size.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The same table applied by ffmpeg's lut3d filter (trilinear) must give the same picture.
TEST(CubeLUT, AgreesWithFFmpegTrilinearLut3d)
{
    constexpr int width = 512, height = 256;
    TempDir dir;
    const std::string cube = curvedCube(33);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // ffmpeg starts.
    std::ofstream(dir / "curved.cube", std::ios::binary) << cube;

    BgraBuffer image = opaqueTestImage(width, height);
    std::vector<char> rgb;
    rgb.reserve(width * height * 3);
    // Writes red, green, blue and drops alpha. Nothing is lost by that, as the test image is
    // opaque.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int channel : {2, 1, 0})
                rgb.push_back(static_cast<char>(image.pixel(x, y)[channel]));
    std::ofstream(dir / "in.rgb", std::ios::binary).write(rgb.data(), static_cast<std::streamsize>(rgb.size()));

    QProcess ffmpeg;
    // Running inside the temporary folder lets the filter string name the table without a path,
    // whose special characters would need escaping there.
    ffmpeg.setWorkingDirectory(QString::fromStdString(dir.path().string()));
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                            QString("%1x%2").arg(width).arg(height), "-i", "in.rgb", "-vf",
                            "lut3d=file=curved.cube:interp=trilinear", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y",
                            "out.rgb"});
    // Also false when ffmpeg could not be started, so the test fails, and is not skipped, on a
    // machine without it.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const std::vector<std::uint8_t> reference = readAll(dir / "out.rgb");
    // Guards the comparison loop, which reads reference without a bounds check: 512 * 256 * 3 =
    // 393216 bytes.
    ASSERT_EQ(reference.size(), rgb.size());

    const auto lut = LUTLoader::parse(cube);
    ASSERT_TRUE(lut);
    lut->apply(image.view());

    int differing = 0;
    int largest = 0;
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int worst = 0;
            // The channels must be visited in the order they were written to in.rgb, since i
            // simply walks through the reference.
            for (int channel : {2, 1, 0})
                worst = std::max(worst, std::abs(int(image.pixel(x, y)[channel]) - int(reference[i++])));
            EXPECT_EQ(image.pixel(x, y)[3], 255);
            // Counts pixels, not channels, and only those whose worst channel is off by more than
            // one level.
            differing += worst > 1;
            largest = std::max(largest, worst);
        }
    }
    // At most 131 of the 131072 pixels may be off by more than one level, and none by more than
    // two.
    EXPECT_LE(differing, width * height / 1000) << "largest difference " << largest;
    EXPECT_LE(largest, 2);
}

} // namespace
