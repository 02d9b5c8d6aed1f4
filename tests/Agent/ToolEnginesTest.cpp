/*
 * Runs the zoom, caption and export tools on real media in an opened project bundle, and checks
 * the answer text, the saved project and the files on disk. openDemo lets a callback point the
 * clip at its media, then writes the bundle and opens it. The media itself is written after that
 * and before the tool call, so paths must match in both places. The clip's id is kept in the
 * fixture for withClip, which is of use once openDemo has run. An export is answered when queued
 * and carried out later, so those tests look at the queue as well as the answer.
 */
#include "ToolFixture.h"

#include "Document/Recording/EventTrack.h"
#include "Export/ExportQueue.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/FfmpegTool.h"
#include "TestSupport/MovieProbe.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

// The engines the tools start, on real files in the project's bundle.
struct ToolEnginesTest : ToolFixture {
    // "Demo" with one clip whose media the test writes into "media" before the call.
    std::filesystem::path openDemo(const std::function<void(Clip&)>& media)
    {
        // The clip lies at 0 on the timeline and shows 0 to 8 s of its source, unless the callback
        // changes that before the clip is copied into the project.
        Project project = sampleProject("Demo");
        Clip clip = sampleClip("Recording 1", 0, 0, 8);
        media(clip);
        clipID = clip.id;
        project.timeline.add(clip);
        // The bundle has to exist before its "media" folder can be added, and the project is
        // opened last, from what is on disk.
        const std::filesystem::path folder = makeBundle("Demo", project);
        std::filesystem::create_directories(folder / "media");
        state->openProject(folder);
        return folder;
    }
    std::filesystem::path openDemoWithMovie()
    {
        // The path is relative to the bundle folder. Size and end are set to match the movie made
        // below, 160x90 and one second, in place of the 8 s the clip starts with.
        const std::filesystem::path folder = openDemo([](Clip& clip) {
            clip.sourceVideoPath = "media/one.mp4";
            clip.sourceSize = Size{160, 90};
            clip.sourceOut = ProjectTime{1};
        });
        EXPECT_TRUE(makeColorMovie((folder / "media/one.mp4").string(), {"red"}, "160x90", 1.0));
        return folder;
    }
    Json withClip(Json input = Json::object()) const
    {
        input["clipId"] = clipID.uuidString();
        return input;
    }
    // This is the queue's own list, not a copy, so a test that calls it again sees new jobs and
    // changed states.
    const std::vector<ExportQueue::Job>& jobs() const { return state->exportQueue().jobs(); }

    Uuid clipID;
};

TEST_F(ToolEnginesTest, AutoZoomReplacesTheZoomTrackWithKeyframesFromTheRecordedClicks)
{
    // The linear keyframe at 0.5 s is a marker: generated keyframes are expected to have another
    // easing, so finding a linear one later would mean the old track was kept or merged.
    const std::filesystem::path folder = openDemo([](Clip& clip) {
        clip.sourceEventsPath = "media/events.json";
        clip.zoomTrack.insert({ProjectTime{0.5}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, EasingCurve::linear});
    });
    // Both clicks, at 2 s and 6 s, fall within the clip's 0 to 8 s, so both can take part in the
    // zoom.
    ASSERT_TRUE((EventTrack{{InputEvent::LeftMouseDown{{2}, 400, 300}, InputEvent::LeftMouseDown{{6}, 1500, 900}}})
                    .writeAtomically(folder / "media/events.json"));

    const ToolCallResult result = call("auto_zoom", withClip());
    ASSERT_TRUE(result.success) << result.summary;
    // The expected count is taken from the saved track rather than fixed, so the summary is
    // checked against what was stored and the engine may choose how many keyframes it makes.
    const ZoomTrack track = saved().timeline.clips.front().zoomTrack;
    EXPECT_EQ(result.summary, std::to_string(track.count()) + " auto-zoom keyframes generated from cursor click data");
    // The full frame at the start and zoomed windows around the clicks.
    ASSERT_GE(track.count(), 3u);
    EXPECT_EQ(track.keyframes().front().value, NormalizedRect::unit);
    EXPECT_TRUE(std::any_of(track.keyframes().begin(), track.keyframes().end(),
                            [](const Keyframe<NormalizedRect>& k) { return k.value.width < 1; }));
    EXPECT_TRUE(std::none_of(track.keyframes().begin(), track.keyframes().end(),
                             [](const Keyframe<NormalizedRect>& k) { return k.easing == EasingCurve::linear; }))
        << "the manual keyframe is gone";

    // A damaged event track is the engine's error, and the track stays.
    std::ofstream(folder / "media/events.json") << "{ not json";
    // The same call succeeded above, so the damaged file is the one difference. Just the start of
    // the message is compared, as the parser's reason follows it.
    const ToolCallResult damaged = call("auto_zoom", withClip());
    EXPECT_FALSE(damaged.success);
    EXPECT_TRUE(damaged.summary.starts_with("Error: Could not read the recording's clicks: ")) << damaged.summary;
    EXPECT_EQ(saved().timeline.clips.front().zoomTrack, track);
}

