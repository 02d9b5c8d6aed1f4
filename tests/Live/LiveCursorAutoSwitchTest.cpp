/*
 * Drives the automatic scene switcher from a manual clock: a test moves a pointer variable,
 * advances the clock and compares the scenes asked for. The switcher polls the pointer through
 * callbacks into the fixture and looks up the display under it. A change of display starts the
 * debounce, and when that ends one attempt is made, which the lock, the ignored names, the
 * mappings or the throttle can drop. Settings live in an ini file in a temporary folder, so a
 * second switcher built on them stands for a restart.
 */
#include "Live/LiveFixtures.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Watches nothing; tests play key events by calling the handler that the fixture captured.
struct FakeLockKeyWatcher final : LockKeyWatcher {};

class LiveCursorAutoSwitchTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture and read its members at the time of the call, so a test
    // can change displays or pointer later. The switcher must not outlive the fixture.
    std::unique_ptr<LiveCursorAutoSwitch> makeSwitch()
    {
        LiveCursorAutoSwitch::Environment environment{
            &defaults, &clock, [this] { return displays; },
            [this] {
                // Counted so that a test can tell whether polling has really stopped.
                ++pointerReads;
                return pointer;
            },
            [this](LockKeyWatcher::Handler handler) {
                // Each new switcher replaces the handler here, so lockKey reaches the one made
                // last.
                lockKey = std::move(handler);
                return std::make_unique<FakeLockKeyWatcher>();
            }};
        auto switcher = std::make_unique<LiveCursorAutoSwitch>(std::move(environment));
        switcher->setCurrentSceneSwitcher([this](const std::string& scene) { switched.push_back(scene); });
        return switcher;
    }

    // An enabled switcher with Left -> "Cam" and Right -> "Screen", the pointer on Left.
    std::unique_ptr<LiveCursorAutoSwitch> enabledSwitch(std::int64_t debounceMs, std::int64_t throttleMs)
    {
        auto switcher = makeSwitch();
        switcher->setSceneMappings({{"Left", "Cam"}, {"Right", "Screen"}});
        switcher->setDebounceMs(debounceMs);
        switcher->setThrottleMs(throttleMs);
        // Enabled last, so that mappings and times are in place when tracking starts. The pointer
        // already rests on Left, which starts the first debounce at once.
        switcher->setIsEnabled(true);
        return switcher;
    }

    // Moves the pointer and lets the clock run to the poll that sees it (polls fall on
    // whole multiples of the poll interval from the enabling, which these tests do at 0).
    void moveTo(QPoint position)
    {
        pointer = position;
        const auto interval = LiveCursorAutoSwitch::pointerPollInterval;
        const auto sinceStart = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
        // Advances to the next multiple of the interval, and by a whole interval when already on
        // one, so a poll is sure to run. With polls every 50 ms, 949 moves on by 1 to 950, and
        // 1050 by 50 to 1100.
        clock.advance(interval - sinceStart % interval);
    }

    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch());
    }

    GuiApplication application;
    TempDir dir;
    // Declared after dir, because the settings file lies in that folder.
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    ManualClock clock;
    std::vector<DisplayArea> displays{{"Left", QRect(0, 0, 1920, 1080)}, {"Right", QRect(1920, 0, 1280, 1024)},
                                      {"Third", QRect(3200, 0, 800, 600)}};
    std::optional<QPoint> pointer = QPoint(100, 100);
    int pointerReads = 0;
    LockKeyWatcher::Handler lockKey;
    std::vector<std::string> switched;

    // One point on each display: Left ends before x 1920, Right before x 3200, and Third begins
    // there. enabledSwitch gives Third no scene.
    static constexpr QPoint left{100, 100};
    static constexpr QPoint right{2000, 100};
    static constexpr QPoint third{3300, 100};
};

