#include "TestSupport/AppFixtures.h"

#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Export/ExportQueue.h"
#include "Export/Exporter.h"
#include "TestSupport/FakeObsServer.h"
#include "Live/ObsLiveClient.h"

#include <QPromise>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <fstream>
#include <semaphore>

namespace {

using namespace std::chrono_literals;
using Status = PermissionsState::Status;

class AppStateTest : public ::testing::Test, protected AppFixture {};

TEST_F(AppStateTest, FreshRootStateHasItsInitialValues)
{
    AppState state(environment());

    EXPECT_EQ(state.screen(), AppScreen::welcome);
    EXPECT_EQ(state.recording().phase(), RecordingPhase{});
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_TRUE(state.includesMicrophone());
    EXPECT_TRUE(state.includesSystemAudio());
    EXPECT_FALSE(state.includesCamera());
    EXPECT_EQ(state.permissions(), (PermissionsState{Status::unknown, Status::unknown, Status::unknown, Status::unknown}));
    EXPECT_FALSE(state.recording().isRecording());
    // The phase is idle, but the screen recording permission is still unknown, and that is not
    // enough to start.
    EXPECT_FALSE(state.canStartRecording());
    EXPECT_EQ(state.currentBundle(), nullptr);
    // The live client and the capture objects do not exist until they are needed, so callers have
    // to expect null.
    EXPECT_EQ(state.liveClient(), nullptr);
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(state.recording().cameraCapture(), nullptr);
    EXPECT_TRUE(state.availableSources().empty());
    EXPECT_EQ(state.selectedSourceID(), std::nullopt);
    EXPECT_EQ(state.lastError(), std::nullopt);
    EXPECT_FALSE(state.isExporting());
    EXPECT_FALSE(state.isImporting());
    EXPECT_EQ(state.undoStackVersion(), 0);
    EXPECT_EQ(state.undoStack().undoLimit(), 50);
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_TRUE(state.exportQueue().jobs().empty());
    EXPECT_FALSE(state.updateChecker().isChecking());   // made without going online
    EXPECT_EQ(state.updateChecker().lastChecked(), std::nullopt);
    // Made and linked once, at creation.
    EXPECT_EQ(AppState::shared(), &state);
    EXPECT_EQ(exportPanel.queue(), &state.exportQueue());
    // Reading the recordings folder writes nothing.
    EXPECT_FALSE(defaults.contains(AppState::recordingsFolderKey));
}

TEST_F(AppStateTest, SharedStateEndsWithIt)
{
    {
        // The inner scope destroys the state before the check that the shared pointer was cleared
        // with it.
        AppState state(environment());
        ASSERT_EQ(AppState::shared(), &state);
    }
    EXPECT_EQ(AppState::shared(), nullptr);
}

TEST_F(AppStateTest, RecordingsFolderComesFromTheDefaultElseTheVideosFolder)
{
    const std::filesystem::path videos = dir.path() / "My Films";
    // Makes a folder of the test's own the videos folder, so the expected paths do not depend on
    // the machine.
    VideosFolder xdg(videos);
    struct Case {
        const char* name;
        // No value removes the key, which is a different case from a stored empty string; both
        // have to lead to the videos folder.
        std::optional<QString> stored;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, videos / "Velnor Screen"},
        {"empty", QString(), videos / "Velnor Screen"},
        {"a path", QStringLiteral("/srv/captures/mine"), "/srv/captures/mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            defaults.setValue(AppState::recordingsFolderKey, *c.stored);
        else
            defaults.remove(AppState::recordingsFolderKey);
        // Made after the default is set, and anew for each case, so every round starts from its
        // own stored value.
        AppState state(environment());
        EXPECT_EQ(state.recordingsRootDirectory(), c.expected);
        // Holds in the last case too: the default folder does not follow the stored one.
        EXPECT_EQ(AppState::defaultRecordingsRootDirectory(), videos / "Velnor Screen");
    }
}

TEST_F(AppStateTest, AssigningTheRecordingsFolderAlwaysWritesTheDefault)
{
    AppState state(environment());
    QSignalSpy changed(&state, &AppState::recordingsRootDirectoryChanged);
    const std::filesystem::path current = state.recordingsRootDirectory();

    // Assigning the folder already in use looks like a no-op but still stores it. A folder that
    // came from the fallback is thereby written down, while no change is announced.
    state.setRecordingsRootDirectory(current);
    EXPECT_EQ(defaults.stringValue(AppState::recordingsFolderKey), QString::fromStdString(current.string()));
    EXPECT_EQ(changed.count(), 0);

    state.setRecordingsRootDirectory(dir.path() / "Elsewhere");
    EXPECT_EQ(defaults.stringValue(AppState::recordingsFolderKey),
              QString::fromStdString((dir.path() / "Elsewhere").string()));
    EXPECT_EQ(changed.count(), 1);
    // The folder is not made before a bundle is written into it.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Elsewhere"));
}

TEST_F(AppStateTest, RecordingFlagsFollowThePhaseExportAndPermission)
{
    const auto now = std::chrono::system_clock::now();
    struct Case {
        const char* name;
        RecordingPhase phase;
        bool exporting;
        Status screenRecording;
        bool isRecording;
        bool canStart;
    };
    // A countdown already counts as recording, whereas stopping does not. A start needs all three:
    // the permission granted, no recording or countdown, and no export. The second and the last
    // case each break just one of these while idle.
    const Case cases[] = {
        {"idle and granted", {RecordingPhase::Idle{}}, false, Status::granted, false, true},
        {"idle, not granted", {RecordingPhase::Idle{}}, false, Status::denied, false, false},
        {"counting down", {RecordingPhase::CountingDown{3}}, false, Status::granted, true, false},
        {"recording", {RecordingPhase::Recording{now}}, false, Status::granted, true, false},
        {"stopping does not block", {RecordingPhase::Stopping{}}, false, Status::granted, false, true},
        {"exporting", {RecordingPhase::Idle{}}, true, Status::granted, false, false},
    };
    // One state serves all the cases. That works because each round sets phase, export flag and
    // permissions again, leaving nothing over from the round before.
    AppState state(environment());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state.recording().setPhase(c.phase);
        state.setIsExporting(c.exporting);
        state.setPermissions(PermissionsState{c.screenRecording, Status::unknown, Status::unknown, Status::unknown});
        EXPECT_EQ(state.recording().isRecording(), c.isRecording);
        EXPECT_EQ(state.canStartRecording(), c.canStart);
    }
}

