#include "Platform/Media/MovieWriter.h"

#include "Support/UsableProcessors.h"

#include "TestSupport/FfmpegTool.h"
#include "TestSupport/Processors.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono;

namespace {

// Set in the child this test starts: the file it writes its count to.
constexpr const char* kReportMarker = "VELNOR_MEDIA_THREADS_REPORT";

int threadsNow()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// This test again, in a new program pinned to the first `processors` of ours: the threads
// its HEVC export started, as it reported them; -1 when it did not.
int threadsStartedPinnedTo(int processors, const std::filesystem::path& report)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=MediaThreads.AnHevcExportStartsThreadsForTheProcessorsItMayUse";
    const pid_t child = fork();
    if (child == 0) {
        if (!pinToFirstProcessors(processors) || setenv(kReportMarker, report.c_str(), 1) != 0)
            _exit(255);
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(255);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    std::ifstream in(report);
    int started = -1;
    in >> started;
    return started;
}

// The frame threads x264 wrote into a movie's options, "threads=N".
std::optional<int> x264Threads(const std::filesystem::path& movie)
{
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t at = bytes.find(" threads=");
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoi(bytes.c_str() + at + 9);
}

// An export's H.264 movie of three frames of `size`, from our writer.
bool writeH264Export(const std::filesystem::path& path, QSize size)
{
    MovieWriterSettings settings{size.width(), size.height(), 30, 0};
    settings.container = MovieContainer::mpeg4;
    settings.videoCodec = MovieVideoCodec::h264;
    settings.videoBitRate = 400000;
    settings.realTime = false;
    auto writer = MovieWriter::create(path, settings);
    if (!writer || !(*writer)->startWriting())
        return false;
    (*writer)->startSession(0ns);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(40, 120, 200));
    for (int frame = 0; frame < 3; ++frame) {
        if (!(*writer)->appendVideo(image, frame * nanoseconds(1'000'000'000) / 30))
            return false;
    }
    return bool((*writer)->finishWriting());
}

} // namespace

// Where the quota does not bind, the export's H.264 encoder has the threads x264 picks by
// itself, so its movies stay as they were; x264 caps them by the frame's height.
TEST(MediaThreads, AnH264ExportHasTheThreadsX264PicksForTheSameProcessors)
{
    for (const QSize size : {QSize(160, 90), QSize(320, 360), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(size.height()));
        TempDir dir;
        ASSERT_TRUE(writeH264Export(dir / "ours.mp4", size));
        // ffmpeg's x264 counts the processors of its affinity: pinned to as many as ours.
        cpu_set_t whole;
        ASSERT_EQ(sched_getaffinity(0, sizeof whole, &whole), 0);
        ASSERT_TRUE(pinToFirstProcessors(usableProcessors()));
        const std::string picture = "testsrc2=s=" + std::to_string(size.width()) + "x" + std::to_string(size.height())
                                    + ":r=30:d=0.1";
        const bool made = runFfmpeg({"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                                     "400000", "-f", "mp4", (dir / "theirs.mp4").string()});
        ASSERT_EQ(sched_setaffinity(0, sizeof whole, &whole), 0);
        ASSERT_TRUE(made);
        const std::optional<int> ours = x264Threads(dir / "ours.mp4");
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours, x264Threads(dir / "theirs.mp4"));
    }
}

// x265 left to itself makes a worker per processor of the machine, pinned or not (10 threads
// pinned to one of 8 processors, 15 on all); the program's own count (affinity and quota)
// sizes its pool.
TEST(MediaThreads, AnHevcExportStartsThreadsForTheProcessorsItMayUse)
{
    if (const char* report = std::getenv(kReportMarker)) {
        TempDir dir;
        MovieWriterSettings settings{320, 180, 30, 0};
        settings.container = MovieContainer::mpeg4;
        settings.videoCodec = MovieVideoCodec::hevc;
        settings.videoBitRate = 400000;
        settings.realTime = false;
        const int before = threadsNow();
        auto writer = MovieWriter::create(dir / "a.mp4", settings);
        ASSERT_TRUE(writer) << writer.error().message;
        ASSERT_TRUE((*writer)->startWriting());
        (*writer)->startSession(0ns);
        QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(qRgb(40, 120, 200));
        for (int frame = 0; frame < 3; ++frame)
            ASSERT_TRUE((*writer)->appendVideo(image, frame * nanoseconds(1'000'000'000) / 30));
        const int started = threadsNow() - before;
        ASSERT_TRUE((*writer)->finishWriting());
        std::ofstream(report) << started;
        return;
    }
    const int processors = static_cast<int>(allowedProcessors().size());
    if (processors < 2)
        GTEST_SKIP() << "needs two processors to pin to fewer";
    TempDir dir;
    const int onOne = threadsStartedPinnedTo(1, dir / "one");
    const int onAll = threadsStartedPinnedTo(processors, dir / "all");
    ASSERT_GT(onOne, 0);
    ASSERT_GT(onAll, 0);
    // A pool of one worker per processor grows by one for each processor it may add.
    EXPECT_GE(onAll - onOne, processors - 1) << onOne << " threads on one processor, " << onAll << " on " << processors;
}
