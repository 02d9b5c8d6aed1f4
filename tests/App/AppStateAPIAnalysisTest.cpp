/*
 * Drives the clip analysis routes of the local HTTP API against engines that finish only when a
 * test says so. A request starts a run, the run records its arguments and stays open, the test
 * changes the project or ends the run, and then the reply, the clip and sometimes the saved bundle
 * are checked. HeldEngines keeps the open runs, AnalysisOperations opens a project with two clips
 * over them, and analyse performs the whole exchange. SilenceRemovalOperations adds a sped-up clip
 * and fixed regions for the tests that cut.
 */
#include "TestSupport/ApiFixture.h"

#include "App/AnalysisEngines.h"
#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/FakeCaptionGenerator.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using Regions = std::vector<SilenceDetector::SilentRegion>;
using Strategy = AutoRecompose::Strategy;

// Engines whose runs stay open until the test ends them, each remembering what it was asked.
struct HeldEngines {
    // A first-in, first-out queue of unfinished runs of one engine. The promises are kept here
    // because destroying an unfinished QPromise cancels its future.
    template <class T>
    struct Runs {
        std::vector<std::shared_ptr<QPromise<T>>> open;
        QFuture<T> start()
        {
            auto promise = std::make_shared<QPromise<T>>();
            promise->start();
            open.push_back(promise);
            return promise->future();
        }
        // Ends the oldest open run with `value`.
        void finish(T value)
        {
            // The assertion leaves only this function; the calling test goes on with a recorded
            // failure.
            ASSERT_FALSE(open.empty());
            // The run leaves the queue before it is finished, because continuations of the future
            // may run inside finish() and should find it gone. The local pointer keeps the promise
            // alive meanwhile.
            const std::shared_ptr<QPromise<T>> promise = open.front();
            open.erase(open.begin());
            promise->addResult(std::move(value));
            promise->finish();
        }
    };
    Runs<Result<ZoomTrack, AutoZoomError>> zooms;
    // Captions come from the environment's generator, answered here in the order asked.
    FakeCaptionGenerator captionRuns;
    // Index of the next caption run to end. Answers and failures both advance it, so the first
    // call uses run 0, the second run 1, whichever way each ended.
    std::size_t captionsAnswered = 0;
    void finishCaptions(CaptionsTrack track) { captionRuns.answer(captionsAnswered++, std::move(track)); }
    void failCaptions(std::string message) { captionRuns.fail(captionsAnswered++, std::move(message)); }
    Runs<Result<Regions, AudioAnalysisError>> detections;
    Runs<Result<ZoomTrack, VideoAnalysisError>> recompositions;

    // Caption runs are counted as calls minus answers: three calls with two answered leave one
    // open. A run that ends because it was asked to stop does not advance captionsAnswered, so it
    // still counts as open here.
    std::size_t openRuns() const
    {
        return zooms.open.size() + (captionRuns.callCount() - captionsAnswered) + detections.open.size() +
               recompositions.open.size();
    }

    // What the latest run of each engine was asked.
    Uuid zoomedClip;
    std::filesystem::path zoomedBundle;
    // Overwritten by each detection, so a test must read it before starting another one.
    struct Detection { std::filesystem::path file; double threshold = 0, minDuration = 0; } detection;
    struct Recomposition {
        std::filesystem::path movie;
        double targetAspect = 0;
        // Empty when the run was given no cursor track.
        std::optional<CursorTrack> cursor;
        Size sourceSize;
        Strategy strategy = Strategy::followCursor;
    } recomposition;

