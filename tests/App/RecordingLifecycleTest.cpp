/*
 * Takes the recording lifecycle through starts, countdowns, cancels, stops and failures without a
 * display or a real wait for the countdown. beginCapture returns a task that the tests keep while
 * they move the timers; the capture then starts on fake streams, and stopCapture turns the result
 * into a clip. The plan sets how streams fail and counts them, the gate holds a stream's start so
 * that a stop or cancel can arrive in the middle of it, and the hud and cue counters record what
 * the user would have seen and heard. Checks between the steps pin the order of these effects.
 */
#include "TestSupport/AppFixtures.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "Strings/StringCatalog.h"
#include "Support/DeferredWork.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace {

using namespace std::chrono_literals;

CaptureSource display1()
{
    return CaptureSource{"display-1", CaptureSource::Kind::display, "Display 1", "320 \u00d7 180", {320, 180}, 1u,
                         std::nullopt, std::nullopt};
}

// The root state over fake capture streams and input tracking, with the countdown on a
// clock the test moves and the cues counted.
class RecordingLifecycleTest : public ::testing::Test, protected AppFixture {
protected:
    // Leaves the state ready to record: screen permission granted, one source on offer and
    // selected, sound off. Tests of a refusal undo one of these.
    RecordingLifecycleTest()
    {
        state.setRecordingsRootDirectory(dir.path() / "Recordings");
        PermissionsState granted;
        granted.screenRecording = PermissionsState::Status::granted;
        state.setPermissions(granted);
        state.setAvailableSources({display1()});
        state.setSelectedSourceID("display-1");
        state.setIncludesMicrophone(false);
        state.setIncludesSystemAudio(false);
    }
    // An ASSERT can end a test with a start still held at the gate. Releasing it here lets that
    // start go on before the members are destroyed.
    ~RecordingLifecycleTest() override { gate.release(); }

    // Called as state is constructed, and again by a test that changes the result. Its functions
    // refer to the fixture, so they use the plan, the gate and the counters as they are at each
    // call.
    AppEnvironment recordingEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        environment.makeCaptureEngine = [this] {
            // Built anew for each engine. The inner function copies it because the engine may call
            // it after this one has returned.
            CaptureStreamFactory streams = fakeStreams(plan);
            return std::make_unique<CaptureEngine>(
                fakeTracking(tracks), [this, streams](const StreamConfiguration& configuration, SampleSink& sink) {
                    // The wrapper is what lets gate.close() hold a start; with the gate open,
                    // starts go through.
                    return std::make_unique<GatedStream>(streams(configuration, sink), gate);
                });
        };
        environment.playRecordStart = [this] {
            ++startCues;
            return QtFuture::makeReadyFuture();
        };
        environment.playRecordStop = [this] { ++stopCues; };
        // A fixed answer, so whether settings can be offered does not depend on the machine the
        // tests run on.
        environment.findSettingsProgram = [] { return std::optional(SettingsProgram{"/usr/bin/true"}); };
        return environment;
    }

    // Runs the three seconds of the countdown.
    void countDown()
    {
        // From a phase of 3 the steps give 2, then 1, then the start of the capture. Without a
        // countdown under way they only move the clock.
        for (int second = 0; second < 3; ++second)
            timers.advance(1s);
    }
    bool waitForPhase(const auto& accepts) { return waitUntil([&] { return accepts(state.recording().phase()); }); }
    bool waitUntilRecording()
    {
        return waitForPhase([](const RecordingPhase& phase) { return phase.is<RecordingPhase::Recording>(); });
    }
    bool waitUntilIdle()
    {
        return waitForPhase([](const RecordingPhase& phase) { return phase.is<RecordingPhase::Idle>(); });
    }
    // Needs an open project: the bundle is not checked for null, and there is none before the
    // first countdown ends.
    const Project& project() const { return state.currentBundle()->project(); }

    // Shared with the fake trackers of each engine, so a flag set here reaches an engine made
    // afterwards.
    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    FakeStreamPlan plan;
    StartGate gate;
    int startCues = 0;
    int stopCues = 0;
    // Must stay the last member: its initializer uses the members above, and it is destroyed
    // before them, while engines it owns may still refer to the plan and the gate.
    AppState state{recordingEnvironment()};
};

