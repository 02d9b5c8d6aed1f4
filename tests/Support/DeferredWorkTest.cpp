#include "Support/DeferredWork.h"

#include <gtest/gtest.h>

#include <optional>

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
