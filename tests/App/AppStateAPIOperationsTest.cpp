/*
 * Drives the app's HTTP API from request to effect: each test opens a project or sets the root
 * state, posts to a route, then checks the JSON reply against the state behind it. Exports are
 * answered as soon as they are queued and run afterwards, so a test either waits for the job or
 * cancels the queue before it ends. Clip routes are addressed by the clip's id and change the open
 * bundle. The refusals matter as much as the successes: a refused call has to leave queue, files
 * and keyframes as they were.
 */
#include "TestSupport/ApiFixture.h"

#include "Analysis/AutoZoomEngine.h"
#include "TestSupport/ProjectSamples.h"
#include "Document/Recording/EventTrack.h"
#include "Export/ExportQueue.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using Preset = ExportConfiguration::Preset;
using Codec = ExportConfiguration::Codec;
using Container = ExportConfiguration::Container;

// Carries one clip id from the set-up to the checks. clipID has to name a clip of the open project
// before clip() is called, either through openWithMovie or by setting it in the test.
struct AppStateOperations : ApiFixture {
    // A project with one clip of a real one-second movie, opened.
    std::filesystem::path openWithMovie(const std::string& name, std::optional<Size> canvas = std::nullopt)
    {
        Project project = sampleProject(name);
        // With no canvas given, the sample project's own size stays.
        if (canvas)
            project.canvasSize = *canvas;
        Clip clip = sampleClip("one", 0, 0, 1);
        clip.sourceVideoPath = "media/one.mp4";
        clip.sourceSize = Size{160, 90};
        // A single hand-made keyframe gives the zoom tests something to lose: auto-zoom must keep
        // it when it fails or finds nothing, and recomposition must replace it.
        clip.zoomTrack.insert({ProjectTime{0.5}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, EasingCurve::spring});
        clipID = clip.id;
        project.timeline.add(clip);
        const std::filesystem::path folder = makeBundle(name, project);
        // The clip's path is relative to the bundle folder, so the movie has to be in place there
        // before a route reads it.
        std::filesystem::create_directories(folder / "media");
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns a path.
        EXPECT_TRUE(makeColorMovie((folder / "media/one.mp4").string(), {"red"}, "160x90", 1.0));
        state->openProject(folder);
        return folder;
    }

    // Looks the clip up anew on each call, so it shows the track or captions as the last request
    // left them. There is no check for a closed project or an unknown id; both have to be ruled
    // out by the caller.
    const Clip& clip() const { return *state->currentBundle()->project().timeline.clip(clipID); }
    // Needs at least one job in the queue, since back() on an empty list is undefined. Call it
    // only after an export was accepted.
    const ExportQueue::Job& lastJob() const { return state->exportQueue().jobs().back(); }

    Uuid clipID;
};

TEST_F(AppStateOperations, ExportWithoutABodyWritesAnH264MovieIntoExports)
{
    const std::filesystem::path folder = openWithMovie("Demo");
    const RawHttpReply reply = post("/project/export");
    ASSERT_EQ(reply.status, 200) << reply.body;
    // The default name is the project's name, then "-export", then the container's extension:
    // "Demo" as mp4 gives Demo-export.mp4.
    const std::filesystem::path movie = folder / "exports" / "Demo-export.mp4";
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"outputPath", movie.string()}}));
    ASSERT_EQ(state->exportQueue().jobs().size(), 1u);
    const ExportConfiguration& configuration = lastJob().configuration;
    EXPECT_EQ(configuration.preset, Preset::web1080());
    EXPECT_EQ(configuration.codec, Codec::h264);
    EXPECT_EQ(configuration.container, Container::mp4);
    EXPECT_TRUE(configuration.includeAudio);
    EXPECT_EQ(configuration.outputPath, movie);

    // The reply came when the job was queued, so the movie may not exist yet. The wait allows
    // three minutes for a slow encoder.
    ASSERT_TRUE(waitUntil([&] { return lastJob().state.isFinished(); }, std::chrono::minutes(3)));
    // Finished alone does not tell success, so the kind of ending is checked before the file is
    // opened.
    ASSERT_TRUE(std::holds_alternative<ExportQueue::JobState::Completed>(lastJob().state.value));
    // The codec is read back from the written file; the configuration checked above only says what
    // was asked for.
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    ASSERT_FALSE(probed->streams.empty());
    EXPECT_EQ(probed->streams.front().codecName, "h264");
    EXPECT_EQ(get(port, "/project/export/status").json(),
              (json{{"pendingCount", 0}, {"activeCount", 0}, {"completedCount", 1}, {"failedCount", 0}}));
}

