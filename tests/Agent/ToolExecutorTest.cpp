/*
 * Checks how tool calls by name are checked, carried out, worded and logged, without real media.
 * Most tests open a project, send JSON arguments through call and compare the summary word for
 * word, then read the project back with saved to see what was stored. Tables of cases carry the
 * variants, and some tables build on the state left by the case before, so their order matters.
 * Refused calls are followed by a comparison with the project as it was. Several tests also pin
 * down that the summary repeats the arguments as received while the stored values are limited or
 * replaced.
 */
#include "ToolFixture.h"

#include "Agent/ScreenEditorTools.h"
#include "Agent/SummaryNumbers.h"

#include <gtest/gtest.h>

namespace {

// The unknown-tool answer is compared with this text as a whole, so a tool added, renamed or moved
// in the catalogue has to be changed here in the same place.
const std::string allToolNames =
    "create_project, get_project_info, list_clips, start_recording, stop_recording, set_background, set_frame, "
    "set_color_grade, add_text_overlay, add_zoom_keyframe, auto_zoom, set_motion_blur, set_perspective, "
    "generate_captions, export";

// The Part's example project: "Recording 1" of 12.34 s, then "Intro" of 4 s after it.
Project demoProject()
{
    Project project = sampleProject("Demo");
    project.timeline.add(sampleClip("Recording 1", 0, 0, 12.34));
    // The numbers are the place on the timeline, then the start and end in the source. "Intro"
    // shows 2 to 6 s, so it lasts 4 s and ends at 16.34 s, the total that the project info gives
    // as 16.3 s.
    project.timeline.add(sampleClip("Intro", 12.34, 2, 6));
    return project;
}

struct ToolExecutorTest : ToolFixture {
    // "Demo" with its two clips opened; the first clip's id.
    std::string openDemo()
    {
        const Project project = demoProject();
        open(project);
        return project.timeline.clips.front().id.uuidString();
    }
    // Reads the open project in memory, where saved is used for what was stored. The reference
    // belongs to the current bundle, so a test that needs the old value after a call must copy the
    // clip.
    const Clip& firstClip() const { return state->currentBundle()->project().timeline.clips.front(); }
};

TEST_F(ToolExecutorTest, WithoutTheRootStateEveryCallAnswersThatTheAppIsNotAvailable)
{
    openDemo();
    // The project is opened first so that a missing project cannot be the reason for the answer.
    // From here on the state is gone and nothing below may use it.
    state.reset();
    // A known tool, an unknown one and one without need of a clip id get the same answer, even
    // with the bad id "x": the check for the state comes before the name and the arguments are
    // looked at.
    for (const char* name : {"list_clips", "nope", "export"}) {
        SCOPED_TRACE(name);
        const ToolCallResult result = call(name, {{"clipId", "x"}});
        EXPECT_EQ(result.toolName, name);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, "App delegate not available");
    }
    EXPECT_TRUE(linesOf("ToolExecutor").empty()) << "nothing is logged";
}

TEST_F(ToolExecutorTest, ANameNotInTheCatalogueIsAnUnknownToolListingAllFifteen)
{
    openDemo();
    // Names are matched exactly: a capital letter, a trailing space and an empty name are all
    // unknown, and the answer quotes the name unchanged.
    for (const char* name : {"List_clips", "list_sources", "", "export "}) {
        SCOPED_TRACE(name);
        const ToolCallResult result = call(name);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, "Unknown tool '" + std::string(name) + "'. Available tools: " + allToolNames);
    }
    // The whole log is compared, so an unknown name gives exactly two lines, in this order. The
    // call is logged before the name is looked up.
    EXPECT_EQ(linesOf("ToolExecutor"),
              (std::vector<std::string>{"[ToolExecutor] Executing tool 'List_clips' with 0 parameters",
                                        "[ToolExecutor] Unknown tool: List_clips",
                                        "[ToolExecutor] Executing tool 'list_sources' with 0 parameters",
                                        "[ToolExecutor] Unknown tool: list_sources",
                                        "[ToolExecutor] Executing tool '' with 0 parameters",
                                        "[ToolExecutor] Unknown tool: ",
                                        "[ToolExecutor] Executing tool 'export ' with 0 parameters",
                                        "[ToolExecutor] Unknown tool: export "}));
}

