/*
 * Tests how many frames a clip's strip gets, which moments they show and when files on disk are
 * reused. The first two tests pass plain numbers; the rest run the generator on files in a TempDir
 * of their own, so no test sees another's cache. Plain-colour movies let one pixel tell which
 * moment a frame came from. The cache tests call the generator again and again on one folder, so
 * the order of their steps matters.
 */
#include "Thumbnails/ClipThumbnailStripGenerator.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<fs::path> strip(const fs::path& movie, const fs::path& folder, int count)
{
    return ClipThumbnailStripGenerator::generate(movie, folder, count).result();
}

std::vector<std::string> names(const std::vector<fs::path>& files)
{
    std::vector<std::string> result;
    for (const fs::path& file : files)
        result.push_back(file.filename().string());
    return result;
}

// Builds the expected names, numbered from 0 and padded to two digits: 7 gives frame-07.jpg and 31
// gives frame-31.jpg. The padding keeps name order equal to frame order.
std::vector<std::string> frameNames(int count)
{
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back((i < 10 ? "frame-0" : "frame-") + std::to_string(i) + ".jpg");
    return result;
}

} // namespace

TEST(ClipThumbnailStripGenerator, RecommendsFramesForTheBarWidth)
{
    // The pairs fit one frame per 80 units of width, rounded up and held between 3 and 24: 240 /
    // 80 is 3, 240.5 tips over to 4, and 1000 / 80 = 12.5 gives 13.
    const std::pair<double, int> cases[] = {{0, 3},     {200, 3},   {240, 3},    {240.5, 4},
                                            {1000, 13}, {1920, 24}, {4000, 24}, {-50, 3}};
    for (const auto& [width, frames] : cases) {
        SCOPED_TRACE(width);
        EXPECT_EQ(ClipThumbnailStripGenerator::recommendedFrameCount(width), frames);
    }
}

TEST(ClipThumbnailStripGenerator, SamplesTheMiddlesOfEqualSlices)
{
    struct Case {
        const char* name;
        double duration;
        int count;
        std::vector<double> expected;
    };
    // The expected times leave off the last 0.05 s and take the middle of each slice: (10 - 0.05)
    // / 4 = 2.4875, and half of that is 1.24375. A duration under the margin is treated as 0.05. A
    // single frame ignores the margin and sits at 7 / 2.
    const Case cases[] = {
        {"ten seconds, four frames", 10, 4, {1.24375, 3.73125, 6.21875, 8.70625}},
        {"shorter than the 50 ms margin", 0.04, 3, {0.05 / 6, 0.025, 0.25 / 6}},
        {"one frame: the middle", 7, 1, {3.5}},
        {"no frames", 10, 0, {}},
        {"no duration", 0, 3, {}},
        {"duration not a number", std::nan(""), 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto times = ClipThumbnailStripGenerator::sampleTimes(c.duration, c.count);
        ASSERT_EQ(times.size(), c.expected.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.expected[i], 1e-12);
    }
}

TEST(ClipThumbnailStripGenerator, WritesNumberedFramesShowingTheMovie)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    // ffmpeg's lime is full green (0, 255, 0), the same as Qt::green; its green is darker.
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red", "lime", "blue"}, "640x360"));
    const auto folder = dir / "thumbnails" / "clip-strip";

    const auto frames = strip(movie, folder, 3);
    EXPECT_EQ(names(frames), frameNames(3));
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(frames[i].filename().string());
        EXPECT_EQ(frames[i].parent_path(), folder);
        const QImage image(QString::fromStdString(frames[i].string()), "JPEG");
        // 640x360 shrunk by 0.8 gives 512x288, and the pixel read below is the centre.
        ASSERT_EQ(image.size(), QSize(512, 288));
        const QColor pixel = image.pixelColor(256, 144);
        EXPECT_NEAR(pixel.red(), expected[i].red(), 10);
        EXPECT_NEAR(pixel.green(), expected[i].green(), 10);
        EXPECT_NEAR(pixel.blue(), expected[i].blue(), 10);
    }
}

TEST(ClipThumbnailStripGenerator, LimitsTheFrameCount)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red", "blue"}, "64x36", 2.0));
    struct Case {
        const char* name;
        int asked, made;
    };
    const Case cases[] = {{"zero makes one", 0, 1}, {"negative makes one", -4, 1}, {"fifty makes 32", 50, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own folder, so none can pick up frames made for another. The last
        // check builds its path from the first case's name, so the two must change together.
        const auto folder = dir / c.name;
        EXPECT_EQ(names(strip(movie, folder, c.asked)), frameNames(c.made));
        // Small movies are not enlarged.
        EXPECT_EQ(QImage(QString::fromStdString((folder / "frame-00.jpg").string())).size(), QSize(64, 36));
    }
    // The single frame is taken at half the duration: the second colour.
    const QImage middle(QString::fromStdString((dir / "zero makes one" / "frame-00.jpg").string()));
    EXPECT_GT(middle.pixelColor(32, 18).blue(), 200);
}

