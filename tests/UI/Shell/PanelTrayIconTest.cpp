/*
 * Runs the tray icon and its menu against a real root state whose capture engine is built on fake
 * tracking and fake streams, so a whole recording can be started and stopped in a test. The
 * fixture puts the engine factory into the environment, builds the state from it, then grants
 * screen recording and offers one display. The tests change the stored switch or trigger the
 * menu's actions, and read the outcome from the icon, the actions' enabled flags and the state's
 * recording phase.
 */
#include "UI/Shell/ShellFixtures.h"

#include "App/UserPreferences.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "UI/Shell/PanelTrayIcon.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The panel icon over a root state whose recordings run on fake streams; whether the
// desktop has a tray is the test's to say.
class PanelTrayIconTest : public ::testing::Test, protected ShellFixture {
protected:
    PanelTrayIconTest()
    {
        // The factory has to be set before the state is built from this environment. It captures
        // the fixture, so the fixture must outlive any engine it is asked for.
        environmentValue.makeCaptureEngine = [this] {
            return std::make_unique<CaptureEngine>(fakeTracking(tracks), fakeStreams(plan));
        };
        state = std::make_unique<AppState>(environmentValue);
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        PermissionsState granted;
        granted.screenRecording = PermissionsState::Status::granted;
        state->setPermissions(granted);
        state->setAvailableSources({CaptureSource{"display-1", CaptureSource::Kind::display, "Display 1", "",
                                                  {320, 180}, 1u, std::nullopt, std::nullopt}});
    }

    void setShown(std::optional<bool> shown)
    {
        // An empty optional removes the key, which is not the same case as a stored false: with
        // nothing stored the icon is shown.
        const QString key = QLatin1String(UserPreferences::showInPanelKey);
        if (shown)
            defaults.setValue(key, *shown);
        else
            defaults.remove(key);
    }

    // Declared ahead of the state so that they outlive it: members are destroyed in reverse order,
    // and the state's engine is made from these two.
    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    FakeStreamPlan plan;
    std::unique_ptr<AppState> state;
    QWidget window;
    bool trayAvailable = true;
};

// "Show in the panel" shows the icon where there is a tray, and follows the switch.
TEST_F(PanelTrayIconTest, TheIconFollowsTheSwitchWhereTheDesktopHasATray)
{
    PanelTrayIcon tray(*state, &window, [this] { return trayAvailable; });
    struct Case { std::optional<bool> stored; bool shown; };
    for (const Case& c : {Case{std::nullopt, true}, Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.shown);
        setShown(c.stored);
        EXPECT_EQ(tray.isShown(), c.shown);
    }
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.icon()->contextMenu()->actions(), (QList<QAction*>{tray.recordAction(), tray.stopAction()}));

    // The stored switch is still true from the last case, so the missing tray alone keeps the
    // second icon from being created.
    trayAvailable = false;
    PanelTrayIcon trayless(*state, &window, [this] { return trayAvailable; });
    EXPECT_FALSE(trayless.isShown());
    EXPECT_EQ(trayless.icon(), nullptr);
}

// Its menu starts the chosen source's recording and stops it; without a chosen source it
// opens the source picker.
TEST_F(PanelTrayIconTest, RecordStartsTheChosenSourceAndStopEndsIt)
{
    PanelTrayIcon tray(*state, &window, [] { return true; });
    EXPECT_TRUE(tray.recordAction()->isEnabled());
    EXPECT_FALSE(tray.stopAction()->isEnabled());

    tray.recordAction()->trigger();
    EXPECT_EQ(state->screen(), AppScreen::sourcePicker) << "no source chosen yet";
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Idle>());

    state->setSelectedSourceID("display-1");
    tray.recordAction()->trigger();
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::CountingDown>());
    // Three steps of one second run out the countdown. Recording then begins asynchronously, which
    // is why the phase is waited for and not read at once.
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Recording>(); }));
    EXPECT_FALSE(tray.recordAction()->isEnabled());
    EXPECT_TRUE(tray.stopAction()->isEnabled());

    tray.stopAction()->trigger();
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }));
    EXPECT_EQ(state->screen(), AppScreen::editor);
    ASSERT_NE(state->currentBundle(), nullptr);
    EXPECT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    EXPECT_TRUE(tray.recordAction()->isEnabled());
    EXPECT_FALSE(tray.stopAction()->isEnabled());
}

} // namespace