TEST_F(ToolExecutorTest, EveryCatalogueToolIsCarriedOut)
{
    openDemo();
    // The tools are called without arguments, so many will refuse for lack of a clip id. That is
    // enough here: the one thing checked is that the executor has a branch for the name, which
    // catches a tool put in the catalogue but not carried out.
    for (const ToolDefinition& tool : ScreenEditorTools::all()) {
        SCOPED_TRACE(tool.name);
        EXPECT_FALSE(call(tool.name).summary.starts_with("Unknown tool"));
    }
    // The loop also calls export with a project open, so a job it may have queued is dropped
    // before the test ends.
    state->exportQueue().cancelAll();
}

TEST_F(ToolExecutorTest, AClipIdThatIsMissingNoTextOrNoUuidIsRefusedBeforeAnythingElse)
{
    const std::string first = openDemo();
    // A copy, because firstClip gives a reference into the live project and would show a change on
    // both sides of the comparison.
    const Clip before = firstClip();
    struct Case {
        const char* tool;
        Json input;
        std::string summary;
    };
    // An absent id is shown as "(missing)" in the same message as a malformed one. A number, a
    // null or a list is reported as a wrong type instead, so a key present with null does not
    // count as absent.
    const std::string missing = "Error: Invalid clip ID '(missing)' \u2014 use list_clips to get valid UUIDs";
    // The id is not trimmed: the valid id with one space after it is refused, and the message
    // quotes the space. A missing text has its own wording without "Error: ", and is reported once
    // the id has passed.
    const Case cases[] = {
        {"set_frame", {{"padding", 0.1}}, missing},
        {"set_background", {{"clipId", 42}}, "Error: Invalid argument 'clipId': expected a text, got a number"},
        {"set_perspective", {{"clipId", nullptr}}, "Error: Invalid argument 'clipId': expected a text, got null"},
        {"auto_zoom", {{"clipId", Json::array({first})}}, "Error: Invalid argument 'clipId': expected a text, got a list"},
        {"generate_captions", {{"clipId", "clip-1"}},
         "Error: Invalid clip ID 'clip-1' \u2014 use list_clips to get valid UUIDs"},
        {"set_color_grade", {{"clipId", first + " "}},
         "Error: Invalid clip ID '" + first + " ' \u2014 use list_clips to get valid UUIDs"},
        // The id before the missing text.
        {"add_text_overlay", {{"clipId", "nope"}}, "Error: Invalid clip ID 'nope' \u2014 use list_clips to get valid UUIDs"},
        {"add_text_overlay", {{"clipId", first}}, "Missing 'text' parameter"},
        {"add_text_overlay", {{"clipId", first}, {"text", 7}}, "Error: Invalid argument 'text': expected a text, got a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const ToolCallResult result = call(c.tool, c.input);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, c.summary);
    }
    EXPECT_EQ(saved().timeline.clips.front(), before) << "no failure changes the project";
    // The first case gives the first two lines: the call with its number of parameters, then the
    // failure. The logged reason is the summary without its "Error: " prefix.
    const std::vector<std::string> lines = linesOf("ToolExecutor");
    EXPECT_EQ(lines.at(0), "[ToolExecutor] Executing tool 'set_frame' with 1 parameters");
    EXPECT_EQ(lines.at(1), "[ToolExecutor] Tool 'set_frame' failed: Invalid clip ID '(missing)' \u2014 use list_clips to "
                           "get valid UUIDs");
}

TEST_F(ToolExecutorTest, AnIdOfNoClipOrNoOpenProjectIsTheOperationsError)
{
    // Well formed but belonging to no clip, so it gets past the check of its form. It is sent in
    // lower case and comes back in upper case, which shows that the message prints the parsed id
    // and not the text received.
    const std::string unknown = "3f2a9c41-0b7d-4e55-9a1e-2c64d1f0b8a7";
    struct Case {
        const char* tool;
        Json input;
        std::string withoutProject;
        std::string withProject;
    };
    // The same table is used twice, first without a project and then with one. An empty last text
    // marks a call that needs no clip, which the second round skips. The two reading tools say "No
    // project open" without the "Error: " prefix the others have.
    const Case cases[] = {
        {"list_clips", Json::object(), "No project open", ""},
        {"get_project_info", Json::object(), "No project open", ""},
        {"set_frame", {{"clipId", unknown}}, "Error: No project open",
         "Error: Clip not found: 3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"},
        {"add_text_overlay", {{"clipId", unknown}, {"text", "Hi"}}, "Error: No project open",
         "Error: Clip not found: 3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"},
        {"auto_zoom", {{"clipId", unknown}}, "Error: No project open",
         "Error: Clip not found: 3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"},
        {"generate_captions", {{"clipId", unknown}}, "Error: No project open",
         "Error: Clip not found: 3F2A9C41-0B7D-4E55-9A1E-2C64D1F0B8A7"},
        {"export", Json::object(), "Error: No project open", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        const ToolCallResult result = call(c.tool, c.input);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, c.withoutProject);
    }
    // The calls so far must not have opened a project themselves, or the second round would not
    // start from the demo.
    EXPECT_EQ(state->currentBundle(), nullptr);

    openDemo();
    // Taken as a copy after opening, so that the comparison at the end covers both clips, not just
    // the first.
    const std::vector<Clip> before = state->currentBundle()->project().timeline.clips;
    for (const Case& c : cases) {
        if (c.withProject.empty())
            continue;
        SCOPED_TRACE(c.tool);
        const ToolCallResult result = call(c.tool, c.input);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, c.withProject);
    }
    EXPECT_EQ(saved().timeline.clips, before);
}

