#include "Platform/Media/YuvToBgra.h"

#include "Platform/Media/MediaReader.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/KernelPaths.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

using ProcessorFeatures::Path;

// A decoded 4:2:0 picture as a decoder lays it out: rows padded past the width, and room
// past the last row for the scaler's vector loads.
struct Planes {
    int width = 0;
    int height = 0;
    std::array<int, 3> strides{};
    std::array<std::vector<std::uint8_t>, 3> bytes;

    std::array<const std::uint8_t*, 3> data() const { return {bytes[0].data(), bytes[1].data(), bytes[2].data()}; }
};

constexpr int kSlack = 64;

Planes planesOfSize(int width, int height, int padding)
{
    Planes planes{width, height, {width + padding, (width + 1) / 2 + padding, (width + 1) / 2 + padding}, {}};
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? height : (height + 1) / 2;
        planes.bytes[p].resize(static_cast<std::size_t>(planes.strides[p]) * rows + kSlack);
    }
    return planes;
}

// Random samples, one in four of them 0 or 255; the padding random too.
Planes randomPlanes(int width, int height, int padding, std::uint32_t seed)
{
    Planes planes = planesOfSize(width, height, padding);
    std::mt19937 random(seed);
    for (std::vector<std::uint8_t>& plane : planes.bytes)
        for (std::uint8_t& sample : plane) {
            const unsigned pick = random() % 8;
            sample = static_cast<std::uint8_t>(pick == 0 ? 0 : pick == 1 ? 255 : random() % 256);
        }
    return planes;
}

Planes solidPlanes(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    Planes planes = planesOfSize(width, height, 16);
    const std::uint8_t levels[3] = {y, u, v};
    for (int p = 0; p < 3; ++p)
        std::fill(planes.bytes[p].begin(), planes.bytes[p].end(), levels[p]);
    return planes;
}

struct Colors {
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
    AVColorRange range = AVCOL_RANGE_MPEG;
    AVColorSpace space = AVCOL_SPC_UNSPECIFIED;
};

// What the reader hands the scaler for a frame of these colours.
bool fullRangeOf(const Colors& colors)
{
    return colors.range == AVCOL_RANGE_JPEG || colors.format == AV_PIX_FMT_YUVJ420P;
}

const int* coefficientsOf(const Colors& colors)
{
    return sws_getCoefficients(colors.space == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : colors.space);
}

std::string describe(const Planes& planes, const Colors& colors, int bytesPerLine)
{
    return std::to_string(planes.width) + "x" + std::to_string(planes.height) + " rows of " +
        std::to_string(bytesPerLine) + " bytes, " + (colors.format == AV_PIX_FMT_YUVJ420P ? "yuvj420p" : "yuv420p") +
        ", range " + std::to_string(colors.range) + ", colour space " + std::to_string(colors.space);
}

// A converted picture: the bytes of its pixels, and whether every pixel was written (the
// converters write alpha 255; the picture starts all zero).
struct Converted {
    std::vector<std::uint8_t> pixels;
    bool everyPixelWritten = true;
    bool nothingWrittenOutside = true;
};

// Room past the last row for the scaler, which writes whole blocks of pixels.
constexpr int kSpill = 256;

Converted collect(const std::vector<std::uint8_t>& picture, int width, int height, int bytesPerLine)
{
    Converted converted;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.data() + static_cast<std::size_t>(y) * bytesPerLine;
        converted.pixels.insert(converted.pixels.end(), row, row + 4 * width);
        for (int x = 0; x < width; ++x)
            converted.everyPixelWritten = converted.everyPixelWritten && row[4 * x + 3] == 255;
        for (int b = 4 * width; b < bytesPerLine; ++b)
            converted.nothingWrittenOutside = converted.nothingWrittenOutside && row[b] == 0;
    }
    for (std::size_t b = static_cast<std::size_t>(bytesPerLine) * height; b < picture.size(); ++b)
        converted.nothingWrittenOutside = converted.nothingWrittenOutside && picture[b] == 0;
    return converted;
}

