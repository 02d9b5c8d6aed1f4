// Records the whole display at 60 frames per second through the capture stream, the
// stream output and the movie writer, and reports what was delivered. With "portal", the
// screen comes through the desktop's screen-sharing portal (a Wayland session) instead of
// the X server.
//   bench_capture_recording <seconds> <movie.mov> [portal]
#include "Capture/PortalScreenStream.h"
#include "Capture/PortalSources.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamOutput.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Settings/UserSettings.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Platform/X11/ShareableContent.h"

#include <QCoreApplication>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

// Adds user and system time of the whole process, all threads together, so work done off the main
// thread counts too. Microseconds are scaled to seconds: 1 s + 250,000 µs user and 2 s + 500,000
// µs system give 3.75. Only the difference of two calls is useful, as the total runs from process
// start.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}   // namespace

// Picks what to grab first, because the writer needs the frame size, then opens the writer, the
// output and the stream in that order. Returns 2 for wrong arguments, 1 when a step fails and 0
// once the report is printed.
int main(int argc, char** argv)
{
    // A fourth argument other than "portal" leaves this false, and the check below then ends in
    // the usage text.
    const bool throughPortal = argc == 4 && std::string(argv[3]) == "portal";
    if (argc != 3 && !throughPortal) {
        std::fprintf(stderr, "usage: %s <seconds> <movie.mov> [portal]\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);   // the portal's answers come through its event loop
    const double seconds = std::atof(argv[1]);
    StreamConfiguration configuration;
    if (throughPortal) {
        UserSettings defaults(QDir::temp().filePath(QStringLiteral("velnor-bench-portal.ini")));
        auto resolved = PortalSources::resolver(PortalSources::RestoreTokens(defaults))(
            PortalSources::cards(ScreenCastOffer{1, 0}).front());
        if (!resolved) {
            std::fprintf(stderr, "no screen-sharing session: %s\n", resolved.error().message().c_str());
            return 1;
        }
        configuration.target = resolved->target;
        configuration.screenCast = resolved->screenCast;
    } else {
        auto content = fetchShareableContent();
        if (!content || content->displays.empty()) {
            std::fprintf(stderr, "no display to record\n");
            return 1;
        }
        const PixelRect display = content->displays.front().frame;
        configuration.target = GrabTarget{GrabTarget::Kind::display, display, 0, {}, display.width, display.height};
    }
    // Both branches fill in the target, so its frame size serves the portal and the X server
    // alike.
    const PixelRect frame{0, 0, configuration.target.frameWidth, configuration.target.frameHeight};
    // The 60 here matches the stream's framesPerSecond set below; change them together.
    auto writer = MovieWriter::create(argv[2], MovieWriterSettings{frame.width, frame.height, 60, 0});
    if (!writer || !(*writer)->startWriting()) {
        std::fprintf(stderr, "cannot write the movie\n");
        return 1;
    }
    // Holds a bare pointer to the writer. Being declared between writer and stream, it is
    // destroyed after the stream and before the writer on every return.
    StreamOutput output(writer->get(), std::nullopt, std::nullopt);
    configuration.framesPerSecond = 60;
    std::unique_ptr<CaptureStream> stream = throughPortal ? portalScreenStreamFactory()(configuration, output)
                                                          : screenStreamFactory()(configuration, output);

    // Both clocks are read before the capture starts, so the cost of starting it is counted.
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    if (auto started = stream->startCapture(); !started) {
        std::fprintf(stderr, "stream failed: %s\n", started.error().c_str());
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // Shut down from source to file: no new frames, then the output, then the movie. The closing
    // clock readings come after this, so they include finishing the file.
    stream->stopCapture();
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
    const auto skipped = stream->skippedFrames();
    // Ticks that found no new picture from the portal and wrote the last one again.
    const auto* portalStream = dynamic_cast<const PortalScreenStream*>(stream.get());
    // Stays empty for the X server's stream, where the cast gives null.
    const std::string repeated =
        portalStream ? ", repeated " + std::to_string(portalStream->repeatedFrames()) + " (not dropped)" : "";
    // Frames per second divide by the requested seconds, not by wall time: 600 frames in a 10 s
    // run are 60.0 even if wall is 10.5 s. With 2.5 s of CPU that run shows 2.50 s per 10 s and
    // 24% of one core; several busy threads can pass 100%.
    std::printf("%s %dx%d, %.1f s wall, %llu frames written = %.1f fps%s, dropped %llu (grab ticks skipped %llu, "
                "writer queue full %llu), CPU %.2f s (%.2f s per 10 s, %.0f%% of one core)\n",
                throughPortal ? "velnor (portal):" : "velnor:", frame.width, frame.height, wall,
                static_cast<unsigned long long>(written), written / seconds, repeated.c_str(),
                static_cast<unsigned long long>(skipped + queueDrops), static_cast<unsigned long long>(skipped),
                static_cast<unsigned long long>(queueDrops), cpu, 10 * cpu / seconds, 100 * cpu / wall);
    return 0;
}
