/*
 * Drives the routes that list capture sources, start and stop a recording, set the output folder
 * and show the window. The fixture pairs a RouteTestApp, which scripts what the application finds
 * and does, with a server running on it. Tests post JSON bodies, then check both the reply and
 * what the app recorded: its selection, flags, folder and call counts. That state lasts from one
 * request to the next within a test, so loops reset what an earlier pass changed, above all the
 * recording flag, since a start during a recording is refused.
 */
#include "RouteTestApp.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WaitUntil.h"

#include <QDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;

// GoogleTest builds a new fixture for each test, so changes to the app do not carry over from one
// test to another.
struct RecordingRoutes : ::testing::Test {
    // The order and the titles of the sources are chosen to collide: display-3 bears the title
    // "window-3" and comes before the window with that id, and "Notes — Shopping" comes before the
    // window titled "notes". Reordering the list changes which source the matching tests expect.
    RecordingRoutes()
    {
        app.discovered = {displaySource("display-1", "Built-in Display"), displaySource("display-2", "Studio Display"),
                          displaySource("display-3", "window-3"),
                          windowSource("window-1", "Notes — Shopping", "Notes"), windowSource("window-2", "notes", "Notes"),
                          windowSource("window-3", "Terminal", "bash"), appSource("app-notes", "Notes")};
        // With a start that does not lead to a recording the app stays idle, so a test can post
        // many starts in a row without getting a 409. Tests that need a running recording switch
        // it on themselves.
        app.startSucceeds = false;
    }

    // Must stay above the server: members are built in order of declaration and destroyed in
    // reverse, so the app exists for the server's whole life.
    RouteTestApp app;
    RunningServer running{WeakAutomationPort(&app)};
};

TEST_F(RecordingRoutes, SourcesAreListedFreshlyWithWholeSizes)
{
    app.discovered = {displaySource("display-1", "Built-in Display"), windowSource("window-7", "Editor", "Code"),
                      appSource("app-notes", "Notes")};
    const RawHttpReply reply = get(running.port, "/sources");
    EXPECT_EQ(reply.status, 200);
    // The list is discovered anew for the request rather than taken from an earlier result. The
    // second request below relies on this too, as it must see the emptied list.
    EXPECT_EQ(app.refreshCalls, 1);
    // Whole objects are compared, so bundleID must be present for the app and absent for the
    // display and the window, while a missing subtitle is sent as an empty string.
    EXPECT_EQ(reply.json(),
              (json{{"sources",
                     {{{"id", "display-1"}, {"title", "Built-in Display"}, {"subtitle", ""}, {"kind", "display"},
                       {"width", 1280}, {"height", 720}},
                      {{"id", "window-7"}, {"title", "Editor"}, {"subtitle", "Code"}, {"kind", "window"},
                       {"width", 1280}, {"height", 720}},
                      {{"id", "app-notes"}, {"title", "Notes"}, {"subtitle", ""}, {"kind", "app"},
                       {"width", 1280}, {"height", 720}, {"bundleID", "org.example.Notes"}}}}}));
    app.discovered.clear();   // a failed discovery leaves an empty list
    EXPECT_EQ(get(running.port, "/sources").json(), (json{{"sources", json::array()}}));
}

