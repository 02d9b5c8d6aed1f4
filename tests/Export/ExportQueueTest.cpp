/*
 * Runs a real ExportQueue on fake exports that block until a test lets them go, so a job can be
 * looked at in each state for as long as needed. FakeExports is the board both sides share under
 * one lock: an export notes there that it started and waits, and the test writes an outcome or the
 * queue asks for a cancel to wake it. The fakes block away from the test's thread, while the test
 * handles Qt events in runUntil until the queue shows the state it expects.
 */
#include "Document/ProjectBundle.h"
#include "Export/ExportQueue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Qt allows one application object, and it keeps references to argc and argv, so these are static
// and live as long as it does.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "export-queue-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Runs the event loop until `done` holds; false after a few seconds.
template <class Predicate>
bool runUntil(Predicate done)
{
    app();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // done is asked before events are handled, so a condition that already holds returns true with
    // events still queued. The sleep gives the export threads time between rounds; the deadline
    // matters just for a test that hangs.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts the queue's signals: jobs added, and each time no pending job is left.
struct QueueSignals {
    int enqueued = 0;
    int ranDry = 0;

    // Both connections hold this object's address, so it must stay in place and outlive the queue.
    // The queue is also the context object, so the connections end with it.
    void follow(ExportQueue& queue)
    {
        QObject::connect(&queue, &ExportQueue::jobEnqueued, &queue, [this] { ++enqueued; });
        QObject::connect(&queue, &ExportQueue::ranDry, &queue, [this] { ++ranDry; });
    }
};

// Exports that wait until the test ends them. Each is named by its output file.
struct FakeExports {
    std::mutex lock;   // guards everything below
    std::condition_variable changed;
    std::vector<std::string> started;
    std::map<std::string, Result<void, ExporterError>> outcomes;   // set: the export may return
    std::map<std::string, bool> cancelRequested;
    std::map<std::string, bool> ignoresCancel;
    ExportProgress lastProgress;
    int running = 0;
    int mostAtOnce = 0;

    // May come before the export starts: the outcome stays under its name, and the wait in
    // exportProject then ends at once.
    void finish(const std::string& name, Result<void, ExporterError> outcome)
    {
        std::lock_guard guard(lock);
        outcomes.insert_or_assign(name, std::move(outcome));
        changed.notify_all();
    }
    std::vector<std::string> startedSoFar()
    {
        std::lock_guard guard(lock);
        return started;
    }
};

// Serves one job. It learns its name when the run begins, so a cancel that comes earlier is kept
// in cancelledBeforeStart_ and entered under the name afterwards.
class FakeExporter : public ExportRunner {
public:
    explicit FakeExporter(FakeExports& exports) : exports_(exports) {}

    Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration& config,
                                              const ExportProgress& progress) override
    {
        const std::string name = config.outputPath.filename().string();
        std::unique_lock guard(exports_.lock);
        name_ = name;
        if (cancelledBeforeStart_)
            exports_.cancelRequested[name] = true;
        exports_.started.push_back(name);
        // A copy, so that a test can report progress after the export has returned.
        exports_.lastProgress = progress;
        exports_.mostAtOnce = std::max(exports_.mostAtOnce, ++exports_.running);
        // The callback leads into the queue, so the lock is let go first: a cancel or a test
        // waiting for it could otherwise be held up. As the name is in started before this report,
        // a test that sees the name may still have to wait for 0.5.
        guard.unlock();
        progress(0.5);
        guard.lock();
        exports_.changed.wait(guard, [&] {
            return exports_.outcomes.count(name) || (exports_.cancelRequested[name] && !exports_.ignoresCancel[name]);
        });
        --exports_.running;
        // An outcome wins over a cancel when both are there, like an export that ended before it
        // saw the cancel.
        if (!exports_.outcomes.count(name))
            return fail(ExporterError::cancelled());
        return exports_.outcomes.at(name);
    }

    void cancel() override
    {
        std::lock_guard guard(exports_.lock);
        if (name_.empty())
            cancelledBeforeStart_ = true;  // the queue may cancel before the run has begun
        else
            exports_.cancelRequested[name_] = true;
        exports_.changed.notify_all();
    }

private:
    FakeExports& exports_;
    std::string name_;   // guarded by exports_.lock
    bool cancelledBeforeStart_ = false;  // guarded by exports_.lock
};

struct QueueFixture : ::testing::Test {
    QueueFixture()
    {
        app();
        bundle = std::make_shared<ProjectBundle>("/nonexistent/Demo.velnor", project("Demo"));
        seen.follow(queue);
    }

    static Project project(const char* name)
    {
        Project p;
        p.name = name;
        return p;
    }

    QUuid add(const char* file)
    {
        return queue.enqueue(bundle, ExportConfiguration{std::string("/tmp/") + file, ExportConfiguration::Container::mp4,
                                                         ExportConfiguration::Codec::h264, false,
                                                         ExportConfiguration::Preset::web1080()});
    }