// The agent's tools change looks and texts, never a clip's place: a locked or hidden row
// refuses none of them.
TEST_F(ToolExecutorTest, ClipToolsWorkOnLockedAndHiddenRows)
{
    const std::string id = openDemo();
    for (const RowFlags& f : rowFlagCases) {
        SCOPED_TRACE(f.name);
        // The flags are set straight on the first row, the one the demo's clips are expected on,
        // without a tool call.
        state->currentBundle()->update([&](Project& project) { setRowFlags(project.timeline.tracks[0], f); });
        // The overlays add up from one set of flags to the next, so growth by one is measured from
        // the count before this call.
        const std::size_t overlays = firstClip().textOverlays.size();
        const ToolCallResult result = call("add_text_overlay", {{"clipId", id}, {"text", "Hi"}});
        EXPECT_TRUE(result.success) << result.summary;
        EXPECT_EQ(firstClip().textOverlays.size(), overlays + 1);
    }
}

TEST_F(ToolExecutorTest, ProjectInfoAndClipListReadAsWritten)
{
    open(sampleProject("Empty"));
    EXPECT_EQ(call("list_clips").summary, "No clips in project");
    EXPECT_TRUE(call("list_clips").success);
    // With no clips the brackets are empty and the total is 0.0, so an empty project is a normal
    // answer and not a failure.
    EXPECT_EQ(call("get_project_info").summary, "Project 'Empty': 1920x1080 60fps, 0 clips [], 0.0s total");

    // The project is kept because the expected list is built from its clip ids, which are not
    // written out here.
    const Project demo = demoProject();
    open(demo);
    const ToolCallResult info = call("get_project_info");
    EXPECT_TRUE(info.success);
    EXPECT_EQ(info.summary, "Project 'Demo': 1920x1080 60fps, 2 clips [Recording 1 (12.3s), Intro (4.0s)], 16.3s total");
    const ToolCallResult list = call("list_clips");
    EXPECT_TRUE(list.success);
    EXPECT_EQ(list.summary, "1. " + demo.timeline.clips[0].id.uuidString() + ": Recording 1 (12.3s)\n2. " +
                                demo.timeline.clips[1].id.uuidString() + ": Intro (4.0s)");

    // Canvas fractions are cut off; a slowed clip is longer on the timeline; the total is
    // what the export writes, black before the clip included.
    Project odd = sampleProject("Odd");
    // The size is cut, not rounded: 1280.9 by 719.5 reads 1280x719.
    odd.canvasSize = Size{1280.9, 719.5};
    odd.frameRate = 24;
    // Three seconds of source at half speed last 3 / 0.5 = 6 s. The clip starts at 1 s, so the
    // total is 1 + 6 = 7 s, not the 6 s of the clip alone.
    odd.timeline.add(sampleClip("Slow", 1, 0, 3, 0.5));
    open(odd);
    EXPECT_EQ(call("get_project_info").summary, "Project 'Odd': 1280x719 24fps, 1 clips [Slow (6.0s)], 7.0s total");
}