// A source text is tried as an exact id, then as an equal title ignoring case, then as part of a
// title or subtitle. A whole pass runs over the list before the next begins, so a better kind of
// match wins even when it stands later; within a pass the first source wins.
TEST_F(RecordingRoutes, StartMatchesTheSourceInThreePasses)
{
    struct Case { const char* body; std::optional<std::string> selected; const char* title; };
    // "NOTES" picks window-2: window-1 merely contains the word, and app-notes has an equal title
    // but comes later. The type filter, in either case, narrows the list first, which is how the
    // third row reaches the app. A source that is not text is skipped in favour of sourceId, but
    // when both are text, source wins. An unknown type such as "tablet" filters nothing, so
    // "display" finds the first title containing it.
    const Case cases[] = {
        {R"({"source": "window-3"})", "window-3", "Terminal"},           // id beats an earlier equal title
        {R"({"source": "NOTES"})", "window-2", "notes"},                 // equal title beats an earlier contains
        {R"({"source": "notes", "sourceType": "APPLICATION"})", "app-notes", "Notes"},
        {R"({"source": "Studio"})", "display-2", "Studio Display"},      // part of a title
        {R"({"source": "BASH", "sourceType": "window"})", "window-3", "Terminal"},   // part of a subtitle
        {R"({"source": 5, "sourceId": "window-1"})", "window-1", "Notes — Shopping"},
        {R"({"source": "window-1", "sourceId": "window-3"})", "window-1", "Notes — Shopping"},
        {R"({"source": "display", "sourceType": "tablet"})", "display-1", "Built-in Display"},   // no filter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Cleared so that a selection left by the previous case cannot pass for the result of this
        // one.
        app.selected.reset();
        const RawHttpReply reply = post(running.port, "/recording/start", c.body);
        EXPECT_EQ(reply.status, 200);
        // The reply is ok with recording false: the request was accepted, but the app is not
        // recording yet.
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {"recording", false}, {"source", *c.selected},
                                      {"sourceTitle", c.title}, {"outputDir", "/recordings"}}));
        EXPECT_EQ(app.selected, c.selected);
        // Fatal when empty, because back() on an empty vector is undefined. The entry equals the
        // wanted source, so the selection was stored before the app was told to begin.
        ASSERT_FALSE(app.begun.empty());
        EXPECT_EQ(app.begun.back(), c.selected);
    }
}

TEST_F(RecordingRoutes, StartWithoutAMatchAnswers404AndChangesNothingButTheList)
{
    struct Case { const char* body; const char* error; };
    // The message names the requested type in lower case, or "source" when none was given, and
    // repeats the search text as sent. A type the server does not know is still named. The third
    // row uses an id that exists, but the window filter has already removed that display.
    const Case cases[] = {
        {R"({"source": "zzz", "sourceType": "Screen"})", "No screen matching 'zzz'. Use GET /sources to list."},
        {R"({"source": "zzz"})", "No source matching 'zzz'. Use GET /sources to list."},
        {R"({"source": "display-2", "sourceType": "window"})", "No window matching 'display-2'. Use GET /sources to list."},
        {R"({"source": "Zz", "sourceType": "tablet"})", "No tablet matching 'Zz'. Use GET /sources to list."},
    };
    app.selected = "window-2";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Emptied so that the list can equal the discovered one only if this request refreshed it.
        app.sources.clear();
        const RawHttpReply reply = post(running.port, "/recording/start", c.body);
        EXPECT_EQ(reply.status, 404);
        EXPECT_EQ(reply.json(), (json{{"error", c.error}}));
        EXPECT_EQ(app.sources, app.discovered) << "the refreshed list stays";
    }
    EXPECT_EQ(app.selected, "window-2");
    // These are the app's initial flags, the opposite of what a start without flags stores
    // (microphone off, system audio on, camera off). Had the failed requests stored their flags,
    // it would show here.
    EXPECT_TRUE(app.microphone);
    EXPECT_FALSE(app.systemAudio);
    EXPECT_TRUE(app.camera);
    EXPECT_TRUE(app.begun.empty());
}