RecordingPhase countingDown(int remaining) { return RecordingPhase{RecordingPhase::CountingDown{remaining}}; }

TEST_F(RecordingLifecycleTest, ARecordingRunsFromTheDatedProjectThroughTheCountdownToItsClip)
{
    // The task runs up to its first wait before beginCapture returns, so the checks that follow
    // need no waiting.
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    EXPECT_EQ(state.currentBundle(), nullptr) << "no project while counting down";
    EXPECT_TRUE(recents.projects().empty());
    EXPECT_EQ(state.recording().phase(), countingDown(3));
    EXPECT_EQ(state.screen(), AppScreen::recording);
    // The engine is made at the start of the countdown, its stream only after the end: streamsMade
    // is still 0 below.
    EXPECT_NE(state.recording().captureEngine(), nullptr);
    EXPECT_TRUE(DeferredWork::isHeld()) << "thumbnail and filmstrip work waits from the countdown on";

    timers.advance(1s);
    EXPECT_EQ(state.recording().phase(), countingDown(2));
    timers.advance(1s);
    EXPECT_EQ(state.recording().phase(), countingDown(1));
    EXPECT_EQ(startCues, 0);
    EXPECT_EQ(plan.streamsMade, 0);
    timers.advance(1s);
    EXPECT_EQ(startCues, 1) << "the cue plays before the capture starts";

    // The project exists, and is among the recent projects, once the countdown has ended.
    ASSERT_NE(state.currentBundle(), nullptr);
    const std::filesystem::path folder = state.currentBundle()->folder();
    // The name comes from the bundle clock in local time, to the second, with dashes between
    // hours, minutes and seconds: 9:05:07 ends it in 09-05-07.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(bundleClock.wall().time_since_epoch()).count());
    const std::string name = "Recording " + wall.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
    EXPECT_EQ(folder, dir.path() / "Recordings" / (name + ".velnorscreen"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "project.json"));
    EXPECT_EQ(project().name, name);
    ASSERT_FALSE(recents.projects().empty());
    EXPECT_EQ(recents.projects().front().bundlePath, folder);
    ASSERT_TRUE(waitUntilRecording());
    EXPECT_EQ(hud.shown, 1);
    EXPECT_EQ(plan.streamsMade, 1);
    // Exact equality holds because the start time in the phase is taken from the bundle clock,
    // which has not moved since.
    EXPECT_EQ(state.recording().phase(), RecordingPhase{RecordingPhase::Recording{bundleClock.wall()}});
    // Read now, since the engine is gone after the stop.
    const Size recorded = state.recording().captureEngine()->frameSize();

    QCoro::waitFor(state.recording().stopCapture());
    EXPECT_FALSE(DeferredWork::isHeld());
    EXPECT_EQ(stopCues, 1);
    EXPECT_EQ(hud.hidden, 1);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(state.screen(), AppScreen::editor);
    EXPECT_EQ(state.lastError(), std::nullopt);
    ASSERT_EQ(project().timeline.clips.size(), 1u);
    const Clip clip = project().timeline.clips.front();   // a copy: the second recording grows the list
    EXPECT_EQ(clip.name, "Recording 1");
    EXPECT_EQ(clip.timelineStart.seconds, 0);
    EXPECT_EQ(clip.sourceSize, recorded);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / clip.sourceVideoPath));
    EXPECT_EQ(state.undoStack().undoText(), "Add Recording");
    EXPECT_EQ(state.recording().newTakeClipID(), clip.id) << "the editor is asked to show the new take";

    // Nothing left to stop.
    QCoro::waitFor(state.recording().stopCapture());
    EXPECT_EQ(stopCues, 1);

    // A second recording joins the open project after the first clip.
    QCoro::Task<void> second = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    EXPECT_EQ(state.currentBundle()->folder(), folder);
    countDown();
    ASSERT_TRUE(waitUntilRecording());
    QCoro::waitFor(state.recording().stopCapture());
    ASSERT_EQ(project().timeline.clips.size(), 2u);
    EXPECT_EQ(project().timeline.clips.back().name, "Recording 2");
    // The first clip starts at 0 and plays from its source's beginning at normal speed, so its end
    // on the timeline equals its sourceOut.
    EXPECT_EQ(project().timeline.clips.back().timelineStart, clip.sourceOut);
    EXPECT_EQ(state.recording().newTakeClipID(), project().timeline.clips.back().id);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "Recordings"),
                            std::filesystem::directory_iterator{}),
              1);
}

