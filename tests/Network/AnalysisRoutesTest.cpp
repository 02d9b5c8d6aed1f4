/*
 * Drives the clip routes for zoom edits and analyses through a real server on a local port. Zoom
 * edits are answered at once and then checked in the open project's clip. Analyses are answered
 * later: the application records the call in a list, the test finishes it by hand, and only then
 * is the reply read. That is why those tests send with RawClient, wait for the recorded call,
 * finish it and receive last.
 */
#include "RouteTestApp.h"

#include "TestSupport/ProjectSamples.h"
#include "TestSupport/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

struct AnalysisRoutes : ::testing::Test {
    // Runs after the members are built, so the server is already listening when the project is
    // opened.
    AnalysisRoutes()
    {
        Project project = sampleProject("Zoom");
        project.timeline.add(sampleClip("one", 0, 0, 4));
        clipID = project.timeline.clips.front().id;
        app.open(project);
    }

    // Looks the clip up afresh on each call, so a test sees the edits made by its requests.
    // Nothing is checked for null, so the clip must still be in the open project.
    const Clip& clip() const { return *app.currentBundle()->project().timeline.clip(clipID); }
    std::string path(std::string_view route) const { return "/project/clip/" + clipID.uuidString() + "/" + std::string(route); }
    // Spells out the request text for RawClient. Content-Length must match the body exactly, or
    // the server would wait for more bytes or stop short.
    std::string request(std::string_view route, std::string_view body) const
    {
        return "POST " + path(route) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size())
               + "\r\n\r\n" + std::string(body);
    }

    // Declared before the server, because members are destroyed in reverse order and the server
    // has to go before the application it calls.
    RouteTestApp app;
    Uuid clipID;
    RunningServer running{WeakAutomationPort(&app)};
};

TEST_F(AnalysisRoutes, ZoomKeyframeClampsTheRectangleButNotTheTime)
{
    struct Case { const char* body; double time; NormalizedRect rect; };
    // Position is limited to 0..1 and size to 0.05..1, each field alone: x 0.9 with width 0.5
    // stays, though it reaches 1.4. Missing fields and fields of the wrong type take the defaults,
    // which are time 0 and the full rectangle.
    const Case cases[] = {
        {"{}", 0, {0, 0, 1, 1}},
        {R"({"time": 1.5, "x": -0.2, "y": 2, "width": 3, "height": -1})", 1.5, {0, 1, 1, 0.05}},
        {R"({"time": 2, "width": 0.01, "height": 0.3})", 2, {0, 0, 0.05, 0.3}},
        {R"({"time": 3, "x": 0.9, "y": 0.25, "width": 0.5, "height": 0.5})", 3, {0.9, 0.25, 0.5, 0.5}},
        {R"({"time": -7.25, "x": true, "width": "0.5"})", -7.25, {0, 0, 1, 1}},
    };
    // The times in the table all differ, so each request adds one keyframe and the reported count
    // rises by one.
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const RawHttpReply reply = post(running.port, path("zoom-keyframe"), c.body);
        ASSERT_EQ(reply.status, 200) << reply.body;
        ++count;
        EXPECT_EQ(reply.json(), (json{{"ok", true},
                                      {"time", c.time},
                                      {"rect", {{"x", c.rect.x}, {"y", c.rect.y}, {"width", c.rect.width},
                                                {"height", c.rect.height}}},
                                      {"keyframeCount", count}}));
        const auto& keyframes = clip().zoomTrack.keyframes();
        // Searches by time, since the track is kept in time order and not in the order of the
        // requests.
        const auto stored = std::find_if(keyframes.begin(), keyframes.end(),
                                         [&](const auto& k) { return k.time.seconds == c.time; });
        ASSERT_NE(stored, keyframes.end());
        EXPECT_EQ(stored->value, c.rect);
        // The request has no easing field; the route chooses spring itself.
        EXPECT_EQ(stored->easing, EasingCurve::spring);
    }
    ASSERT_EQ(clip().zoomTrack.count(), std::size(cases));
    EXPECT_EQ(clip().zoomTrack.keyframes().front().time.seconds, -7.25) << "kept in time order";
}

TEST_F(AnalysisRoutes, ZoomKeyframeAtAnEqualTimeReplaces)
{
    ASSERT_EQ(post(running.port, path("zoom-keyframe"), R"({"time": 1, "x": 0.1})").json()["keyframeCount"], 1);
    // Same time, new x: the count stays 1 and the later value remains.
    const RawHttpReply again = post(running.port, path("zoom-keyframe"), R"({"time": 1, "x": 0.4})");
    EXPECT_EQ(again.json()["keyframeCount"], 1);
    ASSERT_EQ(clip().zoomTrack.count(), 1u);
    EXPECT_EQ(clip().zoomTrack.keyframes().front().value.x, 0.4);
    // "time" as a string is absent: time 0, a second keyframe.
    EXPECT_EQ(post(running.port, path("zoom-keyframe"), R"({"time": "1"})").json()["keyframeCount"], 2);
    EXPECT_EQ(clip().zoomTrack.keyframes().front().time.seconds, 0);
}

