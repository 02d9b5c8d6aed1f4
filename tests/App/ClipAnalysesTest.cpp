/*
 * Runs the auto-zoom, captions and silence-removal analyses on a clip of an open project and
 * checks the outcome they report and what they leave in the clip, on the undo stack or in the
 * saved bundle. Auto-zoom and captions engines are held open: a test starts the analysis as a
 * future, may then cancel it, close the project or remove the clip, and only afterwards hands over
 * the answer. That fixed order of start, disturb and answer makes the late-answer cases repeatable
 * without real timing. Silence removal is different, as it runs to its end on a sound file made
 * with ffmpeg.
 */
#include "TestSupport/AppFixtures.h"
#include "App/ClipAnalyses.h"
#include "App/TaskFuture.h"
#include "TestSupport/WaitUntil.h"
#include "TestSupport/FakeCaptionGenerator.h"
#include "TestSupport/FfmpegTool.h"

#include <QPromise>

#include <gtest/gtest.h>

namespace {

// Puts one keyframe on each whole second from 0, so a count of 3 gives keyframes at 0, 1 and 2 s,
// and a count of 0 gives the empty track that stands for an engine finding nothing.
ZoomTrack clipAnalysesZoom(std::size_t count)
{
    ZoomTrack track;
    for (std::size_t i = 0; i < count; ++i)
        track.insert({ProjectTime{static_cast<double>(i)}, NormalizedRect{0.1, 0.2, 0.5, 0.5}, EasingCurve::spring});
    return track;
}

// Captions get random ids, so two calls with the same count still give different lists; a test
// that compares captions has to keep the very track it answered with.
CaptionsTrack clipAnalysesCaptions(std::size_t count, CaptionsStyle style = CaptionsStyle::standard())
{
    CaptionsTrack track{{}, style};
    for (std::size_t i = 0; i < count; ++i)
        track.captions.push_back({Uuid::random(), ProjectTime{static_cast<double>(i)}, ProjectTime{0.5}, "word", {}});
    return track;
}

// A root state over one open project whose clip has zoom keyframes and captions of its own
// style; the auto-zoom engine and the captions generator stay open until the test answers.
class ClipAnalysesTest : public ::testing::Test, protected AppFixture {
protected:
    ClipAnalysesTest()
    {
        Project project = sampleProject("Analysed");
        Clip clip = sampleClip("one", 0, 0, 4);
        clip.sourceVideoPath = "media/one.mp4";
        clip.zoomTrack = clipAnalysesZoom(1);
        clip.captions = clipAnalysesCaptions(2, ownStyle());
        clipID = clip.id;
        project.timeline.add(clip);
        // Copied once the clip is in the timeline, so bundles made from it later hold a clip with
        // the same id and content.
        original = project;
        folder = makeBundle("Analysed", project);
        state.openProject(folder);
        // A copy taken from the opened project, not the local clip: later comparisons then start
        // from what opening the bundle gave, and edits to the live clip cannot reach it.
        before = *state.currentBundle()->project().timeline.clip(clipID);
    }

    // Has to differ from the standard style, which generated answers carry by default; otherwise
    // the check that a clip keeps its style could not tell the two apart.
    static CaptionsStyle ownStyle()
    {
        CaptionsStyle style = CaptionsStyle::standard();
        style.fontSize = 90;
        style.wordHighlight = false;
        return style;
    }

    AppEnvironment heldEnvironment()
    {
        AppEnvironment held = environment();
        held.analyses.generateAutoZoom = [this](const Clip&, const std::filesystem::path&) {
            // A fresh promise for each request, started but left unfinished, so the analysis stays
            // suspended on its future. A second request replaces the first promise, and answerZoom
            // then reaches the latest run alone.
            zoomRun = std::make_shared<QPromise<Result<ZoomTrack, AutoZoomError>>>();
            zoomRun->start();
            return zoomRun->future();
        };
        held.generateCaptions = [this](std::filesystem::path media, std::stop_token stop,
                                       std::function<void(double)> progress) {
            // Runs are addressed afterwards by their index in order of arrival, counted from 0.
            return captionRuns(std::move(media), std::move(stop), std::move(progress));
        };
        return held;
    }