// "New Recording" from the projects screen makes a project of its own, the open one saved
// and closed first; from the editor (the menu command or its shortcut) the recording joins
// the open project.
TEST_F(RecordingLifecycleTest, NewRecordingStartsANewProjectFromTheProjectsScreenAndJoinsTheOneInTheEditor)
{
    // An ASSERT that fails in here leaves only the lambda, which must return nothing for ASSERT to
    // compile. The last check matters to the callers: the screen decides what newRecording does
    // next.
    const auto record = [this] {
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        countDown();
        ASSERT_TRUE(waitUntilRecording());
        QCoro::waitFor(state.recording().stopCapture());
        ASSERT_EQ(state.screen(), AppScreen::editor);
    };
    record();
    // Keeps the first project readable after newRecording has closed it.
    const std::shared_ptr<ProjectBundle> first = state.currentBundle();
    ASSERT_NE(first, nullptr);

    state.newRecording();
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    EXPECT_EQ(state.currentBundle(), first);
    record();
    EXPECT_EQ(state.currentBundle(), first);
    EXPECT_EQ(first->project().timeline.clips.size(), 2u);

    // A change not yet written, then back to the projects screen.
    ASSERT_TRUE(state.session().edit("Notes", [](Project& project) { project.notes = "kept"; }));
    state.setScreen(AppScreen::welcome);
    state.newRecording();
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    EXPECT_EQ(state.currentBundle(), nullptr);
    // Loaded from disk because the object in memory has the note whether or not it was saved.
    const auto saved = ProjectBundle::load(first->folder());
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)->project().notes, "kept") << "saved as it was closed";
    EXPECT_EQ((*saved)->project().timeline.clips.size(), 2u);

    record();
    ASSERT_NE(state.currentBundle(), nullptr);
    EXPECT_NE(state.currentBundle()->folder(), first->folder());
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);
    EXPECT_EQ(first->project().timeline.clips.size(), 2u);
    ASSERT_EQ(recents.projects().size(), 2u);
    EXPECT_EQ(recents.projects().front().bundlePath, state.currentBundle()->folder());
}

