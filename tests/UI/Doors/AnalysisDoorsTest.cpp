/*
 * Checks that an analysis gives the same clip and the same single undo step whichever way it is
 * started: from the widgets, over the local HTTP API or through the assistant's tool. The fixture
 * holds one AppState that all of these share, with engines replaced by ones that return fixed
 * results at once. A test opens a fresh project for each door, copies the clip and edits the copy
 * into what is expected, runs the door, then compares the whole clip and the undo stack. Doors
 * that return before the result is written are waited for.
 */
#include "Agent/ToolExecutor.h"
#include "App/AppFixtures.h"
#include "Live/WaitUntil.h"
#include "Network/LocalAPIServer.h"
#include "Network/RawHttp.h"
#include "UI/Editor/EditorToolbar.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Inspector/InspectorTab.h"
#include "UI/Inspector/InspectorView.h"

#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

namespace {

// What the engines find, the same on every call: fixed caption ids, so that clips compare.
ZoomTrack analysisDoorsZoom()
{
    ZoomTrack track;
    track.insert({ProjectTime{0.5}, NormalizedRect{0.1, 0.1, 0.5, 0.5}, EasingCurve::spring});
    track.insert({ProjectTime{2}, NormalizedRect{0.2, 0.3, 0.4, 0.4}, EasingCurve::spring});
    return track;
}

CaptionsTrack analysisDoorsCaptions()
{
    // Static, so the ids are drawn once per run; new ones on each call would make the expected
    // captions differ from the generated ones.
    static const Uuid first = Uuid::random();
    static const Uuid second = Uuid::random();
    return CaptionsTrack{{{first, ProjectTime{0}, ProjectTime{1}, "Hello", {}}, {second, ProjectTime{1}, ProjectTime{1}, "there", {}}},
                         CaptionsStyle::standard()};
}

// A root state whose engines answer at once, with the editor, the inspector, the local API
// and the assistant's tools over it.
class AnalysisDoorsTest : public ::testing::Test, public AppFixture {
public:
    AppEnvironment doorEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        // The future is already finished when returned, so no test depends on how long an analysis
        // takes or on the media file being readable.
        environment.analyses.generateAutoZoom = [](const Clip&, const std::filesystem::path&) {
            return QtFuture::makeReadyFuture(Result<ZoomTrack, AutoZoomError>(analysisDoorsZoom()));
        };
        environment.generateCaptions = [](std::filesystem::path, std::stop_token,
                                          std::function<void(double)>) -> QCoro::Task<CaptionsTrack> {
            co_return analysisDoorsCaptions();
        };
        // A user who has taken the editor tour: its overlay would lie over the toolbar.
        defaults.setValue(QStringLiteral("velnor.screen.editorTutorialCompleted"), true);
        return environment;
    }

    AnalysisDoorsTest()
    {
        // The inspector is handed each newly opened bundle here, so openProject only has to set
        // the selection afterwards.
        QObject::connect(&state, &AppState::currentBundleChanged, &view, [this] { view.setBundle(state.currentBundle().get()); });
        view.resize(320, 720);
        view.show();
        editor.resize(1280, 720);
        editor.show();
    }

    // A clip with a zoom keyframe and captions in a style of its own, open and selected.
    void openProject(const std::string& name)
    {
        Project project = sampleProject(name);
        Clip clip = sampleClip("one", 0, 0, 5);
        clip.sourceVideoPath = "media/one.mp4";
        clip.zoomTrack.insert({ProjectTime{1}, NormalizedRect{0.3, 0.3, 0.4, 0.4}, EasingCurve::spring});
        CaptionsTrack own{{{Uuid::random(), ProjectTime{0}, ProjectTime{2}, "old", {}}}, CaptionsStyle::standard()};
        // A size set on the clip itself, by which the captions test tells that generating leaves
        // the style alone.
        own.style.fontSize = 90;
        clip.captions = own;
        project.timeline.clips = {clip};
        state.openProject(makeBundle(name, project));
        ASSERT_NE(state.currentBundle(), nullptr);
        // The inspector and the editor each hold their own selection, so both must be set for
        // either one's buttons to act on this clip.
        view.setSelectedClipID(clip.id);
        editor.editorState().setSelectedClipID(clip.id);
    }
    // Refers into the open project, so a caller that needs the state before a change must copy the
    // clip first.
    const Clip& clip() const { return state.currentBundle()->project().timeline.clips.front(); }
    std::string clipID() const { return clip().id.uuidString(); }