    ExportQueue::JobState state(const QUuid& id) const
    {
        for (const ExportQueue::Job& job : queue.jobs())
            if (job.id == id)
                return job.state;
        // An id that is not in the queue fails the test and gives a default state, so that the
        // caller can go on.
        ADD_FAILURE() << "no such job";
        return {};
    }

    // Compares the whole log in order, jobs already ended included, so a job that starts out of
    // turn or twice makes this time out.
    bool startedAre(const std::vector<std::string>& names)
    {
        return runUntil([&] { return exports.startedSoFar() == names; });
    }

    static ExportQueue::JobState running(double progress) { return {ExportQueue::JobState::Running{progress}}; }
    static ExportQueue::JobState completed(const char* file)
    {
        return {ExportQueue::JobState::Completed{std::string("/tmp/") + file}};
    }
    static ExportQueue::JobState pending() { return {ExportQueue::JobState::Pending{}}; }
    static ExportQueue::JobState cancelled() { return {ExportQueue::JobState::Cancelled{}}; }

    // Members are destroyed from the last up: the queue goes first, while the exports and the
    // signal counts that its exporters and connections refer to still exist.
    FakeExports exports;
    QueueSignals seen;
    std::shared_ptr<ProjectBundle> bundle;
    ExportQueue queue{[this] { return std::make_unique<FakeExporter>(exports); }};
};

}   // namespace