// The capture starts (and its cue plays) as the countdown ends, while the main window
// leaves the screen; the recording is under way once the window is gone. A cancel while it
// leaves brings the window back, and the capture started meanwhile is stopped and adds no
// clip.
TEST_F(RecordingLifecycleTest, TheCaptureStartsAtTheCountdownsEndAndRecordsOnceTheScreenIsClear)
{
    // From here the fake keeps the window's leaving unfinished until finishClearing() is called,
    // which gives the test the moment in between.
    hud.holdsClearing = true;
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    countDown();
    EXPECT_EQ(hud.cleared, 1);
    EXPECT_EQ(startCues, 1);
    ASSERT_TRUE(waitUntil([&] { return plan.streamsMade == 1; }));
    // The phase stays at the last second although the stream exists, so a cancel is still
    // accepted.
    EXPECT_EQ(state.recording().phase(), countingDown(1));
    EXPECT_EQ(hud.shown, 0);
    hud.finishClearing();
    ASSERT_TRUE(waitUntilRecording());
    EXPECT_EQ(plan.streamsMade, 1);
    EXPECT_EQ(hud.shown, 1);
    QCoro::waitFor(state.recording().stopCapture());
    EXPECT_EQ(hud.hidden, 1);
    ASSERT_NE(state.currentBundle(), nullptr);
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);

    QCoro::Task<void> cancelled = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    countDown();
    EXPECT_EQ(hud.cleared, 2);
    EXPECT_EQ(startCues, 2);
    state.recording().cancelCountdown();
    EXPECT_EQ(hud.hidden, 2) << "the main window comes back";
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
    // Lets the cancelled start run to its end, where it must find itself cancelled instead of
    // moving on to Recording.
    hud.finishClearing();
    ASSERT_TRUE(waitUntil([&] { return cancelled.isReady(); }));
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    // The second capture did get a stream, so the unchanged clip count below shows that its result
    // was dropped.
    EXPECT_EQ(plan.streamsMade, 2);
    EXPECT_EQ(hud.shown, 1);
    EXPECT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);
    EXPECT_EQ(state.lastError(), std::nullopt);
}

TEST_F(RecordingLifecycleTest, NothingStartsWhenARecordingCannotOrHasNoSource)
{
    // No source: the error, and the phase and screen as they were.
    state.setSelectedSourceID("window-9");
    // No available source has the id window-9, so the task ends without a countdown.
    QCoro::waitFor(state.recording().beginCapture(state.recordingRequest(), state.recordingBundle()));
    ASSERT_TRUE(state.lastError());
    EXPECT_EQ(state.lastError()->title, "No Source Selected");
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.screen(), AppScreen::welcome);
    EXPECT_EQ(state.currentBundle(), nullptr);

    // While counting down, a second call does nothing and shows nothing.
    state.setLastError(std::nullopt);
    state.setSelectedSourceID("display-1");
    QCoro::Task<void> first = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    // Only compared, never read through: a second call that built an engine of its own would
    // change this pointer.
    const CaptureEngine* engine = state.recording().captureEngine();
    QCoro::Task<void> second = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    EXPECT_EQ(state.recording().captureEngine(), engine);
    EXPECT_EQ(state.lastError(), std::nullopt);
    state.recording().cancelCountdown();

    // Without permission, nothing at all.
    state.setPermissions(PermissionsState{});
    QCoro::waitFor(state.recording().beginCapture(state.recordingRequest(), state.recordingBundle()));
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.lastError(), std::nullopt);
    // Three seconds on, a countdown left over from any of the calls above would have made a
    // stream.
    countDown();
    EXPECT_EQ(plan.streamsMade, 0);
}

TEST_F(RecordingLifecycleTest, CancellingAtTwoEndsQuietlyAndLeavesNoProjectBehind)
{
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    timers.advance(1s);
    ASSERT_EQ(state.recording().phase(), countingDown(2));

    state.recording().cancelCountdown();
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(state.screen(), AppScreen::sourcePicker);

    // Two seconds were left. Going five past the cancel shows that the old countdown cannot come
    // round to a capture later.
    timers.advance(5s);
    EXPECT_TRUE(beginning.isReady());
    EXPECT_FALSE(DeferredWork::isHeld()) << "a cancelled countdown holds nothing back";
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>()) << "never back to a countdown";
    EXPECT_EQ(startCues, 0);
    EXPECT_EQ(plan.streamsMade, 0);
    EXPECT_EQ(state.lastError(), std::nullopt);
    EXPECT_EQ(state.currentBundle(), nullptr);
    EXPECT_TRUE(recents.projects().empty());
    // The project is made when the countdown ends, so a cancel before that has no folder to
    // remove.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Recordings")) << "no empty project folder";

    // Outside a countdown a cancel changes nothing.
    state.setScreen(AppScreen::editor);
    state.recording().cancelCountdown();
    EXPECT_EQ(state.screen(), AppScreen::editor);
}

