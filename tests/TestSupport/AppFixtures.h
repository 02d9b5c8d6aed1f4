#pragma once

#include "App/ExportQueueController.h"
#include "TestSupport/Workers.h"
#include "App/AppState.h"
#include "App/RecentProjectsStore.h"
#include "App/RecordingHUDController.h"
#include "App/SampleProject.h"
#include "Document/ProjectBundle.h"
#include "TestSupport/ProjectSamples.h"
#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "TestSupport/ManualClock.h"
#include "TestSupport/WaitUntil.h"
#include "Platform/Settings/UserSettings.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/WidgetApplication.h"

#include <QApplication>
#include <QFuture>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

// The titles of an alert's buttons, in order.
inline std::vector<std::string> actionTitles(const AppError& error)
{
    std::vector<std::string> titles;
    for (const AppError::RecoveryAction& action : error.recoveryActions)
        titles.push_back(action.title);
    return titles;
}

// True once `future` has finished, the main thread's events served while it runs.
inline bool waitForFuture(const QFuture<void>& future, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return future.isFinished(); }, timeoutMs);
}

// True once `spy` has seen its signal; a direct call may have emitted it already.
inline bool waitForSignal(QSignalSpy& spy, int timeoutMs = 30000) { return spy.count() > 0 || spy.wait(timeoutMs); }

// Bundle clocks the test moves: the monotonic one by hand, the wall clock frozen at a
// whole second, so that saving never changes a project's value.
class ManualBundleClock {
public:
    ManualBundleClock() : state_(std::make_shared<State>()) {}

    BundleClock clock() const
    {
        auto state = state_;
        return BundleClock{[state] { return state->monotonic; }, [state] { return state->wall; }};
    }
    void advance(std::chrono::steady_clock::duration by) { state_->monotonic += by; }
    // Moves the wall clock too, so that the next save stamps another modification date.
    void advanceWall(std::chrono::seconds by) { state_->wall += by; }
    Date wall() const { return state_->wall; }

private:
    struct State {
        std::chrono::steady_clock::time_point monotonic{std::chrono::hours(1000)};
        Date wall = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours{9};
    };
    std::shared_ptr<State> state_;
};

struct CountingExportPanel final : ExportQueueController {
    int enqueued = 0;
    void notifyJobEnqueued(ExportQueue&) override { ++enqueued; }
    void scheduleAutoHide() override {}
    void show(ExportQueue&, bool) override {}
    void hide(bool, bool) override {}
    bool isPanelVisible() const override { return false; }
};

// Points the XDG videos folder (and so the default recordings folder) at `folder` for the
// life of the object.
class VideosFolder {
public:
    explicit VideosFolder(const std::filesystem::path& folder) : previous_(qgetenv("XDG_CONFIG_HOME"))
    {
        std::filesystem::create_directories(config_.path());
        std::ofstream(config_.path() / "user-dirs.dirs") << "XDG_VIDEOS_DIR=\"" << folder.string() << "\"\n";
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.path().string()));
    }
    ~VideosFolder() { qputenv("XDG_CONFIG_HOME", previous_); }

private:
    TempDir config_;
    QByteArray previous_;
};

// The import dialog: answers with `files` and remembers which kinds were asked for.
struct ImportDialogs {
    QList<QUrl> files;
    std::vector<MediaKind> asked;
    std::vector<QString> startFolders;   // where each was opened
};

// The project open dialog: what it answers, and where each was opened.
struct ProjectDialogs {
    std::optional<std::filesystem::path> chosen;
    std::vector<QString> startFolders;
};

struct CountingHUD final : RecordingHUDController {
    int shown = 0;
    int hidden = 0;
    int cleared = 0;
    // Set: the screen is clear only once the test calls finishClearing().
    bool holdsClearing = false;
    std::shared_ptr<QPromise<void>> clearing;
    void show(AppState&) override { ++shown; }
    void hide() override { ++hidden; }
    QFuture<void> clearScreen() override
    {
        ++cleared;
        if (!holdsClearing)
            return QtFuture::makeReadyFuture();
        clearing = std::make_shared<QPromise<void>>();
        clearing->start();
        return clearing->future();
    }
    void finishClearing() { clearing->finish(); }
};

