/*
 * Writes drawn desktop pictures through GifWriter and checks the file with FFmpeg's tools: its
 * frame delays, the size of each packet, the decoded pixels and the size of the whole. desktop()
 * makes the input; decodedFrames() and meanDifference() compare what comes back with it, and
 * packetFields() reads one number per packet. A writer is created, given its frames and finished,
 * and only then is its file read.
 */
#include "Platform/Media/GifWriter.h"

#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// The raw frames are cut by this size, and the drawing's coordinates and the "320x180" given to
// ffmpeg suit it, so they change together.
constexpr int kWidth = 320;
constexpr int kHeight = 180;

// A desktop: a gradient wallpaper, coloured windows and a row of text-like marks; a dark
// pointer at `pointer`, and a bar that grows as someone types.
QImage desktop(QPoint pointer, int typed)
{
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    // Red runs from 40 to 159 across and green from 60 to 159 down.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture.setPixel(x, y, qRgb(40 + x * 120 / kWidth, 60 + y * 100 / kHeight, 150));
    QPainter painter(&picture);
    painter.fillRect(30, 20, 160, 110, QColor(245, 245, 245));
    painter.fillRect(30, 20, 160, 14, QColor(200, 60, 60));
    painter.fillRect(210, 40, 90, 120, QColor(250, 220, 90));
    // Sixty marks, each of its own colour: red grows by 20 a row and blue by 10 a mark.
    for (int row = 0; row < 5; ++row)
        for (int mark = 0; mark < 12; ++mark)
            painter.fillRect(38 + mark * 12, 44 + row * 14, 8, 6, QColor(30 + row * 20, 30, 30 + mark * 10));
    painter.fillRect(38, 118, 4 + 6 * typed, 6, QColor(20, 90, 200));
    // Drawn last, so the pointer covers whatever lies under it.
    painter.fillRect(QRect(pointer, QSize(10, 10)), QColor(20, 20, 20));
    return picture;
}

// The decoded frames of a GIF, packed RGB each.
std::vector<std::vector<unsigned char>> decodedFrames(const std::filesystem::path& gif)
{
    // Passthrough keeps one output frame for each decoded one; repeated or dropped frames would
    // upset the count and the pairing with the input.
    const auto out = commandOutput("ffmpeg -v error -i '" + gif.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    std::vector<std::vector<unsigned char>> frames;
    const std::size_t frameBytes = std::size_t{kWidth} * kHeight * 3;
    // A failed command gives no frames, and a last piece shorter than 172800 bytes is left out, so
    // callers check the count first.
    for (std::size_t at = 0; out && at + frameBytes <= out->size(); at += frameBytes)
        frames.emplace_back(out->begin() + static_cast<std::ptrdiff_t>(at),
                            out->begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    return frames;
}

// The mean absolute difference per colour channel, on the scale of 0 to 255: every channel off by
// 4 gives 4.0. The bytes must hold a whole frame, as their number is not checked here.
double meanDifference(const std::vector<unsigned char>& rgb, const QImage& picture)
{
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QRgb p = picture.pixel(x, y);
            const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 3;
            sum += std::abs(rgb[at] - qRed(p)) + std::abs(rgb[at + 1] - qGreen(p)) + std::abs(rgb[at + 2] - qBlue(p));
        }
    return sum / (3.0 * kWidth * kHeight);
}

// One value per packet in file order, printed without the section's name. A failed ffprobe gives
// an empty list, which the callers' comparisons with the frame count catch.
std::vector<int> packetFields(const std::filesystem::path& gif, const char* field)
{
    const auto out = toolOutput({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 std::string("packet=") + field, "-of", "csv=p=0", gif.string()});
    std::vector<int> values;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            values.push_back(std::stoi(line));
    return values;
}

}   // namespace

TEST(GifWriter, PlaysTheNearestRateAFrameOfWholeCentisecondsHolds)
{
    // GIF delays are whole centiseconds, so the rates expected here all divide 100. For 24 the
    // delay is 4, which plays at 25; 15 lies midway between 10 and 20 and takes 20; 100 is held to
    // 50, and 0 becomes 1.
    const std::pair<int, int> cases[] = {{24, 25}, {25, 25}, {30, 25}, {60, 50}, {100, 50}, {15, 20},
                                         {12, 10}, {10, 10}, {1, 1},   {0, 1}};
    for (const auto& [asked, played] : cases)
        EXPECT_EQ(gifFrameRate(asked), played) << asked;
}