// isExporting is the export queue's: while it runs a job no recording starts, and the
// start asked meanwhile is refused without an error.
TEST_F(AppStateTest, IsExportingFollowsTheQueueAndHoldsOffARecording)
{
    // An export that runs until it is let go.
    struct HeldExport : ExportRunner {
        // Shared by the test and the runner, so it lives until the last of them is done with it.
        std::shared_ptr<std::binary_semaphore> letGo;
        Result<void, ExporterError> exportProject(const ExportSource&, const ExportConfiguration&,
                                                  const ExportProgress&) override
        {
            // Blocks the thread it is called on. The export must therefore run away from the main
            // thread, or the test could never get to the release below.
            letGo->acquire();
            return {};
        }
        // A cancelled export waits on the same semaphore, so it has to be released here as well to
        // return.
        void cancel() override { letGo->release(); }
    };
    // Starts at zero, so the export waits from its first acquire until someone releases it.
    const auto letGo = std::make_shared<std::binary_semaphore>(0);
    AppEnvironment held = environment();
    // Captures the pointer by value, so the factory stays valid however long the environment is
    // kept.
    held.makeExporter = [letGo] {
        auto runner = std::make_unique<HeldExport>();
        runner->letGo = letGo;
        return runner;
    };
    AppState state(std::move(held));
    state.setPermissions(PermissionsState{Status::granted, Status::unknown, Status::unknown, Status::unknown});
    // Shows that a start was possible before the export, so the refusal further down can only be
    // due to the export.
    ASSERT_TRUE(state.canStartRecording());
    QSignalSpy exporting(&state, &AppState::isExportingChanged);

    // The bundle's folder does not exist, which does no harm here: the held runner never looks at
    // its source or configuration.
    Project project;
    project.name = "Exported";
    (void)state.exportQueue().enqueue(std::make_shared<ProjectBundle>("/nonexistent/Exported.velnor", project),
                                      ExportConfiguration{"/tmp/exported.mp4", ExportConfiguration::Container::mp4,
                                                          ExportConfiguration::Codec::h264, false,
                                                          ExportConfiguration::Preset::web1080()});
    // The job starts asynchronously, so the event loop has to run until the flag follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.isExporting(); }, 30'000));
    EXPECT_FALSE(state.canStartRecording());
    // Runs the start to its end. With the phase still idle afterwards, it was turned down and not
    // merely delayed.
    QCoro::waitFor(state.recording().beginCapture(state.recordingRequest(), state.recordingBundle()));
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.lastError(), std::nullopt);

    letGo->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isExporting(); }, 30'000));
    EXPECT_TRUE(state.canStartRecording());
    // One change to true and one back to false, with no flicker between them.
    EXPECT_EQ(exporting.count(), 2);
}