TEST_F(ToolExecutorTest, CreateProjectMakesAndOpensABundleWithTheNextFreeName)
{
    struct Case {
        Json input;
        std::string summary;
        std::string folder;
        Size canvas;
    };
    // The cases share one recordings folder, so their order matters: the second "Demo" finds the
    // first one's folder and gets "Demo 2", though its summary still names the project 'Demo'. A
    // height of 720.0 counts as a whole number. With no name the project is "Untitled".
    const Case cases[] = {
        {{{"name", "Demo"}}, "Created project 'Demo' (1920x1080) at Demo.velnorscreen", "Demo.velnorscreen", {1920, 1080}},
        {{{"name", "Demo"}, {"width", 1280}, {"height", 720.0}}, "Created project 'Demo' (1280x720) at Demo 2.velnorscreen",
         "Demo 2.velnorscreen", {1280, 720}},
        // The name as received, the folder from the cleaned name.
        {{{"name", "A/B: take?"}, {"width", 1920.5}}, "Created project 'A/B: take?' (1920x1080) at AB take.velnorscreen",
         "AB take.velnorscreen", {1920, 1080}},
        // Outside the 32-bit range: the default.
        {{{"width", 1e12}}, "Created project 'Untitled' (1920x1080) at Untitled.velnorscreen",
         "Untitled.velnorscreen", {1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        const ToolCallResult result = call("create_project", c.input);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.summary, c.summary);
        // Asserted because the next lines go through the pointer. Creating a project also opens
        // it, and it replaces the one from the previous case.
        ASSERT_NE(state->currentBundle(), nullptr);
        EXPECT_EQ(state->currentBundle()->folder(), dir.path() / "Recordings" / c.folder);
        const Project project = saved();
        EXPECT_EQ(project.canvasSize, c.canvas);
        // No case sends a frame rate, so this is the value a new project starts with.
        EXPECT_EQ(project.frameRate, 60);
        EXPECT_EQ(state->screen(), AppScreen::editor);
    }
}

TEST_F(ToolExecutorTest, ACreateProjectThatCannotWriteIsAnError)
{
    // A plain file stands where the recordings folder should be, so no folder can be made beneath
    // it.
    std::ofstream(dir.path() / "file") << "not a folder";
    state->setRecordingsRootDirectory(dir.path() / "file");
    const ToolCallResult result = call("create_project", {{"name", "Demo"}});
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.summary.starts_with("Error: ")) << result.summary;
    // The wording of the reason is left open; the check is that some reason follows the prefix.
    EXPECT_GT(result.summary.size(), std::string("Error: ").size());
    EXPECT_EQ(state->currentBundle(), nullptr);
}

TEST_F(ToolExecutorTest, TextOverlaysAreAppendedWithTheirPresetsAndReportedAsReceived)
{
    const std::string id = openDemo();
    struct Case {
        Json input;
        std::string summary;
        TimeRange range;
        const TextStyle& style;
        TextOverlay::Position position;
        TextOverlay::Animation animation;
    };
    // A position or animation that is not known, such as "center" or "Zoom", is no error: the
    // overlay gets lowerThird and fadeIn, while the summary repeats the words sent. Absent times
    // become 0 and 3 s. An empty text is accepted, unlike an absent one. In the summary 1.25 keeps
    // both decimals and 2 is written 2.0.
    const Case cases[] = {
        {{{"text", "Welcome"}}, "Added text 'Welcome' at 0.0s for 3.0s (lowerThird, fadeIn)",
         {ProjectTime{0}, ProjectTime{3}}, TextStyle::standard(), TextOverlay::Position::lowerThird,
         TextOverlay::Animation::fadeIn},
        {{{"text", "Welcome"}, {"position", "center"}, {"animation", "Zoom"}, {"style", "titleCard"}},
         "Added text 'Welcome' at 0.0s for 3.0s (center, Zoom)", {ProjectTime{0}, ProjectTime{3}}, TextStyle::titleCard(),
         TextOverlay::Position::lowerThird, TextOverlay::Animation::fadeIn},
        {{{"text", ""}, {"startTime", 1.25}, {"duration", 2}, {"position", "topLeft"}, {"animation", "typewriter"},
          {"style", "caption"}},
         "Added text '' at 1.25s for 2.0s (topLeft, typewriter)", {ProjectTime{1.25}, ProjectTime{2}},
         TextStyle::caption(), TextOverlay::Position::topLeft, TextOverlay::Animation::typewriter},
        {{{"text", "Hi"}, {"style", "lowerThird"}, {"position", "middleCenter"}},
         "Added text 'Hi' at 0.0s for 3.0s (middleCenter, fadeIn)", {ProjectTime{0}, ProjectTime{3}},
         TextStyle::lowerThird(), TextOverlay::Position::middleCenter, TextOverlay::Animation::fadeIn},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        Json input = c.input;
        // The id is put in after the trace, which then shows just what sets this case apart.
        input["clipId"] = id;
        const ToolCallResult result = call("add_text_overlay", input);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.summary, c.summary);
        const std::vector<TextOverlay> overlays = saved().timeline.clips.front().textOverlays;
        // The overlays stay on the clip, so after the second case there are two, and the last one
        // is the one just added. The assertion also protects the call to back.
        ASSERT_EQ(overlays.size(), ++count);
        const TextOverlay& added = overlays.back();
        EXPECT_EQ(added.text, c.input["text"].get<std::string>());
        EXPECT_EQ(added.timeRange, c.range);
        EXPECT_EQ(added.style, c.style);
        EXPECT_EQ(added.position, c.position);
        EXPECT_EQ(added.animation, c.animation);
    }
    // Four calls have been made by now, yet a single undo takes them back together.
    EXPECT_EQ(state->undoStack().count(), 1) << "one turn's tool edits are one undo step";
    EXPECT_EQ(state->undoStack().undoText(), "AI Edit");
}