// What changes is written, on one palette, and reads back as the frames given; a frame of
// other colours gets its own palette and still reads back right.
TEST(GifWriter, WritesWhatChangedOnAKeptPaletteAndReadsBackAsGiven)
{
    TempDir dir;
    const auto path = dir / "desktop.gif";
    std::vector<QImage> frames;
    // The pointer moves in every frame, from (60, 60) to (231, 136), while the bar grows only at
    // every fourth.
    for (int n = 0; n < 20; ++n)
        frames.push_back(desktop(QPoint(60 + 9 * n, 60 + 4 * n), n / 4));
    frames.push_back(frames.back());   // nothing changes
    // Another scene: a photo-like field of colours the desktop's palette lacks.
    QImage other(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            other.setPixel(x, y, qRgb(200 + (x % 50), 100 + (y % 90), (x * y) % 60));
    frames.push_back(other);
    frames.push_back(other);

    auto writer = GifWriter::create(path, QSize(kWidth, kHeight), 24);
    ASSERT_TRUE(writer);
    EXPECT_EQ((*writer)->delayCentiseconds(), 4);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        ASSERT_TRUE((*writer)->addFrame(frames[n])) << n;
        // Index 20 is the repeated desktop frame, the last before the other scene. That scene
        // brings the second palette at 21, and its repeat at 22 keeps it.
        if (n == 20) {
            EXPECT_EQ((*writer)->palettesMade(), 1) << "the desktop's frames keep the first palette";
        }
    }
    EXPECT_EQ((*writer)->palettesMade(), 2);
    ASSERT_TRUE((*writer)->finish());

    const auto probed = probeMovie(path);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->streams.size(), 1u);
    EXPECT_EQ(probed->streams[0].width, kWidth);
    EXPECT_EQ(probed->streams[0].height, kHeight);
    // The GIF demuxer counts in centiseconds, so each packet's duration is the delay itself.
    EXPECT_EQ(packetFields(path, "duration"), std::vector<int>(frames.size(), 4));
    const std::vector<int> sizes = packetFields(path, "size");
    ASSERT_EQ(sizes.size(), frames.size());
    // Frame 0 is the whole picture; each moving frame after it must take less than an eighth of
    // its bytes.
    for (std::size_t n = 1; n < 20; ++n)
        EXPECT_LT(sizes[n] * 8, sizes[0]) << "frame " << n << " holds only what changed";
    EXPECT_LT(sizes[20], 40) << "an unchanged frame";

    const auto decoded = decodedFrames(path);
    ASSERT_EQ(decoded.size(), frames.size());
    // The margin leaves room for squeezing a picture into a GIF palette of at most 256 colours.
    for (std::size_t n = 0; n < frames.size(); ++n)
        EXPECT_LT(meanDifference(decoded[n], frames[n]), 4.0) << "frame " << n;
}

// A screen recording's GIF is a fraction of one whose every frame is whole, with a palette of its own.
TEST(GifWriter, AStaticishClipIsMuchSmallerThanWholeFramesWithTheirOwnPalettes)
{
    TempDir dir;
    const auto path = dir / "ours.gif";
    const auto raw = dir / "frames.bgra";
    auto writer = GifWriter::create(path, QSize(kWidth, kHeight), 25);
    ASSERT_TRUE(writer);
    {
        // The inner scope closes the stream, so all its bytes are in the file before ffmpeg reads
        // it.
        std::ofstream out(raw, std::ios::binary);
        for (int n = 0; n < 50; ++n) {
            const QImage frame = desktop(QPoint(40 + 5 * n, 50 + 2 * n), n / 5);
            ASSERT_TRUE((*writer)->addFrame(frame));
            // RGB32 pixels lie in memory as blue, green, red and a filler byte on a little-endian
            // machine, which is the bgra named to ffmpeg below.
            for (int y = 0; y < kHeight; ++y)
                out.write(reinterpret_cast<const char*>(frame.constScanLine(y)), std::streamsize{kWidth} * 4);
        }
    }
    ASSERT_TRUE((*writer)->finish());
    const auto whole = dir / "whole.gif";
    // The yardstick: single statistics with new=1 give every frame its own palette, and zero
    // gifflags turn off the encoder's cropping and transparency, so each frame is stored whole.
    ASSERT_TRUE(runFfmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", "320x180", "-r", "25", "-i", raw.string(), "-vf",
                           "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];[b][p]paletteuse=new=1",
                           "-gifflags", "0", whole.string()}));
    const auto ours = std::filesystem::file_size(path);
    const auto theirs = std::filesystem::file_size(whole);
    EXPECT_LT(ours * 5, theirs) << ours << " bytes against " << theirs;
}