    // Each callback stores its arguments before opening the run, so once openRuns has grown the
    // recorded values belong to that run. They capture this object, which must therefore outlive
    // the returned engines. Captions are not set here; they come in through the environment.
    AnalysisEngines engines()
    {
        AnalysisEngines engines;
        engines.generateAutoZoom = [this](const Clip& clip, const std::filesystem::path& bundle) {
            zoomedClip = clip.id;
            zoomedBundle = bundle;
            return zooms.start();
        };
        engines.detectSilences = [this](const SilenceDetector::HeardSound& sound, double threshold, double minDuration,
                                        bool) {
            detection = {sound.file, threshold, minDuration};
            return detections.start();
        };
        engines.recompose = [this](const std::filesystem::path& movie, double targetAspect,
                                   std::optional<CursorTrack> cursor, Size sourceSize, Strategy strategy) {
            recomposition = {movie, targetAspect, std::move(cursor), sourceSize, strategy};
            return recompositions.start();
        };
        return engines;
    }
};

// Keyframes at 0, 1, 2 and so on seconds, all with the same rectangle. Two calls with the same
// count give equal tracks, which lets a test build its expected clip with a second call.
ZoomTrack zoomTrack(std::size_t count)
{
    ZoomTrack track;
    for (std::size_t i = 0; i < count; ++i)
        track.insert({ProjectTime{static_cast<double>(i)}, NormalizedRect{0.1, 0.2, 0.5, 0.5}, EasingCurve::spring});
    return track;
}

// Captions of half a second starting at 0, 1, 2 and so on. Their ids are random, so two tracks of
// the same count differ in ids and can't be compared directly.
CaptionsTrack captions(std::size_t count)
{
    CaptionsTrack track{{}, CaptionsStyle::standard()};
    for (std::size_t i = 0; i < count; ++i)
        track.captions.push_back({Uuid::random(), ProjectTime{static_cast<double>(i)}, ProjectTime{0.5}, "word", {}});
    return track;
}

// Silences from i to i + 0.5 s: regions(4) gives 0 to 0.5, 1 to 1.5, 2 to 2.5 and 3 to 3.5, which
// all lie within the 4 s of source of the clip "one".
Regions regions(std::size_t count)
{
    Regions found;
    for (std::size_t i = 0; i < count; ++i)
        found.push_back({Uuid::random(), ProjectTime{static_cast<double>(i)}, ProjectTime{i + 0.5},
                         SilenceDetector::Silence{}});
    return found;
}

// The held engines come first, so that they exist before the root state is made over them.
struct AnalysisOperations : HeldEngines, ApiFixture {
    // The environment callback may use only what HeldEngines holds: folder, clipID and otherID are
    // constructed after both bases, so they don't exist yet while ApiFixture is being built.
    AnalysisOperations()
        : ApiFixture([this](AppEnvironment& environment) {
            environment.analyses = engines();
            // Forwards to the one generator in HeldEngines instead of handing over a copy, so that
            // calls are counted and answered in the same place.
            environment.generateCaptions = [this](std::filesystem::path media, std::stop_token stop,
                                                  std::function<void(double)> progress) {
                return captionRuns(std::move(media), std::move(stop), std::move(progress));
            };
        })
    {
        Project project = sampleProject("Held");
        Clip one = sampleClip("one", 0, 0, 4);
        // Relative to the bundle folder; the engines are expected to receive it joined to that
        // folder.
        one.sourceVideoPath = "media/one.mp4";
        one.sourceSize = Size{1280, 720};
        // A keyframe unlike those of zoomTrack(), so an untouched track can be told from a
        // replaced one.
        one.zoomTrack.insert({ProjectTime{0.5}, NormalizedRect{0.3, 0.3, 0.4, 0.4}, EasingCurve::spring});
        clipID = one.id;
        project.timeline.add(one);
        Clip other = sampleClip("other", 4, 0, 2);
        otherID = other.id;
        project.timeline.add(other);
        // The bundle is made with both clips in it before it is opened, so the tests start from a
        // project loaded in the usual way.
        folder = makeBundle("Held", project);
        state->openProject(folder);
    }