TEST_F(LiveCursorAutoSwitchTest, SwitchesOnceThePointerHasRestedForTheDebounce)
{
    // A throttle of 0 lets each attempt through, so the debounce alone decides.
    auto switcher = enabledSwitch(200, 0);
    EXPECT_EQ(switcher->currentDisplay(), "Left");
    clock.advance(199ms);
    EXPECT_TRUE(switched.empty());
    clock.advance(1ms);
    EXPECT_EQ(switched, std::vector<std::string>{"Cam"});

    moveTo(right);   // at 250: Right's debounce would end at 450
    moveTo(right + QPoint(300, 300));   // movement within one display restarts nothing
    moveTo(left);    // at 350: Right is cancelled, Left's debounce ends at 550
    clock.advance(199ms);
    EXPECT_EQ(switched, std::vector<std::string>{"Cam"});
    clock.advance(1ms);
    EXPECT_EQ(switched, (std::vector<std::string>{"Cam", "Cam"})) << "the current scene is asked for again";
}

TEST_F(LiveCursorAutoSwitchTest, AnAttemptWithinTheThrottleIsDroppedAndOneExactlyAtItPasses)
{
    // A debounce of 49 ends 1 ms before the following 50 ms poll, which keeps attempts and polls
    // at different times.
    auto switcher = enabledSwitch(49, 1000);
    clock.advance(49ms);
    ASSERT_EQ(switched, std::vector<std::string>{"Cam"});   // at 49

    clock.advance(900ms);
    moveTo(right);   // seen at 950, attempt at 999: 950 ms after the switch
    clock.advance(49ms);
    ASSERT_EQ(elapsed(), 999ms);
    // The pointer stays on Right long after the throttle has run out, yet no attempt follows,
    // since only a change of display starts one.
    clock.advance(2000ms);
    EXPECT_EQ(switched, std::vector<std::string>{"Cam"}) << "dropped, not postponed";

    moveTo(left);    // seen at 3000, switch at 3049
    clock.advance(49ms);
    EXPECT_EQ(switched, (std::vector<std::string>{"Cam", "Cam"}));
    clock.advance(950ms);
    moveTo(right);   // seen at 4000, attempt at 4049: exactly 1.000 s after the last switch
    clock.advance(49ms);
    EXPECT_EQ(switched, (std::vector<std::string>{"Cam", "Cam", "Screen"}));
}

TEST_F(LiveCursorAutoSwitchTest, UnmappedAndIgnoredDisplaysNeverSwitchNorCountForTheThrottle)
{
    auto switcher = enabledSwitch(49, 1000);
    switcher->setIgnoredDisplayNames({"Right"});
    clock.advance(49ms);   // Cam at 49
    clock.advance(1001ms);
    moveTo(right);         // ignored: attempt at 1149
    clock.advance(50ms);
    moveTo(third);         // unmapped: attempt at 1249
    clock.advance(50ms);
    moveTo(left);          // attempt at 1349, 100 ms after the unmapped one
    clock.advance(49ms);
    // The second Cam comes at 1349, 1300 ms after the first. Had the attempt at 1149 or 1249
    // counted, only 200 or 100 ms would have passed and the throttle would have dropped it.
    EXPECT_EQ(switched, (std::vector<std::string>{"Cam", "Cam"}));
}

TEST_F(LiveCursorAutoSwitchTest, ThePointerOnNoDisplayCancelsAndComingBackSwitchesAgain)
{
    auto switcher = enabledSwitch(200, 0);
    QSignalSpy displayChanged(switcher.get(), &LiveCursorAutoSwitch::currentDisplayChanged);
    moveTo({-500, -500});   // before Left's debounce ended
    EXPECT_EQ(switcher->currentDisplay(), std::nullopt);
    clock.advance(1000ms);
    EXPECT_TRUE(switched.empty());
    moveTo(left);
    clock.advance(200ms);
    EXPECT_EQ(switched, std::vector<std::string>{"Cam"});
    // Left to none and none to Left. The spy was attached after enabling, so the first sighting of
    // Left is not included.
    EXPECT_EQ(displayChanged.size(), 2);
}

