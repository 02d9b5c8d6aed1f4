#include "TestSupport/ApiFixture.h"
#include "App/UserPreferences.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/PatternCamera.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "TestSupport/FakeInput.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <cstring>
#include <regex>
#include <sys/mount.h>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// A recording's start answer and the clip its stop left.
struct TakenRecording {
    json started;
    Clip clip;
    std::filesystem::path project;
};

// The automation interface recording the test X server's display through the engine the
// application uses, with the sources it discovers there.
struct ApiRecording : ApiFixture {
    ApiRecording()
        : ApiFixture([this](AppEnvironment& environment) {
            environment.makeCaptureEngine = [] {
                return std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
            };
            environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
            // No camera exists here: the pattern camera stands in while `cameraPresent`.
            environment.makeCameraCapture = [this] {
                return std::make_unique<CameraCapture>(
                    [this](const std::string&) -> Result<std::unique_ptr<CameraDevice>, CameraError> {
                        if (!cameraPresent)
                            return fail(CameraError{CameraError::Code::noCamera, "no camera"});
                        return std::unique_ptr<CameraDevice>(std::make_unique<PatternCamera>(320, 240));
                    });
            };
        })
    {
    }

    // A second of the display recorded through the interface with `body`.
    std::optional<TakenRecording> recordASecond(const std::string& body)
    {
        const RawHttpReply started = post("/recording/start", body);
        EXPECT_EQ(started.status, 200) << started.body;
        if (started.status != 200)
            return std::nullopt;
        EXPECT_TRUE(waitUntil([&] { return state->recording().captureEngine() && state->recording().captureEngine()->startedAt(); }, 120s));
        if (!state->recording().captureEngine())
            return std::nullopt;
        const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
        EXPECT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));
        const RawHttpReply stopped = post("/recording/stop");
        EXPECT_EQ(stopped.status, 200) << stopped.body;
        if (stopped.status != 200 || !state->currentBundle() || state->currentBundle()->project().timeline.clips.empty())
            return std::nullopt;
        return TakenRecording{started.json(), state->currentBundle()->project().timeline.clips.back(),
                              state->currentBundle()->folder()};
    }

    bool cameraPresent = false;
};

TEST_F(ApiRecording, AStartAndAStopThroughTheInterfaceLeaveAClipOnDisk)
{
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    state->setPermissions(granted);
    const std::filesystem::path takes = dir.path() / "Takes";

    const RawHttpReply started = post("/recording/start", R"({"sourceType": "display", "outputDir": ")" + takes.string() + R"("})");
    ASSERT_EQ(started.status, 200) << started.body;
    const json answer = started.json();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["recording"], true);
    EXPECT_TRUE(answer["source"].get<std::string>().starts_with("display-")) << answer.dump();
    EXPECT_EQ(answer["outputDir"], takes.string());
    EXPECT_EQ(state->selectedSourceID(), answer["source"].get<std::string>());
    EXPECT_FALSE(state->includesMicrophone());
    EXPECT_TRUE(state->includesSystemAudio());
    EXPECT_EQ(hud.shown, 0) << "no panel for a start from the interface";

    EXPECT_EQ(post("/recording/start").json(), (json{{"error", "Already recording"}}));
    // At least a second of picture.
    ASSERT_TRUE(waitUntil([&] { return state->recording().captureEngine() && state->recording().captureEngine()->startedAt(); }, 120s));
    const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(1); }));

    const RawHttpReply stopped = post("/recording/stop");
    ASSERT_EQ(stopped.status, 200) << stopped.body;
    EXPECT_TRUE(state->recording().phase().is<RecordingPhase::Idle>());
    ASSERT_NE(state->currentBundle(), nullptr);
    const std::filesystem::path project = state->currentBundle()->folder();
    EXPECT_EQ(project.parent_path(), takes);
    ASSERT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    const Clip& clip = state->currentBundle()->project().timeline.clips.front();
    const json reply = stopped.json();
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["clipCount"], 1);
    EXPECT_EQ(reply["clipId"], clip.id.uuidString());
    EXPECT_EQ(reply["projectPath"], project.string());
    EXPECT_GT(reply["duration"].get<double>(), 0);
    const std::filesystem::path movie = reply["filePath"].get<std::string>();
    EXPECT_EQ(movie, project / clip.sourceVideoPath);
    ASSERT_TRUE(std::filesystem::is_regular_file(movie));
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    ASSERT_FALSE(probed->streams.empty());
    EXPECT_EQ(probed->streams.front().width, clip.sourceSize.width);

    EXPECT_EQ(post("/recording/stop").json(), (json{{"error", "Not recording"}}));
}