TEST_F(ToolEnginesTest, CaptionsAreTranscribedFromTheClipsSpeech)
{
    const std::filesystem::path folder = openDemo([](Clip& clip) { clip.sourceAudioPath = "media/speech.wav"; });
    ASSERT_TRUE(writeSpokenWav("please open the file and start recording now", folder / "media/speech.wav"));

    const ToolCallResult result = call("generate_captions", withClip());
    ASSERT_TRUE(result.success) << result.summary;
    const std::optional<CaptionsTrack> captions = saved().timeline.clips.front().captions;
    ASSERT_TRUE(captions);
    ASSERT_FALSE(captions->captions.empty());
    EXPECT_EQ(result.summary,
              std::to_string(captions->captions.size()) + " captions generated via on-device speech recognition");
    // The words of the captions are joined with single spaces, so how the speech was split into
    // captions has no effect on the comparison. A caption without a word list adds nothing.
    std::string recognised;
    for (const Caption& caption : captions->captions)
        for (const CaptionWord& word : caption.words.value_or(std::vector<CaptionWord>{}))
            recognised += (recognised.empty() ? "" : " ") + word.text;
    // Recognition is not exact, so some error is allowed: the sentence has eight words, and 0.25
    // of that is two words.
    EXPECT_LE(wordErrorRate("please open the file and start recording now", recognised), 0.25) << recognised;

    // A clip with nothing to listen to: the operation's own wording.
    state->currentBundle()->update([](Project& project) {
        project.timeline.clips.front().sourceAudioPath.reset();
        project.timeline.clips.front().sourceVideoPath.clear();
    });
    const ToolCallResult silent = call("generate_captions", withClip());
    EXPECT_FALSE(silent.success);
    EXPECT_EQ(silent.summary, "Error: Clip has no audio source");
}

TEST_F(ToolEnginesTest, ExportAnswersOnceQueuedThenWritesAnH264Movie)
{
    const std::filesystem::path folder = openDemoWithMovie();
    // The executor is called directly to get hold of the task itself. It must be ready before
    // waitFor or waitUntil gives the event loop a chance to run, which shows that the answer was
    // made without waiting.
    QCoro::Task<ToolCallResult> exporting = executor->execute("export", Json::object());
    // The answer does not wait for the export: the queue has not begun its first step.
    ASSERT_TRUE(exporting.isReady());
    ASSERT_EQ(jobs().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ExportQueue::JobState::Pending>(jobs().front().state.value));
    const ToolCallResult result = QCoro::waitFor(exporting);
    const std::filesystem::path movie = folder / "exports" / "Demo-export.mp4";
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.summary, "Exported to " + movie.string());
    EXPECT_EQ(jobs().front().configuration.outputPath, movie);

    // The queue goes on while this waits. Finished covers more than success, so the Completed
    // state is asserted separately before the movie is probed.
    ASSERT_TRUE(waitUntil([&] { return jobs().front().state.isFinished(); }, 3min));
    ASSERT_TRUE(std::holds_alternative<ExportQueue::JobState::Completed>(jobs().front().state.value));
    const std::optional<ProbedMovie> probed = probeMovie(movie);
    ASSERT_TRUE(probed);
    ASSERT_FALSE(probed->streams.empty());
    EXPECT_EQ(probed->streams.front().codecName, "h264");
}