TEST_F(AppStateTest, PropertiesAnnounceChangesOnlyButTheBundleEveryAssignment)
{
    AppState state(environment());
    QSignalSpy screen(&state, &AppState::screenChanged);
    QSignalSpy phase(&state.recording(), &RecordingSession::phaseChanged);
    QSignalSpy bundle(&state, &AppState::currentBundleChanged);
    QSignalSpy engine(&state.recording(), &RecordingSession::captureEngineChanged);

    // Welcome is the initial screen, so this assignment announces nothing. Of the three, only the
    // first switch to live counts.
    state.setScreen(AppScreen::welcome);
    state.setScreen(AppScreen::live);
    state.setScreen(AppScreen::live);
    state.recording().setPhase(RecordingPhase{RecordingPhase::CountingDown{3}});
    // Phases compare with their content: a second 3 is no change, the 2 after it is, which makes
    // two signals.
    state.recording().setPhase(RecordingPhase{RecordingPhase::CountingDown{3}});
    state.recording().setPhase(RecordingPhase{RecordingPhase::CountingDown{2}});
    // Null is set over null twice, and both count. Listeners of the bundle are told of every
    // assignment, even one that changes nothing.
    state.setCurrentBundle(nullptr);
    state.setCurrentBundle(nullptr);
    // The engine is null already, so unlike the bundle this stays silent.
    state.recording().setCaptureEngine(nullptr);

    EXPECT_EQ(screen.count(), 1);
    EXPECT_EQ(phase.count(), 2);
    EXPECT_EQ(bundle.count(), 2);
    EXPECT_EQ(engine.count(), 0);
}