TEST_F(AnalysisRoutes, ZoomEditsRefuseBadRequestsWithTheirTexts)
{
    const std::string unknown = Uuid::random().uuidString();
    // The path carries the id in lower case while the error is expected in the form uuidString()
    // gives, so the text is built from the parsed id and not copied from the path.
    std::string lowerUnknown = unknown;
    std::transform(lowerUnknown.begin(), lowerUnknown.end(), lowerUnknown.begin(), ::tolower);
    struct Case { std::string path; const char* body; int status; std::string error; };
    // The first row has both a malformed id and an empty body and reports the id, so the id is
    // checked first. An array is valid JSON but still counts as a missing body. clear-zoom gets as
    // far as looking up the clip without any body.
    const Case cases[] = {
        {"/project/clip/not-a-uuid/zoom-keyframe", "", 400, "Invalid clip ID"},
        {"/project/clip/not-a-uuid/clear-zoom", "", 400, "Invalid clip ID"},
        {path("zoom-keyframe"), "", 400, "Missing JSON body"},
        {path("zoom-keyframe"), "[1, 2]", 400, "Missing JSON body"},
        {"/project/clip/" + lowerUnknown + "/zoom-keyframe", "{}", 400, "Clip not found: " + unknown},
        {"/project/clip/" + lowerUnknown + "/clear-zoom", "", 400, "Clip not found: " + unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.body);
        const RawHttpReply reply = post(running.port, c.path, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.json(), (json{{"error", c.error}}));
    }
    // None of the refused requests may have left a keyframe behind.
    EXPECT_TRUE(clip().zoomTrack.isEmpty());
}

TEST_F(AnalysisRoutes, ClearZoomEmptiesTheTrackAndIsFineWhenEmpty)
{
    post(running.port, path("zoom-keyframe"), R"({"time": 1})");
    post(running.port, path("zoom-keyframe"), R"({"time": 2})");
    ASSERT_EQ(clip().zoomTrack.count(), 2u);
    // The second round clears a track that is already empty and must get the same answer.
    for (int round = 0; round < 2; ++round) {
        const RawHttpReply reply = post(running.port, path("clear-zoom"));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true}}));
        EXPECT_TRUE(clip().zoomTrack.isEmpty());
    }
}

TEST_F(AnalysisRoutes, AnalysesAnswerWhenTheirOperationFinishes)
{
    // Expected call and reply. Arguments an operation does not take are recorded as 0 or an empty
    // string; key is the reply field that carries the count.
    struct Case {
        const char* route;
        const char* body;
        const char* operation;
        double threshold, targetAspect;
        const char* strategy;
        const char* key;
    };
    // Defaults are a threshold of -40, an aspect of 0.5625 and "followCursor". A threshold or
    // strategy of the wrong type falls back to its default. The aspect may be a ratio in text, 9 /
    // 16 = 0.5625, or a number, and the strategy text is passed on with its capitals unchanged.
    const Case cases[] = {
        {"auto-zoom", "", "autoZoom", 0, 0, "", "keyframeCount"},
        {"captions", R"({"ignored": 1})", "captions", 0, 0, "", "captionCount"},
        {"remove-silences", R"({"dryRun": true})", "countSilences", -40, 0, "", "regionsRemoved"},
        {"remove-silences", R"({"threshold": -20, "dryRun": true})", "countSilences", -20, 0, "", "regionsRemoved"},
        {"remove-silences", R"({"threshold": "-20", "dryRun": true})", "countSilences", -40, 0, "", "regionsRemoved"},
        {"auto-recompose", "", "autoRecompose", 0, 0.5625, "followCursor", "keyframeCount"},
        {"auto-recompose", R"({"targetAspect": "9:16", "strategy": "FaceTracking"})", "autoRecompose", 0, 0.5625,
         "FaceTracking", "keyframeCount"},
        {"auto-recompose", R"({"targetAspect": 1, "strategy": "centerWeighted"})", "autoRecompose", 0, 1,
         "centerWeighted", "keyframeCount"},
        {"auto-recompose", R"({"strategy": 3})", "autoRecompose", 0, 0.5625, "followCursor", "keyframeCount"},
    };
    // Rises with every case, so a reply that carried an earlier result would not match.
    std::int64_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.route) + " " + c.body);
        // Drops the previous case's call, otherwise the wait below would end at once on the old
        // entry.
        app.analyses.clear();
        // A blocking post() cannot be used here: the reply is sent only after this same thread has
        // finished the operation.
        RawClient client(running.port);
        client.send(request(c.route, c.body));
        ASSERT_TRUE(waitUntil([&] { return !app.analyses.empty(); }));
        const RouteTestApp::Analysis call = app.analyses.front();
        EXPECT_EQ(call.operation, c.operation);
        EXPECT_EQ(call.clip, clipID);
        EXPECT_EQ(call.threshold, c.threshold);
        EXPECT_EQ(call.targetAspect, c.targetAspect);
        EXPECT_EQ(call.strategy, c.strategy);
        // Must come before receiveAll(), which would otherwise wait for a reply that nobody has
        // triggered.
        call.finish(++count);
        const RawHttpReply reply = parseReply(client.receiveAll());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true}, {c.key, count}}));
    }
}