// The scaler, set up as the reader sets it up; `finished`: then finishRows(), as the reader
// follows it.
Converted scalerConverted(const Planes& planes, const Colors& colors, int bytesPerLine, bool finished = false)
{
    SwsContext* scaler = sws_getCachedContext(nullptr, planes.width, planes.height, colors.format, planes.width,
                                              planes.height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    EXPECT_NE(scaler, nullptr);
    if (!scaler)
        return {};
    sws_setColorspaceDetails(scaler, coefficientsOf(colors), fullRangeOf(colors), sws_getCoefficients(SWS_CS_DEFAULT),
                             1, 0, 1 << 16, 1 << 16);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(bytesPerLine) * planes.height + kSpill, 0);
    std::uint8_t* destination[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {bytesPerLine, 0, 0, 0};
    const auto sources = planes.data();
    sws_scale(scaler, sources.data(), planes.strides.data(), 0, planes.height, destination, destinationStrides);
    sws_freeContext(scaler);
    if (finished)
        YuvToBgra::finishRows(sources.data(), planes.strides.data(), planes.width, planes.height,
                              YuvToBgra::factors(coefficientsOf(colors), fullRangeOf(colors)), picture.data(),
                              bytesPerLine);
    return collect(picture, planes.width, planes.height, bytesPerLine);
}

Converted ownConverted(const Planes& planes, const Colors& colors, int bytesPerLine)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(bytesPerLine) * planes.height + kSpill, 0);
    const auto sources = planes.data();
    YuvToBgra::convert(sources.data(), planes.strides.data(), planes.width, planes.height,
                       YuvToBgra::factors(coefficientsOf(colors), fullRangeOf(colors)), picture.data(), bytesPerLine);
    return collect(picture, planes.width, planes.height, bytesPerLine);
}

const std::initializer_list<Path> kPaths = {Path::plain, Path::avx2, Path::avx512};

// Ours on every path this processor has against the scaler. Where the scaler leaves the last
// pixels of a row unwritten (rows only as long as the picture), those must have the bytes it
// gives them in longer rows, from ours and from the scaler followed by finishRows().
void expectScalerBytes(const Planes& planes, const Colors& colors, int bytesPerLine)
{
    const std::string what = describe(planes, colors, bytesPerLine);
    ASSERT_TRUE(YuvToBgra::takesScalerCase(planes.width, planes.height, bytesPerLine)) << what;
    const Converted scaler = scalerConverted(planes, colors, bytesPerLine);
    const bool whole = YuvToBgra::scalerWrittenWidth(planes.width, bytesPerLine) == planes.width;
    EXPECT_EQ(scaler.everyPixelWritten, whole) << what;
    const Converted reference = whole ? scaler : scalerConverted(planes, colors, bytesPerLine + 64);
    ASSERT_TRUE(reference.everyPixelWritten) << what;
    if (!whole) {
        const Converted finished = scalerConverted(planes, colors, bytesPerLine, true);
        EXPECT_TRUE(finished.nothingWrittenOutside) << what;
        EXPECT_EQ(KernelPaths::firstDifference(finished.pixels, reference.pixels), -1) << "the scaler, finished: " << what;
    }
    std::vector<Path> paths = KernelPaths::offered(kPaths);
    paths.insert(paths.begin(), Path::plain);
    for (const Path path : paths) {
        const ProcessorFeatures::ScopedCap cap(path);
        const Converted own = ownConverted(planes, colors, bytesPerLine);
        EXPECT_TRUE(own.nothingWrittenOutside) << ProcessorFeatures::nameOf(path) << ": " << what;
        const long at = KernelPaths::firstDifference(own.pixels, reference.pixels);
        if (at >= 0) {
            ADD_FAILURE() << ProcessorFeatures::nameOf(path) << " path differs from the scaler at pixel "
                          << at / 4 % planes.width << "," << at / 4 / planes.width << ": " << what;
            return;
        }
    }
}

} // namespace

// Every width from 1 to 130 (each remainder of the vector steps, with and without a tail
// the scaler leaves), both ranges and formats, the colour spaces recordings carry, and rows
// as long as the picture (as the reader's pictures have them) or longer.
TEST(YuvToBgra, GivesTheScalersBytesAtEveryWidthOnEveryPath)
{
    KernelPaths::reportPaths(kPaths);
    const Colors colorCases[] = {
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_UNSPECIFIED},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_SMPTE170M},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT709},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_UNSPECIFIED},
        {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG},
        {AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_UNSPECIFIED, AVCOL_SPC_UNSPECIFIED},
    };
    std::uint32_t seed = 1;
    for (int width = 1; width <= 130; ++width)
        for (const Colors& colors : colorCases) {
            const int height = width % 3 == 0 ? 2 : 6;
            const Planes planes = randomPlanes(width, height, (width * 7) % 40, seed++);
            expectScalerBytes(planes, colors, 4 * width);
            if (width % 5 == 0)
                expectScalerBytes(planes, colors, 4 * width + 32 + 4 * (width % 3));
        }
}

// Every colour space the decoder can name, each with its own factors (or the default
// ones), in both ranges.
TEST(YuvToBgra, GivesTheScalersBytesInEveryColourSpace)
{
    for (int space = 0; space < AVCOL_SPC_NB; ++space)
        for (const AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG}) {
            const Planes planes = randomPlanes(100, 10, 28, 1000 + space);
            expectScalerBytes(planes, {AV_PIX_FMT_YUV420P, range, static_cast<AVColorSpace>(space)}, 400);
        }
}