TEST_F(QueueFixture, RunsJobsOneAtATimeInTheOrderTheyWereAdded)
{
    const QUuid a = add("a.mp4");
    const QUuid b = add("b.mp4");
    const QUuid c = add("c.mp4");
    EXPECT_EQ(queue.sessionTotal(), 3);
    EXPECT_EQ(seen.enqueued, 3);
    EXPECT_EQ(queue.jobs().front().displayName, "a.mp4");
    EXPECT_EQ(queue.jobs().front().bundleName, "Demo");
    EXPECT_TRUE(exports.startedSoFar().empty()) << "the first run step comes after enqueue returns";

    ASSERT_TRUE(startedAre({"a.mp4"}));
    ASSERT_TRUE(runUntil([&] { return state(a) == running(0.5); }));
    EXPECT_TRUE(queue.isProcessing());
    EXPECT_EQ(state(b), pending());
    EXPECT_EQ(queue.pendingCount(), 2);

    const QUuid d = add("d.mp4");   // added while a runs: after c
    exports.finish("a.mp4", {});
    ASSERT_TRUE(startedAre({"a.mp4", "b.mp4"}));
    EXPECT_EQ(state(a), completed("a.mp4"));
    // b is running; c and d find their outcome waiting and end as soon as they start.
    exports.finish("b.mp4", {});
    exports.finish("c.mp4", {});
    exports.finish("d.mp4", {});
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    EXPECT_EQ(exports.startedSoFar(), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4", "d.mp4"}));
    for (const QUuid& id : {b, c, d})
        EXPECT_TRUE(std::holds_alternative<ExportQueue::JobState::Completed>(state(id).value));
    EXPECT_EQ(exports.mostAtOnce, 1);
    EXPECT_EQ(seen.ranDry, 1);
    EXPECT_FALSE(queue.hasActiveWork());

    // A new job after the queue ran dry starts a new worker.
    add("e.mp4");
    ASSERT_TRUE(startedAre({"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}));
    exports.finish("e.mp4", {});
    ASSERT_TRUE(runUntil([&] { return seen.ranDry == 2; }));
}

TEST_F(QueueFixture, CancelsPendingJobsAtOnceAndRunningJobsWhenTheExportStops)
{
    const QUuid a = add("a.mp4");
    const QUuid b = add("b.mp4");
    const QUuid c = add("c.mp4");
    ASSERT_TRUE(startedAre({"a.mp4"}));

    queue.cancel(b);
    EXPECT_EQ(state(b), cancelled());
    queue.cancel(b);
    EXPECT_EQ(state(b), cancelled());
    EXPECT_EQ(queue.sessionTotal(), 3) << "cancelling never lowers the session total";

    queue.cancel(a);
    EXPECT_TRUE(std::holds_alternative<ExportQueue::JobState::Running>(state(a).value));
    // c can start because the cancel made the export of a return; no outcome was given for a.
    ASSERT_TRUE(startedAre({"a.mp4", "c.mp4"})) << "b is never run";
    EXPECT_EQ(state(a), cancelled());

    // An export that finishes before it looks at the flag ends as it finished.
    exports.ignoresCancel["c.mp4"] = true;
    // The fake takes note of this cancel but keeps waiting, so the failure given next decides how
    // the job ends.
    queue.cancel(c);
    exports.finish("c.mp4", fail(ExporterError::writerFailed("disk full")));
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    EXPECT_EQ(state(c), ExportQueue::JobState{ExportQueue::JobState::Failed{"Writer failed: disk full"}});
    queue.cancel(c);
    EXPECT_EQ(state(c), ExportQueue::JobState{ExportQueue::JobState::Failed{"Writer failed: disk full"}});
}

TEST_F(QueueFixture, CancelAllStopsEveryUnfinishedJob)
{
    const QUuid a = add("a.mp4");
    const QUuid b = add("b.mp4");
    ASSERT_TRUE(startedAre({"a.mp4"}));
    queue.cancelAll();
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    EXPECT_EQ(state(a), cancelled());
    EXPECT_EQ(state(b), cancelled());
    EXPECT_EQ(exports.startedSoFar(), std::vector<std::string>{"a.mp4"});
}

TEST_F(QueueFixture, ClearFinishedKeepsUnfinishedJobsAndTheSessionTotal)
{
    const QUuid a = add("a.mp4");
    const QUuid b = add("b.mp4");
    const QUuid c = add("c.mp4");
    // Given before the event loop has run, so a and b complete in turn and c is left running at
    // 0.5.
    exports.finish("a.mp4", {});
    exports.finish("b.mp4", {});
    ASSERT_TRUE(startedAre({"a.mp4", "b.mp4", "c.mp4"}));
    ASSERT_TRUE(runUntil([&] { return state(c) == running(0.5); }));

    // running 0.5, completed, completed: (0.5 + 1 + 1) / 3
    EXPECT_DOUBLE_EQ(queue.aggregateProgress(), 2.5 / 3);
    queue.clearFinished();
    ASSERT_EQ(queue.jobs().size(), 1u);
    EXPECT_EQ(queue.jobs().front().id, c);
    EXPECT_EQ(queue.sessionTotal(), 3);
    EXPECT_EQ(queue.runningJob()->id, c);

    exports.finish("c.mp4", {});
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    // With no unfinished job left, clearing also ends the session: the total falls from 3 to 0 and
    // progress is 0 rather than 0 / 0.
    queue.clearFinished();
    EXPECT_TRUE(queue.jobs().empty());
    EXPECT_EQ(queue.sessionTotal(), 0);
    EXPECT_EQ(queue.aggregateProgress(), 0);
    (void)a;
    (void)b;
}

TEST_F(QueueFixture, AggregateProgressCountsRunningPendingAndFinishedJobs)
{
    add("a.mp4");
    exports.finish("a.mp4", {});
    // The queue has come to rest here; b and c are added later, but a still counts in the same
    // total.
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    add("b.mp4");
    add("c.mp4");
    ASSERT_TRUE(startedAre({"a.mp4", "b.mp4"}));
    ASSERT_TRUE(runUntil([&] { return queue.runningJob() && queue.runningJob()->state == running(0.5); }));
    // completed, running at 0.5, pending: (1 + 0.5 + 0) / 3
    EXPECT_DOUBLE_EQ(queue.aggregateProgress(), 0.5);
    exports.finish("b.mp4", {});
    exports.finish("c.mp4", {});
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
}

TEST_F(QueueFixture, ProgressThatArrivesAfterTheOutcomeChangesNothing)
{
    const QUuid a = add("a.mp4");
    ASSERT_TRUE(startedAre({"a.mp4"}));
    exports.finish("a.mp4", {});
    ASSERT_TRUE(runUntil([&] { return !queue.isProcessing(); }));
    ExportProgress late;
    {
        std::lock_guard guard(exports.lock);
        late = exports.lastProgress;
    }
    // Sent from another thread, as an export would, and joined so that the report is out before
    // the events are handled. If it counted, a would go back to running at 0.25.
    std::thread([late] { late(0.25); }).join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(state(a), completed("a.mp4"));
}

TEST(ExportQueue, DestroyingTheQueueStopsTheRunningExportAndDropsItsReports)
{
    app();
    FakeExports exports;
    ExportProgress late;
    {
        ExportQueue queue([&] { return std::make_unique<FakeExporter>(exports); });
        queue.enqueue(std::make_shared<ProjectBundle>("/nonexistent/A.velnor", Project{}),
                      ExportConfiguration{"/tmp/a.mp4", ExportConfiguration::Container::mp4,
                                          ExportConfiguration::Codec::h264, false,
                                          ExportConfiguration::Preset::web1080()});
        ASSERT_TRUE(runUntil([&] { return exports.startedSoFar().size() == 1; }));
        // Declared after the queue, so the lock is released before the queue is destroyed; the
        // fake's cancel needs it, and holding it on would block the end of the queue.
        std::lock_guard guard(exports.lock);
        late = exports.lastProgress;
    }
    EXPECT_TRUE(exports.cancelRequested["a.mp4"]);
    late(0.75);   // the queue is gone: nothing to reach
    QCoreApplication::processEvents();
}