// Without "dryRun" true the regions are cut; the answer says what went.
TEST_F(AnalysisRoutes, RemovingSilencesAnswersWhatWasCut)
{
    struct Case { const char* body; double threshold; std::optional<double> margin; };
    // Only a real boolean true asks for a dry run, so "yes" still cuts. A margin of 0 is passed on
    // as 0 and is not the same as no margin.
    const Case cases[] = {
        {"", -40, std::nullopt},
        {R"({"threshold": -20.5})", -20.5, std::nullopt},
        {R"({"threshold": -30, "dryRun": false, "margin": 0.25})", -30, 0.25},
        {R"({"dryRun": "yes", "margin": 0})", -40, 0.0},
    };
    const Uuid first = Uuid::random(), second = Uuid::random();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        app.removals.clear();
        RawClient client(running.port);
        client.send(request("remove-silences", c.body));
        ASSERT_TRUE(waitUntil([&] { return !app.removals.empty(); }));
        EXPECT_EQ(app.removals.front().clip, clipID);
        EXPECT_EQ(app.removals.front().threshold, c.threshold);
        EXPECT_EQ(app.removals.front().speechMargin, c.margin) << "absent: the editor's default";
        // The reply rounds seconds to two decimals, 2.345 to 2.35 and 7.655 to 7.66, and lists the
        // clip ids in the order given.
        app.removals.front().finish(SilenceRemovalReport{3, 2.345, 7.655, {first, second}});
        const RawHttpReply reply = parseReply(client.receiveAll());
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.json(), (json{{"ok", true},
                                      {"regionsRemoved", 3},
                                      {"secondsRemoved", 2.35},
                                      {"duration", 7.66},
                                      {"clipIds", {first.uuidString(), second.uuidString()}}}));
        // The analyses list is not cleared in this test, so the check covers the earlier rounds as
        // well.
        EXPECT_TRUE(app.analyses.empty()) << "nothing was only counted";
    }

    // The same request once more, now with an operation that ends in an error: the reply is a 400
    // with the error's text instead of a report.
    app.removals.clear();
    RawClient failing(running.port);
    failing.send(request("remove-silences", ""));
    ASSERT_TRUE(waitUntil([&] { return !app.removals.empty(); }));
    app.removals.front().finish(fail(ApiError::clipNotFound(clipID)));
    const RawHttpReply refused = parseReply(failing.receiveAll());
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.json(), (json{{"error", "Clip not found: " + clipID.uuidString()}}));
}

TEST_F(AnalysisRoutes, AnalysisErrorsAnswer400WithTheirText)
{
    // remove-silences needs dryRun here, because without it the call is recorded in removals and
    // the wait on analyses would time out.
    const struct { const char* route; const char* body; } routes[] = {
        {"auto-zoom", ""}, {"captions", ""}, {"remove-silences", R"({"dryRun": true})"}, {"auto-recompose", ""}};
    for (const auto& [route, body] : routes) {
        SCOPED_TRACE(route);
        app.analyses.clear();
        RawClient client(running.port);
        client.send(request(route, body));
        ASSERT_TRUE(waitUntil([&] { return !app.analyses.empty(); }));
        app.analyses.front().finish(fail(ApiError::api("Clip has no audio source")));
        const RawHttpReply reply = parseReply(client.receiveAll());
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json(), (json{{"error", "Clip has no audio source"}}));
    }
    // Emptied first, so that the last check shows that malformed ids added nothing to the list.
    app.analyses.clear();
    EXPECT_EQ(post(running.port, "/project/clip/nope/auto-zoom").json(), (json{{"error", "Invalid clip ID"}}));
    EXPECT_EQ(post(running.port, "/project/clip/nope/remove-silences", "{}").json(), (json{{"error", "Invalid clip ID"}}));
    EXPECT_EQ(post(running.port, "/project/clip/nope/auto-recompose").json(), (json{{"error", "Invalid clip ID"}}));
    EXPECT_TRUE(app.analyses.empty());
}

TEST_F(AnalysisRoutes, AnAnalysisAbandonedByTheApplicationAnswers503)
{
    RawClient client(running.port);
    client.send(request("captions", ""));
    // The call has to be recorded before it can be dropped; clearing too early would remove
    // nothing and leave the request pending.
    ASSERT_TRUE(waitUntil([&] { return !app.analyses.empty(); }));
    app.analyses.clear();   // the operation's promise goes unfinished, which cancels it
    const RawHttpReply reply = parseReply(client.receiveAll());
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.json(), (json{{"error", "App not available"}}));
}

} // namespace