    // Starts a server for this one request and returns the HTTP status. Port 0 lets the system
    // pick a free port, which is known only once the server listens; the spy is set before start()
    // so that the signal cannot be missed.
    int post(const std::string& route)
    {
        LocalAPIServerOptions options;
        options.port = 0;
        LocalAPIServer server(state.automationPort(), std::move(options));
        QSignalSpy ready(&server, &LocalAPIServer::listening);
        server.start();
        EXPECT_TRUE(ready.wait(30'000));
        return sendRequest(server.listeningPort(), "POST /project/clip/" + clipID() + "/" + route +
                                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n")
            .status;
    }
    bool tool(const std::string& name)
    {
        ToolExecutor turn(state.automationPort(), liveClock);
        // Runs the event loop until the tool's coroutine ends, so the result can be checked right
        // after the call.
        return QCoro::waitFor(turn.execute(name, {{"clipId", clipID()}})).success;
    }

    // The order matters: the view and the editor keep to this state, so it is built before them
    // and destroyed after them. The AppFixture base is complete by then, so doorEnvironment() can
    // use it.
    AppState state{doorEnvironment()};
    InspectorView view{state};
    EditorWidget editor{state};
};

struct AnalysisDoor {
    const char* name;
    std::function<void(AnalysisDoorsTest&)> act;
};

TEST_F(AnalysisDoorsTest, AutoZoomFromEveryDoorGivesTheSameKeyframesAsOneStep)
{
    const AnalysisDoor doors[] = {
        {"the editor's Auto-Zoom button",
         [](AnalysisDoorsTest& t) {
             t.editor.toolbar()->autoZoomButton()->click();
             // The click may return while the analysis is still under way, unlike the other two
             // doors, which wait for their answer.
             EXPECT_TRUE(waitUntil([&] { return !t.editor.editorState().isAnalyzingZoom(); }));
         }},
        {"the local API", [](AnalysisDoorsTest& t) { EXPECT_EQ(t.post("auto-zoom"), 200); }},
        {"the assistant's tool", [](AnalysisDoorsTest& t) { EXPECT_TRUE(t.tool("auto_zoom")); }},
    };
    int opened = 0;
    for (const AnalysisDoor& door : doors) {
        SCOPED_TRACE(door.name);
        // A new project each time, Zoom1 to Zoom3, so that one door's keyframes cannot pass for
        // the next one's.
        openProject("Zoom" + std::to_string(++opened));
        Clip expected = clip();
        // The whole track is replaced: the keyframe at 1 s that the project came with must be
        // gone, and the rest of the clip unchanged.
        expected.zoomTrack = analysisDoorsZoom();
        const int steps = state.undoStack().count();
        door.act(*this);
        EXPECT_EQ(clip(), expected);
        EXPECT_EQ(state.undoStack().count(), steps + 1);
        EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Auto-Zoom"));
    }
}

TEST_F(AnalysisDoorsTest, CaptionsFromEveryDoorGiveTheSameListInTheClipsOwnStyle)
{
    const AnalysisDoor doors[] = {
        {"the Captions tab",
         [](AnalysisDoorsTest& t) {
             t.view.setSelectedTab(InspectorTab::captions);
             auto* generate = t.view.findChild<QPushButton*>(QStringLiteral("captionsGenerate"));
             ASSERT_NE(generate, nullptr);
             generate->click();
         }},
        {"the local API", [](AnalysisDoorsTest& t) { EXPECT_EQ(t.post("captions"), 200); }},
        {"the assistant's tool", [](AnalysisDoorsTest& t) { EXPECT_TRUE(t.tool("generate_captions")); }},
    };
    int opened = 0;
    for (const AnalysisDoor& door : doors) {
        SCOPED_TRACE(door.name);
        openProject("Captions" + std::to_string(++opened));
        Clip expected = clip();
        // Only the list is swapped; the expected style is still the clip's own.
        expected.captions->captions = analysisDoorsCaptions().captions;
        const int steps = state.undoStack().count();
        door.act(*this);
        // The tab's button gives no result to wait on, so the clip itself is watched until it
        // matches.
        EXPECT_TRUE(waitUntil([&] { return clip() == expected; }));
        EXPECT_EQ(clip().captions->style.fontSize, 90) << "the clip's style stays";
        EXPECT_EQ(state.undoStack().count(), steps + 1);
        EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Generate Captions"));
    }
}

} // namespace