TEST_F(AppStateOperations, ExportNamesMapByExactAlias)
{
    const std::filesystem::path folder = openWithMovie("Alias");
    struct Case { const char* body; Preset preset; Codec codec; Container container; const char* extension; bool audio; };
    // Names match by exact spelling, and one that does not match falls back without an error.
    // "Square" with a capital gives web1080 where "square" gives socialSquare, and "H265" gives
    // h264 where "h265" gives hevc. The container follows from the other choices: ProRes goes into
    // mov, while the gif preset forces a gif without audio even though hevc was asked for.
    const Case cases[] = {
        {R"({"preset": "vertical", "codec": "ProRes"})", Preset::socialVertical(), Codec::prores, Container::mov, "mov", true},
        {R"({"preset": "gif", "codec": "hevc"})", Preset::gif(), Codec::hevc, Container::gif, "gif", false},
        {R"({"preset": "Square", "codec": "h265"})", Preset::web1080(), Codec::hevc, Container::mp4, "mp4", true},
        {R"({"preset": "square", "codec": "H265"})", Preset::socialSquare(), Codec::h264, Container::mp4, "mp4", true},
        {R"({"preset": "4K", "codec": "H.264"})", Preset::web4K(), Codec::h264, Container::mp4, "mp4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const RawHttpReply reply = post("/project/export", c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        const ExportConfiguration& configuration = lastJob().configuration;
        EXPECT_EQ(configuration.preset, c.preset);
        EXPECT_EQ(configuration.codec, c.codec);
        EXPECT_EQ(configuration.container, c.container);
        EXPECT_EQ(configuration.includeAudio, c.audio);
        // The last three cases all expect Alias-export.mp4: a name that an earlier job already has
        // gets no number added.
        EXPECT_EQ(configuration.outputPath, folder / "exports" / (std::string("Alias-export.") + c.extension));
    }
    // None of these jobs is waited for, so they are stopped here and do not go on encoding after
    // the test.
    state->exportQueue().cancelAll();
}

TEST_F(AppStateOperations, ExportWithoutAPresetTakesTheProjectsCanvas)
{
    // The custom rates scale with the pixel count. 1280 x 720 is 921,600 pixels against 2,073,600
    // for web1080, a factor of 4/9, and 5,333,333 is 4/9 of 12,000,000. 800 x 600 is 480,000
    // pixels, which gives 2,777,777.8 and is rounded up to 2,777,778.
    const struct {
        Size canvas;
        Preset preset;
    } cases[] = {
        {Size{1920, 1080}, Preset::web1080()},
        {Size{3840, 2160}, Preset::web4K()},
        {Size{1080, 1080}, Preset::socialSquare()},
        {Size{1080, 1920}, Preset::socialVertical()},
        // No preset of that size: the size itself, at the project's rate, web1080's bits per pixel.
        {Size{1280, 720}, Preset::custom(1280, 720, 60, 5'333'333)},
        {Size{800, 600}, Preset::custom(800, 600, 60, 2'777'778)},
    };
    // Numbers the projects so that each case gets a bundle of its own name.
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canvas.width);
        openWithMovie("Canvas" + std::to_string(++made), c.canvas);
        ASSERT_EQ(post("/project/export").status, 200);
        EXPECT_EQ(lastJob().configuration.preset, c.preset);
        EXPECT_EQ(lastJob().configuration.container, Container::mp4);
        // A named preset still wins.
        ASSERT_EQ(post("/project/export", R"({"preset": "gif"})").status, 200);
        // This is the round's second job; the canvas no longer counts once the body names a
        // preset.
        EXPECT_EQ(lastJob().configuration.preset, Preset::gif());
        // Clears the round's two jobs before the next project is opened.
        state->exportQueue().cancelAll();
    }
}