// "Intro" shows its recording from 2 s: a start of 0 is there, and the summary says the
// times as received.
TEST_F(ToolExecutorTest, ATextOverlayStartsAtTheClipsFirstShownFrame)
{
    openDemo();
    // A copy, since its id is needed for the calls after the project has changed.
    const Clip intro = saved().timeline.clips.back();
    const struct {
        double startTime;
        std::string summary;
        TimeRange stored;
    } cases[] = {
        {0, "Added text 'Hi' at 0.0s for 2.0s (lowerThird, fadeIn)", {ProjectTime{2}, ProjectTime{2}}},
        {0.5, "Added text 'Hi' at 0.5s for 2.0s (lowerThird, fadeIn)", {ProjectTime{2.5}, ProjectTime{2}}},
    };
    // The clip's source start is added to the time sent: 0 is stored as 2 s and 0.5 as 2 + 0.5 =
    // 2.5 s. The second number of the range is the length, so it stays 2 s in both cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startTime);
        const ToolCallResult result = call("add_text_overlay", {{"clipId", intro.id.uuidString()}, {"text", "Hi"},
                                                                {"startTime", c.startTime}, {"duration", 2}});
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.summary, c.summary);
        const std::vector<TextOverlay> overlays = saved().timeline.clips.back().textOverlays;
        ASSERT_FALSE(overlays.empty());
        EXPECT_EQ(overlays.back().timeRange, c.stored);
    }
}
TEST_F(ToolExecutorTest, AZoomKeyframeWithSpringEasingReplacesOneAtTheSameTime)
{
    const std::string id = openDemo();
    // This is the keyframe to be replaced. Its values differ from those of the third call, so the
    // check at the end can tell which of the two was kept.
    ToolCallResult result = call("add_zoom_keyframe", {{"clipId", id}, {"time", 2}, {"x", 0.25}, {"y", 0.25},
                                                       {"width", 0.5}, {"height", 0.5}});
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.summary, "Zoom keyframe at 2.0s \u2014 region (0.25, 0.25, 0.5x0.5)");
    // Without a region the keyframe shows the full frame: origin 0, 0 and size 1 by 1.
    result = call("add_zoom_keyframe", {{"clipId", id}, {"time", 1}});
    EXPECT_EQ(result.summary, "Zoom keyframe at 1.0s \u2014 region (0.0, 0.0, 1.0x1.0)");
    // The time is the same as in the first call, sent as 2.0 instead of 2. The absent y becomes 0
    // and is not taken from the old keyframe's 0.25, so this is a replacement and not a merge.
    result = call("add_zoom_keyframe", {{"clipId", id}, {"time", 2.0}, {"x", 0.1}, {"width", 0.4}, {"height", 0.4}});
    EXPECT_EQ(result.summary, "Zoom keyframe at 2.0s \u2014 region (0.1, 0.0, 0.4x0.4)");

    const std::vector<Keyframe<NormalizedRect>> keyframes = saved().timeline.clips.front().zoomTrack.keyframes();
    const EasingCurve spring{EasingCurve::Kind::spring, 0.65, 0.0, 0.35, 1.0};
    // Three calls leave two keyframes, as the third took the place of the first.
    ASSERT_EQ(keyframes.size(), 2u);
    // The keyframe at 1 s was added after the one at 2 s but comes first: the track is kept in
    // order of time.
    EXPECT_EQ(keyframes[0], (Keyframe<NormalizedRect>{ProjectTime{1}, NormalizedRect{0, 0, 1, 1}, spring}));
    EXPECT_EQ(keyframes[1], (Keyframe<NormalizedRect>{ProjectTime{2}, NormalizedRect{0.1, 0, 0.4, 0.4}, spring}));
}

