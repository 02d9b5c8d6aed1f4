/*
 * Makes the same project edits through the inspector, the timeline, the local API, the automation
 * interface, the assistant's tools and the verbs themselves, and checks that each edit is one undo
 * step with the same outcome. The fixture holds one AppState that the inspector, timeline and
 * servers share; a door acts on it, and the test reads the project and undo stack back from it.
 * The analyses are replaced by fixed answers, so results can be compared between doors. Each table
 * entry opens a project of its own before it acts, since the step counts rely on a fresh undo
 * stack.
 */
#include "Agent/ToolExecutor.h"
#include "TestSupport/AppFixtures.h"
#include "App/ClipAnalyses.h"
#include "App/ClipVerbs.h"
#include "App/UserPreferences.h"
#include "Document/TimeMap.h"
#include "Network/LocalAPIServer.h"
#include "TestSupport/RawHttp.h"
#include "UI/Editor/EditorState.h"
#include "UI/Inspector/InspectorView.h"
#include "UI/Shell/ViewRequests.h"
#include "UI/Inspector/SliderRow.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Sheets/SilenceRemovalSheet.h"
#include "UI/Timeline/TimelineContent.h"
#include "UI/Timeline/TimelineWidget.h"
#include "UI/Timeline/TrackHeaderColumn.h"
#include "UI/Timeline/TrackHeaderRow.h"
#include "UI/Controls/ToggleSwitch.h"
#include "UI/Sheets/VersionHistoryView.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

namespace {

using namespace std::chrono_literals;

// Results the analyses hand back at once.
ZoomTrack zoomOf(double at)
{
    // Only the time varies: auto-zoom answers with a keyframe at 1 s and auto-recompose with one
    // at 2 s, so the two can be told apart.
    ZoomTrack track;
    track.insert({ProjectTime{at}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, EasingCurve::spring});
    return track;
}

// A root state whose analyses answer at once, with the editor's inspector and timeline over it.
class ProjectDoorsTest : public ::testing::Test, public AppFixture {
public:
    // Called while the member `state` is being initialised, so it may use the AppFixture base,
    // which is complete by then, but none of this class's own members.
    AppEnvironment doorEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        environment.analyses.generateAutoZoom = [](const Clip&, const std::filesystem::path&) {
            return QtFuture::makeReadyFuture(Result<ZoomTrack, AutoZoomError>(zoomOf(1)));
        };
        environment.generateCaptions = [](std::filesystem::path, std::stop_token, std::function<void(double)>)
            -> QCoro::Task<CaptionsTrack> {
            CaptionsTrack track{{}, CaptionsStyle::standard()};
            // The id is random in each call, so captions from two runs are equal only once their
            // ids are blanked.
            track.captions.push_back({Uuid::random(), ProjectTime{0}, ProjectTime{1}, "Hello", {}});
            co_return track;
        };
        environment.analyses.recompose = [](const std::filesystem::path&, double, std::optional<CursorTrack>, Size,
                                            AutoRecompose::Strategy) {
            return QtFuture::makeReadyFuture(Result<ZoomTrack, VideoAnalysisError>(zoomOf(2)));
        };
        return environment;
    }

