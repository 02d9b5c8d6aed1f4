// A frame converted at another size than its own: the bytes one scaler on one thread gives
// for the same decoded picture, whatever the sizes and colour ranges a converter saw before.
#include "Platform/Media/MediaReader.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Both sides are even, so the halvings for the chroma planes are exact: 320x180 luma bytes, then
// two planes of 160x90.
constexpr int kScaledSourceWidth = 320;
constexpr int kScaledSourceHeight = 180;
// Matches the 0.1 seconds at 30 frames per second that the movie is generated with.
constexpr int kScaledFrames = 3;

struct ScaledMovie {
    std::filesystem::path movie;
    bool fullRange = false;
    std::vector<std::vector<std::uint8_t>> planes;   // each frame's 4:2:0 planes as decoded, packed
};

// A detailed test picture in H.264 at limited or full range, and its frames as decoded.
ScaledMovie makeScaledMovie(const TempDir& dir, bool fullRange)
{
    ScaledMovie made;
    made.fullRange = fullRange;
    const std::string name = fullRange ? "full" : "limited";
    made.movie = dir / (name + ".mp4");
    const std::string size = std::to_string(kScaledSourceWidth) + "x" + std::to_string(kScaledSourceHeight);
    // EXPECT rather than ASSERT, because ASSERT's bare return does not compile in a function that
    // returns a value. After a failure the function carries on, and the test stops on the count of
    // planes.
    EXPECT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=30:d=0.1", "-frames:v",
                           std::to_string(kScaledFrames), "-c:v", "libx264", "-pix_fmt", fullRange ? "yuvj420p" : "yuv420p",
                           made.movie.string()}));
    const auto raw = dir / (name + ".yuv");
    // The raw copy asks for the same pixel format the movie was encoded in, so no range or layout
    // conversion alters the decoded bytes.
    EXPECT_TRUE(runFfmpeg({"-i", made.movie.string(), "-f", "rawvideo", "-pix_fmt", fullRange ? "yuvj420p" : "yuv420p",
                           raw.string()}));
    std::ifstream in(raw, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // 320 * 180 * 3 / 2 = 86400 bytes: 57600 of luma and 14400 for each chroma plane.
    const std::size_t frameBytes = kScaledSourceWidth * kScaledSourceHeight * 3 / 2;
    // The bound drops an incomplete last frame, and an empty file gives no planes at all.
    for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes)
        made.planes.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return made;
}

// One scaler on this thread, set up for the picture's colours as the reader sets it up.
std::vector<std::uint8_t> scaledByOneThread(const ScaledMovie& movie, int frame, QSize size)
{
    const int w = kScaledSourceWidth;
    const int h = kScaledSourceHeight;
    const AVPixelFormat format = movie.fullRange ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    SwsContext* scaler = sws_getContext(w, h, format, size.width(), size.height(), AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                        nullptr, nullptr, nullptr);
    EXPECT_NE(scaler, nullptr);
    // The EXPECT above does not stop the function. The empty result then fails the byte comparison
    // in the test.
    if (!scaler)
        return {};
    // The source range follows the movie while the output is always full range. Brightness 0 with
    // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the colours
    // unadjusted.
    sws_setColorspaceDetails(scaler, sws_getCoefficients(SWS_CS_DEFAULT), movie.fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    const std::uint8_t* y = movie.planes[static_cast<std::size_t>(frame)].data();
    // The planes lie end to end: luma at 0, the first chroma plane at 57600, the second at 72000.
    const std::uint8_t* sources[3] = {y, y + w * h, y + w * h + w * h / 4};
    const int strides[3] = {w, w / 2, w / 2};
    // Room after the last row for the scaler's whole blocks.
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(size.width()) * 4 * size.height() + 256, 0);
    std::uint8_t* destination[4] = {picture.data(), nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {size.width() * 4, 0, 0, 0};
    // The whole picture goes in as a single slice, from row 0 for all `h` rows.
    sws_scale(scaler, sources, strides, 0, h, destination, destinationStrides);
    sws_freeContext(scaler);
    // Cuts off the 256 spare bytes so that only pixels are compared: 161x91 leaves 58604 bytes.
    picture.resize(static_cast<std::size_t>(size.width()) * 4 * size.height());
    return picture;
}

// Copies row by row because an image's rows may be padded, while the expected bytes are packed. It
// takes four bytes per pixel, so the image must be in a 32-bit format.
std::vector<std::uint8_t> bytesOf(const QImage& image)
{
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < image.height(); ++row)
        bytes.insert(bytes.end(), image.constScanLine(row), image.constScanLine(row) + 4 * image.width());
    return bytes;
}

}   // namespace

TEST(ScaledConversion, GivesTheBytesOfOneScalerOnOneThreadForEverySizeAndRange)
{
    TempDir dir;
    const ScaledMovie movies[] = {makeScaledMovie(dir, false), makeScaledMovie(dir, true)};
    // Later code indexes `planes` by frame number without a check, so a short movie has to end the
    // test here.
    for (const ScaledMovie& movie : movies)
        ASSERT_EQ(movie.planes.size(), static_cast<std::size_t>(kScaledFrames));

    struct Case {
        const char* name;
        int movie;   // in `movies`
        QSize size;
    };
    // In this order through one converter, so each case follows one of another size or range.
    const Case cases[] = {
        {"halved, odd sides", 0, QSize(161, 91)},
        {"the same size again", 0, QSize(161, 91)},
        {"enlarged", 0, QSize(642, 362)},
        {"full range at the size before", 1, QSize(642, 362)},
        {"full range, narrowed only", 1, QSize(200, 180)},
        {"limited range after full, as before", 0, QSize(161, 91)},
        {"a row of 2 pixels", 0, QSize(2, 2)},
    };
    // Lives through all the cases, so whatever it keeps from one size or range is still there for
    // the next. It is given frames of both movies, though constructed with the path of the first.
    VideoFrameConverter shared(movies[0].movie);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScaledMovie& movie = movies[c.movie];
        // Opened anew for each case so that decoding starts at the first frame, in step with the
        // index into `planes`.
        auto reader = MediaReader::open(movie.movie);
        ASSERT_TRUE(reader) << reader.error().description();
        // Set before decoding: `convert` is passed no size below, so the decoded frame has to
        // bring it along.
        ASSERT_TRUE((*reader)->setVideoOutput({c.size, FrameOrientation::upright}));
        // Has no earlier cases behind it. A mismatch in the shared converter alone points to state
        // carried over; one in both points to the conversion itself.
        VideoFrameConverter fresh(movie.movie);
        for (int frame = 0; frame < kScaledFrames; ++frame) {
            auto decoded = (*reader)->decodeVideoFrame();
            // Two checks: the first for a decoding error, the second for the movie ending before
            // the expected frame.
            ASSERT_TRUE(decoded && *decoded);
            const std::vector<std::uint8_t> expected = scaledByOneThread(movie, frame, c.size);
            for (VideoFrameConverter* converter : {&shared, &fresh}) {
                auto converted = converter->convert(**decoded);
                ASSERT_TRUE(converted) << converted.error().description();
                ASSERT_EQ(converted->image.size(), c.size);
                // Comparing inside EXPECT_TRUE keeps the pixel bytes out of the failure message,
                // and not stopping here lets the other converter and the later frames still be
                // checked.
                EXPECT_TRUE(bytesOf(converted->image) == expected)
                    << "frame " << frame << (converter == &shared ? " (shared converter)" : " (fresh converter)");
            }
        }
    }
}
