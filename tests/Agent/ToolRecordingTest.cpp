/*
 * Drives the start and stop tools against a fixed list of sources, with fake permissions and, in
 * the last test, a fake capture stream. Most tests deny the permission: the start then fails, but
 * only after it has chosen the source and inputs, so those choices can be read from the root state
 * without recording. The last test grants it and holds the engine's start at a gate, to put a stop
 * in the middle of a start. Each test launches first, because launching replaces the root state
 * and its executor.
 */
#include "ToolFixture.h"

#include "Agent/SummaryNumbers.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Only a display gets a value in the field after the size; a window leaves it empty.
CaptureSource source(const char* id, CaptureSource::Kind kind, const char* title)
{
    return CaptureSource{id, kind, title, "320 \u00d7 180", {320, 180}, kind == CaptureSource::Kind::display ? std::optional(1u) : std::nullopt,
                         std::nullopt, std::nullopt};
}

// The order matters, since the first match wins. A window comes before the displays, so choosing
// display-1 by default shows that a display is preferred to whatever is first. The dash stands in
// both window titles, and the capital accented letter tests case matching beyond ASCII.
const std::vector<CaptureSource> foundSources{
    source("window-7", CaptureSource::Kind::window, "Terminal \u2014 bash"),
    source("display-1", CaptureSource::Kind::display, "Display 1"),
    source("window-9", CaptureSource::Kind::window, "Velnor Docs \u2014 \u00c9DITION"),
    source("display-2", CaptureSource::Kind::display, "Display 2"),
};

// The recording tools against a root state whose launch discovery found `foundSources`.
struct ToolRecordingTest : ToolFixture {
    // Rebuilds the root state with the given permission answer and the fixed sources, then waits
    // until the sources have arrived, since a start called earlier would have nothing to choose
    // from.
    void launch(PermissionsState::Status screenRecording, AppEnvironment environment)
    {
        // The status is captured by value because the function is kept in the environment after
        // launch returns.
        environment.refreshPermissions = [screenRecording] {
            PermissionsState permissions;
            permissions.screenRecording = screenRecording;
            return QtFuture::makeReadyFuture(permissions);
        };
        environment.discoverSources = [] { return Result<std::vector<CaptureSource>, CaptureEngineError>(foundSources); };
        // The environment is moved away here, so both replacements have to be in place before this
        // line.
        restart(std::move(environment));
        state->checkPermissionsOnLaunch();
        ASSERT_TRUE(waitUntil([&] { return !state->availableSources().empty(); }));
    }
};

TEST_F(ToolRecordingTest, WithoutPermissionTheStartFailsAfterItsWait)
{
    launch(PermissionsState::Status::denied, environment());
    state->setIncludesMicrophone(true);
    state->setIncludesCamera(true);
    // Run on the executor itself, because the fixture's call() would move the clock over the whole
    // wait in one step.
    QCoro::Task<ToolCallResult> starting = executor->execute("start_recording", {{"systemAudio", true}});
    // Stops at 1499 ms, where the call must still be pending; the last millisecond then completes
    // it.
    toolClock.advance(ToolExecutor::recordingStartWait - 1ms);
    EXPECT_FALSE(starting.isReady()) << "the call waits 1.5 s";
    toolClock.advance(1ms);
    ASSERT_TRUE(starting.isReady());
    const ToolCallResult result = QCoro::waitFor(starting);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.summary, "Failed to start recording \u2014 check screen recording permissions");
    EXPECT_FALSE(state->recording().isRecording());
    // A start that fails leaves no empty project behind.
    EXPECT_EQ(state->currentBundle(), nullptr);
    // Chosen all the same: the first display, with system audio as asked, the microphone and
    // camera as the picker had them.
    EXPECT_EQ(state->selectedSourceID(), "display-1");
    EXPECT_TRUE(state->includesSystemAudio());
    EXPECT_TRUE(state->includesMicrophone());
    EXPECT_TRUE(state->includesCamera());

    EXPECT_EQ(call("stop_recording").summary, "Not currently recording");
    EXPECT_FALSE(call("stop_recording").success);
}

