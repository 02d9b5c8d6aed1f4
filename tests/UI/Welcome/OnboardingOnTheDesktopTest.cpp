/*
 * Runs the introduction against a live X11 desktop, with real permission readings, source
 * discovery and capture engine. The fixture's constructor puts these into environmentValue; a test
 * then makes its AppState, moves the model to the wanted step and only then shows the window.
 * Window activation can start a permission reading of its own, so the tests compare `refreshes`
 * with a count taken along the way, not with a fixed number. The countdown and the sample's stop
 * run on the test's timers, while the capture itself takes real time and is waited for.
 */
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/PermissionsManager.h"
#include "Capture/ScreenStream.h"
#include "UI/Shell/ShellFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TestWindows.h"
#include "TestSupport/WindowManager.h"
#include "UI/Shell/ContentView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Onboarding/OnboardingModel.h"
#include "UI/Onboarding/OnboardingRows.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Recording/RecordingHUDPanelController.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Status = PermissionsState::Status;

// The real xcb platform on the test X server.
void ensureX11Application()
{
    // Qt picks its platform plugin while the application object is being constructed, so the
    // variable has to be set first. An application that already exists keeps its platform.
    if (QCoreApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        ensureWidgetApplication();
    }
}

class OnboardingOnTheDesktop : public ::testing::Test, protected ShellFixture {
protected:
    // The fixture's base and members are constructed before its constructor body runs, so the call
    // in that body comes too late for them; this one does not.
    static void SetUpTestSuite() { ensureX11Application(); }

    OnboardingOnTheDesktop()
    {
        ensureX11Application();
        // What this desktop allows, read as the application reads it.
        environmentValue.refreshPermissions = [this] {
            // Counts the start of a reading, not its end, so a test that needs the result must
            // also wait for the status.
            ++refreshes;
            return PermissionsManager::shared().refresh();
        };
        environmentValue.discoverSources = [] { return CaptureEngine::discoverSources(); };
        environmentValue.makeCaptureEngine = [] {
            return std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
        };
        environmentValue.recordingHUD = &hud;
    }

    ViewRequests viewRequests;   // the window's, which the shell answers

    // A failed wait is recorded but the window is returned all the same. Callers declare the state
    // before the window, so that the window is destroyed first.
    std::unique_ptr<ContentView> showShell(AppState& state)
    {
        auto content = std::make_unique<ContentView>(state, viewRequests, shellClock, [] {});
        content->setGeometry(80, 60, 1200, 760);
        content->show();
        // Activation asked for before the window manager has taken the window in is dropped.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(content.get()));
        content->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(content.get()));
        return content;
    }

    WindowManager windowManager;
    RecordingHUDPanelController hud;
    int refreshes = 0;
};

TEST_F(OnboardingOnTheDesktop, TheRowsReadThisDesktopAndTheCameraRowAsksAgainWithoutOpeningAnything)
{
    ASSERT_TRUE(windowManager.isRunning());
    AppState state(environmentValue);
    OnboardingModel& model = OnboardingModel::of(state);
    // From step 0 to step 1, the permissions, before the view exists, so it opens there without a
    // transition.
    model.advance();
    std::unique_ptr<ContentView> content = showShell(state);
    auto* view = qobject_cast<OnboardingView*>(content->currentScreen());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return model.screenStatus() != Status::unknown && model.microphoneStatus() != Status::unknown; }));
    const std::vector<PermissionRow*> rows = view->permissionRows();
    ASSERT_EQ(rows.size(), 3u);
    // The test X server lists its display; the test sound server has a default input; there
    // is no camera here.
    EXPECT_EQ(rows[0]->status(), Status::granted);
    EXPECT_EQ(rows[1]->status(), Status::granted);
    // Only "not granted" is required; which of the other statuses a missing camera gives is left
    // open.
    EXPECT_NE(rows[2]->status(), Status::granted);
    EXPECT_EQ(state.permissions().screenRecording, Status::granted);
    EXPECT_FALSE(rows[1]->grantButton().isEnabled());
    EXPECT_TRUE(rows[2]->grantButton().isEnabled());
    ShellFixture::screenshot(*content, "onboarding-permissions-desktop.png");

    const int before = refreshes;
    const Status camera = rows[2]->status();
    QTest::mouseClick(&rows[2]->grantButton(), Qt::LeftButton);
    // This proves only that the press began a reading. The row would show the old status at this
    // point anyway, so the comparison below needs the result delivered first.
    ASSERT_TRUE(waitUntil([&] { return refreshes == before + 1; }));
    // Readings run one after another: once a later one is done, the row's reading has
    // ended too, and its result is on its way to the main thread.
    QFuture<PermissionsState> later = PermissionsManager::shared().refresh();
    // Blocks this thread without running its event loop; what was queued for the row arrives in
    // processEvents.
    later.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(rows[2]->status(), camera) << "still no camera";
    // The later reading went round the model and the counter, so it checks the row independently.
    EXPECT_EQ(rows[2]->status(), later.result().camera);
    EXPECT_TRUE(rows[2]->grantButton().isEnabled());
}