TEST_F(ToolExecutorTest, PerspectiveIsSwitchedOnAndItsTiltsEchoedAsReceived)
{
    const std::string id = openDemo();
    struct Case {
        Json input;
        std::string summary;
        PerspectiveStyle perspective;
    };
    // The clip is not reset between cases, so each expected value includes what earlier cases
    // left. The -0.03 of the first case is still there in the second. In the third, tilts of 2 and
    // 1 are stored as 1 and 1, and the fourth keeps those while a depth of 5 becomes 1. An absent
    // tilt is called "default" in the summary even though the stored value stays. The first field,
    // true throughout, is the switch that the call turns on.
    const Case cases[] = {
        {{{"tiltX", 0.06}, {"tiltY", -0.03}, {"depth", 0.2}}, "Perspective tilt applied (tiltX=0.06, tiltY=-0.03)",
         {true, 0.06, -0.03, 0.2}},
        // An absent tilt keeps its value.
        {{{"tiltX", 0.5}}, "Perspective tilt applied (tiltX=0.5, tiltY=default)", {true, 0.5, -0.03, 0.2}},
        // Kept within the limits every door keeps; the summary echoes what was sent.
        {{{"tiltX", 2}, {"tiltY", 1}}, "Perspective tilt applied (tiltX=2, tiltY=1)", {true, 1, 1, 0.2}},
        {{{"depth", 5}}, "Perspective tilt applied (tiltX=default, tiltY=default)", {true, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.dump());
        Json input = c.input;
        input["clipId"] = id;
        const ToolCallResult result = call("set_perspective", input);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.summary, c.summary);
        EXPECT_EQ(saved().timeline.clips.front().frame.perspective, c.perspective);
    }
}

// Each look call on the clip as it was, against what project.json then holds.
TEST_F(ToolExecutorTest, ArgumentsOfTheWrongTypeOrLengthAreRefusedNamingTheArgument)
{
    const std::string id = openDemo();
    // The whole project is kept, not just the clip, because the table also holds create_project
    // calls: had one of them gone through, another project would now be open.
    const Project before = saved();
    struct Case { const char* tool; Json input; std::string summary; };
    // Nothing is converted: a Boolean or a number written as text is not taken for a number, nor 1
    // for a text, and null is a wrong type even for an optional argument. The length limits are
    // 1000 characters for a text and 200 for a name, so 201 is one too many, and 2 * 1024 * 1024
    // gives the 2097152 in the message.
    const Case cases[] = {
        {"set_frame", {{"clipId", id}, {"cornerRadius", true}},
         "Error: Invalid argument 'cornerRadius': expected a number, got a Boolean"},
        {"set_frame", {{"clipId", id}, {"padding", "0.1"}}, "Error: Invalid argument 'padding': expected a number, got a text"},
        {"set_frame", {{"clipId", id}, {"chrome", 1}}, "Error: Invalid argument 'chrome': expected a text, got a number"},
        {"set_perspective", {{"clipId", id}, {"tiltY", true}},
         "Error: Invalid argument 'tiltY': expected a number, got a Boolean"},
        {"set_perspective", {{"clipId", id}, {"tiltX", Json::array({1})}},
         "Error: Invalid argument 'tiltX': expected a number, got a list"},
        {"set_color_grade", {{"clipId", id}, {"contrast", "2"}},
         "Error: Invalid argument 'contrast': expected a number, got a text"},
        {"set_color_grade", {{"clipId", id}, {"vibrance", false}},
         "Error: Invalid argument 'vibrance': expected a number, got a Boolean"},
        {"set_background", {{"clipId", id}, {"style", "blur"}, {"blurRadius", "12"}},
         "Error: Invalid argument 'blurRadius': expected a number, got a text"},
        {"set_motion_blur", {{"clipId", id}, {"panStrength", nullptr}},
         "Error: Invalid argument 'panStrength': expected a number, got null"},
        {"add_text_overlay", {{"clipId", id}, {"text", "Hi"}, {"startTime", "5"}},
         "Error: Invalid argument 'startTime': expected a number, got a text"},
        {"add_text_overlay", {{"clipId", 5}, {"text", "Hi"}}, "Error: Invalid argument 'clipId': expected a text, got a number"},
        {"start_recording", {{"systemAudio", "yes"}},
         "Error: Invalid argument 'systemAudio': expected a Boolean, got a text"},
        {"add_text_overlay", {{"clipId", id}, {"text", std::string(2 * 1024 * 1024, 'x')}},
         "Error: Argument 'text' is too long: 2097152 characters, at most 1000"},
        {"create_project", {{"height", "720"}}, "Error: Invalid argument 'height': expected a number, got a text"},
        {"create_project", {{"name", std::string(201, 'n')}}, "Error: Argument 'name' is too long: 201 characters, at most 200"},
    };
    for (const Case& c : cases) {
        // The summary is traced here in place of the input, because one of the inputs holds a text
        // of two million characters.
        SCOPED_TRACE(std::string(c.tool) + " " + c.summary);
        const ToolCallResult result = call(c.tool, c.input);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.summary, c.summary);
    }
    EXPECT_EQ(saved(), before) << "nothing was stored";

    // The limit itself is allowed, so the refusal starts at 1001. This call changes the project
    // and must come after the comparison above.
    const ToolCallResult longest = call("add_text_overlay", {{"clipId", id}, {"text", std::string(1000, 'x')}});
    EXPECT_TRUE(longest.success) << "a text of the limit is taken";
}