    // Needs an auto-zoom run that has already asked for its engine, since the promise is null
    // before that. The result goes in before finish(), because a finished promise takes no more
    // results.
    void answerZoom(ZoomTrack track)
    {
        ASSERT_TRUE(zoomRun);
        zoomRun->addResult(Result<ZoomTrack, AutoZoomError>(std::move(track)));
        zoomRun->finish();
    }

    // Waits for the verb's end.
    static ClipAnalysis ended(const QFuture<ClipAnalysis>& running)
    {
        // result() blocks the thread on an unfinished future, so the wait has to come first.
        EXPECT_TRUE(waitUntil([&] { return running.isFinished(); }));
        return running.result();
    }

    // Looks the clip up afresh in whichever project is open now, and gives null once the clip is
    // removed. Call it again after an edit instead of keeping the pointer.
    const Clip* clip() const { return state.currentBundle()->project().timeline.clip(clipID); }

    std::shared_ptr<QPromise<Result<ZoomTrack, AutoZoomError>>> zoomRun;
    FakeCaptionGenerator captionRuns;
    // Member order matters: state is built from this environment, and its callbacks use zoomRun
    // and captionRuns. Declared in this order, state is destroyed before the engines it may call.
    AppEnvironment environmentValue = heldEnvironment();
    AppState state{environmentValue};
    std::filesystem::path folder;
    Uuid clipID;
    Project original;
    Clip before;
};

// Both analyses must treat an empty track as "nothing found" and not as a new value: the clip
// keeps its one keyframe and two captions, and no undo step appears.
TEST_F(ClipAnalysesTest, AnEmptyAnswerNeverWipesWhatTheClipHas)
{
    const int steps = state.undoStack().count();
    const QFuture<ClipAnalysis> zoom = futureOfTask(ClipAnalyses::autoZoom(state, state.currentBundle(), clipID));
    // Works straight after the start because the task runs up to its engine request before
    // futureOfTask returns.
    answerZoom(ZoomTrack{});
    const QFuture<ClipAnalysis> captions = futureOfTask(ClipAnalyses::captions(state, state.currentBundle(), clipID));
    captionRuns.answer(0, clipAnalysesCaptions(0));
    for (const QFuture<ClipAnalysis>* run : {&zoom, &captions}) {
        const ClipAnalysis analysis = ended(*run);
        EXPECT_EQ(analysis.outcome, ClipAnalysis::Outcome::nothingFound);
        EXPECT_EQ(analysis.found, 0u);
    }
    EXPECT_EQ(*clip(), before);
    EXPECT_EQ(state.undoStack().count(), steps);
}

TEST_F(ClipAnalysesTest, CaptionsReplaceTheListKeepTheStyleAndTellTheirProgress)
{
    std::vector<double> told;
    const QFuture<ClipAnalysis> running = futureOfTask(ClipAnalyses::captions(
        state, state.currentBundle(), clipID, [&](double fraction) { told.push_back(fraction); }));
    // The run is found by bundle and clip alone, which lets another part of the interface show
    // progress for a run it did not start.
    const std::shared_ptr<CaptionsRun> shown = ClipAnalyses::captionsRun(state.currentBundle().get(), clipID);
    ASSERT_NE(shown, nullptr) << "a door that did not start the run finds it";
    EXPECT_EQ(captionRuns.media(0), folder / "media/one.mp4");
    std::vector<double> seen;
    // Connected before any progress is sent, so that `seen` can be compared with the caller's own
    // list in full.
    QObject::connect(shown.get(), &CaptionsRun::progressed, [&](double fraction) { seen.push_back(fraction); });
    captionRuns.progress(0, 0.5);
    captionRuns.progress(0, 1.5);   // past the end: clamped
    EXPECT_EQ(told, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(seen, told);

    const CaptionsTrack answer = clipAnalysesCaptions(3);
    captionRuns.answer(0, answer);
    const ClipAnalysis analysis = ended(running);
    EXPECT_EQ(analysis.outcome, ClipAnalysis::Outcome::edited);
    // Counts the captions in the answer, 3, not the change from the 2 the clip had.
    EXPECT_EQ(analysis.found, 3u);
    ASSERT_TRUE(clip()->captions);
    EXPECT_EQ(clip()->captions->captions, answer.captions);
    // The answer came with the standard style, so only its list of captions was taken over.
    EXPECT_EQ(clip()->captions->style, ownStyle());
    EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Generate Captions"));
    EXPECT_EQ(ClipAnalyses::captionsRun(state.currentBundle().get(), clipID), nullptr);
    // One undo must bring back the whole clip, which shows that the replacement is a single step.
    state.undoStack().undo();
    EXPECT_EQ(*clip(), before);
}

TEST_F(ClipAnalysesTest, ACancelledCaptionsRunChangesNothingWhateverComesBack)
{
    struct Case {
        const char* name;
        std::function<void(std::stop_source&)> cancel;
    };
    // Both ways of cancelling must end alike. The second looks the run up at the moment it
    // cancels, since a run can be found only while it is going on.
    const Case cases[] = {
        {"the caller's stop", [](std::stop_source& stop) { stop.request_stop(); }},
        {"another door's cancel",
         [this](std::stop_source&) { ClipAnalyses::captionsRun(state.currentBundle().get(), clipID)->cancel(); }},
    };
    const int steps = state.undoStack().count();
    std::size_t call = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        const QFuture<ClipAnalysis> running =
            futureOfTask(ClipAnalyses::captions(state, state.currentBundle(), clipID, {}, stop.get_token()));
        c.cancel(stop);
        EXPECT_TRUE(captionRuns.stopRequested(call));
        EXPECT_EQ(ClipAnalyses::captionsRun(state.currentBundle().get(), clipID), nullptr) << "no door shows it any more";
        // The generator still delivers four captions after the stop, as a real one might when it
        // notices late. `call` moves on only here, so stopRequested above looked at this same run:
        // 0, then 1.
        captionRuns.answer(call++, clipAnalysesCaptions(4));
        EXPECT_EQ(ended(running).outcome, ClipAnalysis::Outcome::cancelled);
        EXPECT_EQ(*clip(), before);
        EXPECT_EQ(state.undoStack().count(), steps);
    }
}

TEST_F(ClipAnalysesTest, AClosedProjectOrARemovedClipIsNotWrittenAndTheBundleIsNotHeld)
{
    struct Case {
        const char* name;
        bool zoom;
        bool closes;   // else the clip is removed
        ClipAnalysis::Outcome outcome;
    };
    const Case cases[] = {
        {"auto-zoom, project closed", true, true, ClipAnalysis::Outcome::otherProject},
        {"captions, project closed", false, true, ClipAnalysis::Outcome::otherProject},
        {"auto-zoom, clip removed", true, false, ClipAnalysis::Outcome::noClip},
        {"captions, clip removed", false, false, ClipAnalysis::Outcome::noClip},
    };
    const std::filesystem::path next = makeBundle("Next");
    // Advances in the captions cases alone, as auto-zoom never reaches the captions generator: the
    // second row is call 0 and the fourth is call 1.
    std::size_t captionCalls = 0;
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, Case1 to Case4, so no case sees what an earlier one saved.
        const std::filesystem::path analysed = makeBundle("Case" + std::to_string(++made), original);
        state.openProject(analysed);
        ASSERT_EQ(*clip(), before);
        // Weak, so the test does not itself keep the bundle alive; once another project opens,
        // expiry shows that the suspended run holds no strong reference either.
        const std::weak_ptr<ProjectBundle> started = state.currentBundle();
        const QFuture<ClipAnalysis> running =
            futureOfTask(c.zoom ? ClipAnalyses::autoZoom(state, state.currentBundle(), clipID)
                                : ClipAnalyses::captions(state, state.currentBundle(), clipID));
        if (c.closes) {
            state.openProject(next);
            EXPECT_TRUE(started.expired()) << "the run does not keep the closed project alive";
        } else {
            ASSERT_TRUE(state.session().edit("Remove", [&](Project& project) {
                std::erase_if(project.timeline.clips, [&](const Clip& gone) { return gone.id == clipID; });
            }));
        }
        if (c.zoom) {
            // Three keyframes, not an empty track, so the outcome can come only from the missing
            // project or clip and not from "nothing found".
            answerZoom(clipAnalysesZoom(3));
        } else {
            if (c.closes) {
                EXPECT_TRUE(captionRuns.stopRequested(captionCalls)) << "closing the project stops the transcription";
            }
            captionRuns.answer(captionCalls++, clipAnalysesCaptions(3));
        }
        EXPECT_EQ(ended(running).outcome, c.outcome);
        // Holds for both kinds of case: after closing, the open project is Next, and after removal
        // it is the analysed one without its clip.
        EXPECT_TRUE(state.currentBundle()->project().timeline.clips.empty()) << "nothing lands in the open project";
        if (!c.closes)
            state.openProject(next);   // the analysed project is saved as it is left
        // Read back from disk, because a late answer could also have gone into the saved file of a
        // project that is no longer open.
        const auto saved = ProjectBundle::load(analysed, bundleClock.clock());
        ASSERT_TRUE(saved) << saved.error().description();
        const Clip* kept = (*saved)->project().timeline.clip(clipID);
        if (c.closes) {
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(*kept, before);
        } else {
            EXPECT_EQ(kept, nullptr);
        }
    }
}