// Each corner of the sample cube, where the sums clamp at 0 and 255, and a whole 1080p
// frame.
TEST(YuvToBgra, GivesTheScalersBytesAtTheExtremesAndAtFullSize)
{
    for (const std::uint8_t y : {0, 255})
        for (const std::uint8_t u : {0, 255})
            for (const std::uint8_t v : {0, 255})
                for (const AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG})
                    expectScalerBytes(solidPlanes(70, 4, y, u, v), {AV_PIX_FMT_YUV420P, range, AVCOL_SPC_BT709}, 280);
    for (const AVColorRange range : {AVCOL_RANGE_MPEG, AVCOL_RANGE_JPEG})
        expectScalerBytes(randomPlanes(1920, 1080, 64, 7), {AV_PIX_FMT_YUV420P, range, AVCOL_SPC_BT709}, 1920 * 4);
}

// The case left to the scaler: odd heights take its general road, whose rounding differs.
// Rows as long as the picture at a width 1-7 past a multiple of 16 (1366 of a common screen
// among them) are ours, their last pixels as the scaler makes them in longer rows.
TEST(YuvToBgra, LeavesTheScalersOtherRoadsToIt)
{
    for (const int height : {1, 3, 5, 17})
        EXPECT_FALSE(YuvToBgra::takesScalerCase(64, height, 256)) << height;
    const Planes odd = randomPlanes(64, 5, 16, 3);
    const Converted scaler = scalerConverted(odd, {}, 256);
    Planes evenPart = odd;
    evenPart.height = 4;
    const Converted own = ownConverted(evenPart, {}, 256);
    ASSERT_TRUE(scaler.everyPixelWritten);
    const std::vector<std::uint8_t> scalerFirstRows(scaler.pixels.begin(), scaler.pixels.begin() + 4 * 64 * 4);
    EXPECT_NE(KernelPaths::firstDifference(own.pixels, scalerFirstRows), -1) << "odd heights could go to our converter";

    for (const int width : {17, 23, 1366})
        EXPECT_LT(YuvToBgra::scalerWrittenWidth(width, 4 * width), width) << width;
    for (const int width : {24, 31, 1360, 1920})
        EXPECT_EQ(YuvToBgra::scalerWrittenWidth(width, 4 * width), width) << width;
}

// The reader converts with ours where it can: lossless movies of known planes read back as
// the scaler converts those planes, their colour space and range as the file tags them.
TEST(YuvToBgra, TheReaderGivesTheScalersBytesForDecodedFrames)
{
    TempDir dir;
    struct Case {
        int width, height;
        const char* range;   // as ffmpeg names it
        const char* space;
        Colors colors;
    };
    const Case cases[] = {
        {1920, 1080, "tv", "bt709", {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709}},
        {120, 64, "pc", "bt470bg", {AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG, AVCOL_SPC_BT470BG}},
        {74, 36, "tv", "unknown", {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_UNSPECIFIED}},
        // Rows as long as the picture, whose last 6 pixels the scaler's converter leaves alone.
        {1366, 32, "tv", "bt709", {AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, AVCOL_SPC_BT709}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.range + " " + c.space;
        SCOPED_TRACE(what);
        const Planes planes = randomPlanes(c.width, c.height, 0, static_cast<std::uint32_t>(c.width));
        {
            std::ofstream raw(dir / "frame.yuv", std::ios::binary);
            for (int p = 0; p < 3; ++p) {
                const std::size_t size = static_cast<std::size_t>(planes.strides[p]) * (p == 0 ? c.height : c.height / 2);
                raw.write(reinterpret_cast<const char*>(planes.bytes[p].data()), static_cast<std::streamsize>(size));
            }
        }
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_TRUE(runFfmpeg({"-f", "rawvideo", "-pix_fmt", "yuv420p", "-s", size, "-r", "10", "-i",
                               (dir / "frame.yuv").string(), "-c:v", "ffv1", "-color_range", c.range, "-colorspace",
                               c.space, (dir / "frame.mkv").string()}));
        // Ours, and on a processor without AVX2 the scaler then finishRows().
        for (const Path path : {Path::avx512, Path::plain}) {
            SCOPED_TRACE(ProcessorFeatures::nameOf(path));
            const ProcessorFeatures::ScopedCap cap(path);
            auto reader = MediaReader::open(dir / "frame.mkv");
            ASSERT_TRUE(reader) << reader.error().description();
            auto frame = (*reader)->readVideoFrame();
            ASSERT_TRUE(frame && *frame);
            const QImage& image = (*frame)->image;
            ASSERT_EQ(image.size(), QSize(c.width, c.height));
            ASSERT_TRUE(YuvToBgra::takesScalerCase(c.width, c.height, int(image.bytesPerLine())));
            // In rows longer than the picture the scaler writes every pixel.
            const Converted scaler = scalerConverted(planes, c.colors, int(image.bytesPerLine()) + 64);
            EXPECT_EQ(KernelPaths::firstDifference(KernelPaths::bytesOf(image), scaler.pixels), -1);
        }
    }
}