TEST_F(ToolExecutorTest, LookToolsApplyWhatTheyCanAndSucceedWithUnusableValues)
{
    Project project = demoProject();
    Clip& clip = project.timeline.clips.front();
    // A white background and no window chrome make a known starting point, so a case that expects
    // no change can be told from one that falls back to some other look.
    clip.background = BackgroundStyle{BackgroundStyle::Solid{RGBAColor::white}};
    clip.frame.chrome = ChromeStyle{ChromeStyle::None{}};
    // Copied once the starting look is set. The cases go back to this clip, and their expected
    // results are built from it.
    const Clip original = clip;
    open(project);
    const std::string id = original.id.uuidString();
    const std::vector<PresetGradient>& gradients = BackgroundStyle::presetGradients();
    // Finds a preset by its exact name for the expected results. The tool itself is less strict:
    // "sunset" must give the gradient named "Sunset".
    const auto gradientNamed = [&](const std::string& name) {
        for (const PresetGradient& preset : gradients)
            if (preset.name == name)
                return BackgroundStyle{BackgroundStyle::Gradient{preset.gradient}};
        // ADD_FAILURE notes the failure and goes on, which works in a lambda that returns a value;
        // an ASSERT would need a void function. The empty style then lets the comparison fail too.
        ADD_FAILURE() << "no preset " << name;
        return BackgroundStyle{};
    };

    struct Case {
        const char* tool;
        Json input;
        std::string summary;
        // Changes just the fields the call should change. An empty function therefore says that
        // the clip must stay exactly as it was, although the call succeeds.
        std::function<void(Clip&)> expected;   // applied to the original clip
    };
    // Numbers are brought into range: padding 0.5 becomes 0.3 and -1 becomes 0, corner radius 250
    // becomes 100, and a blur radius of 1e308 becomes 160; an absent one is 30. Names of chrome,
    // shadow and style are matched with their case, so "Safari" and "Premium" change nothing. An
    // unknown style, "Solid", stores the "Tarnwick" gradient, while a solid style without a usable
    // colour or a gradient with an unknown preset leaves the background alone. A preset without a
    // style counts as a gradient.
    const Case cases[] = {
        {"set_frame", {{"padding", 0.5}}, "Frame updated", [](Clip& c) { c.frame.paddingFraction = 0.3; }},
        {"set_frame", {{"padding", -1}}, "Frame updated", [](Clip& c) { c.frame.paddingFraction = 0; }},
        {"set_frame", {{"cornerRadius", 250}, {"padding", 0.05}}, "Frame updated",
         [](Clip& c) { c.frame.cornerRadius = 100; c.frame.paddingFraction = 0.05; }},
        {"set_frame", {{"chrome", "Safari"}, {"shadow", "Premium"}}, "Frame updated", [](Clip&) {}},
        {"set_frame", {{"chrome", "safari"}, {"shadow", "dramatic"}}, "Frame updated",
         [](Clip& c) {
             // A browser name stands for one fixed theme, here the dark one, with nothing given
             // for the optional second value.
             c.frame.chrome = ChromeStyle{ChromeStyle::Browser{ChromeStyle::BrowserTheme::safariDark, std::nullopt}};
             c.frame.shadow = ShadowStyle::dramatic;
         }},
        {"set_frame", {{"chrome", "macOS"}, {"shadow", "none"}}, "Frame updated",
         [](Clip& c) {
             // The window gets an empty title and the dark theme, as the call sends neither.
             c.frame.chrome = ChromeStyle{ChromeStyle::MacOSWindow{"", ChromeStyle::WindowTheme::dark}};
             c.frame.shadow = ShadowStyle::none;
         }},
        {"set_frame", {{"chrome", "ipad"}}, "Frame updated",
         [](Clip& c) { c.frame.chrome = ChromeStyle{ChromeStyle::Mobile{ChromeStyle::MobileDevice::iPadPro}}; }},
        {"set_background", {{"style", "solid"}}, "Background set to solid", [](Clip&) {}},
        {"set_background", {{"style", "solid"}, {"color", "#12345"}}, "Background set to solid", [](Clip&) {}},
        {"set_background", {{"style", "solid"}, {"color", "#FF6633"}}, "Background set to solid",
         [](Clip& c) { c.background = BackgroundStyle{BackgroundStyle::Solid{*RGBAColor::fromHex("FF6633")}}; }},
        {"set_background", {{"preset", "sunset"}}, "Background set to gradient",
         [&](Clip& c) { c.background = gradientNamed("Sunset"); }},
        {"set_background", {{"style", "Solid"}, {"color", "#FF6633"}}, "Background set to Solid",
         [&](Clip& c) { c.background = gradientNamed("Tarnwick"); }},
        {"set_background", {{"style", "gradient"}, {"preset", "Neon"}}, "Background set to gradient", [](Clip&) {}},
        {"set_background", {{"style", "blur"}, {"blurRadius", 12}}, "Background set to blur",
         [](Clip& c) { c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{12}}; }},
        {"set_background", {{"style", "blur"}}, "Background set to blur",
         [](Clip& c) { c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{30}}; }},
        {"set_background", {{"style", "blur"}, {"blurRadius", 1e308}}, "Background set to blur",
         [](Clip& c) { c.background = BackgroundStyle{BackgroundStyle::BlurredExtension{160}}; }},
        {"set_color_grade", {{"vibrance", 5}, {"exposure", -3}, {"saturation", 0}}, "Color grade applied",
         [](Clip& c) { c.colorGrade.vibrance = 1; c.colorGrade.exposure = -2; c.colorGrade.saturation = 0; }},
        {"set_color_grade", {{"temperature", 0.5}, {"tint", -0.25}, {"highlights", 1.5}, {"shadows", 0.1}},
         "Color grade applied",
         [](Clip& c) {
             // Values within range are stored unchanged, and highlights of 1.5 are cut to 1. In
             // the motion blur cases below, absent strengths become 0.4, 0.5 and 0.3 for cursor,
             // zoom and pan, and a pan of 2 becomes 1. A known preset wins over a strength sent
             // with it. An unknown one, here because of its capital letter, is passed over, so the
             // zoom strength of 0 counts.
             c.colorGrade.temperature = 0.5;
             c.colorGrade.tint = -0.25;
             c.colorGrade.highlights = 1;
             c.colorGrade.shadows = 0.1;
         }},
        {"set_motion_blur", Json::object(), "Motion blur applied", [](Clip& c) { c.motionBlur = {0.4, 0.5, 0.3}; }},
        {"set_motion_blur", {{"cursorStrength", 0.9}, {"panStrength", 2}}, "Motion blur applied",
         [](Clip& c) { c.motionBlur = {0.9, 0.5, 1}; }},
        {"set_motion_blur", {{"preset", "corvane"}, {"cursorStrength", 0.9}}, "Motion blur applied",
         [](Clip& c) { c.motionBlur = MotionBlurConfig::corvane(); }},
        {"set_motion_blur", {{"preset", "Corvane"}, {"zoomStrength", 0}}, "Motion blur applied",
         [](Clip& c) { c.motionBlur = {0.4, 0, 0.3}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.input.dump());
        // Puts the clip back before the call, so the cases here do not depend on their order and a
        // failure in one does not spread to the next.
        state->currentBundle()->update([&](Project& p) { p.timeline.clips.front() = original; });
        Json input = c.input;
        input["clipId"] = id;
        const ToolCallResult result = call(c.tool, input);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.summary, c.summary);
        Clip expected = original;
        c.expected(expected);
        // Comparing the whole clip also catches a tool that changes a field it was not asked to
        // change.
        EXPECT_EQ(saved().timeline.clips.front(), expected);
    }
    // Putting the clip back directly between the calls has added no undo step and has not split
    // the group.
    EXPECT_EQ(state->undoStack().count(), 1) << "one turn's tool edits are one undo step";
    EXPECT_EQ(state->undoStack().undoText(), "AI Edit");
}

} // namespace