TEST(AppError, ErrorsAreDistinctAndActionsCompareByTitle)
{
    const AppError first = AppError::make("Title", "Message");
    const AppError second = AppError::make("Title", "Message");
    // Two errors with the same texts are still two occurrences, so equality cannot rest on title
    // and message.
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);

    const AppError::RecoveryAction a{"Try again", [] {}};
    // Has no handler where the first has one. They still compare equal, because functions have no
    // useful equality and only the title is looked at.
    const AppError::RecoveryAction b{"Try again", nullptr};
    const AppError::RecoveryAction c{"Change source", [] {}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(AppStateTest, LaunchCheckStoresThePermissionsThenTheSources)
{
    // Not started yet, so the permission check stays pending until the test finishes it by hand.
    QPromise<PermissionsState> permissions;
    bool discovered = false;
    PermissionsState seenAtDiscovery;
    AppEnvironment env = environment();
    env.refreshPermissions = [&permissions] { return permissions.future(); };
    const CaptureSource display{"display-1", CaptureSource::Kind::display, "Display 1", "1920 x 1080", Size{1920, 1080}, {}};
    // Filled in after the state is made: the lambda below needs the state, and the state is built
    // from the environment that holds the lambda.
    AppState* root = nullptr;
    env.discoverSources = [&] {
        discovered = true;
        // Takes the permissions as they stand at the moment of discovery. Checking them only at
        // the end could not show which of the two was stored first.
        seenAtDiscovery = root->permissions();
        return Result<std::vector<CaptureSource>, CaptureEngineError>{std::vector<CaptureSource>{display}};
    };
    AppState state(std::move(env));
    root = &state;
    QSignalSpy sources(&state, &AppState::availableSourcesChanged);

    state.checkPermissionsOnLaunch();
    EXPECT_FALSE(discovered);   // returns at once
    const PermissionsState granted{Status::granted, Status::denied, Status::granted, Status::notDetermined};
    // Completing the promise is what lets the launch check go on to discovery.
    permissions.start();
    permissions.addResult(granted);
    permissions.finish();

    // The sources arrive last, so their signal means that both steps are done.
    ASSERT_TRUE(waitForSignal(sources));
    EXPECT_EQ(seenAtDiscovery, granted);
    EXPECT_EQ(state.permissions(), granted);
    ASSERT_EQ(state.availableSources().size(), 1u);
    EXPECT_EQ(state.availableSources().front().id, "display-1");
}

TEST_F(AppStateTest, FailedDiscoveryLeavesNoSourcesAndNoError)
{
    AppEnvironment env = environment();
    env.discoverSources = [] {
        return Result<std::vector<CaptureSource>, CaptureEngineError>(
            fail(CaptureEngineError{CaptureEngineError::Code::noShareableContent, {}}));
    };
    AppState state(std::move(env));
    // An old source to begin with; without it, an empty list at the end would not show that a
    // failed discovery clears the list.
    state.setAvailableSources({CaptureSource{"old", CaptureSource::Kind::window, "Old", "", Size{10, 10}, {}}});
    QSignalSpy sources(&state, &AppState::availableSourcesChanged);

    state.checkPermissionsOnLaunch();
    ASSERT_TRUE(waitForSignal(sources));
    EXPECT_TRUE(state.availableSources().empty());
    EXPECT_EQ(state.lastError(), std::nullopt);
}

TEST_F(AppStateTest, LiveClientIsMadeOnceAndSwitchesScenesWhileItExists)
{
    // Declared before the state, so it is destroyed after it and outlives the client that connects
    // to it.
    FakeObsServer obs;
    AppState state(environment());
    LiveCursorAutoSwitch& switcher = state.liveState().cursorTracker();
    // Pairs a display's name with the scene to show while the pointer is on it.
    switcher.setSceneMappings({{"Left", "Cam"}, {"Right", "Screen"}});
    // With no debounce and no throttle, a single poll is enough to switch, and the clock needs to
    // be moved only once.
    switcher.setDebounceMs(0);
    switcher.setThrottleMs(0);
    switcher.setIsEnabled(true);
    QSignalSpy clientChanged(&state, &AppState::liveClientChanged);

    ObsLiveClient& client = state.ensureLiveClient();
    // Compares addresses: the second call has to return the same client, and the signal count
    // below confirms that no other was made.
    EXPECT_EQ(&state.ensureLiveClient(), &client);
    EXPECT_EQ(state.liveClient(), &client);
    EXPECT_EQ(clientChanged.count(), 1);

    // The fake server's port is known only at run time, so the configuration is set here, before
    // connecting.
    state.liveState().setConfig({"127.0.0.1", obs.port(), {}, false});
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return state.liveState().connectionState().is<LiveState::ConnectionState::Connected>(); }));

    // The pointer rests on the right-hand display: the switcher asks for its scene.
    const auto lastScene = [&obs] {
        const std::vector<nlohmann::json> requests = obs.requests("SetCurrentProgramScene");
        // Gives an empty string while no request has come in, so it can be polled from the start
        // without reading the end of an empty list.
        return requests.empty() ? std::string() : requests.back()["requestData"]["sceneName"].get<std::string>();
    };
    desk.pointer = QPoint(2000, 100);
    // The pointer is polled on the fixture's clock, so nothing happens until the clock is moved by
    // one interval.
    liveClock.advance(LiveCursorAutoSwitch::pointerPollInterval);
    EXPECT_EQ(switcher.currentDisplay(), "Right");
    // The display changes at once, but the request travels over a socket and has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return lastScene() == "Screen"; }));

    // Deleting the client from outside must also clear the state's pointer and announce it, which
    // makes the second signal.
    delete state.liveClient();
    EXPECT_EQ(state.liveClient(), nullptr);
    EXPECT_EQ(clientChanged.count(), 2);
    // Counting waits until the server has seen the connection close, so that no late request can
    // change the number.
    ASSERT_TRUE(waitUntil([&] { return obs.openConnections() == 0; }));
    const std::size_t sent = obs.requests("SetCurrentProgramScene").size();

    // Back on the left: the switcher calls, and nothing is sent.
    desk.pointer = QPoint(100, 100);
    liveClock.advance(LiveCursorAutoSwitch::pointerPollInterval);
    // The switcher goes on following the pointer without a client; only the request is left out.
    EXPECT_EQ(switcher.currentDisplay(), "Left");
    EXPECT_EQ(obs.requests("SetCurrentProgramScene").size(), sent);
}

} // namespace