    // Edits the clip "one" in the open project. If it is no longer there, nothing is changed and
    // no failure is reported.
    void changeClip(const std::function<void(Clip&)>& change)
    {
        state->currentBundle()->update([&](Project& project) {
            for (Clip& clip : project.timeline.clips)
                if (clip.id == clipID)
                    change(clip);
        });
    }
    // Null when the open project has no such clip. Tests that compare across a run copy the clip,
    // since the project may change underneath.
    const Clip* clip(const Uuid& id) const { return state->currentBundle()->project().timeline.clip(id); }
    // Dereferences without a check, so call it only while the clip "one" is in the open project.
    const Clip& clip() const { return *clip(clipID); }
    std::string route(std::string_view name) const { return "/project/clip/" + clipID.uuidString() + "/" + std::string(name); }

    // Sends the request, lets `whileRunning` act once its engine run has started, then
    // answers what came once the run has ended.
    RawHttpReply analyse(std::string_view name, std::string_view body, const std::function<void()>& whileRunning)
    {
        // Taken before sending, so that only a new run satisfies the wait. With a zoom run already
        // held open, for instance, the wait is for a second run and not for the first.
        const std::size_t before = openRuns();
        RawClient client(port);
        std::string request = "POST " + route(name) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // A request without a body carries no length header, so the rows with an empty body also
        // cover that form.
        if (!body.empty())
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        client.send(request + "\r\n" + std::string(body));
        // A fatal assertion can't be used in a function that returns a value. On a timeout
        // whileRunning is still called, and finishing a run that never started then fails as well.
        EXPECT_TRUE(waitUntil([&] { return openRuns() > before; })) << "no engine run started";
        whileRunning();
        return parseReply(client.receiveAll());
    }

    std::filesystem::path folder;
    Uuid clipID;
    Uuid otherID;
};

// Runs the four routes in turn on the same clip, so what one row wrote must survive the next.
TEST_F(AnalysisOperations, EachAnalysisAnswersWhatItsEngineFoundAndWritesItIntoTheClip)
{
    struct Case {
        const char* route;
        const char* body;
        std::function<void()> finish;
        const char* key;
        std::int64_t count;
        std::function<void(Clip&)> written;   // none: the clip stays as it was
    };
    const Case cases[] = {
        {"auto-zoom", "", [&] { zooms.finish(zoomTrack(3)); }, "keyframeCount", 3,
         [](Clip& c) { c.zoomTrack = zoomTrack(3); }},
        {"captions", "", [&] { finishCaptions(captions(2)); }, "captionCount", 2,
         [](Clip& c) { c.captions = captions(2); }},
        {"remove-silences", R"({"dryRun": true})", [&] { detections.finish(regions(4)); }, "regionsRemoved", 4, {}},
        {"auto-recompose", "", [&] { recompositions.finish(zoomTrack(5)); }, "keyframeCount", 5,
         [](Clip& c) { c.zoomTrack = zoomTrack(5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Copied from the clip as it is now, not from the initial one: by the last row it already
        // holds the captions of the second.
        Clip expected = clip();
        const Clip otherBefore = *clip(otherID);
        const RawHttpReply reply = analyse(c.route, c.body, c.finish);
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {c.key, c.count}}));
        // The dry run has no change to apply, so there the clip must equal its earlier copy.
        if (c.written)
            c.written(expected);
        Clip got = clip();
        if (got.captions && expected.captions) // caption ids are fresh on every run
            for (std::size_t i = 0; i < got.captions->captions.size(); ++i)
                got.captions->captions[i].id = expected.captions->captions[i].id;
        EXPECT_EQ(got, expected);
        EXPECT_EQ(*clip(otherID), otherBefore);
    }
    // The engines keep the arguments of their latest run, so these can be checked after the loop.
    EXPECT_EQ(zoomedClip, clipID);
    EXPECT_EQ(zoomedBundle, folder);
    EXPECT_EQ(recomposition.movie, folder / "media/one.mp4");
    EXPECT_EQ(recomposition.sourceSize, (Size{1280, 720}));
}

