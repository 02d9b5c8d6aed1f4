/*
 * Starts and stops one recording by posting to the automation interface, then compares three views
 * of it: the JSON replies, the application state and the movie on disk. The fixture puts the
 * working capture engine and source discovery into the environment, so the stop has a real file to
 * probe. The calls run in a fixed order, with a refused second start while recording and a refused
 * second stop at the end.
 */
#include "App/API/ApiFixture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The automation interface recording the test X server's display through the engine the
// application uses, with the sources it discovers there.
struct ApiRecording : ApiFixture {
    // The base gets a function that edits the environment, so both replacements are in place
    // before the test body runs.
    ApiRecording()
        : ApiFixture([](AppEnvironment& environment) {
            environment.makeCaptureEngine = [] {
                return std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
            };
            environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
        })
    {
    }
};

TEST_F(ApiRecording, AStartAndAStopThroughTheInterfaceLeaveAClipOnDisk)
{
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    state->setPermissions(granted);
    const std::filesystem::path takes = dir.path() / "Takes";

    // Only a source type is sent, so the exact id is not known here; the checks below take it from
    // the answer.
    const HttpReply started = post("/recording/start", R"({"sourceType": "display", "outputDir": ")" + takes.string() + R"("})");
    ASSERT_EQ(started.status, 200) << started.body;
    const json answer = started.json();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["recording"], true);
    EXPECT_TRUE(answer["source"].get<std::string>().starts_with("display-")) << answer.dump();
    EXPECT_EQ(answer["outputDir"], takes.string());
    EXPECT_EQ(state->selectedSourceID(), answer["source"].get<std::string>());
    // The request names neither input; these are the values such a start leaves.
    EXPECT_FALSE(state->includesMicrophone());
    EXPECT_TRUE(state->includesSystemAudio());
    EXPECT_EQ(hud.shown, 0) << "no panel for a start from the interface";

    // Whole objects are compared, so a refusal carrying any other field would fail too.
    EXPECT_EQ(post("/recording/start").json(), (json{{"error", "Already recording"}}));
    // At least a second of picture.
    ASSERT_TRUE(waitUntil([&] { return state->captureEngine() && state->captureEngine()->startedAt(); }, 120s));
    const QDateTime startedAt = *state->captureEngine()->startedAt();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));

    const HttpReply stopped = post("/recording/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_TRUE(state->recordingPhase().is<RecordingPhase::Idle>());
    ASSERT_NE(state->currentBundle(), nullptr);
    const std::filesystem::path project = state->currentBundle()->url();
    EXPECT_EQ(project.parent_path(), takes);
    ASSERT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    const Clip& clip = state->currentBundle()->project().timeline.clips.front();
    const json reply = stopped.json();
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["clipCount"], 1);
    EXPECT_EQ(reply["clipId"], clip.id.uuidString());
    EXPECT_EQ(reply["projectPath"], project.string());
    EXPECT_GT(reply["duration"].get<double>(), 0);
    // The clip keeps its movie path relative to the project folder; the reply gives the two
    // joined.
    const std::filesystem::path movie = reply["filePath"].get<std::string>();
    EXPECT_EQ(movie, project / clip.sourceVideoPath);
    ASSERT_TRUE(std::filesystem::is_regular_file(movie));
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    ASSERT_FALSE(probed->streams.empty());
    EXPECT_EQ(probed->streams.front().width, clip.sourceSize.width);

    EXPECT_EQ(post("/recording/stop").json(), (json{{"error", "Not recording"}}));
}

} // namespace