// A small tmpfs mounted for the test: a disk that fills. Needs the right to mount.
class SmallDisk {
public:
    SmallDisk(std::filesystem::path folder, const char* size) : folder_(std::move(folder))
    {
        std::filesystem::create_directories(folder_);
        const std::string options = std::string("size=") + size + ",mode=0755";
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mounted_ = true;
        else
            error_ = std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

// A recording through the interface, with the system audio and the microphone, into a
// 4 MB disk: the disk is nearly full a few seconds in. The recording ends there while the
// movie can still be finished, and is kept: the clip is added with the movie as far as it
// got (playable, with its trailer and both audio tracks), the cursor and event tracks are
// there, no temporary file is left, the user is told plainly, and so is a client polling
// the status. (A disk that fills before, its last fragment cut off, is the engine's and the
// writer's tests.)
TEST_F(ApiRecording, ARecordingIntoADiskThatFillsIsKeptUpToWhereItFilled)
{
    const std::filesystem::path takes = dir.path() / "Small disk";
    const SmallDisk disk(takes, "4m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    state->setPermissions(granted);

    const RawHttpReply started = post("/recording/start", R"({"sourceType": "display", "microphone": true, "systemAudio": true,)"
                                                       R"( "outputDir": ")" + takes.string() + R"("})");
    ASSERT_EQ(started.status, 200) << started.body;
    ASSERT_TRUE(waitUntil([&] { return state->lastError().has_value(); }, 180s)) << "the disk never filled";
    ASSERT_TRUE(waitUntil([&] { return state->recording().phase().is<RecordingPhase::Idle>(); }, 60s));

    const AppError& error = *state->lastError();
    EXPECT_EQ(error.title, "Disk Full");
    EXPECT_TRUE(std::regex_match(error.message, std::regex(R"(The disk is full: the recording ended at 0:0\d and was kept\.)")))
        << error.message;
    ASSERT_NE(state->currentBundle(), nullptr);
    const std::filesystem::path project = state->currentBundle()->folder();
    ASSERT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    const Clip clip = state->currentBundle()->project().timeline.clips.front();
    const std::filesystem::path movie = project / clip.sourceVideoPath;
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed) << "the kept movie does not open";
    // Ended while there was room to finish it: the movie ends with its trailer, the index of
    // its fragments, whose last box is "mfro".
    std::ifstream file(movie, std::ios::binary);
    file.seekg(-12, std::ios::end);
    char box[4] = {};
    file.read(box, 4);
    EXPECT_EQ(std::string(box, 4), "mfro") << "the movie has no trailer";
    ASSERT_EQ(probed->streams.size(), 3u);
    const std::optional<double> seconds = decodedVideoSeconds(movie);
    ASSERT_TRUE(seconds);
    EXPECT_GE(*seconds, 1.0);
    EXPECT_NEAR(clip.sourceOut.seconds, *seconds, 1.0 / 30);
    for (int track : {0, 1}) {
        SCOPED_TRACE(track == 0 ? "system audio" : "microphone");
        EXPECT_NEAR(static_cast<double>(decodedAudio(movie, track).size()) / 48000, *seconds, 0.05);
    }
    ASSERT_TRUE(clip.sourceCursorPath);
    EXPECT_TRUE(std::filesystem::is_regular_file(project / *clip.sourceCursorPath));
    ASSERT_TRUE(clip.sourceEventsPath);
    EXPECT_TRUE(std::filesystem::is_regular_file(project / *clip.sourceEventsPath));
    std::vector<std::string> temporaries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(takes)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".new") || name.ends_with(".tmp") || name.starts_with("."))
            temporaries.push_back(entry.path().string());
    }
    EXPECT_TRUE(temporaries.empty()) << temporaries.front();

    const RawHttpReply status = get(port, "/status");
    ASSERT_EQ(status.status, 200);
    EXPECT_EQ(status.json()["lastRecordingDiskFull"], error.message) << status.body;
    EXPECT_EQ(status.json()["isRecording"], false);
}

} // namespace

namespace {

void grantRecording(AppState& state)
{
    PermissionsState granted;
    granted.screenRecording = PermissionsState::Status::granted;
    state.setPermissions(granted);
}

} // namespace