    ProjectDoorsTest()
    {
        // The inspector has to follow the root state's bundle, because openProject selects a clip
        // as soon as the state has opened the project. With the view as context, the connection
        // ends when the view does.
        QObject::connect(&state, &AppState::currentBundleChanged, &view, [this] { view.setBundle(state.currentBundle().get()); });
        view.resize(320, 720);
        view.show();
        timeline.resize(900, 260);
        timeline.show();
        timeline.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&timeline));
    }

    // A project of two clips on their own rows, open and selected in the inspector.
    void openProject(const std::string& name)
    {
        Project project = sampleProject(name);
        // The numbers after the name are the timeline start, source in and source out, then speed
        // and row. So "second" starts at 6 s, plays 0 to 2 s of its source at speed 1, and lies on
        // row 1, while the first clip runs from 0 to 5 s on row 0.
        Clip first = sampleClip("first", 0, 0, 5);
        first.sourceVideoPath = "media/first.mp4";
        first.sourceSize = Size{1280, 720};
        project.timeline.clips = {first, sampleClip("second", 6, 0, 2, 1, 1)};
        state.openProject(makeBundle(name, project));
        ASSERT_NE(state.currentBundle(), nullptr);
        // The inspector's doors edit the selected clip, so the selection decides what they change.
        view.setSelectedClipID(first.id);
    }
    // This and firstClipID return references into the open project, which an edit can change
    // underneath them. A test that compares before and after takes a copy first.
    const Project& project() const { return state.currentBundle()->project(); }
    const Uuid& firstClipID() const { return project().timeline.clips.front().id; }

    // The local API's answer to "POST /project/clip/{clip}/<route>", the first clip by default.
    int post(const std::string& route, const std::string& body, std::optional<Uuid> clip = std::nullopt)
    {
        LocalAPIServerOptions options;
        // Port 0 lets the system pick a free port, so the real number has to be read from the
        // server once it listens.
        options.port = 0;
        LocalAPIServer server(state.automationPort(), std::move(options));
        // The spy is in place before the start, so the signal cannot be missed.
        QSignalSpy ready(&server, &LocalAPIServer::listening);
        server.start();
        EXPECT_TRUE(ready.wait(30'000));
        const std::string path = "/project/clip/" + clip.value_or(firstClipID()).uuidString() + "/" + route;
        // Content-Length counts the body's bytes; the auto-zoom and captions routes are sent an
        // empty body and so a length of 0.
        return sendRequest(server.listeningPort(), "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                                        std::to_string(body.size()) + "\r\n\r\n" + body)
            .status;
    }

    // An analysis of the first clip through the automation interface, waited for.
    template <class Start>
    void analyse(Start start)
    {
        const QFuture<Result<std::int64_t, ApiError>> done = start(*state.automationPort().get(), firstClipID());
        // This wait keeps the event loop turning, so work that has to come back to this thread can
        // finish; blocking on the future could hold that work up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 30'000));
        EXPECT_TRUE(done.result());
    }

    // Declared before the view and the timeline because both hold on to it: members are built in
    // this order and destroyed in reverse, so the state outlives the widgets. The same goes for
    // `editor` and `requests`.
    AppState state{doorEnvironment()};
    EditorState editor;
    ViewRequests requests;
    InspectorView view{state, requests};
    TimelineWidget timeline{state, editor};
};

// Each door acts between an "Earlier" and a "Later" edit. Two undos and one redo then walk back
// over the door's step and forward again, and the project and undo text are compared at each stop.
TEST_F(ProjectDoorsTest, EveryDoorIsOneNamedStepThatUndoesAndRedoesAndKeepsLaterEdits)
{
    struct Door {
        const char* name;
        // The undo text the door must leave; it is empty where the text contains a time, and then
        // only its beginning is checked.
        std::string step;
        std::function<void(ProjectDoorsTest&)> act;
    };
    const Door doors[] = {
        {"an inspector slider row", "Change Corner Radius",
         [](ProjectDoorsTest& t) {
             SliderRow* row = sliderRow(t.state.session(), QStringLiteral("Corner Radius"), 12, {0, 64}, SliderUnit::points,
                                        QStringLiteral("Change Corner Radius"), [&t](double value) {
                                            t.view.update([value](Clip& clip) { clip.frame.cornerRadius = value; });
                                        });
             // The row has no parent, so the holder deletes it when the door returns.
             std::unique_ptr<QWidget> holder(row);
             row->show();
             // A held key with its repeats is one drag.
             QTest::keyPress(row->slider(), Qt::Key_Home);
             // Two presses come before the single release, so the changes they make must end up in
             // one "Change Corner Radius" step.
             QTest::keyPress(row->slider(), Qt::Key_End);
             QTest::keyRelease(row->slider(), Qt::Key_End);
         }},
        {"a panel's switch", "Cursor",
         [](ProjectDoorsTest& t) {
             // The tab is opened first so that its panel's switches are there to be found. The
             // right one is picked by its accessible name, not by its position.
             t.view.setSelectedTab(InspectorTab::cursor);
             for (ToggleSwitch* toggle : t.view.findChildren<ToggleSwitch*>())
                 if (toggle->accessibleName() == localizedText("inspector.cursor.show"))
                     QTest::mouseClick(toggle, Qt::LeftButton);
         }},
        {"a timeline trim", "Trim Clip End",
         [](ProjectDoorsTest& t) {
             // The end handle of the first clip (x 394 to 400), 80 pixels left: a second shorter.
             TimelineContent& content = *t.timeline.content();
             QTest::mousePress(&content, Qt::LeftButton, {}, QPoint(397, 30));
             // A stop half way gives the drag more than one move, and it must still leave a single
             // step on release.
             QTest::mouseMove(&content, QPoint(357, 30));
             QTest::mouseMove(&content, QPoint(317, 30));
             QTest::mouseRelease(&content, Qt::LeftButton, {}, QPoint(317, 30));
         }},
        {"a track toggle", "Mute Track",
         [](ProjectDoorsTest& t) { QTest::mouseClick(t.timeline.headerColumn()->rows().at(1)->muteButton(), Qt::LeftButton); }},
        {"a local API route", "Background",
         [](ProjectDoorsTest& t) {
             EXPECT_EQ(t.post("background", R"({"style":"solid","color":"#FF0000"})"), 200);
         }},
        {"an assistant turn of two tools", "AI Edit",
         [](ProjectDoorsTest& t) {
             // Both tools run through the same executor, which makes them one turn. An executor
             // for each tool would be two turns, not the case under test.
             ToolExecutor turn(t.state.automationPort(), t.liveClock);
             const std::string id = t.firstClipID().uuidString();
             EXPECT_TRUE(QCoro::waitFor(turn.execute("set_background", {{"clipId", id}, {"style", "blur"}})).success);
             EXPECT_TRUE(QCoro::waitFor(turn.execute("set_frame", {{"clipId", id}, {"padding", 0.2}})).success);
         }},
        {"auto-zoom", "Auto-Zoom",
         [](ProjectDoorsTest& t) { t.analyse([](AutomationPort& app, const Uuid& id) { return app.apiGenerateAutoZoom(id); }); }},
        {"auto-recompose", "Auto-Recompose",
         [](ProjectDoorsTest& t) {
             t.analyse([](AutomationPort& app, const Uuid& id) { return app.apiAutoRecompose(id, 1.0, "centerWeighted"); });
         }},
        {"captions", "Generate Captions",
         [](ProjectDoorsTest& t) { t.analyse([](AutomationPort& app, const Uuid& id) { return app.apiGenerateCaptions(id); }); }},
        {"silence removal", "Remove Silences",
         [](ProjectDoorsTest& t) {
             // The silent stretch from 1 to 2 s is handed over ready-made, with its id among the
             // chosen ones, so no sound has to be analysed.
             const SilenceDetector::SilentRegion gap{Uuid::random(), ProjectTime{1}, ProjectTime{2}, SilenceDetector::Silence{}};
             EXPECT_EQ(SilenceRemovalSheet::applyRemoval(t.state, t.state.currentBundle(), t.firstClipID(), {gap}, {gap.id}, true),
                       SilenceRemovalSheet::RemovalOutcome::edited);
         }},
        {"a version restore", "",   // named by the version's save time
         [](ProjectDoorsTest& t) {
             // The saved version before the latest one differs from the open project.
             ProjectBundle& bundle = *t.state.currentBundle();
             // The clock moves on by a whole version interval before each of the two saves, so
             // that each leaves a version of its own.
             t.bundleClock.advance(ProjectBundle::versionInterval);
             ASSERT_TRUE(bundle.save());
             t.bundleClock.advanceWall(5s);
             t.bundleClock.advance(ProjectBundle::versionInterval);
             // Makes the open project differ from the version saved just before; without it the
             // restore would change nothing. It also puts one more step on the stack, below the
             // restore.
             ASSERT_TRUE(t.state.session().edit("Later Save", [](Project& p) { p.notes = "saved later"; }));
             ASSERT_TRUE(bundle.flushPendingSave());
             ASSERT_GE(bundle.listVersions().size(), 2u);
             VersionHistoryView history(t.state, [] { return Date(std::chrono::sys_days{std::chrono::year{2030} / 1 / 1}); });
             history.show();
             // Row 1 is the version before the latest. Row 0 would match the open project.
             history.findChild<QListWidget*>(QStringLiteral("versionList"))->setCurrentRow(1);
             QTest::keyClick(&history, Qt::Key_Return);
         }},
    };
    int opened = 0;
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        // The running number gives each project of this test its own name.
        openProject("Doors" + std::to_string(++opened));
        ASSERT_TRUE(state.session().edit("Earlier", [](Project& p) { p.notes = "earlier"; }));
        door.act(*this);
        const Project after = project();
        // Two for a door that makes one step, "Earlier" and its own; three for the version
        // restore, whose preparation adds "Later Save".
        const int steps = state.undoStack().count();
        ASSERT_GE(steps, 2);
        const QString name = state.undoStack().undoText();
        if (!door.step.empty())
            EXPECT_EQ(name.toStdString(), door.step);
        else
            EXPECT_TRUE(name.startsWith(QStringLiteral("Restore Version from "))) << name.toStdString();

        // A later edit's undo keeps the door's change.
        ASSERT_TRUE(state.session().edit("Later", [](Project& p) { p.notes += " and later"; }));
        state.undoStack().undo();
        EXPECT_EQ(project(), after);
        // The door's own undo goes back to the project before it, and nothing more.
        state.undoStack().undo();
        const Project before = project();
        EXPECT_NE(before, after) << "the door changed the project";
        // A door that left two steps would show its own first step here instead of "Earlier". For
        // the restore, the edit just below it is "Later Save".
        EXPECT_EQ(state.undoStack().undoText(), door.step.empty() ? QStringLiteral("Later Save") : QStringLiteral("Earlier"));
        // Undone steps still count until a new edit drops them. For a usual door these are
        // "Earlier", the door's step and "Later", so 3 with `steps` at 2.
        EXPECT_EQ(state.undoStack().count(), steps + 1) << "one step for the door, kept for redo";
        state.undoStack().redo();
        EXPECT_EQ(project(), after);
        EXPECT_EQ(state.undoStack().undoText(), name);
    }
}

// Where the clips stand after an edit: by name (a split's new part is "b (2)"), each clip's
// row, start and source range; ids aside, since a split's new part has a fresh one.
std::map<std::string, std::tuple<std::int64_t, double, double, double, double>> clipsByName(const Project& project)
{
    // Names must be unique within the project, as a second clip of the same name would replace the
    // first one's entry.
    std::map<std::string, std::tuple<std::int64_t, double, double, double, double>> clips;
    for (const Clip& clip : project.timeline.clips)
        clips[clip.name] = {clip.trackIndex, clip.timelineStart.seconds, clip.sourceIn.seconds, clip.sourceOut.seconds,
                            clip.speed};
    return clips;
}

// Each clip action through each door that offers it, with ripple on and off: every door
// gives the timeline the verb gives, and the verb ripples as the user's switch says.
TEST_F(ProjectDoorsTest, EveryDoorOfAClipActionGivesTheSameTimelineRippleOnOrOff)
{
    using Act = std::function<void(ProjectDoorsTest&, const Uuid& b)>;
    struct Door {
        const char* name;
        Act act;
    };
    struct Action {
        const char* name;
        std::vector<Door> doors;   // the first is the verb itself
        // Absolute places are written out as well as compared between doors, so doors that agree
        // on a wrong timeline still fail.
        double cOn, cOff;          // where c starts after it, ripple on and off
        double mOn;                // and m with ripple on (off it stays at 4)
    };
    // a, b and c follow each other on the first row, two seconds each; m is music under c.
    // At 80 pixels a second b's bar runs from x 160 to 320 on the first row; the timeline is
    // wide enough that no drag comes near its edge.
    const auto drag = [](ProjectDoorsTest& t, QPoint from, QPoint to) {
        // The trim presses at x 317, just inside b's end at 320, and lets go 40 pixels further
        // left, which is half a second at 80 pixels a second.
        TimelineContent& content = *t.timeline.content();
        QTest::mousePress(&content, Qt::LeftButton, {}, from);
        QTest::mouseMove(&content, (from + to) / 2);
        QTest::mouseMove(&content, to);
        QTest::mouseRelease(&content, Qt::LeftButton, {}, to);
    };
    // With ripple on, speed 2 plays b's two seconds in one, so b ends at 3 s and c moves from 4 to
    // 3, while m stays at 4. The trim ends b at 3.5 s and takes both c and m there. Deleting b
    // brings c to 2 s. A split or a move shifts neither c nor m. The timeline's move is given in
    // pixels: 400 at 80 a second is 5 s, which takes b from 2 to 7 s.
    const Action actions[] = {
        {"speed 2",
         {{"verb", [](ProjectDoorsTest& t, const Uuid& b) {
               ASSERT_TRUE(ClipVerbs(t.state).change(b, {"Speed"}, [](Clip& clip) { clip.speed = 2; }));
           }},
          {"inspector", [](ProjectDoorsTest& t, const Uuid& b) {
               // The update goes to the selected clip, and b is not the one selected by default.
               t.view.setSelectedClipID(b);
               t.view.update([](Clip& clip) { clip.speed = 2; });
           }},
          {"API route", [](ProjectDoorsTest& t, const Uuid& b) { EXPECT_EQ(t.post("speed", R"({"speed":2})", b), 200); }}},
         3, 4, 4},
        {"trim of the end by half a second",
         {{"verb", [](ProjectDoorsTest& t, const Uuid& b) { ASSERT_TRUE(ClipVerbs(t.state).trim(b, ClipEdge::end, -0.5)); }},
          {"timeline", [drag](ProjectDoorsTest& t, const Uuid&) { drag(t, QPoint(317, 30), QPoint(277, 30)); }}},
         3.5, 4, 3.5},
        {"delete",
         {{"verb", [](ProjectDoorsTest& t, const Uuid& b) { ASSERT_TRUE(ClipVerbs(t.state).remove(b)); }}},
         2, 4, 4},
        {"split at 3 s",
         {{"verb", [](ProjectDoorsTest& t, const Uuid&) { ASSERT_TRUE(ClipVerbs(t.state).splitAt(3)); }},
          {"timeline", [](ProjectDoorsTest& t, const Uuid&) {
               // The timeline splits at the playhead, so it is set to 3 s first, the middle of b.
               t.editor.setPlayheadTime(3);
               t.timeline.splitClipAtPlayhead();
           }}},
         4, 4, 4},
        {"move to 7 s",
         {{"verb", [](ProjectDoorsTest& t, const Uuid& b) { ASSERT_TRUE(ClipVerbs(t.state).move(b, {7, 0})); }},
          {"timeline", [](ProjectDoorsTest& t, const Uuid& b) { t.timeline.commitClipDrag(b, 400, 0); }}},
         4, 4, 4},
    };
    timeline.resize(1400, 260);
    int opened = 0;
    for (const Action& action : actions) {
        for (const bool ripple : {true, false}) {
            // Set before the door acts, since the edit follows the user's stored switch and not an
            // argument.
            defaults.setValue(QString::fromLatin1(UserPreferences::rippleEditKey), ripple);
            // Starts empty for each ripple setting, because the expected timelines differ between
            // the two. The verb comes first in the list and fills it.
            std::optional<Project> byVerb;
            for (const Door& door : action.doors) {
                SCOPED_TRACE(std::string(action.name) + " through the " + door.name + (ripple ? ", ripple on" : ", ripple off"));
                Project project = sampleProject("Actions" + std::to_string(++opened));
                project.timeline.clips = {sampleClip("a", 0, 0, 2), sampleClip("b", 2, 0, 2), sampleClip("c", 4, 0, 2),
                                          sampleClip("m", 4, 0, 1, 1, 2)};
                state.openProject(makeBundle(project.name, project));
                ASSERT_NE(state.currentBundle(), nullptr);
                const Uuid b = project.timeline.clips[1].id;
                door.act(*this, b);
                // Nothing was edited before the door here, so its step is the only one on the
                // stack.
                EXPECT_EQ(state.undoStack().count(), 1) << "one step";
                const Project after = this->project();
                for (const Clip& clip : after.timeline.clips) {
                    if (clip.name == "c") {
                        EXPECT_EQ(clip.timelineStart.seconds, ripple ? action.cOn : action.cOff);
                    } else if (clip.name == "m") {
                        EXPECT_EQ(clip.timelineStart.seconds, ripple ? action.mOn : 4);
                    }
                }
                if (!byVerb)
                    byVerb = after;
                else
                    EXPECT_EQ(clipsByName(after), clipsByName(*byVerb));
            }
        }
    }
}


// A zoom keyframe and a text overlay sent for 1 s, through the API and through the
// assistant, on a clip at speed 2 and on the second part of a split clip: both show at the
// same moment of the video, one second after the clip's first shown frame.
TEST_F(ProjectDoorsTest, AZoomKeyframeAndATextOverlayAtOneSecondShowTogether)
{
    using Add = std::function<void(ProjectDoorsTest&, const Uuid&)>;
    // Both doors send the same request, a keyframe and an overlay at 1 s, so the same expectations
    // serve for either.
    const std::pair<const char*, Add> doors[] = {
        {"API routes",
         [](ProjectDoorsTest& t, const Uuid& clip) {
             EXPECT_EQ(t.post("zoom-keyframe", R"({"time":1,"width":0.5,"height":0.5})", clip), 200);
             EXPECT_EQ(t.post("text-overlay", R"({"text":"Here","startTime":1})", clip), 200);
         }},
        {"assistant tools",
         [](ProjectDoorsTest& t, const Uuid& clip) {
             ToolExecutor turn(t.state.automationPort(), t.liveClock);
             const std::string id = clip.uuidString();
             EXPECT_TRUE(QCoro::waitFor(turn.execute(
                 "add_zoom_keyframe", {{"clipId", id}, {"time", 1}, {"x", 0}, {"y", 0}, {"width", 0.5}, {"height", 0.5}}))
                             .success);
             EXPECT_TRUE(QCoro::waitFor(turn.execute("add_text_overlay", {{"clipId", id}, {"text", "Here"}, {"startTime", 1}}))
                             .success);
         }},
    };
    struct Shape {
        const char* name;
        Clip b;
        std::optional<double> splitAt;   // the later part of the split is the one edited
    };
    const Shape shapes[] = {
        {"a clip at speed 2 from 10 s of its recording", sampleClip("b", 2, 10, 20, 2), std::nullopt},
        {"the later part of a clip split at 4 s", sampleClip("b", 2, 0, 6), 4.0},
    };
    int opened = 0;
    for (const Shape& shape : shapes) {
        for (const auto& [door, add] : doors) {
            SCOPED_TRACE(std::string(shape.name) + " through the " + door);
            Project project = sampleProject("Axis" + std::to_string(++opened));
            project.timeline.clips = {sampleClip("a", 0, 0, 2), shape.b};
            state.openProject(makeBundle(project.name, project));
            ASSERT_NE(state.currentBundle(), nullptr);
            if (shape.splitAt) {
                ASSERT_TRUE(ClipVerbs(state).splitAt(*shape.splitAt));
            }
            const std::vector<Clip>& clips = this->project().timeline.clips;
            // The split leaves the first part named "b" and calls the new one "b (2)", so the name
            // tells which part is to be edited.
            const auto edited = std::find_if(clips.begin(), clips.end(), [&](const Clip& clip) {
                return clip.name == (shape.splitAt ? "b (2)" : "b");
            });
            ASSERT_NE(edited, clips.end());
            ASSERT_EQ(edited->timelineStart.seconds, shape.splitAt.value_or(2));
            // Copied before the edit, because `clips` and `edited` point into the open project,
            // which the door is about to change.
            const Uuid id = edited->id;
            add(*this, id);
            const Project after = this->project();
            const Clip& clip = *after.timeline.clip(id);
            ASSERT_EQ(clip.zoomTrack.count(), 1u);
            ASSERT_EQ(clip.textOverlays.size(), 1u);
            const TimeMap map = timeMap(after.timeline);
            // Turns a time in the recording into seconds of the finished video, by way of the
            // clip's place on the timeline. For the clip at speed 2 from 10 s, recording time 12 s
            // is shown at 2 + (12 - 10) / 2 = 3 s.
            const auto outputTime = [&](ProjectTime recording) {
                return map.outputSeconds(clip.timelineTime(recording).seconds);
            };
            // For the later part of the split this is 4 + 1 = 5 s. A timeline time can be compared
            // with output seconds here because a and b follow each other from 0 without a gap.
            const double expected = clip.timelineStart.seconds + 1;
            EXPECT_DOUBLE_EQ(outputTime(clip.zoomTrack.keyframes().front().time), expected);
            EXPECT_DOUBLE_EQ(outputTime(clip.textOverlays.front().timeRange.start), expected);
        }
    }
}

// Auto-zoom and captions give the same keyframes and captions whichever door runs them:
// the verb, the inspector, the API route and the assistant's tool, each one undo step.
TEST_F(ProjectDoorsTest, AutoZoomAndCaptionsGiveTheSameResultThroughEveryDoor)
{
    using Run = std::function<void(ProjectDoorsTest&)>;
    const auto tool = [](const char* name) {
        // Makes a door out of a tool's name. The pointer is captured by value and points to a
        // string literal, so it is still valid when the door runs later.
        return [name](ProjectDoorsTest& t) {
            ToolExecutor turn(t.state.automationPort(), t.liveClock);
            EXPECT_TRUE(QCoro::waitFor(turn.execute(name, {{"clipId", t.firstClipID().uuidString()}})).success);
        };
    };
    struct Analysis {
        const char* name;
        const char* step;
        std::vector<std::pair<const char*, Run>> doors;   // the first is the verb itself
    };
    const Analysis analyses[] = {
        {"auto-zoom", "Auto-Zoom",
         {{"verb",
           [](ProjectDoorsTest& t) {
               // waitFor runs an event loop until the coroutine has finished, so the edit is in
               // the project before the outcome is read.
               const ClipAnalysis done =
                   QCoro::waitFor(ClipAnalyses::autoZoom(t.state, t.state.currentBundle(), t.firstClipID()));
               EXPECT_EQ(done.outcome, ClipAnalysis::Outcome::edited);
           }},
          {"API route", [](ProjectDoorsTest& t) { EXPECT_EQ(t.post("auto-zoom", ""), 200); }},
          {"assistant tool", tool("auto_zoom")}}},
        {"captions", "Generate Captions",
         {{"verb",
           [](ProjectDoorsTest& t) {
               const ClipAnalysis done =
                   QCoro::waitFor(ClipAnalyses::captions(t.state, t.state.currentBundle(), t.firstClipID()));
               EXPECT_EQ(done.outcome, ClipAnalysis::Outcome::edited);
           }},
          {"Captions tab",
           [](ProjectDoorsTest& t) {
               // As with the cursor switch, the tab has to be open before its button is looked up.
               t.view.setSelectedTab(InspectorTab::captions);
               auto* generate = t.view.findChild<QAbstractButton*>(QStringLiteral("captionsGenerate"));
               ASSERT_NE(generate, nullptr);
               QTest::mouseClick(generate, Qt::LeftButton);
               // The click returns before the captions are written, so the project is read afresh
               // on each poll until they appear.
               ASSERT_TRUE(QTest::qWaitFor([&] { return t.project().timeline.clips.front().captions.has_value(); }, 30'000));
           }},
          {"API route", [](ProjectDoorsTest& t) { EXPECT_EQ(t.post("captions", ""), 200); }},
          {"assistant tool", tool("generate_captions")}}},
    };
    int opened = 0;
    for (const Analysis& analysis : analyses) {
        // Reset for each analysis, so captions are never compared with an auto-zoom result.
        std::optional<Clip> byVerb;
        for (const auto& [door, run] : analysis.doors) {
            SCOPED_TRACE(std::string(analysis.name) + " through the " + door);
            openProject("Analyses" + std::to_string(++opened));
            run(*this);
            EXPECT_EQ(state.undoStack().count(), 1) << "one step";
            EXPECT_EQ(state.undoStack().undoText().toStdString(), analysis.step);
            // A copy, so the caption ids can be blanked below without touching the open project.
            Clip clip = project().timeline.clips.front();
            // A caption's id is new with each run.
            if (clip.captions) {
                for (Caption& caption : clip.captions->captions)
                    caption.id = Uuid{};
            }
            // Two doors that both did nothing would compare as equal, so each must first show that
            // it wrote something.
            ASSERT_TRUE(!clip.zoomTrack.isEmpty() || clip.captions) << "the door wrote its answer";
            if (!byVerb) {
                byVerb = clip;
                continue;
            }
            // Both fields are compared for either analysis, so a door that also wrote the other
            // kind of result would be noticed.
            EXPECT_EQ(clip.zoomTrack, byVerb->zoomTrack);
            EXPECT_EQ(clip.captions, byVerb->captions);
        }
    }
}


} // namespace