// An empty audio path counts as none, so the first two rows both expect the movie. The path heard
// is checked for both users of sound, captions and silence detection.
TEST_F(AnalysisOperations, SoundIsTakenFromTheAudioTrackElseTheMovie)
{
    struct Case { std::optional<std::string> audioPath; std::filesystem::path heard; };
    const Case cases[] = {
        {std::nullopt, "media/one.mp4"},
        {"", "media/one.mp4"},
        {"media/voice.wav", "media/voice.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioPath.value_or("(none)"));
        changeClip([&](Clip& changed) { changed.sourceAudioPath = c.audioPath; });
        EXPECT_EQ(analyse("captions", "", [&] { finishCaptions(captions(1)); }).status, 200);
        // Caption runs are indexed from zero in the order asked, so the latest is the call count
        // minus one.
        EXPECT_EQ(captionRuns.media(captionRuns.callCount() - 1), folder / c.heard);
        // Finding nothing keeps the clip whole. A cut would replace it by pieces with other ids,
        // and clipID would no longer name a clip in the next row.
        EXPECT_EQ(analyse("remove-silences", "", [&] { detections.finish(regions(0)); }).status, 200);
        EXPECT_EQ(detection.file, folder / c.heard);
    }
}

TEST_F(AnalysisOperations, SilenceThresholdsAreDecibelsOfFullScale)
{
    // The linear value is 10 to the power of dB / 20: -20 gives 0.1, 0 gives 1 and -60.5 gives
    // about 0.000944. Without a threshold 0.01 is expected, which is -40 dB. The last row sends a
    // string instead of a number and gets that default too.
    struct Case { const char* body; double linear; };
    const Case cases[] = {
        {R"({"dryRun": true})", 0.01},
        {R"({"threshold": -20, "dryRun": true})", 0.1},
        {R"({"threshold": 0, "dryRun": true})", 1.0},
        {R"({"threshold": -60.5, "dryRun": true})", 0.0009440608762859235},
        {R"({"threshold": "-20", "dryRun": true})", 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The dry run matters here: two regions are found each time, and a real removal would cut
        // the clip before the next row.
        const RawHttpReply reply = analyse("remove-silences", c.body, [&] { detections.finish(regions(2)); });
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {"regionsRemoved", 2}}));
        // The conversion goes through a power, so a tiny rounding difference is allowed; the
        // default minimum duration is passed on as it is and compared exactly.
        EXPECT_NEAR(detection.threshold, c.linear, 1e-12);
        EXPECT_EQ(detection.minDuration, 0.3);
    }
}