TEST_F(AppStateOperations, ExportRefusesWhatWouldLoseWork)
{
    state->openProject(makeBundle("Empty"));
    const RawHttpReply empty = post("/project/export");
    EXPECT_EQ(empty.status, 400);
    EXPECT_EQ(empty.json(), (json{{"error", "Project has no clips to export"}}));
    // The refusal has to come before anything is queued, not as a job that fails later.
    EXPECT_TRUE(state->exportQueue().jobs().empty());

    const std::filesystem::path folder = openWithMovie("Keep");
    // Lies outside the project's exports folder, where an existing file is not the app's to
    // replace.
    const std::filesystem::path mine = dir.path() / "mine.mp4";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // request is sent.
    std::ofstream(mine) << "a file of the user's";
    // The path is pasted into the JSON unescaped, which works only while it holds no quote or
    // backslash.
    const RawHttpReply refused = post("/project/export", R"({"outputPath": ")" + mine.string() + R"("})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json(), (json{{"error", "Output file already exists: " + mine.string()}}));
    EXPECT_TRUE(state->exportQueue().jobs().empty());
    std::ifstream kept(mine);
    // Compares the whole content, since an output opened for writing before the check would
    // already have emptied the file.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a file of the user's");

    // Inside the project's exports a file is replaced as before.
    std::filesystem::create_directories(folder / "exports");
    std::ofstream(folder / "exports" / "again.mp4") << "old";
    const std::string again = (folder / "exports" / "again.mp4").string();
    EXPECT_EQ(post("/project/export", R"({"outputPath": ")" + again + R"("})").json()["outputPath"], again);
    state->exportQueue().cancelAll();
}

TEST_F(AppStateOperations, ASlashInTheProjectNameStaysInsideExports)
{
    // Used as it stands, this name would lead to a file "b-export.mp4" in a folder "a" below
    // exports.
    Project project = sampleProject("a/b");
    project.timeline.add(sampleClip("one", 0, 0, 1));
    state->openProject(makeBundle("slashed", project));
    // An outputPath that is not a string counts as absent: the reply is still 200 and the default
    // name is used.
    const RawHttpReply reply = post("/project/export", R"({"outputPath": 7})");
    ASSERT_EQ(reply.status, 200);
    // The slash turns into a hyphen. The name comes from the project and not from the bundle,
    // which is called "slashed" here.
    const std::filesystem::path expected = state->currentBundle()->exportDirectory() / "a-b-export.mp4";
    EXPECT_EQ(reply.json()["outputPath"], expected.string());
    state->exportQueue().cancelAll();
}

TEST_F(AppStateOperations, AutoZoomFailsAsTheEngineDoesAndKeepsTheTrack)
{
    const std::filesystem::path folder = openWithMovie("Zooms");
    const std::string path = "/project/clip/" + clipID.uuidString() + "/auto-zoom";
    ASSERT_EQ(clip().zoomTrack.count(), 1u);

    // Edits the project that is already open, so the next request sees the event path without
    // reopening it.
    state->currentBundle()->update([&](Project& project) { project.timeline.clips[0].sourceEventsPath = "media/events.json"; });
    std::ofstream(folder / "media/events.json") << "{ not json";
    const RawHttpReply damaged = post(path);
    EXPECT_EQ(damaged.status, 400);
    // value() gives the empty string when there is no "error" key, so this one check catches a
    // missing message as well as an empty one.
    EXPECT_FALSE(damaged.json().value("error", "").empty());
    EXPECT_EQ(clip().zoomTrack.count(), 1u) << "the zoom track stays";

    // Without an event track the engine finds nothing, and nothing found never wipes the
    // keyframes the clip has.
    state->currentBundle()->update([&](Project& project) { project.timeline.clips[0].sourceEventsPath.reset(); });
    const RawHttpReply none = post(path);
    EXPECT_EQ(none.status, 200);
    EXPECT_EQ(none.json(), (json{{"ok", true}, {"keyframeCount", 0}}));
    EXPECT_EQ(clip().zoomTrack.count(), 1u);

    // A fresh random id is in no project, and the error has to repeat it so that the caller can
    // tell which clip was meant.
    const Uuid missing = Uuid::random();
    EXPECT_EQ(post("/project/clip/" + missing.uuidString() + "/auto-zoom").json(),
              (json{{"error", "Clip not found: " + missing.uuidString()}}));
}

TEST_F(AppStateOperations, AutoZoomTurnsRecordedClicksIntoTheZoomTrack)
{
    Project project = sampleProject("Clicks");
    // Ten seconds long, which puts the click at second 5 halfway through.
    Clip clicked = sampleClip("clicked", 0, 0, 10);
    clicked.sourceEventsPath = "media/events.json";
    // Level 2 shows half the frame's width and height, so the expected window measures 0.5 by 0.5.
    clicked.autoZoom.zoomLevel = 2;
    clicked.autoZoom.composition = AutoZoomConfig::CompositionStyle::centerOnCursor;
    clipID = clicked.id;
    project.timeline.add(clicked);
    const std::filesystem::path folder = makeBundle("Clicks", project);
    std::filesystem::create_directories(folder / "media");
    // One click in the middle of the frame's top-left quarter, halfway through.
    const EventTrack events{{InputEvent::LeftMouseDown{{5}, 480, 270}}};
    ASSERT_TRUE(events.writeAtomically(folder / "media/events.json"));
    state->openProject(folder);

    const std::string path = "/project/clip/" + clipID.uuidString() + "/auto-zoom";
    const RawHttpReply reply = post(path);
    ASSERT_EQ(reply.status, 200) << reply.body;
    // A copy, because it is compared again at the end, after a failing request that must not have
    // touched the clip's track.
    const ZoomTrack generated = clip().zoomTrack;
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"keyframeCount", generated.count()}}));
    // At least the full frame at the start, the zoomed window and the full frame again at the end.
    ASSERT_GE(generated.count(), 3u);
    EXPECT_EQ(generated.keyframes().front().time, ProjectTime{0});
    EXPECT_EQ(generated.keyframes().front().value, NormalizedRect::unit);
    EXPECT_EQ(generated.keyframes().back().value, NormalizedRect::unit);
    // The click at (480, 270) is at a quarter of the frame each way. A window of 0.5 centred on
    // 0.25 runs from 0 to 0.5, so it fits the top-left corner without being shifted.
    const auto zoomedIn = std::find_if(generated.keyframes().begin(), generated.keyframes().end(), [](const auto& k) {
        return k.value == NormalizedRect{0, 0, 0.5, 0.5};
    });
    ASSERT_NE(zoomedIn, generated.keyframes().end()) << "half the frame, around the click";
    // The zoom has to be there by the time of the click, not start with it.
    EXPECT_LE(zoomedIn->time.seconds, 5.0);

    // Well-formed JSON this time, but with an event that the engine cannot read.
    std::ofstream(folder / "media/events.json") << R"({"events": [{"pinch": {}}]})";
    // Running the engine directly on the same sources gives the expected message, so the reply is
    // held to the engine's own words and not to a copy of them.
    const Result<ZoomTrack, AutoZoomError> expected = AutoZoomEngine::generateNow(AutoZoomSources::of(clip(), folder));
    ASSERT_FALSE(expected);
    const RawHttpReply damaged = post(path);
    EXPECT_EQ(damaged.status, 400);
    EXPECT_EQ(damaged.json(), (json{{"error", expected.error().message()}}));
    EXPECT_EQ(clip().zoomTrack, generated) << "the zoom track stays";
}