TEST_F(RecordingRoutes, StartWithoutASourceFallsBack)
{
    const std::vector<CaptureSource> windowsOnly = {windowSource("window-1", "Notes"), windowSource("window-2", "Mail")};
    const std::vector<CaptureSource> displaysOnly = {displaySource("display-1", "Left"),
                                                     displaySource("display-2", "Right")};
    struct Case {
        const char* name;
        const char* body;
        std::vector<CaptureSource> listed;
        std::optional<std::string> selectedBefore;
        std::optional<std::string> selected;
    };
    // The rows copy the fixture's list when the table is built, before the loop overwrites it. A
    // bare type takes the first source of that kind even if another one of it is selected:
    // window-1, not window-2. If the kind has none, the usual order applies: the current selection
    // if listed, then the first display, then the first source.
    const Case cases[] = {
        {"the current selection while listed", "", app.discovered, "window-2", "window-2"},
        {"an empty source text", R"({"source": ""})", app.discovered, "window-2", "window-2"},
        {"the first display when the selection is gone", "{}", app.discovered, "window-9", "display-1"},
        {"the first source without displays", "{}", windowsOnly, std::nullopt, "window-1"},
        {"the first candidate of a kind", R"({"sourceType": "window"})", app.discovered, "window-2", "window-1"},
        {"the usual fallback when the kind has none", R"({"sourceType": "window"})", displaysOnly, "display-2",
         "display-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.discovered = c.listed;
        app.selected = c.selectedBefore;
        const RawHttpReply reply = post(running.port, "/recording/start", c.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json()["source"], *c.selected);
        EXPECT_EQ(app.selected, c.selected);
    }
    app.discovered.clear();
    // The cases above have already added entries, so the check is that the count does not grow,
    // not that it is zero.
    const std::size_t begunBefore = app.begun.size();
    const RawHttpReply none = post(running.port, "/recording/start");
    EXPECT_EQ(none.status, 400);
    EXPECT_EQ(none.json(), (json{{"error", "No capture sources available"}}));
    EXPECT_EQ(app.begun.size(), begunBefore);
}

TEST_F(RecordingRoutes, StartStoresTheFlagsAndTheFolderAndReportsTheOutcome)
{
    app.startSucceeds = true;
    const std::string home = QDir::homePath().toStdString();
    // The tilde stands for the home folder and is expanded before the path is stored and reported.
    // "yes" is not a boolean, so the camera falls back to its default of off, as if the key were
    // missing.
    const RawHttpReply reply = post(running.port, "/recording/start", R"({"outputDir": "~/Movies/API", "camera": "yes"})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"ok", true}, {"recording", true}, {"source", "display-1"},
                                  {"sourceTitle", "Built-in Display"}, {"outputDir", home + "/Movies/API"}}));
    EXPECT_FALSE(app.microphone);
    EXPECT_TRUE(app.systemAudio);
    EXPECT_FALSE(app.camera);
    EXPECT_EQ(app.recordingsRoot, home + "/Movies/API");

    // The first start left the app recording; without this the second request would be refused
    // with a 409.
    app.recording = false;
    app.startSucceeds = false;
    // The number under outputDir is passed over and outputDirectory is used. The three flags are
    // the reverse of the defaults checked above, so a flag that was ignored would show.
    const RawHttpReply second = post(running.port, "/recording/start",
                                  R"({"outputDir": 3, "outputDirectory": "/srv/takes", "microphone": true,
                                      "systemAudio": false, "camera": true, "countdown": true})");
    EXPECT_EQ(second.json()["recording"], false);
    EXPECT_EQ(second.json()["outputDir"], "/srv/takes");
    EXPECT_TRUE(app.microphone);
    EXPECT_FALSE(app.systemAudio);
    EXPECT_TRUE(app.camera);
}

TEST_F(RecordingRoutes, StartWhileBusyAnswers409AndKeepsTheFolder)
{
    const std::string body = R"({"outputDir": "/elsewhere", "source": "display-2"})";
    for (const char* busy : {"recording", "starting or stopping"}) {
        SCOPED_TRACE(busy);
        // Exactly one of the two flags is set in each pass, which shows that either is enough for
        // the refusal.
        app.recording = std::string(busy) == "recording";
        app.startingOrStopping = !app.recording;
        const RawHttpReply reply = post(running.port, "/recording/start", body);
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(reply.json(), (json{{"error", "Already recording"}}));
    }
    // The busy check comes before any other effect: the folder is not stored, the sources are not
    // refreshed and nothing is begun, although the body asked for a new folder and a source.
    EXPECT_EQ(app.recordingsRoot, "/recordings");
    EXPECT_EQ(app.refreshCalls, 0);
    EXPECT_TRUE(app.begun.empty());
}

