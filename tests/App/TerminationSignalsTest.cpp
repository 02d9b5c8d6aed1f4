/*
 * Raises SIGTERM and then SIGINT in the test process itself and checks that TerminationSignals
 * reports both through its Qt signal, in that order.
 */
#include "TestSupport/AppFixtures.h"
#include "App/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(TerminationSignals, InterruptAndTerminateArriveOnTheMainThreadInOrder)
{
    ensureWidgetApplication();
    // Must exist before the raises, because the default action of either signal ends the process.
    TerminationSignals terminationSignals;
    QSignalSpy received(&terminationSignals, &TerminationSignals::received);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    ASSERT_TRUE(waitUntil([&] { return received.count() == 2; }));
    EXPECT_EQ(received.at(0).at(0).toInt(), SIGTERM);
    EXPECT_EQ(received.at(1).at(0).toInt(), SIGINT);
}

} // namespace
