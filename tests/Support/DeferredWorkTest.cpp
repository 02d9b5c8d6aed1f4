#include "Support/DeferredWork.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

// Work runs at once when nothing holds it back; while holds live (counted) it does not run,
// and it runs once the last one goes.
TEST(DeferredWork, RunsOnlyOnceTheLastHoldIsGone)
{
    EXPECT_FALSE(DeferredWork::isHeld());
    QFuture<int> free = DeferredWork::run([] { return 1; });
    free.waitForFinished();
    EXPECT_EQ(free.result(), 1);

    std::optional<DeferredWork::Hold> first;
    first.emplace();
    std::optional<DeferredWork::Hold> second;
    second.emplace();
    EXPECT_TRUE(DeferredWork::isHeld());
    QFuture<int> held = DeferredWork::run([] { return 2; });
    first.reset();
    EXPECT_TRUE(DeferredWork::isHeld());
    EXPECT_FALSE(DeferredWork::whenFree().isFinished());
    // Cannot have run: the work is only handed to the pool when the last hold goes.
    EXPECT_FALSE(held.isFinished());
    second.reset();
    EXPECT_FALSE(DeferredWork::isHeld());
    held.waitForFinished();
    EXPECT_EQ(held.result(), 2);
    EXPECT_TRUE(DeferredWork::whenFree().isFinished());
}

namespace {

// Until `condition` holds; false after a minute (a ceiling, not a wait for time).
template <class Condition>
bool waitUntil(Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

}   // namespace

// Work already under way when a hold is taken stops at its next step: its pool thread
// sleeps and is given back to the pool, which still runs other jobs; once the last hold
// goes the work takes up where it stopped. Outside the pool nothing ever pauses.
TEST(DeferredWork, WorkUnderWayPausesAtItsNextStepWhileHeld)
{
    std::promise<void> firstStepDone;
    std::promise<void> holdTaken;
    std::shared_future<void> held = holdTaken.get_future().share();
    std::atomic<int> steps{0};
    QFuture<int> work = DeferredWork::run([&firstStepDone, held, &steps] {
        for (int step = 0; step < 3; ++step) {
            if (step == 1) {
                firstStepDone.set_value();
                held.wait();
            }
            DeferredWork::pauseWhileHeld();
            ++steps;
        }
        return steps.load();
    });
    firstStepDone.get_future().wait();
    std::optional<DeferredWork::Hold> recording;
    recording.emplace();
    holdTaken.set_value();

    ASSERT_TRUE(waitUntil([] { return DeferredWork::pausedCount() == 1; }));
    EXPECT_EQ(steps.load(), 1) << "paused before its second step";
    EXPECT_FALSE(work.isFinished());
    EXPECT_EQ(backgroundPool().activeThreadCount(), 0) << "the paused job's thread is given back";
    // Other jobs on the pool (a recording's own preparation) still run.
    EXPECT_EQ(QtConcurrent::run(&backgroundPool(), [] { return 7; }).result(), 7);
    DeferredWork::pauseWhileHeld();   // not on the pool: returns at once
    EXPECT_EQ(steps.load(), 1);

    recording.reset();
    work.waitForFinished();
    EXPECT_EQ(work.result(), 3);
    EXPECT_EQ(DeferredWork::pausedCount(), 0);
    backgroundPool().waitForDone();
    EXPECT_EQ(backgroundPool().activeThreadCount(), 0);
}
