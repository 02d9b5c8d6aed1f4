// Records the whole display at 60 frames per second through the capture stream, the
// stream output and the movie writer, and reports what was delivered.
//   bench_capture_recording <seconds> <movie.mov>
#include "Capture/ScreenStream.h"
#include "Capture/StreamOutput.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/X11/ShareableContent.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}   // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seconds> <movie.mov>\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    auto content = fetchShareableContent();
    if (!content || content->displays.empty()) {
        std::fprintf(stderr, "no display to record\n");
        return 1;
    }
    const PixelRect frame = content->displays.front().frame;
    auto writer = MovieWriter::create(argv[2], MovieWriterSettings{frame.width, frame.height, 60, 0});
    if (!writer || !(*writer)->startWriting()) {
        std::fprintf(stderr, "cannot write the movie\n");
        return 1;
    }
    StreamOutput output(writer->get(), std::nullopt, std::nullopt);
    StreamConfiguration configuration;
    configuration.target = GrabTarget{GrabTarget::Kind::display, frame, 0, {}, frame.width, frame.height};
    configuration.framesPerSecond = 60;
    ScreenStream stream(configuration, output);

    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    if (auto started = stream.startCapture(); !started) {
        std::fprintf(stderr, "stream failed: %s\n", started.error().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stream.stopCapture();
    output.finishWriting();
    const auto finished = (*writer)->finishWriting();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const double cpu = cpuSeconds() - cpuBefore;
    if (!finished) {
        std::fprintf(stderr, "writer failed: %s\n", finished.error().message.c_str());
        return 1;
    }
    const auto written = (*writer)->writtenVideoFrames();
    const auto queueDrops = (*writer)->droppedVideoFrames();
    const auto skipped = stream.skippedFrames();
    std::printf("velnor:  %dx%d, %.1f s wall, %llu frames written = %.1f fps, dropped %llu (grab ticks skipped %llu, "
                "writer queue full %llu), CPU %.2f s (%.2f s per 10 s, %.0f%% of one core)\n",
                frame.width, frame.height, wall, static_cast<unsigned long long>(written), written / seconds,
                static_cast<unsigned long long>(skipped + queueDrops), static_cast<unsigned long long>(skipped),
                static_cast<unsigned long long>(queueDrops), cpu, 10 * cpu / seconds, 100 * cpu / wall);
    return 0;
}