// A strategy name in the wrong case is no error: the request succeeds and followCursor is used.
// Without a target aspect 0.5625 is expected, that is 9 / 16.
TEST_F(AnalysisOperations, RecompositionTakesTheStrategyByItsExactName)
{
    struct Case { const char* body; double aspect; Strategy strategy; };
    const Case cases[] = {
        {"", 0.5625, Strategy::followCursor},
        {R"({"strategy": "faceTracking"})", 0.5625, Strategy::faceTracking},
        {R"({"strategy": "FaceTracking"})", 0.5625, Strategy::followCursor},
        {R"({"strategy": "centerWeighted", "targetAspect": 1})", 1, Strategy::centerWeighted},
        {R"({"strategy": "centerweighted", "targetAspect": "9:16"})", 0.5625, Strategy::followCursor},
        {R"({"strategy": "followCursor", "targetAspect": 1.7778})", 1.7778, Strategy::followCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(analyse("auto-recompose", c.body, [&] { recompositions.finish(zoomTrack(1)); }).status, 200);
        // Exact comparison works: 0.5625 and 1 have exact binary forms, and 1.7778 is rounded the
        // same way in the request and in the table.
        EXPECT_EQ(recomposition.targetAspect, c.aspect);
        EXPECT_EQ(recomposition.strategy, c.strategy);
    }
}

// A cursor track is optional input. When it is damaged, missing, unset or named by a path that
// leads out of the bundle, recomposition still runs and answers 200, only without a cursor.
TEST_F(AnalysisOperations, RecompositionFollowsTheCursorTrackWhenItCanBeRead)
{
    std::filesystem::create_directories(folder / "media");
    const CursorTrack cursor{{CursorSample{{0}, 100, 200, 0}, CursorSample{{1}, 300, 400, 0}}};
    ASSERT_TRUE(cursor.writeAtomically(folder / "media/cursor.json"));
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // any request reads it.
    std::ofstream(folder / "media/damaged.json") << "{ not json";
    struct Case { std::optional<std::string> path; std::optional<std::vector<CursorSample>> passed; };
    const Case cases[] = {
        {"media/cursor.json", cursor.samples},
        {"media/damaged.json", std::nullopt},
        {"media/missing.json", std::nullopt},
        {"../../cursor.json", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("(none)"));
        changeClip([&](Clip& changed) { changed.sourceCursorPath = c.path; });
        EXPECT_EQ(analyse("auto-recompose", "", [&] { recompositions.finish(zoomTrack(1)); }).status, 200);
        // Fatal, because the samples are read through the optional just below.
        ASSERT_EQ(recomposition.cursor.has_value(), c.passed.has_value());
        if (c.passed) {
            EXPECT_EQ(recomposition.cursor->samples, *c.passed);
        }
    }
}

// Captions, zoom and recomposition answer 200 with what the engine found even when there is no
// clip left to write to. Silence removal is not among the rows, since it refuses a clip that has
// gone with 400.
TEST_F(AnalysisOperations, AClipDeletedDuringTheRunGetsNothingAndTheAnswerStillComes)
{
    struct Case { const char* route; std::function<void()> finish; const char* key; std::int64_t count; };
    const Case cases[] = {
        {"captions", [&] { finishCaptions(captions(3)); }, "captionCount", 3},
        {"auto-zoom", [&] { zooms.finish(zoomTrack(2)); }, "keyframeCount", 2},
        {"auto-recompose", [&] { recompositions.finish(zoomTrack(4)); }, "keyframeCount", 4},
    };
    const Project before = state->currentBundle()->project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Brings back the clip that the previous row deleted; without it the route would have no
        // clip to analyse.
        state->currentBundle()->update([&](Project& project) { project = before; });
        // The deletion has to come before the run ends, so that the result arrives for a clip that
        // no longer exists.
        const RawHttpReply reply = analyse(c.route, "", [&] {
            state->currentBundle()->update([&](Project& project) {
                std::erase_if(project.timeline.clips, [&](const Clip& gone) { return gone.id == clipID; });
            });
            c.finish();
        });
        ASSERT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {c.key, c.count}}));
        const std::vector<Clip>& clips = state->currentBundle()->project().timeline.clips;
        ASSERT_EQ(clips.size(), 1u) << "nothing was added back";
        EXPECT_EQ(clips.front(), *before.timeline.clip(otherID));
    }
}

// Two runs are open when the project is switched: the caption run is asked to stop and ends empty,
// while the zoom run goes on and still answers its count.
TEST_F(AnalysisOperations, AProjectClosedDuringARunIsNotWrittenAndItsCaptionsStop)
{
    // A copy, because the clip leaves the open project with the switch below.
    const Clip before = clip();
    // Sent by hand because analyse waits for its reply, and this request must stay unanswered
    // while the captions one runs.
    RawClient zooming(port);
    zooming.send("POST " + route("auto-zoom") + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Ensures the zoom run is already open, so that analyse below counts it as old and waits for
    // the caption run.
    ASSERT_TRUE(waitUntil([&] { return !zooms.open.empty(); }));
    const std::filesystem::path next = makeBundle("Next");
    // Closing the project stops the transcription, which ends with nothing.
    const RawHttpReply reply = analyse("captions", "", [&] {
        state->openProject(next);
        ASSERT_EQ(state->currentBundle()->folder(), next);
    });
    EXPECT_TRUE(captionRuns.stopRequested(0));
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"captionCount", 0}}));

    // Ended only now, after the switch, so its result belongs to a project that is no longer open.
    zooms.finish(zoomTrack(3));
    EXPECT_EQ(parseReply(zooming.receiveAll()).json(), (json{{"ok", true}, {"keyframeCount", 3}}));
    EXPECT_TRUE(state->currentBundle()->project().timeline.clips.empty()) << "the current project is not touched";
    // The state holds only the new project, so the closed one is loaded again from its folder to
    // see what was saved.
    const auto saved = ProjectBundle::load(folder, bundleClock.clock());
    ASSERT_TRUE(saved) << saved.error().description();
    ASSERT_NE((*saved)->project().timeline.clip(clipID), nullptr);
    EXPECT_EQ(*(*saved)->project().timeline.clip(clipID), before) << "the closed project is not written";
}