TEST_F(OnboardingOnTheDesktop, MovingTheFocusToAnotherClientAndBackReadsThePermissionsAgain)
{
    ASSERT_TRUE(windowManager.isRunning());
    AppState state(environmentValue);
    OnboardingModel::of(state).advance();
    std::unique_ptr<ContentView> content = showShell(state);
    // Read when shown, and again if the window's activation came after that.
    ASSERT_TRUE(waitUntil([&] { return OnboardingModel::of(state).screenStatus() == Status::granted; }));
    // showShell has already waited for the window to be active, so the count taken here is the
    // baseline for what follows.
    const int shown = refreshes;

    TestWindows others;
    const std::uint32_t other = others.create({"Another program", "Another", QColor(30, 30, 30), 600, 400, 200, 150});
    // xdotool's --sync waits for the X server's view of the active window; Qt learns of the change
    // through its own events, hence the second wait.
    ASSERT_TRUE(commandOutput("xdotool windowactivate --sync " + std::to_string(other)));
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    EXPECT_EQ(refreshes, shown) << "leaving reads nothing";

    ASSERT_TRUE(commandOutput("xdotool windowactivate --sync " + std::to_string(content->winId())));
    ASSERT_TRUE(waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    ASSERT_TRUE(waitUntil([&] { return refreshes == shown + 1; }));
}

TEST_F(OnboardingOnTheDesktop, ASampleRecordingOfTheRealDisplayShowsThePanelStopsByItselfAndOpensTheClip)
{
    ASSERT_TRUE(windowManager.isRunning());
    AppState state(environmentValue);
    state.setRecordingsRootDirectory(dir.path() / "Recordings");
    OnboardingModel& model = OnboardingModel::of(state);
    // Three advances reach step 3, the last, which holds the sample button.
    for (int step = 0; step < 3; ++step)
        model.advance();
    std::unique_ptr<ContentView> content = showShell(state);
    hud.setMainWindow(content.get());
    auto* view = qobject_cast<OnboardingView*>(content->currentScreen());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->sampleButton(), nullptr);
    QTest::mouseClick(view->sampleButton(), Qt::LeftButton);
    // The long limits are for real capture work, which advancing the timers does not shorten.
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::CountingDown>(); }, 20s));
    EXPECT_EQ(content->currentPage(), ContentView::Page::recording);

    // The countdown, shortened: its seconds are the test's, as is the stop 8.5 s after the press.
    for (int second = 0; second < 3; ++second)
        timers.advance(1s);
    ASSERT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }, 20s));
    ASSERT_NE(hud.panel(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return hud.panel()->isVisible(); }, 10s));
    ShellFixture::screenshot(*hud.panel(), "onboarding-sample-hud.png");
    EXPECT_FALSE(content->isVisible()) << "the panel stands in for the main window";
    // The sample has taken its silent inputs: the user's switches are back for the next one.
    EXPECT_TRUE(state.includesMicrophone());
    EXPECT_TRUE(state.includesSystemAudio());

    // The 3 s of countdown and these 5.5 s make the 8.5 s. They pass only on the timers, so the
    // clip is as long as the capture really ran, and its length is checked below only for being
    // above zero.
    timers.advance(5500ms);
    ASSERT_TRUE(waitUntil([&] { return state.screen() == AppScreen::editor && state.recording().phase() == RecordingPhase{}; }, 30s));
    ASSERT_NE(state.currentBundle(), nullptr);
    const Project project = state.currentBundle()->project();
    ASSERT_EQ(project.timeline.clips.size(), 1u);
    const std::optional<std::filesystem::path> movie =
        state.currentBundle()->mediaPath(project.timeline.clips.front().sourceVideoPath);
    ASSERT_TRUE(movie);
    EXPECT_TRUE(std::filesystem::exists(*movie));
    const std::optional<ProbedMovie> probed = probeMovie(*movie);
    ASSERT_TRUE(probed);
    for (const ProbedStream& stream : probed->streams)
        EXPECT_EQ(stream.codecType, "video") << "the sample records no sound";
    EXPECT_GT(project.timeline.clips.front().sourceOut.seconds, 0.0);
    EXPECT_TRUE(model.hasCompletedOnboarding());
    EXPECT_FALSE(model.sampleRecordingError());
}

} // namespace
