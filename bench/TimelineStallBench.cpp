// The longest main-thread stall of the editor's timeline over a recording cut into clips:
// while the project opens (until every bar has its filmstrip and waveform), at a zoom in and
// a zoom out (until the bars have their new pictures), and while the playhead plays two
// seconds at 60 steps a second. A 5 ms timer on the main thread measures the stall: the
// longest gap between its ticks less its interval. Run bench/timeline-stall.sh.
#include "SplitRecording.h"
#include "App/AppState.h"
#include "App/RecentProjectsStore.h"
#include "Document/ProjectBundle.h"
#include "UI/Editor/EditorState.h"
#include "Thumbnails/ClipMediaCache.h"
#include "UI/Timeline/TimelineWidget.h"
#include "App/ExportQueueController.h"
#include "Live/LiveState.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/UsableProcessors.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTickMilliseconds = 5;

struct NoExportPanel final : ExportQueueController {
    void notifyJobEnqueued(ExportQueue&) override {}
    void scheduleAutoHide() override {}
    void show(ExportQueue&, bool) override {}
    void hide(bool, bool) override {}
    bool isPanelVisible() const override { return false; }
};

// Runs the event loop from `start` until `done` holds (checked at every tick) and returns the
// longest stall in milliseconds; -1 when it never held within the ceiling.
double longestStall(const std::function<void()>& start, const std::function<bool()>& done, int ceilingSeconds = 600)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    bool held = false;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMilliseconds);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done()) {
            held = true;
            loop.quit();
        } else if (now > qint64(ceilingSeconds) * 1'000'000'000) {
            loop.quit();
        }
    });
    tick.start();
    QTimer::singleShot(0, &loop, [&] {
        const qint64 before = clock.nsecsElapsed();
        start();
        longest = std::max(longest, clock.nsecsElapsed() - before);
        last = clock.nsecsElapsed();
    });
    loop.exec();
    return held ? std::max(0.0, longest / 1e6 - kTickMilliseconds) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <clips> <recording>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int clipCount = std::max(1, std::atoi(argv[1]));
    const std::filesystem::path recording = std::filesystem::absolute(argv[2]);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    UserSettings defaults{QString::fromStdString((folder / "settings.ini").string())};
    RecentProjectsStore recents{defaults, [] { return Date{}; }};
    NoExportPanel exportPanel;
    AppEnvironment environment;
    environment.defaults = &defaults;
    environment.recentProjects = &recents;
    environment.exportQueueController = &exportPanel;
    environment.makeLiveState = [] { return std::make_unique<LiveState>(); };
    AppState state{environment};
    EditorState editor;
    TimelineWidget timeline{state, editor};
    timeline.resize(1600, 360);
    timeline.show();

    const std::filesystem::path bundleFolder = folder / "Stall.velnorscreen";
    std::filesystem::create_directories(bundleFolder / "media");
    std::filesystem::create_symlink(recording, bundleFolder / "media" / "rec.mp4");
    const Project project = splitRecordingProject("Stall bench", "media/rec.mp4", clipCount);
    auto bundle = std::make_shared<ProjectBundle>(bundleFolder, project);
    if (!bundle->ensureOnDisk()) {
        std::fprintf(stderr, "cannot write the bundle\n");
        return 1;
    }

    ClipMediaCache& cache = *timeline.mediaCache();
    const auto allSettled = [&] {
        return std::none_of(project.timeline.clips.begin(), project.timeline.clips.end(),
                            [&](const Clip& clip) { return cache.isBusy(clip.id); })
               && cache.media(project.timeline.clips.front().id) != nullptr;
    };
    // A zoom asks after the settle delay: wait for the request before waiting for its end.
    const auto settledAfter = [&](QElapsedTimer& since) { return since.elapsed() > 400 && allSettled(); };

    std::printf("clips %d, %.0f s recording, cores %d\n", clipCount, project.timeline.duration().seconds,
                usableProcessors());
    const double open = longestStall([&] { state.setCurrentBundle(bundle); }, allSettled);
    std::printf("open: longest stall %.1f ms\n", open);
    for (const double factor : {2.0, 0.25}) {
        QElapsedTimer since;
        const double zoom = longestStall([&] { since.start(); timeline.zoomTimeline(factor); }, [&] { return settledAfter(since); });
        std::printf("zoom x%g: longest stall %.1f ms\n", factor, zoom);
    }
    int step = 0;
    QTimer player;
    player.setInterval(16);
    QObject::connect(&player, &QTimer::timeout, [&] { editor.setPlayheadTime(++step / 60.0); });
    const double play = longestStall([&] { player.start(); }, [&] { return step >= 120; });
    player.stop();
    std::printf("play: longest stall %.1f ms\n", play);
    return 0;
}