// Whichever engine fails, the reply is 400 with a single error member holding the engine's own
// text.
TEST_F(AnalysisOperations, EngineErrorsAnswer400WithTheirTextAndChangeNothing)
{
    const AutoZoomError zoomError{AutoZoomError::Code::invalidZoomLevel, ""};
    const std::string whisperError = "no model for de_DE";
    const AudioAnalysisError audioError{AudioAnalysisError::Code::noAudioTrack, "media/one.mp4"};
    const VideoAnalysisError videoError{VideoAnalysisError::Code::unreadable, "moov atom not found"};
    struct Case { const char* route; std::function<void()> finish; std::string message; };
    // The expected texts come from the error objects themselves, so this checks that the route
    // passes them on, not how they are worded. Caption errors are plain strings already.
    const Case cases[] = {
        {"auto-zoom", [&] { zooms.finish(fail(zoomError)); }, zoomError.message()},
        {"captions", [&] { failCaptions(whisperError); }, whisperError},
        {"remove-silences", [&] { detections.finish(fail(audioError)); }, audioError.message()},
        {"auto-recompose", [&] { recompositions.finish(fail(videoError)); }, videoError.message()},
    };
    const Project before = state->currentBundle()->project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Guards the table: with an empty text the comparison below would accept a reply that
        // explains nothing.
        ASSERT_FALSE(c.message.empty());
        const RawHttpReply reply = analyse(c.route, "", c.finish);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), (json{{"error", c.message}}));
        EXPECT_EQ(state->currentBundle()->project().timeline.clips, before.timeline.clips);
    }
}

// The clip "one" (source 0 to 4 s at speed 2: 2 s on the timeline) with a silence and a
// filler word inside it and a silence beyond its out point; "other" follows it on its row
// from 4 s.
struct SilenceRemovalOperations : AnalysisOperations {
    // Runs after the base constructor has opened the project, so the speed is changed in the open
    // project.
    SilenceRemovalOperations() { changeClip([](Clip& changed) { changed.speed = 2; }); }

    // Times are in source seconds, not timeline seconds. The first two lie inside the clip's 0 to
    // 4 s; the third starts at 5, past the out point, and must be neither cut nor counted.
    static Regions found()
    {
        return {{Uuid::random(), ProjectTime{1.0}, ProjectTime{1.5}, SilenceDetector::Silence{}},
                {Uuid::random(), ProjectTime{2.5}, ProjectTime{3.0}, SilenceDetector::FillerWord{"um"}},
                {Uuid::random(), ProjectTime{5.0}, ProjectTime{6.0}, SilenceDetector::Silence{}}};
    }
};

