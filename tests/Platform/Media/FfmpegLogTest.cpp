#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"

#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <mutex>

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;
void keepLine(std::string_view line)
{
    std::lock_guard lock(g_linesMutex);
    g_lines.emplace_back(line);
}

// The lines logged while a short H.264 movie is written.
std::vector<std::string> linesWhileEncoding(const std::filesystem::path& path)
{
    {
        std::lock_guard lock(g_linesMutex);
        g_lines.clear();
    }
    Log::setSink(&keepLine);
    auto writer = MovieWriter::create(path, MovieWriterSettings{64, 48, 30, 0});
    EXPECT_TRUE(writer);
    if (writer) {
        EXPECT_TRUE((*writer)->startWriting());
        const std::chrono::nanoseconds origin{1'000'000'000};
        (*writer)->startSession(origin);
        QImage frame(64, 48, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 10; ++i) {
            frame.fill(QColor::fromHsv(i * 30, 200, 200));
            EXPECT_TRUE((*writer)->appendVideo(frame, origin + std::chrono::milliseconds(i * 33)));
        }
        EXPECT_TRUE((*writer)->finishWriting());
        writer->reset();   // the encoder writes its statistics as it closes
    }
    Log::setSink(nullptr);
    std::lock_guard lock(g_linesMutex);
    return g_lines;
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
        const bool statistics = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("[FFmpeg] [libx264 @ ") && line.find("frame I:") != std::string::npos;
        });
        EXPECT_EQ(statistics, c.statistics);
        for (const std::string& line : lines)
            EXPECT_TRUE(c.debug || !line.starts_with("[FFmpeg]")) << line;
    }
    Log::setDebugEnabled(debugWas);
}