// The inputs the call names are recorded as it says; the others as the picker has them.
TEST_F(ToolRecordingTest, TheInputsFollowThePickerUnlessTheCallNamesThem)
{
    // One launch serves all rows, so what a call sets is still there for the next one. Each row
    // therefore sets the microphone and camera before its call.
    launch(PermissionsState::Status::denied, environment());
    struct Case {
        bool microphoneBefore;
        bool cameraBefore;
        Json input;
        bool microphone;
        bool camera;
        bool systemAudio;
    };
    // In the third row the picker has both inputs on and the call turns both off. System audio has
    // no picker value here: it is on only in the last row, which asks for it.
    const Case cases[] = {
        {true, false, Json::object(), true, false, false},
        {false, true, Json::object(), false, true, false},
        {true, true, {{"microphone", false}, {"camera", false}}, false, false, false},
        {false, false, {{"microphone", true}, {"systemAudio", true}}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        state->setIncludesMicrophone(c.microphoneBefore);
        state->setIncludesCamera(c.cameraBefore);
        QCoro::Task<ToolCallResult> starting = executor->execute("start_recording", c.input);
        toolClock.advance(ToolExecutor::recordingStartWait);
        ASSERT_TRUE(starting.isReady());
        EXPECT_FALSE(QCoro::waitFor(starting).success) << "no permission, so no recording";
        EXPECT_EQ(state->includesMicrophone(), c.microphone);
        EXPECT_EQ(state->includesCamera(), c.camera);
        EXPECT_EQ(state->includesSystemAudio(), c.systemAudio);
    }
}

TEST_F(ToolRecordingTest, TheSourceIsTheFirstWhoseIdOrPartOfWhoseTitleMatches)
{
    launch(PermissionsState::Status::denied, environment());
    struct Case {
        std::optional<std::string> selectedBefore;
        Json input;
        std::optional<std::string> selected;
    };
    // "DISPLAY" fits both displays and takes the first, and the dash fits both windows and takes
    // window-7. A text that fits nothing leaves the earlier choice alone, display-2 or none. The
    // number 2 is refused even though a title contains that digit. With no source named, an
    // earlier choice is kept and display-1 is taken only when there is none.
    const Case cases[] = {
        {std::nullopt, {{"source", "display-2"}}, "display-2"},
        {std::nullopt, {{"source", "velnor docs"}}, "window-9"},
        {std::nullopt, {{"source", "\u00e9dition"}}, "window-9"},
        {std::nullopt, {{"source", "DISPLAY"}}, "display-1"},
        {std::nullopt, {{"source", "\u2014"}}, "window-7"},
        {"display-2", {{"source", "Safari"}}, "display-2"},
        {std::nullopt, {{"source", "Safari"}}, std::nullopt},
        {std::nullopt, Json::object(), "display-1"},
        {std::nullopt, {{"source", 2}}, std::nullopt},   // refused: a source is named by a text
        {"window-9", Json::object(), "window-9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        // Set for every row, or the source chosen by the row before would count as the earlier
        // choice.
        state->setSelectedSourceID(c.selectedBefore);
        // Fails in every row for lack of permission, also where a source matches, so the selection
        // is what tells the rows apart.
        EXPECT_FALSE(call("start_recording", c.input).success);
        EXPECT_EQ(state->selectedSourceID(), c.selected);
        EXPECT_FALSE(state->includesSystemAudio()) << "system audio is off unless asked for";
    }
}

TEST_F(ToolRecordingTest, AStopThatAddsNoClipNamesNoOlderClip)
{
    FakeStreamPlan plan;
    StartGate gate;
    auto tracks = std::make_shared<TrackingLog>();
    // Written with this-> because the variable being declared hides the fixture's function of the
    // same name.
    AppEnvironment environment = this->environment();
    // The plan is captured by reference, so an error put into it later still reaches an engine
    // made after that.
    environment.makeCaptureEngine = [&] {
        CaptureStreamFactory streams = fakeStreams(plan);
        // Each fake stream is wrapped so that the gate can hold it. The stream factory is copied
        // into the inner function because it is local to this one, while the gate is shared with
        // the test.
        return std::make_unique<CaptureEngine>(fakeTracking(tracks),
                                               [&gate, streams](const StreamConfiguration& configuration, SampleSink& sink) {
                                                   return std::make_unique<GatedStream>(streams(configuration, sink), gate);
                                               });
    };
    launch(PermissionsState::Status::granted, std::move(environment));
    // An older clip is in the timeline, so a stop that simply named the last clip would report
    // "Intro".
    Project project = sampleProject("Demo");
    project.timeline.add(sampleClip("Intro", 0, 0, 4));
    open(project);

    // The engine's start is held, then fails: the stop that waits for it ends without a clip.
    gate.close();
    plan.startError = "the display went away";
    // The start reports success while the engine is still held at the gate, so the failure can
    // show only at the stop.
    const ToolCallResult started = call("start_recording", {{"source", "display-1"}});
    EXPECT_TRUE(started.success);
    EXPECT_EQ(started.summary, "Recording started on display-1");
    // Without this wait the stop could come before the start has reached the stream, and would not
    // meet a start in progress.
    ASSERT_TRUE(waitUntil([&] { return gate.waitingCount() == 1; })) << "the engine's start reached the stream";
    // The fixture's call() would block here until the stop ends, and the gate could then never be
    // released.
    QCoro::Task<ToolCallResult> stopping = executor->execute("stop_recording", Json::object());
    EXPECT_FALSE(stopping.isReady()) << "the stop waits for the engine";
    gate.release();
    const ToolCallResult stopped = QCoro::waitFor(stopping);
    // The stop itself succeeds; that nothing was recorded is told by the summary alone.
    EXPECT_TRUE(stopped.success);
    EXPECT_EQ(stopped.summary, "Recording stopped, no clip created");
    const std::vector<Clip> clips = saved().timeline.clips;
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.front().name, "Intro");
    EXPECT_FALSE(state->recording().isRecording());
    gate.release();
}

} // namespace