TEST(ClipThumbnailStripGenerator, ReusesFreshFramesAndRebuildsStaleOnes)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red", "blue"}, "64x36"));
    const auto folder = dir / "strip";
    ASSERT_EQ(strip(movie, folder, 6).size(), 6u);

    // Mark the frames so a rebuild shows: an old date that is still newer than the movie.
    const auto movieTime = fs::last_write_time(movie);
    for (const auto& frame : strip(movie, folder, 6))
        fs::last_write_time(frame, movieTime + 1s);

    // Count and dates both fit, so nothing is rewritten; a rebuild would have replaced the date
    // set above.
    EXPECT_EQ(names(strip(movie, folder, 6)), frameNames(6));
    EXPECT_EQ(fs::last_write_time(folder / "frame-05.jpg"), movieTime + 1s) << "fresh frames are reused";

    EXPECT_EQ(names(strip(movie, folder, 5)), frameNames(5)) << "another count rebuilds";
    // The sixth frame of the earlier strip has to go: left behind, the folder would hold six
    // frames and not match a count of five.
    EXPECT_FALSE(fs::exists(folder / "frame-05.jpg"));
    EXPECT_EQ(names(strip(movie, folder, 7)), frameNames(7));

    // A movie newer than its frames makes every frame stale.
    for (const auto& frame : strip(movie, folder, 7))
        fs::last_write_time(frame, movieTime - 10s);
    // The dereference relies on the folder holding exactly seven frames. cachedFrames() checks the
    // count, isCacheFresh() the dates.
    EXPECT_FALSE(ClipThumbnailStripGenerator::isCacheFresh(movie, *ClipThumbnailStripGenerator::cachedFrames(folder, 7)));
    const auto frames = strip(movie, folder, 7);
    ASSERT_EQ(frames.size(), 7u);
    for (const auto& frame : frames)
        EXPECT_GE(fs::last_write_time(frame), movieTime);

    // Equal dates count as fresh; a list with a missing frame or no list does not.
    fs::last_write_time(frames[0], movieTime);
    EXPECT_TRUE(ClipThumbnailStripGenerator::isCacheFresh(movie, frames));
    EXPECT_FALSE(ClipThumbnailStripGenerator::isCacheFresh(movie, {}));
    EXPECT_FALSE(ClipThumbnailStripGenerator::isCacheFresh(movie, {folder / "frame-99.jpg"}));
    EXPECT_FALSE(ClipThumbnailStripGenerator::isCacheFresh(dir / "missing.mov", frames));
}

TEST(ClipThumbnailStripGenerator, RebuildingRemovesOnlyItsOwnFrames)
{
    TempDir dir;
    const auto movie = dir / "colours.mov";
    ASSERT_TRUE(makeColorMovie(movie.string(), {"red", "blue"}, "64x36"));
    const auto folder = dir / "strip";
    fs::create_directories(folder / "nested");
    // Each name misses the frame pattern in some way: hidden, another prefix, another extension,
    // or inside a subfolder.
    const std::vector<std::string> others = {".hidden", "cover.jpg", "frame-00.png", "notes.txt", "nested/frame-00.jpg"};
    for (const std::string& name : others)
        std::ofstream(folder / name) << "keep";
    std::ofstream(folder / "frame-07.jpg") << "stale frame";

    // Not counted as frames: only the visible "frame-*.jpg" files are.
    ASSERT_EQ(names(*ClipThumbnailStripGenerator::cachedFrames(folder, 1)), std::vector<std::string>{"frame-07.jpg"});
    EXPECT_FALSE(ClipThumbnailStripGenerator::cachedFrames(folder, 2));
    // A missing folder gives no list even for a count of 0, instead of an empty one.
    EXPECT_FALSE(ClipThumbnailStripGenerator::cachedFrames(dir / "missing", 0));

    EXPECT_EQ(names(strip(movie, folder, 2)), frameNames(2));
    EXPECT_FALSE(fs::exists(folder / "frame-07.jpg"));
    for (const std::string& name : others) {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name);
        std::string text;
        in >> text;
        EXPECT_EQ(text, "keep");
    }
}

TEST(ClipThumbnailStripGenerator, FailsEmptyWithoutTouchingTheFolderForAMissingMovie)
{
    TempDir dir;
    EXPECT_TRUE(strip(dir / "missing.mov", dir / "strip", 3).empty());
    // This must be checked before the next call, which creates the same folder.
    EXPECT_FALSE(fs::exists(dir / "strip"));

    const auto notAMovie = dir / "notes.mov";
    std::ofstream(notAMovie) << "text";
    EXPECT_TRUE(strip(notAMovie, dir / "strip", 3).empty());
    // is_empty() throws on a missing path, so this also needs the folder to exist: a file that is
    // there but cannot be decoded fails later than a missing one.
    EXPECT_TRUE(fs::is_empty(dir / "strip"));
}