// The clock runs like this: the first countdown starts at 0 s and is cancelled at 1 s; the newer
// one starts at 1.5 s; the old wait ends at 2 s, when the newer one is half a second in and still
// shows 3; at 2.5 s it shows 2; at 4.5 s its three seconds are over and the capture starts.
TEST_F(RecordingLifecycleTest, ANewRecordingWithinTheCancelledSecondIsTheOnlyOneThatStarts)
{
    QCoro::Task<void> cancelled = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    timers.advance(1s);
    state.recording().cancelCountdown();
    timers.advance(500ms);
    QCoro::Task<void> newer = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    // Compared again at the end, since the older task must neither replace nor clear the newer
    // one's engine.
    const CaptureEngine* engine = state.recording().captureEngine();

    // The cancelled countdown's second ends here and must leave the new one alone.
    timers.advance(500ms);
    EXPECT_TRUE(cancelled.isReady());
    EXPECT_EQ(state.recording().phase(), countingDown(3));
    timers.advance(500ms);
    EXPECT_EQ(state.recording().phase(), countingDown(2));
    timers.advance(2s);
    ASSERT_TRUE(waitUntilRecording());
    EXPECT_EQ(state.recording().captureEngine(), engine);
    EXPECT_EQ(startCues, 1);
    EXPECT_EQ(plan.streamsMade, 1);
    EXPECT_EQ(plan.startsCalled, 1);

    QCoro::waitFor(state.recording().stopCapture());
    EXPECT_EQ(project().timeline.clips.size(), 1u);
}

TEST_F(RecordingLifecycleTest, AStopDuringASlowStartStopsTheStartedCapture)
{
    // Must come before the start: the stream then waits inside its start until release().
    gate.close();
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    countDown();
    // Waits until the start has reached the gate; an earlier stop would test a different moment.
    ASSERT_TRUE(waitUntil([&] { return gate.waitingCount() == 1; }));
    // Becomes null when the engine is deleted, which the stop below may do; a raw pointer could
    // not be asked afterwards.
    const QPointer<CaptureEngine> engine = state.recording().captureEngine();
    ASSERT_EQ(engine->state(), CaptureEngine::State::starting);

    // Kept as a task, not waited for yet: the stop cannot finish before the gate lets the start
    // finish, so waiting here would hang.
    QCoro::Task<void> stopping = state.recording().stopCapture();
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Stopping>());
    EXPECT_EQ(gate.stops, 0) << "the engine is still starting";
    gate.release();
    QCoro::waitFor(std::move(stopping));

    EXPECT_GE(gate.stops, 1) << "the capture that started is stopped";
    EXPECT_TRUE(!engine || engine->state() == CaptureEngine::State::idle);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(hud.shown, 0) << "the recording panel never showed";
    EXPECT_EQ(state.screen(), AppScreen::editor);
    EXPECT_EQ(project().timeline.clips.size(), 1u) << "what was recorded is kept";
    // The interrupted start has to end too, and must leave the phase idle, not set it to
    // Recording.
    ASSERT_TRUE(waitUntil([&] { return beginning.isReady(); }));
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
}

TEST_F(RecordingLifecycleTest, AStopDuringASlowStartFromTheInterfaceLeavesNoCaptureRunning)
{
    gate.close();
    AutomationPort* api = state.automationPort().get();
    ASSERT_NE(api, nullptr);
    api->apiBeginCaptureNoCountdown();
    ASSERT_TRUE(waitUntil([&] { return gate.waitingCount() == 1; }));
    const QPointer<CaptureEngine> engine = state.recording().captureEngine();
    ASSERT_EQ(engine->state(), CaptureEngine::State::starting);
    EXPECT_TRUE(state.recording().isRecording()) << "a second start is refused from here on";

    QCoro::Task<void> stopping = state.recording().stopCapture();
    EXPECT_TRUE(api->isCaptureStartingOrStopping());
    gate.release();
    QCoro::waitFor(std::move(stopping));

    EXPECT_GE(gate.stops, 1) << "the capture that started is stopped";
    EXPECT_TRUE(!engine || engine->state() == CaptureEngine::State::idle);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_FALSE(api->isCaptureStartingOrStopping());
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(project().timeline.clips.size(), 1u) << "what was recorded is kept";
    EXPECT_EQ(startCues, 0) << "no countdown, cue or panel for a start from the interface";
    EXPECT_EQ(hud.shown, 0);
}

