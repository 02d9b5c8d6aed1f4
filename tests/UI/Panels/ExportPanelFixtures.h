/*
 * Gives the export panel tests their surroundings: a Qt application with a fixed screen layout,
 * exports whose ends the test decides, and a fixture that joins them to a real queue and panel
 * controller. A test adds a job, the queue asks the factory for a runner, the runner reports one
 * progress value and blocks, and finish() or a cancel releases it. Runner and test share two maps
 * under one mutex, keyed by output file name. Further helpers make a small movie project and run a
 * queue without scripted exports.
 */
#pragma once

#include "Document/ProjectBundle.h"
#include "Export/ExportQueue.h"
#include "TestSupport/ManualClock.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/TempDir.h"
#include "UI/Accessibility/Announcer.h"
#include "UI/Controls/ElidedLabel.h"
#include "UI/Panels/ExportQueuePanelController.h"
#include "UI/Panels/ExportQueueView.h"
#include "UI/RecordingAnnouncer.h"
#include "TestSupport/WidgetApplication.h"

#include "Document/Project.h"

#include <QDir>
#include <QFile>
#include <QWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

// Offscreen, with two 1920 × 1080 screens side by side; the left one is primary. Made
// before any widget exists.
inline void ensurePanelApplication()
{
    if (QCoreApplication::instance() != nullptr)
        return;
    // The process id keeps test processes that run at the same time from writing over each other's
    // layout.
    const QString config = QDir::temp().filePath(QStringLiteral("velnor-export-panel-screens-%1.json")
                                                     .arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(R"({"screens": [
            {"name": "Left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "Right", "x": 1920, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
        ]})");
        file.close();
    }
    // Qt reads this variable while the application object is built, so it has to be set before the
    // next call.
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    ensureDarkWidgetApplication();
}

// Exports that report a progress and then wait until the test ends them. Each is named
// by its output file.
struct ScriptedExports {
    std::mutex lock;   // guards everything below
    std::condition_variable changed;
    std::map<std::string, double> progress;   // reported once when the export starts; 0.5 when absent
    std::map<std::string, Result<void, ExporterError>> outcomes;

    // May come before the export starts: the outcome stays in the map, and the runner checks the
    // map before it sleeps. A second call for the same name replaces the stored outcome.
    void finish(const std::string& name, Result<void, ExporterError> outcome)
    {
        std::lock_guard guard(lock);
        outcomes.insert_or_assign(name, std::move(outcome));
        changed.notify_all();
    }

    ExportQueue::ExporterFactory factory()
    {
        // Each runner has its own cancel flag but refers back to this object, which must therefore
        // outlive the queue that uses the factory.
        return [this] { return std::make_unique<Runner>(*this); };
    }

private:
    class Runner final : public ExportRunner {
    public:
        explicit Runner(ScriptedExports& exports) : exports_(exports) {}
        Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration& config,
                                                  const ExportProgress& report) override
        {
            const std::string name = config.outputPath.filename().string();
            std::unique_lock guard(exports_.lock);
            const double value = exports_.progress.count(name) ? exports_.progress.at(name) : 0.5;
            // The callback runs without the lock, because one that led to finish() or cancel() on
            // this thread would block on a mutex already held.
            guard.unlock();
            report(value);
            guard.lock();
            exports_.changed.wait(guard, [&] { return exports_.outcomes.count(name) || cancelled_; });
            // An outcome beats a cancel when both are there.
            if (!exports_.outcomes.count(name))
                return fail(ExporterError::cancelled());
            return exports_.outcomes.at(name);
        }
        void cancel() override
        {
            std::lock_guard guard(exports_.lock);
            cancelled_ = true;
            exports_.changed.notify_all();
        }

    private:
        ScriptedExports& exports_;
        bool cancelled_ = false;   // guarded by exports_.lock; may come before the export starts
    };
};

// A controller on a manual clock and a real queue whose exports are scripted.
class PanelFixture : public testing::Test {
public:
    static void SetUpTestSuite() { ensurePanelApplication(); }

    PanelFixture()
    {
        ensurePanelApplication();
        controller.setQueue(&queue);
    }

    QUuid add(const std::string& file, std::shared_ptr<ProjectBundle> from = nullptr)
    {
        // The file name is also the key into the scripted exports, so two jobs with one name share
        // their progress and outcome.
        return queue.enqueue(from ? from : bundle,
                             ExportConfiguration{dir.path() / file, ExportConfiguration::Container::mp4,
                                                 ExportConfiguration::Codec::h264, false,
                                                 ExportConfiguration::Preset::web1080()});
    }

