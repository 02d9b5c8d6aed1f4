#include "Agent/SummaryNumbers.h"
#include "Agent/ToolFixture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/CaptureFakes.h"
#include "TestSupport/TestWindows.h"
#include "TestSupport/WholeTake.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The recording tools on the test X server through the engine the application uses, with
// the sources of the launch discovery.
struct ToolRealRecordingTest : ToolFixture {
    AppEnvironment realEnvironment()
    {
        AppEnvironment environment = ToolFixture::environment();
        environment.makeCaptureEngine = [] {
            auto engine = std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
        environment.refreshPermissions = [] {
            PermissionsState permissions;
            permissions.screenRecording = PermissionsState::Status::granted;
            return QtFuture::makeReadyFuture(permissions);
        };
        return environment;
    }

    // The application launched while the changing window is shown, once it lists it.
    void launchWithTheChangingWindow()
    {
        restart(realEnvironment());
        state->checkPermissionsOnLaunch();
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<CaptureSource>& sources = state->availableSources();
            return std::any_of(sources.begin(), sources.end(), [](const CaptureSource& s) { return s.title == "Changing"; });
        }));
    }

    // The changing window recorded with the microphone; the answer of the start.
    ToolCallResult startOnTheChangingWindow() { return call("start_recording", {{"source", "Changing"}, {"microphone", true}}); }

    // Lets the running take reach 1.3 s, stops it and returns its movie.
    std::filesystem::path stopAfterASecond()
    {
        const CaptureEngine* engine = state->recording().captureEngine();
        EXPECT_TRUE(engine && engine->startedAt()) << "the answer came before the take ran";
        if (!engine || !engine->startedAt())
            return {};
        const QDateTime startedAt = *engine->startedAt();
        EXPECT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addMSecs(1300); }, 60s));
        const ToolCallResult stopped = call("stop_recording");
        EXPECT_TRUE(stopped.success) << stopped.summary;
        if (!stopped.success || !state->currentBundle() || state->currentBundle()->project().timeline.clips.empty())
            return {};
        return state->currentBundle()->folder() / state->currentBundle()->project().timeline.clips.back().sourceVideoPath;
    }
};

TEST_F(ToolRealRecordingTest, AWindowChosenByPartOfItsTitleIsRecordedIntoTheClipTheStopNames)
{
    TestWindows windows;
    windows.create({"Velnor Agent Target", "VelnorAgentTest", QColor(30, 60, 200), 20, 20, 320, 200, std::nullopt});
    windows.publishClientList();
    restart(realEnvironment());
    // As Preferences leave the picker: the microphone on. No camera here.
    state->setIncludesMicrophone(true);
    state->setIncludesSystemAudio(true);
    state->setIncludesCamera(false);
    state->checkPermissionsOnLaunch();
    const auto target = [&] {
        const std::vector<CaptureSource>& sources = state->availableSources();
        return std::find_if(sources.begin(), sources.end(),
                            [](const CaptureSource& s) { return s.title == "Velnor Agent Target"; });
    };
    ASSERT_TRUE(waitUntil([&] { return target() != state->availableSources().end(); }));
    const std::string windowID = target()->id;

    const ToolCallResult started = call("start_recording", {{"source", "agent TARGET"}});
    ASSERT_TRUE(started.success) << started.summary;
    EXPECT_EQ(started.summary, "Recording started on " + windowID);
    EXPECT_TRUE(state->includesMicrophone());
    EXPECT_FALSE(state->includesCamera());
    EXPECT_FALSE(state->includesSystemAudio()) << "system audio only when asked";
    ASSERT_NE(state->currentBundle(), nullptr) << "a project is made for the recording";
    EXPECT_EQ(state->currentBundle()->folder().filename(), "Recording.velnorscreen");

    // The answer comes once the take runs; at least a second of it.
    ASSERT_NE(state->recording().captureEngine(), nullptr) << "the engine's start failed";
    ASSERT_TRUE(state->recording().captureEngine()->startedAt()) << "the answer came before the take ran";
    const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));

    const ToolCallResult stopped = call("stop_recording");
    EXPECT_TRUE(stopped.success);
    const std::vector<Clip> clips = saved().timeline.clips;
    ASSERT_EQ(clips.size(), 1u);
    const Clip& clip = clips.back();
    EXPECT_EQ(clip.name, "Recording 1");
    EXPECT_EQ(stopped.summary, "Recording stopped. Clip 'Recording 1' (" + clipLengthText(clip) + "s) ID: " +
                                   clip.id.uuidString());
    EXPECT_GE(clip.sourceOut.seconds, 0.5);
    const std::optional<ProbedMovie> movie = probeMovie(state->currentBundle()->folder() / clip.sourceVideoPath);
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->streams.size(), 2u) << "the picture and the microphone";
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
    for (int i = 1; i < state->undoStack().count(); ++i)
        EXPECT_EQ(state->undoStack().text(i).toStdString(), "Auto-Zoom");
}

// Take after take started by the agent, with a steady tone on the microphone from before
// the call: the answer comes once the take runs, the tone is in every 10 ms of the movie's
// first second, and the picture follows a changing window all through it.
TEST_F(ToolRealRecordingTest, EachTakeIsWholeFromTheAnswer)
{
    const ChangingWindow changing(400, 400);
    ASSERT_TRUE(changing.shown());
    launchWithTheChangingWindow();
    const ToneOnTheMicrophone tone(40);
    ASSERT_TRUE(tone.queued()) << "the tone cannot be played into the test microphone";
    ASSERT_TRUE(runEventsUntil([&] { return tone.playedSeconds() >= 0.5; })) << "the tone does not play";

    for (int take = 0; take < 4; ++take) {
        SCOPED_TRACE(take);
        const ToolCallResult started = startOnTheChangingWindow();
        ASSERT_TRUE(started.success) << started.summary;
        EXPECT_EQ(started.summary.find("sent nothing"), std::string::npos) << started.summary;
        const std::filesystem::path movie = stopAfterASecond();
        ASSERT_FALSE(movie.empty());

        const ToneHoles heard = toneHoles(movie, 0, 1.0);
        EXPECT_NEAR(heard.steadyLevel, 0.5, 0.1) << "the tone is not in the microphone track";
        EXPECT_TRUE(heard.holes.empty()) << heard.holes.size() << " blocks of 10 ms without the tone, the first at "
                                         << heard.holes.front() << " s";
        const std::vector<double> still = stillPictures(movie, 1.0);
        EXPECT_TRUE(still.empty()) << "the picture stood still at " << still.front() << " s";
    }
    ASSERT_LT(tone.playedSeconds(), tone.seconds()) << "the tone ended before the takes";
}

// A microphone that sends nothing (a suspended device) does not hold the agent's take back,
// and the answer says so.
TEST_F(ToolRealRecordingTest, AMicrophoneThatSendsNothingIsNamedInTheAnswer)
{
    const ChangingWindow changing(400, 400);
    ASSERT_TRUE(changing.shown());
    launchWithTheChangingWindow();
    ASSERT_TRUE(commandOutput("pactl suspend-source test_sine 1"));
    const ToolCallResult started = startOnTheChangingWindow();
    (void)commandOutput("pactl suspend-source test_sine 0");
    ASSERT_TRUE(started.success) << started.summary;
    EXPECT_NE(started.summary.find("the microphone sent nothing"), std::string::npos) << started.summary;
    const std::filesystem::path movie = stopAfterASecond();
    ASSERT_FALSE(movie.empty());
    const std::vector<double> still = stillPictures(movie, 1.0);
    EXPECT_TRUE(still.empty()) << "the picture stood still at " << still.front() << " s";
}

} // namespace