TEST_F(ToolEnginesTest, AnOutputPathStaysInsideExportsOrTheHomeFolderAndNeverReplacesAUsersFile)
{
    const std::filesystem::path folder = openDemoWithMovie();
    const std::filesystem::path exports = folder / "exports";
    const std::string home = QDir::homePath().toStdString();
    const std::filesystem::path mine = dir.path() / "mine.mp4";
    std::ofstream(mine) << "a file of the user's";
    std::filesystem::create_directories(exports);
    // Unlike "mine.mp4", this existing file lies in the exports folder, and the table expects its
    // name to be accepted.
    std::ofstream(exports / "again.mp4") << "an earlier export";

    struct Case {
        Json input;
        std::string summary;   // success when it begins "Exported to "
    };
    // Relative paths are taken from the exports folder, so "clips/a.mp4" ends up in exports/clips.
    // A ".." is refused wherever it stands, and the message repeats the path as sent. With no path
    // the name comes from the project and the ending from the preset, as in "Demo-export.gif"; a
    // number as path is an error and does not fall back to that name.
    const Case cases[] = {
        {{{"outputPath", "clips/a.mp4"}}, "Exported to " + (exports / "clips/a.mp4").string()},
        {{{"outputPath", "a.mov"}, {"codec", "prores"}}, "Exported to " + (exports / "a.mov").string()},
        {{{"outputPath", "again.mp4"}}, "Exported to " + (exports / "again.mp4").string()},
        {{{"outputPath", "~/velnor-agent-tool-export.mp4"}}, "Exported to " + home + "/velnor-agent-tool-export.mp4"},
        {{{"outputPath", 7}, {"preset", "gif"}}, "Error: Invalid argument 'outputPath': expected a text, got a number"},
        {{{"preset", "gif"}}, "Exported to " + (exports / "Demo-export.gif").string()},
        {{{"outputPath", "../a.mp4"}}, "Error: Output path must not contain '..': ../a.mp4"},
        {{{"outputPath", "clips/../../a.mp4"}}, "Error: Output path must not contain '..': clips/../../a.mp4"},
        {{{"outputPath", (dir.path() / "x/../a.mp4").string()}},
         "Error: Output path must not contain '..': " + (dir.path() / "x/../a.mp4").string()},
        {{{"outputPath", mine.string()}}, "Error: Output file already exists: " + mine.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        // Accepted jobs stay in the list from case to case, so the length is compared with the one
        // just before the call.
        const std::size_t queued = jobs().size();
        const ToolCallResult result = call("export", c.input);
        EXPECT_EQ(result.summary, c.summary);
        const bool exported = c.summary.starts_with("Exported to ");
        EXPECT_EQ(result.success, exported);
        ASSERT_EQ(jobs().size(), queued + (exported ? 1 : 0)) << "a refusal queues nothing";
        if (exported) {
            // Cutting the 12 characters of "Exported to " from the summary leaves the path, which
            // must be the one the new job writes to.
            EXPECT_EQ(jobs().back().configuration.outputPath.string(), c.summary.substr(std::string("Exported to ").size()));
        }
    }
    // The accepted cases left jobs behind; they are cancelled before the files are looked at,
    // since this test is about paths and not about finished movies.
    state->exportQueue().cancelAll();
    std::ifstream kept(mine);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "a file of the user's");
    // This is where "x/../a.mp4" would have led once resolved.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a.mp4"));
    // The test did not make this folder itself; accepting "clips/a.mp4" did.
    EXPECT_TRUE(std::filesystem::is_directory(exports / "clips"));
}

} // namespace