// Speech that starts and ends softly, as a tone that fades in and out over a second: the
// detector's 50 ms windows find its edges only once it is loud enough, inside the sound.
// A cut keeps the margin beside every silence, so no kept piece starts after the sound or
// ends before it, and none keeps more than the margin (and a window) of silence.
TEST_F(ClipAnalysesTest, RemovedSilencesKeepTheSoftEdgesOfWhatIsSaid)
{
    Project project = sampleProject("Soft");
    Clip take = sampleClip("soft", 0, 0, 9);
    // With no video path, the sound file is the clip's only media.
    take.sourceVideoPath.clear();
    take.sourceAudioPath = "media/soft.wav";
    project.timeline.clips = {take};
    const std::filesystem::path softFolder = makeBundle("Soft", project);
    std::filesystem::create_directories(softFolder / "media");
    // 0.3 at full, from 1 to 4 s and from 5 to 8 s, each ramped over its first and last second.
    ASSERT_TRUE(runFfmpeg({"-f", "lavfi", "-i",
                           "aevalsrc='0.3*sin(2*PI*440*t)*(clip(min(t-1,4-t),0,1)+clip(min(t-5,8-t),0,1))':s=44100:d=9",
                           "-c:a", "pcm_s16le", (softFolder / "media" / "soft.wav").string()}));
    state.openProject(softFolder);

    const SilenceSearch search{-40, 0.3, false, SilenceSearch::defaultSpeechMargin};
    const ClipAnalyses::SilenceCut cut =
        QCoro::waitFor(ClipAnalyses::removeSilences(state, state.currentBundle(), take.id, search));
    ASSERT_EQ(cut.analysis.outcome, ClipAnalysis::Outcome::edited) << cut.analysis.error;
    const struct { double start, end; } spoken[] = {{1, 4}, {5, 8}};
    ASSERT_EQ(cut.pieces.size(), std::size(spoken));
    // The margin plus one 50 ms detector window. The first piece must therefore start between 1 -
    // slack and 1 s, and end between 4 and 4 + slack.
    const double slack = search.speechMargin + 0.05;
    for (std::size_t i = 0; i < std::size(spoken); ++i) {
        SCOPED_TRACE(i);
        const Clip& piece = cut.pieces[i];
        EXPECT_LE(piece.sourceIn.seconds, spoken[i].start) << "the soft start is kept";
        EXPECT_GE(piece.sourceIn.seconds, spoken[i].start - slack);
        EXPECT_GE(piece.sourceOut.seconds, spoken[i].end) << "the soft end is kept";
        EXPECT_LE(piece.sourceOut.seconds, spoken[i].end + slack);
    }
}

} // namespace
