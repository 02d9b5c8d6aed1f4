/*
 * Sends synthetic key chords to a switcher that watches its lock key across the desktop, and
 * checks that each F12 press changes the lock state exactly once.
 */
#include "Live/LiveFixtures.h"

#include "TestSupport/FakeInput.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(LockKeyDesktop, AnF12PressOnTheDesktopTogglesTheLockOnce)
{
    ensureGuiApplication();
    TempDir dir;
    UserSettings defaults(QString::fromStdString((dir.path() / "settings.ini").string()));
    ManualClock clock;
    LiveCursorAutoSwitch::Environment environment = quietEnvironment(defaults, clock);
    environment.watchLockKey = LockKeyWatcher::watchDesktop;
    LiveCursorAutoSwitch switcher(environment);
    QSignalSpy toggled(&switcher, &LiveCursorAutoSwitch::isLockedChanged);
    FakeInput input;
    ASSERT_TRUE(input.connected());

    input.chord({"F12"});
    ASSERT_TRUE(waitUntil([&] { return toggled.size() >= 1; }));
    EXPECT_TRUE(switcher.isLocked());
    // Another key goes between the two F12 presses; the final total of two signals leaves no room
    // for one caused by it.
    input.chord({"a"});
    input.chord({"F12"});
    ASSERT_TRUE(waitUntil([&] { return toggled.size() >= 2; }));
    EXPECT_EQ(toggled.size(), 2);
    EXPECT_FALSE(switcher.isLocked());
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::lockedKey), false);
}

}   // namespace