TEST_F(LiveCursorAutoSwitchTest, TwoScreensOfOneNameAreOneDisplay)
{
    displays = {{"DELL U2720Q", QRect(0, 0, 1920, 1080)}, {"DELL U2720Q", QRect(1920, 0, 1920, 1080)}};
    auto switcher = makeSwitch();
    switcher->setSceneMappings({{"DELL U2720Q", "Desk"}});
    switcher->setThrottleMs(0);
    switcher->setIsEnabled(true);
    QSignalSpy displayChanged(switcher.get(), &LiveCursorAutoSwitch::currentDisplayChanged);
    clock.advance(100ms);
    // The point lies on the second screen, but displays are told apart by name, so this is no
    // change and announces nothing.
    moveTo(right);
    clock.advance(1000ms);
    EXPECT_EQ(switched, std::vector<std::string>{"Desk"});
    EXPECT_EQ(displayChanged.size(), 0);
}

TEST_F(LiveCursorAutoSwitchTest, TrackingStopsAndRestartsWithoutACountedChange)
{
    auto switcher = enabledSwitch(200, 0);
    switcher->setIsEnabled(true);   // again while tracking: restarts, and the pending switch is gone
    // The restart finds the pointer on Left as before. That is no change of display, so no new
    // debounce begins.
    clock.advance(1000ms);
    EXPECT_TRUE(switched.empty());

    moveTo(right);
    // Right was seen at 1050 and its debounce would end at 1250; stopping now has to cancel it as
    // well as the polling.
    switcher->stopTracking();
    const int reads = pointerReads;
    clock.advance(1000ms);
    EXPECT_EQ(pointerReads, reads) << "no polling while stopped";
    EXPECT_TRUE(switched.empty());
    EXPECT_EQ(switcher->currentDisplay(), "Right");
    switcher->startTracking();
    clock.advance(1000ms);
    EXPECT_TRUE(switched.empty()) << "still on the same display";
}

TEST_F(LiveCursorAutoSwitchTest, DisabledOrLockedSwitchesNothing)
{
    auto switcher = enabledSwitch(0, 0);
    // Locking straight after enabling is early enough even with a debounce of 0, because the
    // attempt waits for the clock to run.
    switcher->setIsLocked(true);
    clock.advance(100ms);
    EXPECT_TRUE(switched.empty());
    // Disabled before unlocking, so there is no moment when the switcher is both enabled and
    // unlocked.
    switcher->setIsEnabled(false);
    switcher->setIsLocked(false);
    moveTo(right);
    clock.advance(1000ms);
    EXPECT_TRUE(switched.empty());
    EXPECT_EQ(switcher->currentDisplay(), "Left") << "the pointer is not followed while disabled";
}

TEST_F(LiveCursorAutoSwitchTest, F12TogglesTheLockOncePerPressNotWhileHeld)
{
    auto switcher = makeSwitch();
    ASSERT_TRUE(lockKey);
    QSignalSpy locked(switcher.get(), &LiveCursorAutoSwitch::isLockedChanged);
    // true stands for key down and false for key up. Only a down that follows an up toggles, so
    // repeated downs change nothing.
    lockKey(true);
    EXPECT_TRUE(switcher->isLocked());
    lockKey(true);   // auto-repeat while held
    lockKey(true);
    EXPECT_TRUE(switcher->isLocked());
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::lockedKey), true);
    lockKey(false);
    lockKey(true);
    EXPECT_FALSE(switcher->isLocked());
    // One change for locking at the first press and one for unlocking at the second.
    EXPECT_EQ(locked.size(), 2);
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::lockedKey), false);
}