// What the root state's cursor switcher sees: displays "Left" and "Right", and a pointer
// the test moves.
struct SwitcherDesk {
    std::optional<QPoint> pointer = QPoint(100, 100);

    LiveCursorAutoSwitch::Environment environment(UserSettings& defaults, AppClock& clock)
    {
        return {&defaults, &clock,
                [] {
                    return std::vector<DisplayArea>{{"Left", QRect(0, 0, 1920, 1080)}, {"Right", QRect(1920, 0, 1280, 1024)}};
                },
                [this] { return pointer; }, [](LockKeyWatcher::Handler) { return std::unique_ptr<LockKeyWatcher>{}; }};
    }
};

// A root state over real bundles, settings and recent projects in a temporary folder,
// with fakes for the desktop: no display, camera, sound server or panels.
struct AppFixture {
    AppFixture() { ensureWidgetApplication(); }
    // Work the test started on workers (thumbnails, copies, camera stops) ends with it, not
    // while the program exits around it.
    ~AppFixture() { waitForWorkers(); }

    AppEnvironment environment()
    {
        AppEnvironment environment;
        environment.defaults = &defaults;
        environment.recentProjects = &recents;
        environment.clock = bundleClock.clock();
        environment.exportQueueController = &exportPanel;
        environment.makeLiveState = [this] {
            return std::make_unique<LiveState>(std::make_unique<LiveCursorAutoSwitch>(desk.environment(defaults, liveClock)),
                                               dir.path() / "obs-config");
        };
        environment.refreshPermissions = [] { return QtFuture::makeReadyFuture(PermissionsState{}); };
        environment.discoverSources = [] { return Result<std::vector<CaptureSource>, CaptureEngineError>{}; };
        // No test reaches the internet: the start-up update check is refused on loopback at
        // once, with no name to look up that could still run when the process ends.
        environment.updateChecker.updateURL = QUrl(QStringLiteral("http://127.0.0.1:1/screen-version.json"));
        environment.playRecordStart = [] { return QtFuture::makeReadyFuture(); };
        environment.playRecordStop = [] {};
        environment.recordingHUD = &hud;
        environment.chooseProject = [this](const QString& startFolder) {
            projectDialogs.startFolders.push_back(startFolder);
            return projectDialogs.chosen;
        };
        environment.findSettingsProgram = [] { return std::optional<SettingsProgram>{}; };
        environment.timers = &timers;
        environment.chooseImportFiles = [this](MediaKind kind, const QString& startFolder) {
            importDialogs.asked.push_back(kind);
            importDialogs.startFolders.push_back(startFolder);
            return importDialogs.files;
        };
        // A small movie, so that a sample is quick to make.
        environment.renderSampleMovie = [](const std::filesystem::path& movie) {
            return SampleProject::writeGradientMovie(movie, QSize(64, 36), 10, 30);
        };
        return environment;
    }

    // A bundle written to disk in the temporary folder, with the standard looks.
    std::filesystem::path makeBundle(const std::string& name, Project project)
    {
        const std::filesystem::path folder = dir.path() / (name + ".velnorscreen");
        project.createdAt = bundleClock.wall();
        project.modifiedAt = bundleClock.wall();
        ProjectBundle bundle(folder, std::move(project), bundleClock.clock());
        EXPECT_TRUE(bundle.ensureOnDisk());
        return folder;
    }
    std::filesystem::path makeBundle(const std::string& name) { return makeBundle(name, sampleProject(name)); }

    TempDir dir;
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    ManualBundleClock bundleClock;
    ManualClock liveClock;
    SwitcherDesk desk;
    Date now = bundleClock.wall();   // the recent projects' clock
    RecentProjectsStore recents{defaults, [this] { return now; }};
    CountingExportPanel exportPanel;
    CountingHUD hud;
    ManualClock timers;   // the countdown's
    ImportDialogs importDialogs;
    ProjectDialogs projectDialogs;
};