TEST_F(AppStateOperations, CaptionsAreTranscribedFromTheClipsSpokenAudio)
{
    const std::filesystem::path folder = openWithMovie("Spoken");
    // Lower case and without punctuation, because it is compared word by word with the lowered
    // transcript.
    const std::string sentence = "please open the file and start recording now";
    ASSERT_TRUE(writeSpokenWav(sentence, folder / "media/voice.wav"));
    // The movie has no sound: the audio track is what is heard.
    state->currentBundle()->update([&](Project& project) { project.timeline.clips[0].sourceAudioPath = "media/voice.wav"; });

    const RawHttpReply reply = post("/project/clip/" + clipID.uuidString() + "/captions");
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_TRUE(clip().captions);
    const std::vector<Caption>& captions = clip().captions->captions;
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"captionCount", captions.size()}}));
    ASSERT_FALSE(captions.empty());
    // Captions are joined with a space, or the last word of one and the first of the next would
    // count as a single wrong word.
    std::string recognised;
    for (const Caption& caption : captions)
        recognised += (recognised.empty() ? "" : " ") + caption.text;
    std::transform(recognised.begin(), recognised.end(), recognised.begin(), ::tolower);
    // The sentence has eight words, so a rate of 0.25 allows two of them to be wrong.
    EXPECT_LE(wordErrorRate(sentence, recognised), 0.25) << recognised;
}

