/*
 * Checks which log lines appear while movies and GIFs are written, at the default level and at the
 * debug level. Each test sets the debug flag, then calls a helper that installs keepLine as the
 * log sink, runs a writer to its end and hands back the lines kept. The lines gather in g_lines,
 * shared by the sink and the helpers under g_linesMutex. The sink has to stay in place until the
 * writer is destroyed, since some of the lines come only then.
 */
#include "Platform/Media/GifWriter.h"
#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"

#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
// Copies the text into a string of its own, because a view need not outlive the call.
void keepLine(std::string_view line)
{
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(line);
}

void startKeeping()
{
    {
        std::lock_guard lock(g_linesMutex);
        // Drops the lines of the case before, while no sink of this run can add to them yet.
        g_lines.clear();
    }
    Log::setSink(&keepLine);
}

std::vector<std::string> keptLines()
{
    // The sink goes first, so that the list is no longer fed when it is copied.
    Log::setSink(nullptr);
    std::lock_guard lock(g_linesMutex);
    // The copy is made before the lock guard is destroyed, so it happens under the lock.
    return g_lines;
}

// The lines logged while a short H.264 movie is written, as a recording or as an export.
std::vector<std::string> linesWhileEncoding(const std::filesystem::path& path, bool realTime = true)
{
    startKeeping();
    MovieWriterSettings settings{64, 48, 30, 0};
    settings.realTime = realTime;
    auto writer = MovieWriter::create(path, settings);
    // EXPECT and an if, not ASSERT: a function that returns a value cannot use ASSERT, which
    // returns nothing.
    EXPECT_TRUE(writer);
    if (writer) {
        EXPECT_TRUE((*writer)->startWriting());
        // Frame times count from the same origin as the session, not from zero: the ten frames run
        // from 1.000 s to 1.297 s.
        const std::chrono::nanoseconds origin{1'000'000'000};
        (*writer)->startSession(origin);
        QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 10; ++i) {
            // Hues 0 to 270 in steps of 30, so no two frames are alike.
            frame.fill(QColor::fromHsv(i * 30, 200, 200));
            EXPECT_TRUE((*writer)->appendVideo(frame, origin + std::chrono::milliseconds(i * 33)));
        }
        EXPECT_TRUE((*writer)->finishWriting());
        writer->reset();   // the encoder writes its statistics as it closes
    }
    return keptLines();
}

// Bands of red, green and blue ramps: each frame's own palette of them repeats colours.
QImage rampBands(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Integer division makes three equal bands: at a height of 240, rows 0 to 79 are red, 80
        // to 159 green and 160 to 239 blue.
        const int band = 3 * y / height;
        for (int x = 0; x < width; ++x) {
            // Runs from 0 at the left edge to 255 at the right, so the width must be above 1. At
            // 320 pixels some neighbours share one of the 256 values.
            const int v = 255 * x / (width - 1);
            picture.setPixel(x, y, qRgb(band == 0 ? v : 0, band == 1 ? v : 0, band == 2 ? v : 0));
        }
    }
    return picture;
}

// The lines logged while a GIF of ramp bands is written, and whether it was.
std::pair<std::vector<std::string>, bool> linesWhileWritingAGif(const std::filesystem::path& path)
{
    startKeeping();
    bool written = false;
    if (auto writer = GifWriter::create(path, QSize(320, 240), 10)) {
        const QImage frame = rampBands(320, 240);
        // True once the writer exists; after that the first failing step turns it false, and the
        // short circuit skips the later frames and finish().
        written = true;
        for (int i = 0; i < 3; ++i)
            written = written && (*writer)->addFrame(frame).has_value();
        written = written && (*writer)->finish().has_value();
    }
    // The writer's scope has ended here, so lines logged as it closes are kept too.
    return {keptLines(), written};
}

}  // namespace

TEST(FfmpegLog, TheEncodersStatisticsAreDebugLinesOnly)
{
    const TempDir dir;
    const bool debugWas = Log::isDebugEnabled();
    struct Case { const char* name; bool debug; bool statistics; };
    const Case cases[] = {{"default level", false, false}, {"debug level", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log::setDebugEnabled(c.debug);
        const std::vector<std::string> lines = linesWhileEncoding(dir / "movie.mp4");
        // The encoder's context prefix and its I-frame summary together mark the statistics.
        const bool statistics = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[FFmpeg] [libx264 @ ") && line.find("frame I:") != std::string::npos;
        });
        EXPECT_EQ(statistics, c.statistics);
        for (const std::string& line : lines)
            EXPECT_TRUE(c.debug || !line.starts_with("[FFmpeg]")) << line;
    }
    Log::setDebugEnabled(debugWas);
}

TEST(FfmpegLog, APalettesRepeatedColoursAreDebugLinesOnly)
{
    const TempDir dir;
    const bool debugWas = Log::isDebugEnabled();
    struct Case { const char* name; bool debug; };
    for (const Case& c : {Case{"default level", false}, Case{"debug level", true}}) {
        SCOPED_TRACE(c.name);
        Log::setDebugEnabled(c.debug);
        const auto [lines, written] = linesWhileWritingAGif(dir / "bands.gif");
        EXPECT_TRUE(written);
        // Matches the filter's name without the number that FFmpeg's graph parser adds to it.
        const auto notices = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[FFmpeg] [Parsed_palettegen") && line.find("color") != std::string::npos;
        });
        // At the debug level the notices show that the fixture still makes them.
        if (c.debug)
            EXPECT_GT(notices, 0);
        else
            EXPECT_EQ(lines, std::vector<std::string>{});
    }
    Log::setDebugEnabled(debugWas);
}

// A recording's encoder waits for every frame by design: only an export says how long.
TEST(MovieWriterLog, AnExportSaysAtTheDebugLevelHowManyFramesItEncodedAndHowLongTheEncoderWaited)
{
    const TempDir dir;
    const bool debugWas = Log::isDebugEnabled();
    struct Case { const char* name; bool debug; bool realTime; bool says; };
    const Case cases[] = {
        {"an export at the default level", false, false, false},
        {"a recording at the debug level", true, true, false},
        {"an export at the debug level", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log::setDebugEnabled(c.debug);
        const std::vector<std::string> lines = linesWhileEncoding(dir / "movie.mp4", c.realTime);
        std::vector<std::string> said;
        // FFmpeg's own lines also arrive at the debug level, so only the writer's are counted.
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(said),
                     [](const std::string& line) { return line.starts_with("[MovieWriter]"); });
        if (!c.says) {
            EXPECT_EQ(said, std::vector<std::string>{});
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        // The line names the file without its folder, and 10 is the number of frames
        // linesWhileEncoding appends.
        const std::string start = "[MovieWriter] 'movie.mp4': 10 frames; the encoder waited ";
        ASSERT_TRUE(said[0].starts_with(start)) << said[0];
        // Starts negative, so that a number that was not read also fails the range check below.
        double seconds = -1;
        EXPECT_EQ(std::sscanf(said[0].c_str() + start.size(), "%lf s for them after the first", &seconds), 1) << said[0];
        EXPECT_GE(seconds, 0);
    }
    Log::setDebugEnabled(debugWas);
}