// Unlike a stop at the same point, which keeps what was recorded, a cancel throws it away. The
// project stays open but empty, because it was made when the countdown ended.
TEST_F(RecordingLifecycleTest, ACancelDuringASlowStartStopsTheCaptureAndDropsIt)
{
    gate.close();
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    countDown();
    ASSERT_TRUE(waitUntil([&] { return gate.waitingCount() == 1; }));
    const QPointer<CaptureEngine> engine = state.recording().captureEngine();

    state.recording().cancelCountdown();
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    gate.release();
    ASSERT_TRUE(waitUntil([&] { return beginning.isReady(); }));

    EXPECT_GE(gate.stops, 1) << "no capture is left running";
    EXPECT_TRUE(!engine || engine->state() == CaptureEngine::State::idle);
    EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
    EXPECT_EQ(hud.shown, 0);
    EXPECT_TRUE(project().timeline.clips.empty());
    EXPECT_EQ(state.lastError(), std::nullopt);
}

// The two streams fail with nothing but a different text, so the text decides whether Open
// Settings is among the actions.
TEST_F(RecordingLifecycleTest, AStartFailureOffersSettingsOnlyForAPermission)
{
    struct Case {
        std::string streamError;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"refused by TCC", {"Try again", "Change source", "Open Settings"}},
        {"boom", {"Try again", "Change source"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.streamError);
        plan.startError = c.streamError;
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        countDown();
        ASSERT_TRUE(waitUntil([&] { return beginning.isReady(); }));
        ASSERT_TRUE(state.lastError());
        EXPECT_EQ(state.lastError()->title, localizedString("app.error.startRecording"));
        // Carries the case's own text, so an error left from the round before would not pass.
        EXPECT_EQ(state.lastError()->message, "Capture stream failed to start: " + c.streamError);
        EXPECT_EQ(actionTitles(*state.lastError()), c.actions);
        EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
        EXPECT_EQ(state.screen(), AppScreen::sourcePicker);
        EXPECT_EQ(state.recording().captureEngine(), nullptr);
        EXPECT_NE(state.currentBundle(), nullptr) << "the project made for it stays open";
        EXPECT_EQ(hud.shown, 0);
    }
}

