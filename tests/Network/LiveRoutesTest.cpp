/*
 * Checks the live routes, first against the state alone and then through a client talking to a
 * fake OBS server. Requests travel from the HTTP server to the app, which makes its OBS client
 * when a route needs one; clientsMade shows which routes do. Connecting and sending go on after
 * the reply, so the tests poll for their results. The state is set directly where no connection is
 * wanted.
 */
#include "RouteTestApp.h"

#include "TestSupport/FakeObsServer.h"
#include "Live/LiveCursorAutoSwitch.h"
#include "TestSupport/WaitUntil.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using ConnectionState = LiveState::ConnectionState;

struct LiveRoutes : ::testing::Test {
    bool connected() const { return app.live->connectionState().is<ConnectionState::Connected>(); }

    // Uses the port the fake server is listening on; it has to be called before /live/connect, or
    // the client would go to the default address.
    void pointAtServer() { app.live->setConfig({"127.0.0.1", obs.port(), "", true}); }

    // Lists the types of the requests received so far, in order of arrival, so that a test can
    // check the sequence on the wire.
    std::vector<std::string> requestTypes() const
    {
        std::vector<std::string> types;
        for (const json& request : obs.requests())
            types.push_back(request.at("requestType"));
        return types;
    }

    // The order matters: members are destroyed in reverse, so the HTTP server goes first, while
    // the app and the fake OBS that its requests use still exist.
    RouteTestApp app;
    FakeObsServer obs;
    RunningServer running{WeakAutomationPort(&app)};
};

TEST_F(LiveRoutes, StatusBeforeUseReportsTheStartingState)
{
    const RawHttpReply reply = get(running.port, "/live/status");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"connectionState", "disconnected"}, {"scenes", json::array()},
                                  {"currentScene", nullptr}, {"isStreaming", false}, {"isRecording", false},
                                  {"isLocked", false}, {"configHost", "localhost"}, {"configPort", 4455},
                                  {"configLoadedFromDisk", false}}));
    EXPECT_EQ(get(running.port, "/live/scenes").json(), (json{{"scenes", json::array()}, {"currentScene", nullptr}}));
    // Showing the status must not open a connection, so that a client can poll it freely.
    EXPECT_EQ(app.clientsMade, 0) << "reading makes no client";
}

