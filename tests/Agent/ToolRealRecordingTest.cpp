/*
 * Records a real window from start to stop through the tool calls and checks the movie, the saved
 * project and the summaries against each other. The fixture's environment gets the real capture
 * engine and source discovery, and the root state is rebuilt on it before any setting is made. The
 * test then waits in turn for the window to be discovered, for the engine to start and for a
 * second of picture, because each step needs the one before it.
 */
#include "Agent/SummaryNumbers.h"
#include "Agent/ToolFixture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TestWindows.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The recording tools on the test X server through the engine the application uses, with
// the sources of the launch discovery.
struct ToolRealRecordingTest : ToolFixture {
    // Keeps the rest of the fixture's environment, so only capture, discovery and the permission
    // answer differ.
    AppEnvironment realEnvironment()
    {
        // The qualified name is needed: a plain environment() here would mean the variable being
        // declared.
        AppEnvironment environment = ToolFixture::environment();
        environment.makeCaptureEngine = [] {
            return std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
        };
        environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
        // Answers at once that screen recording is granted, so the launch check does not depend on
        // the machine's own permission.
        environment.refreshPermissions = [] {
            PermissionsState permissions;
            permissions.screenRecording = PermissionsState::Status::granted;
            return QtFuture::makeReadyFuture(permissions);
        };
        return environment;
    }
};

TEST_F(ToolRealRecordingTest, AWindowChosenByPartOfItsTitleIsRecordedIntoTheClipTheStopNames)
{
    TestWindows windows;
    windows.create({"Velnor Agent Target", "VelnorAgentTest", QColor(30, 60, 200), 20, 20, 320, 200, std::nullopt});
    windows.publishClientList();
    // Comes after the window is published, so that discovery can find it, and before the settings
    // below, which would be lost with the replaced state.
    restart(realEnvironment());
    // As Preferences leave the picker: the microphone on. No camera here.
    state->setIncludesMicrophone(true);
    // Switched on so that the call, which does not name system audio, has something to switch off.
    state->setIncludesSystemAudio(true);
    state->setIncludesCamera(false);
    state->checkPermissionsOnLaunch();
    // Searches afresh on every call, because an iterator kept from an earlier look would not
    // survive the list being filled.
    const auto target = [&] {
        const std::vector<CaptureSource>& sources = state->availableSources();
        return std::find_if(sources.begin(), sources.end(),
                            [](const CaptureSource& s) { return s.title == "Velnor Agent Target"; });
    };
    ASSERT_TRUE(waitUntil([&] { return target() != state->availableSources().end(); }));
    const std::string windowID = target()->id;

    // Only a part of the title, and in other letter case, so an exact comparison would not find
    // the window.
    const ToolCallResult started = call("start_recording", {{"source", "agent TARGET"}});
    ASSERT_TRUE(started.success) << started.summary;
    EXPECT_EQ(started.summary, "Recording started on " + windowID);
    EXPECT_TRUE(state->includesMicrophone());
    EXPECT_FALSE(state->includesCamera());
    EXPECT_FALSE(state->includesSystemAudio()) << "system audio only when asked";
    ASSERT_NE(state->currentBundle(), nullptr) << "a project is made for the recording";
    EXPECT_EQ(state->currentBundle()->folder().filename(), "Recording.velnorscreen");

    // At least a second of picture once the engine runs.
    ASSERT_TRUE(waitUntil([&] { return !state->recording().captureEngine() || state->recording().captureEngine()->startedAt(); }, 120s));
    // The wait above also ends when the engine is gone. This check tells that case from a running
    // engine and must come before the engine is used below.
    ASSERT_NE(state->recording().captureEngine(), nullptr) << "the engine's start failed";
    const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));

    const ToolCallResult stopped = call("stop_recording");
    EXPECT_TRUE(stopped.success);
    // Read back from disk after the pending save is flushed, so the clip is checked as stored and
    // not just as held in memory.
    const std::vector<Clip> clips = saved().timeline.clips;
    ASSERT_EQ(clips.size(), 1u);
    const Clip& clip = clips.back();
    EXPECT_EQ(clip.name, "Recording 1");
    EXPECT_EQ(stopped.summary, "Recording stopped. Clip 'Recording 1' (" + clipLengthText(clip) + "s) ID: " +
                                   clip.id.uuidString());
    // Half of the second waited for, which leaves room for a late first picture.
    EXPECT_GE(clip.sourceOut.seconds, 0.5);
    const std::optional<ProbedMovie> movie = probeMovie(state->currentBundle()->folder() / clip.sourceVideoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 2u) << "the picture and the microphone";
    // The width the window was created with, so the window was recorded and not the whole screen.
    EXPECT_EQ(movie->streams.front().width, 320);
    EXPECT_EQ(audioTrackRoles(state->currentBundle()->folder() / clip.sourceVideoPath),
              (AudioTrackRoles{std::nullopt, 0, {}}))
        << "its one sound track is the microphone";

    const ToolCallResult again = call("stop_recording");
    EXPECT_FALSE(again.success);
    EXPECT_EQ(again.summary, "Not currently recording");
    // The recording itself is the root state's own undo step; the auto-zoom default may follow it.
    ASSERT_GE(state->undoStack().count(), 1);
    EXPECT_EQ(state->undoStack().text(0).toStdString(), "Add Recording");
    // Starts after the recording's own step; with a single step on the stack the loop does not
    // run.
    for (int i = 1; i < state->undoStack().count(); ++i)
        EXPECT_EQ(state->undoStack().text(i).toStdString(), "Auto-Zoom");
}

} // namespace