TEST_F(SilenceRemovalOperations, CutsTheRegionsAsOneUndoStepAndSaysWhatWent)
{
    // A copy, needed at the end to compare with the state after undo.
    const std::vector<Clip> before = state->currentBundle()->project().timeline.clips;
    const int steps = state->undoStack().count();
    // Cut at the regions' own edges; the margin beside a silence has tests of its own.
    const RawHttpReply reply = analyse("remove-silences", R"({"margin": 0})", [&] { detections.finish(found()); });
    ASSERT_EQ(reply.status, 200) << reply.body;

    const std::vector<Clip>& clips = state->currentBundle()->project().timeline.clips;
    EXPECT_EQ(clip(clipID), nullptr) << "the pieces take the clip's place";
    ASSERT_EQ(clips.size(), 4u);
    Clip closedUp = before[1];
    // One second of source is cut, 0.5 s per region. At speed 2 that is 0.5 s of timeline, so
    // "other" moves from 4 to 3.5.
    closedUp.timelineStart = ProjectTime{3.5};
    EXPECT_EQ(clips.front(), closedUp) << "with ripple on, the later clip of the row moves up by what was cut";
    // In and out are source seconds, start is timeline seconds. Each piece has 1 s of source and
    // so lasts 0.5 s, which puts the starts at 0, 0.5 and 1 and the end at 1.5.
    const struct { double in, out, start; } pieces[] = {{0, 1, 0}, {1.5, 2.5, 0.5}, {3, 4, 1}};
    json ids = json::array();
    // The pieces follow "other" in the list, hence the offset of one. Their ids are gathered in
    // this order because the reply must list them in it.
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        const Clip& piece = clips[i + 1];
        EXPECT_EQ(piece.sourceIn.seconds, pieces[i].in) << i;
        EXPECT_EQ(piece.sourceOut.seconds, pieces[i].out) << i;
        EXPECT_EQ(piece.timelineStart.seconds, pieces[i].start) << i;
        ids.push_back(piece.id.uuidString());
    }
    EXPECT_EQ(reply.json(), (json{{"ok", true},
                                  {"regionsRemoved", 2},
                                  {"secondsRemoved", 0.5},
                                  {"duration", 1.5},
                                  {"clipIds", ids}}));
    // The total is taken from a second route as well, so the duration in the reply and the clip
    // list must agree. Every clip but "other" is a piece: three times 0.5 s.
    const json listed = sendRequest(port, "GET /project/clips HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").json();
    double listedDuration = 0;
    for (const json& summary : listed["clips"])
        if (summary["id"] != before[1].id.uuidString())
            listedDuration += summary["duration"].get<double>();
    EXPECT_DOUBLE_EQ(listedDuration, 1.5) << "the clip's length as the clip list gives it";

    ASSERT_EQ(state->undoStack().count(), steps + 1) << "one step";
    EXPECT_EQ(state->undoStack().undoText(), "Remove Silences");
    // A single undo must bring back the original clip with its id and also the old start of
    // "other".
    state->undoStack().undo();
    EXPECT_EQ(state->currentBundle()->project().timeline.clips, before);
}

TEST_F(SilenceRemovalOperations, ADryRunOnlyCountsAsBefore)
{
    const Project before = state->currentBundle()->project();
    const int steps = state->undoStack().count();
    for (const char* body : {R"({"dryRun": true})", R"({"dryRun": true, "threshold": -30})"}) {
        SCOPED_TRACE(body);
        const RawHttpReply reply = analyse("remove-silences", body, [&] { detections.finish(found()); });
        ASSERT_EQ(reply.status, 200) << reply.body;
        // Compared as text, which also settles that a dry run's reply has no seconds, duration or
        // clip ids.
        EXPECT_EQ(reply.body, R"({"ok":true,"regionsRemoved":2})") << "the silence past the out point is not counted";
        EXPECT_EQ(state->currentBundle()->project(), before);
        EXPECT_EQ(state->undoStack().count(), steps);
    }
}

// Without a cut the reply keeps its full form: the duration is 4 s of source at speed 2, so 2 s,
// and the only id is the clip's own. No undo step may appear, or the user would undo nothing.
TEST_F(SilenceRemovalOperations, NothingFoundInTheClipLeavesItAsItIs)
{
    const Project before = state->currentBundle()->project();
    const int steps = state->undoStack().count();
    const RawHttpReply reply = analyse("remove-silences", "", [&] { detections.finish(regions(0)); });
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.json(), (json{{"ok", true},
                                  {"regionsRemoved", 0},
                                  {"secondsRemoved", 0},
                                  {"duration", 2},
                                  {"clipIds", {clipID.uuidString()}}}));
    EXPECT_EQ(state->currentBundle()->project(), before);
    EXPECT_EQ(state->undoStack().count(), steps);
}

