// Opening a project in the editor: how long the process stays busy afterwards (open to idle)
// and how much processor time it takes, how soon the timeline shows its first pictures (and
// both its frames and waveform), and the longest main-thread stall meanwhile; and the times of
// the filmstrip frames on screen then, for the script to time the movie's own decode of them. The bundle folder is kept between runs, so the
// first run over a new folder opens the project for the first time and the next runs open it
// again. Idle: two seconds in a row in which no 50 ms slice used more than 10 % of a core.
// Run bench/project-open.sh.
#include "SplitRecording.h"
#include "App/AppState.h"
#include "App/RecentProjectsStore.h"
#include "Document/ProjectBundle.h"
#include "App/ExportQueueController.h"
#include "Live/LiveState.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/UsableProcessors.h"
#include "Thumbnails/ClipThumbnailStripGenerator.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Shell/ViewRequests.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TimelineWidget.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSliceMilliseconds = 50;
constexpr double kBusyShare = 0.10;
constexpr int kQuietMilliseconds = 2000;
constexpr int kTickMilliseconds = 5;

struct NoExportPanel final : ExportQueueController {
    void notifyJobEnqueued(ExportQueue&) override {}
    void scheduleAutoHide() override {}
    void show(ExportQueue&, bool) override {}
    void hide(bool, bool) override {}
    bool isPanelVisible() const override { return false; }
};

double processorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Quiet {
    double lastBusy = 0;   // seconds since the start of the end of the last busy slice
    double cpu = 0;        // processor seconds up to then
};

// Serves the event loop from `start` until the process has been quiet for kQuietMilliseconds
// (at least `atLeast` seconds after the start), watching the main thread's stalls meanwhile.
Quiet runUntilIdle(const std::function<void()>& start, double& longestStall, double atLeast = 0.5)
{
    QElapsedTimer clock;
    clock.start();
    const double cpuAtStart = processorSeconds();
    Quiet quiet;
    double sliceStart = 0;
    double cpuAtSlice = cpuAtStart;
    qint64 lastTick = 0;
    qint64 longest = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMilliseconds);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 nowNs = clock.nsecsElapsed();
        longest = std::max(longest, nowNs - lastTick);
        lastTick = nowNs;
        const double now = double(nowNs) / 1e9;
        if (now - sliceStart < kSliceMilliseconds / 1000.0)
            return;
        const double cpu = processorSeconds();
        if (cpu - cpuAtSlice > kBusyShare * (now - sliceStart)) {
            quiet.lastBusy = now;
            quiet.cpu = cpu - cpuAtStart;
        }
        sliceStart = now;
        cpuAtSlice = cpu;
        if (now > atLeast && now - quiet.lastBusy > kQuietMilliseconds / 1000.0)
            loop.quit();
        if (now > 600)
            loop.quit();
    });
    tick.start();
    QTimer::singleShot(0, &loop, [&] {
        const qint64 before = clock.nsecsElapsed();
        start();
        longest = std::max(longest, clock.nsecsElapsed() - before);
        lastTick = clock.nsecsElapsed();
    });
    loop.exec();
    longestStall = std::max(0.0, double(longest) / 1e6 - kTickMilliseconds);
    return quiet;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <bundle-folder> <recording> [clips]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::filesystem::path bundleFolder = std::filesystem::absolute(argv[1]);
    const std::filesystem::path recording = std::filesystem::absolute(argv[2]);
    const int clipCount = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    QApplication app(argc, argv);

    QTemporaryDir settings;
    const std::filesystem::path settingsFolder = settings.path().toStdString();
    UserSettings defaults{QString::fromStdString((settingsFolder / "settings.ini").string())};
    // A user who has taken the editor tour.
    defaults.setValue(QStringLiteral("velnor.screen.editorTutorialCompleted"), true);
    RecentProjectsStore recents{defaults, [] { return Date{}; }};
    NoExportPanel exportPanel;
    AppEnvironment environment;
    environment.defaults = &defaults;
    environment.recentProjects = &recents;
    environment.exportQueueController = &exportPanel;
    environment.makeLiveState = [] { return std::make_unique<LiveState>(); };
    environment.updateChecker.updateURL = QUrl(QStringLiteral("http://127.0.0.1:9/none.json"));
    AppState state{environment};

    const bool firstTime = !std::filesystem::exists(bundleFolder / "project.json");
    if (firstTime) {
        std::filesystem::create_directories(bundleFolder / "media");
        std::filesystem::create_symlink(recording, bundleFolder / "media" / "rec.mov");
        const Project project = splitRecordingProject("Open bench", "media/rec.mov", clipCount);
        ProjectBundle made(bundleFolder, project);
        if (!made.ensureOnDisk()) {
            std::fprintf(stderr, "cannot write the bundle\n");
            return 1;
        }
    }

    ViewRequests requests;
    EditorWidget editor{state, requests};
    editor.resize(1600, 900);
    editor.show();
    double stall = 0;
    runUntilIdle([] {}, stall);   // the editor built and shown, empty

    auto* timeline = editor.findChild<TimelineWidget*>();
    ClipMediaCache* cache = timeline != nullptr ? timeline->mediaCache() : nullptr;
    QElapsedTimer sinceOpen;
    double firstPictures = -1;
    double onScreen = -1;   // the first frames and the waveform
    std::vector<double> drawn;
    if (cache != nullptr)
        QObject::connect(cache, &ClipMediaCache::mediaChanged, &app, [&](const Uuid& clipId) {
            const double now = double(sinceOpen.nsecsElapsed()) / 1e9;
            if (firstPictures < 0)
                firstPictures = now;
            const ClipMedia* media = cache->media(clipId);
            if (onScreen >= 0 || media == nullptr || !media->waveform || media->thumbnails.empty())
                return;
            onScreen = now;
            // The times of the frames made by then, for the movie's own decode of them.
            const std::vector<double> times = ClipThumbnailStripGenerator::sampleTimes(
                media->sourceDuration, static_cast<int>(media->thumbnails.size()));
            for (std::size_t i = 0; i < times.size(); ++i)
                if (!media->thumbnails[i].isNull())
                    drawn.push_back(times[i]);
        });
    const Quiet quiet = runUntilIdle([&] {
        sinceOpen.start();
        state.openProject(bundleFolder);
    }, stall);
    std::printf("%s open, %d clip%s, cores %d: idle after %.2f s, %.2f s of processor time, first pictures at %.2f s, "
                "frames and waveform on screen at %.2f s, longest stall %.0f ms\n",
                firstTime ? "first" : "next", clipCount, clipCount == 1 ? "" : "s", usableProcessors(),
                quiet.lastBusy, quiet.cpu, firstPictures, onScreen, stall);
    std::printf("frames drawn at:");
    for (const double at : drawn)
        std::printf(" %.3f", at);
    std::printf("\n");
    return state.currentBundle() != nullptr ? 0 : 1;
}