    const ExportQueue::Job* job(const QUuid& id) const
    {
        for (const ExportQueue::Job& each : queue.jobs())
            if (each.id == id)
                return &each;
        return nullptr;
    }

    template <class State>
    bool waitForState(const QUuid& id)
    {
        // The job is looked up afresh on each poll, so no pointer into the queue's list is kept
        // while events run.
        return waitUntil([&] {
            const ExportQueue::Job* found = job(id);
            return found && std::holds_alternative<State>(found->state.value);
        });
    }

    bool waitForProgress(const QUuid& id)
    {
        return waitUntil([&] {
            const ExportQueue::Job* found = job(id);
            const auto* running = found ? std::get_if<ExportQueue::JobState::Running>(&found->state.value) : nullptr;
            // Zero counts as nothing reported yet, so a job scripted to report 0.0 never satisfies
            // this wait. NaN does, as it compares unequal to 0.
            return running && running->progress != 0;
        });
    }

    bool waitForIdle()
    {
        return waitUntil([&] { return !queue.isProcessing() && !queue.hasActiveWork(); });
    }

    static Project named(const char* name)
    {
        Project project;
        project.name = name;
        return project;
    }

    // Order matters: members are built from top to bottom and destroyed in reverse. The clock and
    // announcer exist before the controller that refers to them, the queue is gone before the
    // scripted exports its runners use, and the bundle's path needs dir.
    TempDir dir;
    ManualClock clock;
    RecordingAnnouncer announcer;
    ScriptedExports exports;
    ExportQueuePanelController controller{clock, &announcer};
    ExportQueue queue{exports.factory()};
    std::shared_ptr<ProjectBundle> bundle = std::make_shared<ProjectBundle>(dir.path() / "Demo.velnorscreen", named("Demo"));
};

inline std::filesystem::path screenshotPath(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    return folder / name;
}

// "Demo.velnorscreen" in `folder`, saved, whose one clip shows a generated red-then-blue
// recording of `width` × `height`, each colour `secondsEach`; empty when the movie could
// not be made.
inline std::shared_ptr<ProjectBundle> demoBundleOnDisk(const std::filesystem::path& folder, int width, int height,
                                                       double secondsEach)
{
    const std::filesystem::path bundleFolder = folder / "Demo.velnorscreen";
    // Makes the bundle folder and its media folder in one step, since the movie is written before
    // the bundle is saved.
    std::filesystem::create_directories(bundleFolder / "media");
    if (!makeColorMovie((bundleFolder / "media" / "rec.mp4").string(), {"red", "blue"},
                         std::to_string(width) + "x" + std::to_string(height), secondsEach))
        return nullptr;
    Project project;
    project.name = "Demo";
    Clip clip;
    clip.id = Uuid::random();
    clip.name = "rec";
    clip.sourceVideoPath = "media/rec.mp4";
    // Two colours of equal length: with secondsEach 1.5 the clip ends at 3 s.
    clip.sourceOut = ProjectTime{2 * secondsEach};
    clip.sourceSize = Size{double(width), double(height)};
    project.timeline.clips.push_back(clip);
    auto bundle = std::make_shared<ProjectBundle>(bundleFolder, project);
    if (!bundle->ensureOnDisk())
        return nullptr;
    return bundle;
}

// The panel's controller on a manual clock over a queue that runs the real exporter.
struct RealExports {
    RealExports() { controller.setQueue(&queue); }

    // Runs the event loop until the first job has finished; true when it completed.
    bool firstJobCompletes()
    {
        // With an empty queue this waits the full five minutes and then gives false.
        if (!waitUntil([&] { return !queue.jobs().empty() && queue.jobs()[0].state.isFinished(); },
                       std::chrono::minutes{5}))
            return false;
        return std::holds_alternative<ExportQueue::JobState::Completed>(queue.jobs()[0].state.value);
    }

    QString firstRowStatus() const
    {
        // Needs the panel to have been made and to hold at least one row.
        const auto* view = controller.panel()->findChild<ExportQueueView*>();
        return view->rows().at(0)->findChild<ElidedLabel*>(QStringLiteral("jobStatus"))->text();
    }

    ManualClock clock;
    RecordingAnnouncer announcer;
    ExportQueuePanelController controller{clock, &announcer};
    ExportQueue queue;
};