TEST_F(RecordingLifecycleTest, ACaptureThatFailsWhileRecordingEndsWithTheRecordingFailedError)
{
    plan.failAfter = 200ms;
    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    countDown();
    // Nobody calls stopCapture here: the failure alone must end the recording, with the cue and
    // the hidden panel of an ordinary stop.
    ASSERT_TRUE(waitUntil([&] { return state.lastError().has_value(); }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(state.lastError()->title, "Recording Failed");
    EXPECT_EQ(actionTitles(*state.lastError()), std::vector<std::string>{"Try again"});
    EXPECT_EQ(state.recording().captureEngine(), nullptr);
    EXPECT_EQ(stopCues, 1);
    EXPECT_EQ(hud.hidden, 1);
}

TEST_F(RecordingLifecycleTest, AStopFailureOffersTheMediaFolderOnlyWithAProjectOpen)
{
    struct Case {
        const char* name;
        bool closeProject;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"project open", false, {"Open Recording in File Manager"}},
        {"project closed meanwhile", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the error of the round before, which has the same title and would hide a stop
        // that reported none.
        state.setLastError(std::nullopt);
        // Makes the trackers' writes fail while the movie is written as usual, so the stop has
        // both an error to report and a clip to keep.
        tracks->failWrites = true;
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        countDown();
        ASSERT_TRUE(waitUntilRecording());
        // Held here because the second case closes the project before the stop, and the clips are
        // read after it.
        const std::shared_ptr<ProjectBundle> bundle = state.currentBundle();
        ASSERT_NE(bundle, nullptr);
        if (c.closeProject)
            state.setCurrentBundle(nullptr);
        QCoro::waitFor(state.recording().stopCapture());
        ASSERT_TRUE(state.lastError());
        EXPECT_EQ(state.lastError()->title, "Couldn't Stop Recording");
        EXPECT_EQ(actionTitles(*state.lastError()), c.actions);
        EXPECT_TRUE(state.recording().phase().is<RecordingPhase::Idle>());
        EXPECT_EQ(state.recording().captureEngine(), nullptr);
        EXPECT_EQ(state.screen(), AppScreen::editor);
        // The movie is whole, so the recording is kept in its own project.
        EXPECT_FALSE(bundle->project().timeline.clips.empty());
    }
}

// The onboarding sample records without sound or camera, and the user's three switches
// are back as they were for the next recording.
TEST_F(RecordingLifecycleTest, TheOnboardingSampleRecordsSilentlyAndPutsTheInputsBack)
{
    // Declared before the state whose engine writes to it, so it outlives that engine.
    std::optional<StreamConfiguration> recorded;
    AppEnvironment environment = recordingEnvironment();
    environment.makeCaptureEngine = [this, &recorded] {
        CaptureStreamFactory streams = fakeStreams(plan);
        return std::make_unique<CaptureEngine>(fakeTracking(tracks),
                                               [&recorded, streams](const StreamConfiguration& configuration, SampleSink& sink) {
                                                   // Keeps what the engine asked of the stream, the
                                                   // proof that sound was off whatever the switches say
                                                   // later.
                                                   recorded = configuration;
                                                   return streams(configuration, sink);
                                               });
    };
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    // Unlike the fixture's state, this one is given no permission or source by hand; these two
    // functions supply them.
    environment.refreshPermissions = [granted] { return QtFuture::makeReadyFuture(granted); };
    environment.discoverSources = [] { return Result<std::vector<CaptureSource>, CaptureEngineError>{{display1()}}; };
    int camerasMade = 0;
    environment.makeCameraCapture = [&camerasMade] {
        ++camerasMade;
        return std::unique_ptr<CameraCapture>();
    };
    AppState onboarding(environment);
    onboarding.setRecordingsRootDirectory(dir.path() / "Onboarding");
    onboarding.setIncludesMicrophone(true);
    onboarding.setIncludesSystemAudio(true);
    onboarding.setIncludesCamera(true);

    QCoro::Task<void> sample = onboarding.recordOnboardingSample();
    countDown();
    ASSERT_TRUE(waitUntil([&] { return onboarding.recording().phase().is<RecordingPhase::Recording>(); }));
    // The task ends once the recording is under way, before the sample's ten seconds have been
    // run.
    ASSERT_TRUE(waitUntil([&] { return sample.isReady(); }));
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(recorded->capturesAudio);
    EXPECT_FALSE(recorded->captureMicrophone);
    EXPECT_EQ(camerasMade, 0);
    // Already back during the recording, as the stream got its configuration at the start.
    EXPECT_TRUE(onboarding.includesMicrophone());
    EXPECT_TRUE(onboarding.includesSystemAudio());
    EXPECT_TRUE(onboarding.includesCamera());

    timers.advance(10s);   // the sample's own end
    ASSERT_TRUE(waitUntil([&] { return onboarding.recording().phase().is<RecordingPhase::Idle>(); }));
    EXPECT_EQ(onboarding.screen(), AppScreen::editor);
    EXPECT_TRUE(onboarding.includesMicrophone());
    EXPECT_TRUE(onboarding.includesSystemAudio());
    EXPECT_TRUE(onboarding.includesCamera());
}

} // namespace
