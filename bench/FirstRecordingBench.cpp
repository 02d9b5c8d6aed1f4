// The first recording of a process against the second, as the application makes them: a
// capture engine made (and warmed) when the countdown begins, three seconds of countdown, then the whole
// display recorded at 60 frames per second through the engine, its trackers, the stream
// and the movie writer. Reports the frames each recording dropped (grab ticks skipped and
// frames the writer could not keep up with), as the engine counts them at its stop.
// With --cold the countdown warms nothing, as before the warm-up existed. With
// --launch-work, filmstrips of that movie are under way on the background pool when the
// first countdown begins (one per pool thread), as when the program opens a project.
//   bench_first_recording <seconds> <folder> [--cold] [--launch-work <movie>]
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Document/ProjectBundle.h"
#include "Support/BackgroundPool.h"
#include "Support/Log.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string g_droppedLine;

void keepDroppedLine(std::string_view line)
{
    if (line.find("dropped ") != std::string_view::npos && line.find(" frames") != std::string_view::npos)
        g_droppedLine = std::string(line);
}

void runEventsFor(std::chrono::milliseconds wait)
{
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class T>
T awaitFuture(QFuture<T> future)
{
    QEventLoop loop;
    future.then(&loop, [&loop](const T&) { loop.quit(); });
    if (!future.isFinished())
        loop.exec();
    return future.result();
}

// A new clip's media as a project bundle in `folder` names them.
ClipMediaPaths newClipPathsIn(const std::filesystem::path& folder)
{
    return ProjectBundle(folder, Project{}).newClipMediaPaths(Uuid::random());
}

// One take; false when it could not be made.
bool record(const CaptureSource& display, const std::filesystem::path& folder, int take, double seconds, bool cold)
{
    CaptureEngine engine(inputTrackersFactory(), screenStreamFactory());
    if (!cold)
        engine.warmUp(display);
    runEventsFor(std::chrono::seconds(3));   // the countdown
    engine.startsNow(false);
    const auto started = awaitFuture(engine.start(display, newClipPathsIn(folder), {}));
    if (!started) {
        std::fprintf(stderr, "take %d did not start: %s\n", take, started.error().message().c_str());
        return false;
    }
    runEventsFor(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    g_droppedLine.clear();
    const auto stopped = awaitFuture(engine.stop());
    if (!stopped) {
        std::fprintf(stderr, "take %d did not stop: %s\n", take, stopped.error().message().c_str());
        return false;
    }
    const auto at = g_droppedLine.find("dropped ");
    std::printf("    recording %d after launch: %.1f s, %s\n", take, stopped->duration.seconds,
                at == std::string::npos ? "no count" : g_droppedLine.substr(at).c_str());
    return true;
}

}   // namespace

int main(int argc, char** argv)
{
    bool cold = false;
    std::filesystem::path launchMovie;
    bool usage = argc < 3;
    for (int at = 3; at < argc && !usage; ++at) {
        const std::string option = argv[at];
        if (option == "--cold")
            cold = true;
        else if (option == "--launch-work" && at + 1 < argc)
            launchMovie = argv[++at];
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s <seconds> <folder> [--cold] [--launch-work <movie>]\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const double seconds = std::atof(argv[1]);
    const std::filesystem::path folder = argv[2];
    Log::setSink(keepDroppedLine);
    const auto sources = CaptureEngine::discoverSources();
    if (!sources || sources->empty() || sources->front().kind != CaptureSource::Kind::display) {
        std::fprintf(stderr, "no display to record\n");
        return 1;
    }
    std::vector<QFuture<std::vector<std::filesystem::path>>> strips;
    if (!launchMovie.empty()) {
        for (int job = 0; job < backgroundPool().maxThreadCount(); ++job)
            strips.push_back(ClipThumbnailStripGenerator::generate(launchMovie, folder / ("strip-" + std::to_string(job)), 32));
        const auto allDone = [&strips] {
            return std::all_of(strips.begin(), strips.end(), [](const auto& strip) { return strip.isFinished(); });
        };
        // Every pool thread at work before the countdown.
        while (backgroundPool().activeThreadCount() < backgroundPool().maxThreadCount() && !allDone())
            QCoreApplication::processEvents();
    }
    for (int take = 1; take <= 2; ++take) {
        if (!record(sources->front(), folder, take, seconds, cold))
            return 1;
    }
    for (auto& strip : strips)
        strip.waitForFinished();
    return 0;
}