TEST_F(AppStateOperations, AnalysesNameTheMissingSource)
{
    Project project = sampleProject("Sources");
    Clip silent = sampleClip("silent", 0, 0, 1);
    silent.sourceVideoPath.clear();
    // An audio path that is set but empty has to count as no audio, just like one that is not set.
    silent.sourceAudioPath = "";
    project.timeline.add(silent);
    state->openProject(makeBundle("Sources", project));
    const std::string base = "/project/clip/" + silent.id.uuidString();
    EXPECT_EQ(post(base + "/captions").json(), (json{{"error", "Clip has no audio source"}}));
    EXPECT_EQ(post(base + "/remove-silences").json(), (json{{"error", "Clip has no audio source"}}));
    EXPECT_EQ(post(base + "/auto-recompose").json(), (json{{"error", "Clip has no video source"}}));
}

TEST_F(AppStateOperations, RecompositionReplacesTheManualZoom)
{
    openWithMovie("Reframe");
    // The movie is plain red and offers nothing to follow, yet the track must still get a window.
    const RawHttpReply reply = post("/project/clip/" + clipID.uuidString() + "/auto-recompose",
                                 R"({"targetAspect": "9:16", "strategy": "FaceTracking"})");
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json()["keyframeCount"], static_cast<std::int64_t>(clip().zoomTrack.count()));
    ASSERT_FALSE(clip().zoomTrack.isEmpty());
    // 9:16 of a 16:9 frame: a window a third of the width, the full height.
    const NormalizedRect window = clip().zoomTrack.keyframes().front().value;
    // 9:16 is 0.5625 and the source's height over its width is 90/160, also 0.5625; their product
    // is 0.3164. The manual keyframe, 0.5 wide and 0.5 high, would fail both checks if it were
    // still first.
    EXPECT_NEAR(window.width, 0.5625 * 90.0 / 160.0, 1e-6);
    EXPECT_NEAR(window.height, 1.0, 1e-6);
}

TEST_F(AppStateOperations, AnAPIStartOnlyGoesAheadWhenARecordingCould)
{
    const RawHttpReply reply = post("/recording/start", R"({"outputDir": "~/Takes", "microphone": true})");
    EXPECT_EQ(reply.status, 400) << "the fixture discovers no sources";
    EXPECT_EQ(reply.json(), (json{{"error", "No capture sources available"}}));
    // The folder from the refused request is kept, with "~" replaced by the home folder.
    EXPECT_EQ(state->recordingsRootDirectory(), QDir::homePath().toStdString() + "/Takes");

    CaptureSource display;
    display.id = "display-1";
    display.title = "Screen";
    // With a source present and selected, the lack of sources no longer explains a refusal.
    state->setAvailableSources({display});
    state->setSelectedSourceID("display-1");
    // The port is called directly, so what stops the start is its own check and not the route's.
    AutomationPort* app = state->automationPort().get();
    ASSERT_NE(app, nullptr);
    app->apiBeginCaptureNoCountdown();   // screen recording is not granted
    EXPECT_FALSE(state->recording().isRecording());
    EXPECT_FALSE(app->isCaptureStartingOrStopping());
    EXPECT_EQ(state->currentBundle(), nullptr) << "no project is made for a start that does not go ahead";

    // The first status is screen recording. Once it is granted, only the running export set on the
    // next line stands in the way.
    state->setPermissions(PermissionsState{PermissionsState::Status::granted});
    state->setIsExporting(true);
    app->apiBeginCaptureNoCountdown();
    EXPECT_FALSE(state->recording().isRecording());
    EXPECT_EQ(state->currentBundle(), nullptr);

    // The sources route lists what discovery gives now: nothing here.
    EXPECT_EQ(get(port, "/sources").json(), (json{{"sources", json::array()}}));
    // The display set by hand above is gone: the route stores what it discovered as well as
    // listing it.
    EXPECT_TRUE(state->availableSources().empty());
}

} // namespace