TEST_F(LiveCursorAutoSwitchTest, TheSixSettingsComeBackAfterARestart)
{
    {
        // The inner scope destroys this switcher before the next one is built, so the values can
        // only come back through the settings.
        auto switcher = makeSwitch();
        // Commas, quotes and an accented letter would be damaged by storage that joins or splits
        // text carelessly.
        switcher->setSceneMappings({{"Left", "Cam, close"}, {"Écran 2", "Slides \"final\""}});
        switcher->setIgnoredDisplayNames({"Projector, rear"});
        switcher->setDebounceMs(350);
        // A negative throttle is kept as given, not raised to 0.
        switcher->setThrottleMs(-5);
        switcher->setIsLocked(true);
        switcher->setIsEnabled(true);
    }
    auto restored = makeSwitch();
    EXPECT_TRUE(restored->isEnabled());
    EXPECT_EQ(restored->sceneMappings(),
              (std::map<std::string, std::string>{{"Left", "Cam, close"}, {"Écran 2", "Slides \"final\""}}));
    EXPECT_EQ(restored->ignoredDisplayNames(), std::vector<std::string>{"Projector, rear"});
    EXPECT_EQ(restored->debounceMs(), 350);
    EXPECT_EQ(restored->throttleMs(), -5);
    EXPECT_TRUE(restored->isLocked());
    EXPECT_EQ(restored->currentDisplay(), "Left") << "tracking again from the start";

    restored->setIgnoredDisplayNames({"A", "B, C", "D"});
    // The enabled flag is saved too, so the switchers built below come up without tracking.
    restored->setIsEnabled(false);
    EXPECT_EQ(makeSwitch()->ignoredDisplayNames(), (std::vector<std::string>{"A", "B, C", "D"}));
    // An empty list has to overwrite the stored names; otherwise the three from before would
    // return.
    restored->setIgnoredDisplayNames({});
    EXPECT_TRUE(makeSwitch()->ignoredDisplayNames().empty());
}

TEST_F(LiveCursorAutoSwitchTest, StoredValuesOfAnotherTypeGiveTheDefaultsAndAreWrittenBack)
{
    // Values are not converted: 2.5 is not cut to 2, and 7 does not count as true. Each key falls
    // back to its own default.
    defaults.setValue(LiveCursorAutoSwitch::enabledKey, QStringLiteral("maybe"));
    defaults.setValue(LiveCursorAutoSwitch::sceneMappingsKey, QVariantMap{{"Left", QVariantList{1, 2}}});
    defaults.setValue(LiveCursorAutoSwitch::debounceKey, QStringLiteral("fast"));
    defaults.setValue(LiveCursorAutoSwitch::throttleKey, 2.5);
    defaults.setValue(LiveCursorAutoSwitch::lockedKey, 7);
    auto switcher = makeSwitch();
    EXPECT_FALSE(switcher->isEnabled());
    EXPECT_TRUE(switcher->sceneMappings().empty());
    EXPECT_EQ(switcher->debounceMs(), 200);
    EXPECT_EQ(switcher->throttleMs(), 1000);
    EXPECT_FALSE(switcher->isLocked());
    // The defaults replace the unusable values in the settings as soon as the switcher is built.
    EXPECT_EQ(defaults.integerValue(LiveCursorAutoSwitch::debounceKey), 200);
    EXPECT_EQ(defaults.boolValue(LiveCursorAutoSwitch::lockedKey), false);
}

TEST_F(LiveCursorAutoSwitchTest, EveryAssignmentSavesAllSixButSignalsOnlyAChange)
{
    auto switcher = makeSwitch();
    QSignalSpy saved(&defaults, &UserSettings::valueChanged);
    QSignalSpy debounceChanged(switcher.get(), &LiveCursorAutoSwitch::debounceMsChanged);
    // 200 is already the value, so nothing is announced, yet all six keys are written. The next
    // assignment adds six more writes, which makes 12, and one signal.
    switcher->setDebounceMs(200);
    EXPECT_EQ(saved.size(), 6);
    EXPECT_EQ(debounceChanged.size(), 0);
    switcher->setDebounceMs(300);
    EXPECT_EQ(saved.size(), 12);
    EXPECT_EQ(debounceChanged.size(), 1);
}

TEST_F(LiveCursorAutoSwitchTest, WithoutASwitcherInstalledASwitchStillCountsForTheThrottle)
{
    auto switcher = enabledSwitch(0, 1000);
    // Removed before the clock runs, so the switch due at 0 finds no callback but still marks the
    // start of the throttle.
    switcher->setCurrentSceneSwitcher({});
    clock.advance(100ms);   // switch at 0, nothing sent
    switcher->setCurrentSceneSwitcher([this](const std::string& scene) { switched.push_back(scene); });
    moveTo(right);          // attempt at 150: throttled
    clock.advance(2000ms);
    EXPECT_TRUE(switched.empty());
}

}   // namespace