// Covers the gap between accepting a start and beginning the recording, while the sources are
// still being discovered. A second start in that gap gets a 409 without a refresh of its own, so
// refreshCalls stays at 1 and the app begins once.
TEST_F(RecordingRoutes, OverlappingStartsGoAheadOnce)
{
    app.holdRefresh = true;
    // A raw client sends without waiting for the answer, which cannot come until finishRefreshes
    // is called below.
    RawClient first(running.port);
    first.send("POST /recording/start HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // The first request must have reached the app before the second is sent; otherwise either of
    // them might arrive first.
    ASSERT_TRUE(waitUntil([&] { return app.refreshCalls == 1; }));
    const RawHttpReply second = post(running.port, "/recording/start", R"({"source": "display-2"})");
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.json(), (json{{"error", "Already recording"}}));
    app.finishRefreshes();
    const RawHttpReply answer = parseReply(first.receiveAll());
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(app.begun.size(), 1u);
    EXPECT_EQ(app.refreshCalls, 1);
    // Once the first start is made, the next one may come.
    app.holdRefresh = false;
    // Holding is switched off beforehand, or this start would wait for a refresh that nobody
    // finishes. The 200 shows that the block on further starts ends with the first one.
    EXPECT_EQ(post(running.port, "/recording/start").status, 200);
}

TEST_F(RecordingRoutes, StopDescribesTheLastClip)
{
    const RawHttpReply idle = post(running.port, "/recording/stop");
    EXPECT_EQ(idle.status, 409);
    EXPECT_EQ(idle.json(), (json{{"error", "Not recording"}}));
    EXPECT_EQ(app.stopCalls, 0);

    app.recording = true;
    // With no project there is no clip to describe, so the texts are empty and the numbers 0, but
    // the keys are still there and the stop succeeds.
    EXPECT_EQ(post(running.port, "/recording/stop").json(),
              (json{{"ok", true}, {"clipCount", 0}, {"clipId", ""}, {"filePath", ""}, {"projectPath", ""},
                    {"duration", 0}}))
        << "without a project";

    Project project = sampleProject("Stops");
    project.timeline.add(sampleClip("earlier", 0, 0, 1));
    const ProjectBundle& bundle = app.open(project);
    struct Case { double speed; double duration; };
    // The source runs from 0.005 to 2.4663, so its length is 2.4613. At speed 1 it is reported as
    // 2.46; speed 0 counts as 0.01, which gives 246.13.
    for (const Case c : {Case{1, 2.46}, Case{0, 246.13}}) {
        SCOPED_TRACE(c.speed);
        Clip made = sampleClip("take", 1, 0.005, 2.4663, c.speed);
        app.clipFromStop = made;
        // Needed on each pass, because a stop ends the recording and the next one would be
        // answered with 409.
        app.recording = true;
        const RawHttpReply reply = post(running.port, "/recording/stop");
        EXPECT_EQ(reply.status, 200);
        const json body = reply.json();
        EXPECT_EQ(body["clipId"], made.id.uuidString());
        // The clip stores its video path relative to the project's folder; the reply joins the
        // two.
        EXPECT_EQ(body["filePath"], (bundle.folder() / made.sourceVideoPath).string());
        EXPECT_EQ(body["projectPath"], bundle.folder().string());
        EXPECT_DOUBLE_EQ(body["duration"].get<double>(), c.duration);
    }
    // Counts the stop without a project and the two in the loop. The refused request at the start
    // never reached the app.
    EXPECT_EQ(app.stopCalls, 3);
    EXPECT_EQ(post(running.port, "/recording/stop").status, 409) << "the stop ended the recording";
    app.clipFromStop.reset();
    app.recording = true;
    // The three clips are "earlier" and the two takes, so this last stop added none.
    EXPECT_EQ(post(running.port, "/recording/stop").json()["clipCount"], 3) << "a stop without a clip names the last one";
}