TEST_F(LiveRoutes, StatusCarriesTheStateButNeverThePassword)
{
    // The password is a string that appears nowhere else in the state, so finding it in the reply
    // could only mean that it leaked.
    app.live->setConfig({"obs.local", 4460, "hunter2-secret", true});
    app.live->setConnectionState({ConnectionState::Failed{"Invalid URL"}});
    app.live->setScenes({{"Intro"}, {"Desk"}});
    app.live->setCurrentScene("Desk");
    // Times are reported in seconds with a fraction: 1'765'000'000'250 milliseconds become
    // 1'765'000'000.25.
    const auto started = LiveState::Date{} + std::chrono::milliseconds(1'765'000'000'250);
    app.live->setStreamingStatus({true, started});
    app.live->setRecordingStatus({true, false, 1200});
    app.live->setLastError("Request failed");
    const RawHttpReply reply = get(running.port, "/live/status");
    EXPECT_EQ(reply.json(), (json{{"connectionState", "failed: Invalid URL"}, {"scenes", {"Intro", "Desk"}},
                                  {"currentScene", "Desk"}, {"isStreaming", true}, {"isRecording", true},
                                  {"isLocked", false}, {"configHost", "obs.local"}, {"configPort", 4460},
                                  {"configLoadedFromDisk", false}, {"streamStartedAt", 1'765'000'000.25},
                                  {"lastError", "Request failed"}}));
    // Searches the raw reply, headers included, and for the start of the password, so a shortened
    // form would be found as well.
    EXPECT_EQ(reply.raw.find("hunter2"), std::string::npos);
    EXPECT_EQ(get(running.port, "/live/scenes").json(), (json{{"scenes", {"Intro", "Desk"}}, {"currentScene", "Desk"}}));
}

TEST_F(LiveRoutes, BodiesAreCheckedBeforeTheConnection)
{
    struct Case { const char* path; const char* body; int status; const char* error; };
    // The faulty bodies expect 400 although OBS is not connected either, which puts the body check
    // first; the complete ones get as far as the 409. The lock route has no 409 case, as it works
    // without a connection.
    const Case cases[] = {
        {"/live/scene", "", 400, "Missing 'scene' field"},
        {"/live/scene", R"({"scene": ""})", 400, "Missing 'scene' field"},
        {"/live/scene", R"({"scene": 3})", 400, "Missing 'scene' field"},
        {"/live/mute", R"({"input": ""})", 400, "Missing 'input' field"},
        {"/live/mute", R"({"name": "Mic"})", 400, "Missing 'input' field"},
        {"/live/lock", R"({"locked": "yes"})", 400, "Missing 'locked' field (Bool)"},
        {"/live/lock", "", 400, "Missing 'locked' field (Bool)"},
        {"/live/scene", R"({"scene": "Desk"})", 409, "Not connected to OBS"},
        {"/live/mute", R"({"input": "Mic"})", 409, "Not connected to OBS"},
        {"/live/stream/start", "", 409, "Not connected to OBS"},
        {"/live/stream/stop", "", 409, "Not connected to OBS"},
        {"/live/record/start", "", 409, "Not connected to OBS"},
        {"/live/record/stop", "", 409, "Not connected to OBS"},
    };
    // A connection still being made is treated like none at all: commands are refused, not held
    // back until it is ready.
    for (const ConnectionState& state : {ConnectionState{}, ConnectionState{ConnectionState::Loading{}}}) {
        app.live->setConnectionState(state);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + " " + c.body);
            const RawHttpReply reply = post(running.port, c.path, c.body);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.json(), (json{{"error", c.error}}));
        }
    }
    EXPECT_EQ(app.clientsMade, 0);
}