// A clip that is not in the open project, before the analysis or once it ends, is refused
// with the text of the other clip edits, and nothing changes.
TEST_F(SilenceRemovalOperations, AMissingClipIsRefusedAsTheOtherClipEditsRefuseIt)
{
    // The frame route serves as the reference, so both refusals must have the same status and
    // body.
    const std::string unknown = Uuid::random().uuidString();
    const RawHttpReply frame = post("/project/clip/" + unknown + "/frame", "{}");
    // Sent with post rather than analyse: the refusal has to come without an engine run, as no one
    // would end it here.
    const RawHttpReply removal = post("/project/clip/" + unknown + "/remove-silences");
    EXPECT_EQ(frame.status, 400);
    EXPECT_EQ(removal.status, frame.status);
    EXPECT_EQ(removal.json(), frame.json());
    EXPECT_EQ(removal.json(), (json{{"error", "Clip not found: " + unknown}}));

    const Project before = state->currentBundle()->project();
    const json gone{{"error", "Clip not found: " + clipID.uuidString()}};
    // Now the clip is there when the run starts and gone when it ends, so the clip has to be
    // looked up again before cutting.
    const RawHttpReply deleted = analyse("remove-silences", "", [&] {
        state->currentBundle()->update([&](Project& project) {
            std::erase_if(project.timeline.clips, [&](const Clip& clip) { return clip.id == clipID; });
        });
        detections.finish(found());
    });
    EXPECT_EQ(deleted.status, 400);
    EXPECT_EQ(deleted.json(), gone);
    ASSERT_EQ(state->currentBundle()->project().timeline.clips.size(), 1u);
    EXPECT_EQ(state->currentBundle()->project().timeline.clips.front(), *before.timeline.clip(otherID));

    // Puts the deleted clip back for the second case, where the project is replaced instead.
    state->currentBundle()->update([&](Project& project) { project = before; });
    const std::filesystem::path next = makeBundle("Next");
    const RawHttpReply closed = analyse("remove-silences", "", [&] {
        state->openProject(next);
        // Detection is ended by the test after the switch; the regions then belong to a clip of
        // the closed project, and the new one must stay empty.
        detections.finish(found());
    });
    EXPECT_EQ(closed.status, 400);
    EXPECT_EQ(closed.json(), gone);
    EXPECT_TRUE(state->currentBundle()->project().timeline.clips.empty());
    const auto saved = ProjectBundle::load(folder, bundleClock.clock());
    ASSERT_TRUE(saved) << saved.error().description();
    // The clips compared include the doubled speed set in the constructor, so that edit must have
    // reached the saved bundle too.
    EXPECT_EQ((*saved)->project().timeline.clips, before.timeline.clips) << "the project it started on is not cut";
}

// The track's lock is not consulted by the clip edits of the interface; silence removal
// is one of them.
TEST_F(SilenceRemovalOperations, AClipOnALockedTrackKeepsItsSilencesAndTheAnswerSaysWhy)
{
    // Locks every track, so the test needn't know which one holds the clip.
    state->currentBundle()->update([&](Project& project) {
        for (Timeline::Track& track : project.timeline.tracks)
            track.locked = true;
    });
    // The detection still has to start, since analyse waits for a run; the refusal shows in the
    // reply.
    const RawHttpReply removal = analyse("remove-silences", "", [&] { detections.finish(found()); });
    // A lock answers 409, unlike the 400 of a missing clip or a failed engine.
    EXPECT_EQ(removal.status, 409) << removal.body;
    EXPECT_NE(removal.body.find("is locked"), std::string::npos) << removal.body;
    // A removal would have replaced the clip by pieces with new ids, so finding the old id shows
    // it was not cut.
    EXPECT_NE(clip(clipID), nullptr);
}

} // namespace