TEST_F(RecordingRoutes, OutputFolderIsReadAndSet)
{
    EXPECT_EQ(get(running.port, "/recording/output-dir").json(),
              (json{{"outputDir", "/recordings"}, {"default", "/home/someone/Videos/Velnor Screen"}}));

    TempDir dir;
    // An ordinary file stands where the last case needs a folder, so creating "a-file/inside"
    // fails whatever rights the user running the test has.
    std::ofstream(dir.path() / "a-file") << "x";
    const std::string home = QDir::homePath().toStdString();
    struct Case { std::string body; std::string folder; bool writable; };
    // outputDir takes precedence over path, and outputDirectory is read when outputDir is not
    // text. The first folder lacks its parent too, so both levels have to be created. The third
    // row needs a home folder that can be written to.
    const Case cases[] = {
        {R"({"path": ")" + (dir.path() / "new/deeper").string() + R"("})", (dir.path() / "new/deeper").string(), true},
        {R"({"outputDir": ")" + dir.path().string() + R"(", "path": "/ignored"})", dir.path().string(), true},
        {R"({"outputDir": 1, "outputDirectory": "~/Takes"})", home + "/Takes", true},
        {R"({"outputDir": ")" + (dir.path() / "a-file/inside").string() + R"("})", (dir.path() / "a-file/inside").string(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const RawHttpReply reply = post(running.port, "/recording/output-dir", c.body);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {"outputDir", c.folder}, {"writable", c.writable}}));
        EXPECT_EQ(app.recordingsRoot, c.folder) << "stored even when it cannot be made";
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "new/deeper"));

    // An empty outputDir counts as given, so it is refused and path is not tried, unlike an
    // outputDir of the wrong type, which is skipped.
    for (const char* body : {"", "{}", R"({"outputDir": "", "path": "/somewhere"})", R"({"path": 5})"}) {
        SCOPED_TRACE(body);
        const RawHttpReply reply = post(running.port, "/recording/output-dir", body);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), (json{{"error", "Missing 'outputDir' in request body"}}));
    }
    // The refused requests leave the folder as the last accepted one set it, here the one that
    // could not be created.
    EXPECT_EQ(app.recordingsRoot, cases[3].folder);
}

TEST_F(RecordingRoutes, WindowShowAsksTheApplication)
{
    const RawHttpReply reply = post(running.port, "/window/show");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"ok", true}}));
    // Exactly one call is expected for one request.
    EXPECT_EQ(app.showWindowCalls, 1);
}

// Asked for the camera, the answer tells whether it is filmed, and why not when the
// recording runs without it.
TEST_F(RecordingRoutes, AStartWithTheCameraSaysWhetherItIsFilmed)
{
    struct Case { const char* name; bool starts; bool filming; json camera; bool warns; };
    // A warning needs both a recording that runs and a camera that does not film. In the last case
    // the camera is not filming either, but nothing is being recorded, so the reply says false
    // without a warning.
    const Case cases[] = {
        {"filmed", true, true, true, false},
        {"no camera", true, false, false, true},
        {"not recording yet", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first two cases leave the app recording, and the next start would be refused without
        // this reset.
        app.recording = false;
        app.startSucceeds = c.starts;
        app.filmingCamera = c.filming;
        const json reply = post(running.port, "/recording/start", R"({"camera": true})").json();
        EXPECT_EQ(reply["camera"], c.camera);
        // The key must be missing, not empty, when there is nothing to warn about, so a client can
        // test for its presence.
        EXPECT_EQ(reply.contains("warning"), c.warns) << reply.dump();
        if (c.warns) {
            EXPECT_EQ(reply["warning"], "No camera found, or it could not start: recording without the camera");
        }
    }
}

} // namespace