TEST_F(LiveRoutes, LockChangesOnlyWhenDifferent)
{
    // One spy watches the state and the other the stored settings, since a lock has to reach both,
    // and an unchanged value neither.
    QSignalSpy changes(app.live.get(), &LiveState::isLockedChanged);
    QSignalSpy writes(&app.liveDefaults, &UserSettings::valueChanged);
    // The state starts unlocked, so this asks for the value it already has.
    EXPECT_EQ(post(running.port, "/live/lock", R"({"locked": false})").json(), (json{{"ok", true}, {"locked", false}}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(writes.count(), 0) << "the current value writes nothing";

    EXPECT_EQ(post(running.port, "/live/lock", R"({"locked": true})").json(), (json{{"ok", true}, {"locked", true}}));
    EXPECT_TRUE(app.live->isLocked());
    EXPECT_EQ(changes.count(), 1);
    // Asks for more than zero because one save may write several settings; the repeated lock below
    // must not add to whatever the number was.
    EXPECT_GT(writes.count(), 0) << "the switcher's settings are saved";
    const int writesBefore = writes.count();
    post(running.port, "/live/lock", R"({"locked": true})");
    EXPECT_EQ(writes.count(), writesBefore);
    EXPECT_EQ(get(running.port, "/live/status").json()["isLocked"], true);
    EXPECT_EQ(app.clientsMade, 0) << "locking needs no OBS";
}

TEST_F(LiveRoutes, DisconnectWithoutAClientMakesOneAndStaysDisconnected)
{
    const RawHttpReply reply = post(running.port, "/live/disconnect");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json(), (json{{"ok", true}}));
    // The client is made even though there is nothing to disconnect, unlike for the status and
    // lock routes.
    EXPECT_EQ(app.clientsMade, 1);
    EXPECT_TRUE(app.live->connectionState().is<ConnectionState::Disconnected>());
}

TEST_F(LiveRoutes, CommandsReachOBSOnTheWire)
{
    pointAtServer();
    const RawHttpReply connect = post(running.port, "/live/connect");
    EXPECT_EQ(connect.status, 202);
    // Pins the reason phrase the server sends along with 202.
    EXPECT_EQ(connect.reason, "Unknown");
    EXPECT_EQ(connect.json(), (json{{"ok", true}, {"note", "Poll /live/status for connection state"}}));
    // The 202 only says that connecting has begun; commands sent before this point would be
    // refused with 409.
    ASSERT_TRUE(waitUntil([&] { return connected(); }));
    EXPECT_EQ(get(running.port, "/live/status").json()["connectionState"], "connected");

    // The scene is not among the known ones and is passed on all the same, so it is left to OBS to
    // judge the name.
    EXPECT_EQ(post(running.port, "/live/scene", R"({"scene": "Not Listed"})").json(),
              (json{{"ok", true}, {"scene", "Not Listed"}}));
    for (const char* action : {"stream/start", "stream/stop", "record/start", "record/stop"}) {
        const RawHttpReply reply = post(running.port, std::string("/live/") + action);
        EXPECT_EQ(reply.status, 200) << action;
    }
    EXPECT_EQ(post(running.port, "/live/stream/start").json(), (json{{"ok", true}, {"action", "startStream"}}));
    // Sent twice to show that each request becomes a toggle of its own and that repeats are not
    // merged.
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(post(running.port, "/live/mute", R"({"input": "Mic/Aux"})").json(),
                  (json{{"ok", true}, {"input", "Mic/Aux"}, {"action", "toggled"}}));

    const std::vector<std::string> expected = {"SetCurrentProgramScene", "StartStream", "StopStream", "StartRecord",
                                               "StopRecord", "StartStream", "ToggleInputMute", "ToggleInputMute"};
    // Leaves out other request types, so requests the client makes for its own use do not disturb
    // the comparison.
    const auto commandsSent = [&] {
        std::vector<std::string> sent;
        for (const std::string& type : requestTypes())
            if (std::find(expected.begin(), expected.end(), type) != expected.end())
                sent.push_back(type);
        return sent;
    };
    // Waits for at least the expected number, as commands arrive after their replies; the exact
    // comparison that follows then catches a wrong order or a surplus one.
    ASSERT_TRUE(waitUntil([&] { return commandsSent().size() >= expected.size(); }));
    EXPECT_EQ(commandsSent(), expected);
    // The route's "scene" becomes OBS's sceneName, and likewise "input" becomes inputName below.
    EXPECT_EQ(obs.requests("SetCurrentProgramScene").at(0).at("requestData"), (json{{"sceneName", "Not Listed"}}));
    ASSERT_EQ(obs.requests("ToggleInputMute").size(), 2u);
    EXPECT_EQ(obs.requests("ToggleInputMute").at(1).at("requestData"), (json{{"inputName", "Mic/Aux"}}));
    EXPECT_EQ(obs.requests("StartStream").size(), 2u);
    EXPECT_EQ(obs.requests("StopRecord").size(), 1u);

    // Connecting while connected starts a new connection and still answers 202.
    EXPECT_EQ(post(running.port, "/live/connect").status, 202);
    // Both conditions are needed: the state may still say connected from the first connection, and
    // the count alone does not show that the second one is ready.
    ASSERT_TRUE(waitUntil([&] { return obs.connectionCount() == 2 && connected(); }));
    // The client made at the first connect is used again.
    EXPECT_EQ(app.clientsMade, 1);
    EXPECT_EQ(post(running.port, "/live/disconnect").status, 200);
    // Polled, because the connection may close after the reply has been sent.
    ASSERT_TRUE(waitUntil([&] { return app.live->connectionState().is<ConnectionState::Disconnected>(); }));
}

} // namespace