// The Capture preference's frame rate is the rate the display is grabbed and the movie
// written at. Frames carry their grab times, so the movie holds no more frames than the
// rate allows over its length (a late tick is made up at once: a few frames of slack).
TEST_F(ApiRecording, TheFrameRatePreferenceIsTheMoviesRate)
{
    grantRecording(*state);
    struct Case { std::optional<int> stored; int rate; };
    const Case cases[] = {{30, 30}, {120, 120}, {std::nullopt, 60}, {45, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        if (c.stored)
            defaults.setValue(QLatin1String(UserPreferences::frameRateKey), *c.stored);
        else
            defaults.remove(QLatin1String(UserPreferences::frameRateKey));
        const std::optional<TakenRecording> taken = recordASecond(R"({"sourceType": "display"})");
        ASSERT_TRUE(taken);
        std::vector<double> times;
        for (const ProbedPacket& frame : probedPackets(taken->project / taken->clip.sourceVideoPath, "v:0"))
            times.push_back(frame.seconds);
        ASSERT_GT(times.size(), 2u);
        std::sort(times.begin(), times.end());
        const double length = times.back() - times.front();
        EXPECT_LE(static_cast<double>(times.size() - 1), c.rate * length + 3)
            << times.size() << " frames over " << length << " s";
    }
}

// "camera": true films the camera as the window's switch does; without a camera the
// recording goes on and the answer says so.
TEST_F(ApiRecording, TheCameraFlagFilmsTheCameraOrSaysThereIsNone)
{
    grantRecording(*state);
    struct Case { const char* name; bool cameraPresent; };
    for (const Case& c : {Case{"a camera", true}, Case{"no camera", false}}) {
        SCOPED_TRACE(c.name);
        cameraPresent = c.cameraPresent;
        const std::optional<TakenRecording> taken =
            recordASecond(R"({"sourceType": "display", "camera": true, "systemAudio": false})");
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->started["recording"], true);
        EXPECT_EQ(taken->started["camera"], c.cameraPresent) << taken->started.dump();
        EXPECT_EQ(taken->started.contains("warning"), !c.cameraPresent) << taken->started.dump();
        EXPECT_EQ(taken->clip.sourceCameraPath.has_value(), c.cameraPresent);
        EXPECT_EQ(taken->clip.camera.isEnabled, c.cameraPresent);
        if (c.cameraPresent) {
            const std::optional<ProbedMovie> camera = probeMovie(taken->project / *taken->clip.sourceCameraPath);
            ASSERT_TRUE(camera);
            ASSERT_FALSE(camera->streams.empty());
            EXPECT_EQ(camera->streams.front().codecType, "video");
            EXPECT_EQ(camera->streams.front().width, 320);
        }
        EXPECT_EQ(state->recording().cameraCapture(), nullptr) << "the camera is let go with the stop";
    }
}

// "Auto zoom on new recordings": a recording with clicks gets its zoom as it joins the
// project, one undo step of its own; switched off, the clip keeps the full frame.
TEST_F(ApiRecording, TheAutoZoomPreferenceZoomsANewRecordingOnItsClicks)
{
    grantRecording(*state);
    FakeInput input;
    ASSERT_TRUE(input.connected());
    for (const bool autoZoom : {true, false}) {
        SCOPED_TRACE(autoZoom ? "on" : "off");
        defaults.setValue(QLatin1String(UserPreferences::autoZoomDefaultKey), autoZoom);
        const RawHttpReply started = post("/recording/start", R"({"sourceType": "display", "systemAudio": false})");
        ASSERT_EQ(started.status, 200) << started.body;
        ASSERT_TRUE(waitUntil([&] { return state->recording().captureEngine() && state->recording().captureEngine()->startedAt(); }, 120s));
        const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
        input.moveTo(200, 150);
        input.click(1);
        input.moveTo(220, 160);
        input.click(1);
        ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addSecs(2); }));
        ASSERT_EQ(post("/recording/stop").status, 200);
        const Uuid clip = state->currentBundle()->project().timeline.clips.back().id;
        const auto zooms = [&] { return state->currentBundle()->project().timeline.clip(clip)->zoomTrack.keyframes().size(); };
        if (autoZoom) {
            ASSERT_TRUE(waitUntil([&] { return zooms() > 0; }, 60s));
            EXPECT_EQ(state->undoStack().undoText(), "Auto-Zoom");
        } else {
            // Nothing was started: the clip as it joined is the clip.
            EXPECT_EQ(zooms(), 0u);
            EXPECT_EQ(state->undoStack().undoText(), "Add Recording");
        }
    }
}
