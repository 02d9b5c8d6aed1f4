/*
 * Tests the making of a single poster JPEG from a movie: its size, the moment it shows and how
 * failures end. Each test has its input made in a TempDir, calls the generator through
 * writePoster() and then looks at the disk, since the call itself only tells true or false.
 */
#include "Thumbnails/ThumbnailGenerator.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

QImage load(const std::filesystem::path& path)
{
    return QImage(QString::fromStdString(path.string()), "JPEG");
}

bool writePoster(const std::filesystem::path& from, double atSecond, QSize target, const std::filesystem::path& into)
{
    return ThumbnailGenerator::generate(from, atSecond, target, into).result();
}

} // namespace

TEST(ThumbnailGenerator, FitsTheFrameInsideTheTargetSize)
{
    TempDir dir;
    struct Case {
        const char* name;
        const char* movieSize;
        QSize expected;
    };
    // The smaller of the two ratios decides: for 1080x1920 that is 180 / 1920, and 1080 * 180 /
    // 1920 = 101.25 gives a width of 101. The ratio is held to 1 at most, so 160x90 stays as it
    // is.
    const Case cases[] = {
        {"landscape fills the box", "1920x1080", {320, 180}},
        {"portrait keeps its shape", "1080x1920", {101, 180}},
        {"small is not enlarged", "160x90", {160, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto movie = dir / (std::string(c.movieSize) + ".mov");
        ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", std::string("testsrc2=s=") + c.movieSize + ":r=2:d=1",
                               "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", movie.string()}));
        // Missing parent folders are created.
        const auto poster = dir / c.movieSize / "thumbnails" / "recent.jpg";
        // The movie lasts 1 s, so this asks for its very end and must still get a frame.
        ASSERT_TRUE(writePoster(movie, 1.0, {320, 180}, poster));
        const QImage image = load(poster);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
    }
}

TEST(ThumbnailGenerator, ClampsTheTimeIntoTheMovie)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red", "lime", "blue"}));
    struct Case {
        const char* name;
        double atSecond;
        QColor expected;
    };
    const Case cases[] = {
        {"negative asks for 0", -3, Qt::red},
        {"not a number asks for 0", std::nan(""), Qt::red},
        // A frame within half a second either way: 0.98 s to 1.98 s is all green.
        {"inside the movie", 1.48, Qt::green},
        {"past the end: just before it", 100, Qt::blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases write to the same path, so the green and blue ones pass only if an existing
        // poster is replaced.
        const auto poster = dir / "poster.jpg";
        ASSERT_TRUE(writePoster(movie, c.atSecond, {320, 180}, poster));
        const QColor pixel = load(poster).pixelColor(80, 45);
        EXPECT_NEAR(pixel.red(), c.expected.red(), 10);
        EXPECT_NEAR(pixel.green(), c.expected.green(), 10);
        EXPECT_NEAR(pixel.blue(), c.expected.blue(), 10);
    }
}

TEST(ThumbnailGenerator, FailuresAreFalseAndLeaveNoFile)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red"}));
    const auto notAMovie = dir / "notes.mov";
    std::ofstream(notAMovie) << "text";
    const auto blocker = dir / "file";
    std::ofstream(blocker) << "a file where a folder should be";
    const auto audioOnly = dir / "tone.wav";
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", audioOnly.string()}));

    struct Case {
        const char* name;
        std::filesystem::path from, into;
    };
    // A folder for each case keeps the checks apart. The last path runs through a plain file, so
    // its parent folder cannot be created although the movie itself is good.
    const Case cases[] = {
        {"missing source", dir / "missing.mov", dir / "a" / "poster.jpg"},
        {"not a movie", notAMovie, dir / "b" / "poster.jpg"},
        {"no video track", audioOnly, dir / "c" / "poster.jpg"},
        {"folder cannot be made", movie, blocker / "poster.jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(writePoster(c.from, 0, {320, 180}, c.into));
        // Only the poster has to be absent here; whether the folders b and c were made is left
        // open.
        EXPECT_FALSE(std::filesystem::exists(c.into));
    }
    // A missing source does not even create the destination's folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}
