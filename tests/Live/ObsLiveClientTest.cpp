/*
 * Runs an ObsLiveClient against a fake OBS WebSocket server, with a clock moved by hand, and reads
 * the outcome from a shared LiveState. A few tests call the protocol's plain functions directly.
 * The fixture points the configuration at the server; a test then connects, lets the server answer
 * or push events, and compares the state with the requests received. Traffic is asynchronous, so
 * tests wait for a condition before reading results, and call settle() where the point is that
 * nothing more happens. Canned replies are erased where a test has to answer by hand or withhold
 * an answer.
 */
#include "TestSupport/FakeObsServer.h"
#include "Live/LiveFixtures.h"
#include "Live/ObsLiveClient.h"
#include "Live/ObsProtocol.h"

#include "Document/Uuid.h"
#include "Support/Log.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

using nlohmann::json;
using ConnectionState = LiveState::ConnectionState;
using namespace std::chrono_literals;

// The state and the clock come from LiveFixture, a base class, so they are built before the client
// that refers to them and destroyed after it.
class ObsLiveClientTest : public ::testing::Test, protected LiveFixture {
protected:
    ObsLiveClientTest()
    {
        // Keeps the label of each state change, so a test can check the whole path through the
        // states and not just where it ended.
        QObject::connect(&state, &LiveState::connectionStateChanged, [this] { labels.push_back(state.statusLabel()); });
        pointAtServer();
    }

    // Only changes the configuration; a connection under the new values needs a client.connect()
    // afterwards.
    void pointAtServer(std::string password = {}, bool authRequired = true)
    {
        state.setConfig({"127.0.0.1", server.port(), std::move(password), authRequired});
    }

    bool connected() const { return state.connectionState().is<ConnectionState::Connected>(); }

    bool connectAndWait()
    {
        client.connect();
        return waitUntil([this] { return connected(); });
    }

    // Counts from the start of the test, not from the call. To wait for a new request, take the
    // current count first and pass that plus one.
    bool waitForRequests(const std::string& type, std::size_t count)
    {
        return waitUntil([&] { return server.requests(type).size() >= count; });
    }

    bool waitForFailure()
    {
        return waitUntil([this] { return state.connectionState().is<ConnectionState::Failed>(); });
    }

    // Sends `message` and waits until the client has handled it.
    void sendAndSettle(const json& message)
    {
        server.send(message);
        settle();
    }

    // Waits until the client has handled everything the server sent so far: the client
    // answers an input list with one mute query per audio input, in order on one socket.
    void settle()
    {
        // A new number for each call keeps a query left from an earlier settle() from ending this
        // wait.
        const std::string marker = "settle-" + std::to_string(++settleCount);
        // The client did not ask for this list, but handles the reply all the same, even before it
        // is identified. It costs one extra GetInputMute, which tests that count messages must
        // include.
        server.replyTo("GetInputList", "settle",
                       {{"inputs", {{{"inputName", marker}, {"unversionedInputKind", "pulse_input_capture"}}}}});
        ASSERT_TRUE(waitUntil([&] {
            const std::vector<json> queries = server.requests("GetInputMute");
            return !queries.empty() && queries.back().at("requestData").at("inputName") == marker;
        }));
    }

    // Declared before the client, so the client is destroyed first and the server is still there
    // while that happens.
    FakeObsServer server;
    ObsLiveClient client{state, clock};
    std::vector<std::string> labels;
    int settleCount = 0;
};

// The password and the two values after it are all strings, so the compiler would accept them in
// the wrong order; the fixed result catches a swap.
TEST(ObsProtocol, AuthenticationMatchesThePublishedVector)
{
    EXPECT_EQ(obsAuthentication("supersecretpassword", "lM3MkjlwJWiUj5dS0ybMDgWBctciSHY4B5sXIx3uuxQ=",
                                "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="),
              "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
}

TEST(ObsProtocol, AudioInputsAreTheCaptureAndMediaKinds)
{
    for (const char* kind : {"pulse_input_capture", "pulse_output_capture", "alsa_input_capture", "jack_output_capture",
                             "ffmpeg_source", "vlc_source", "wasapi_output_capture", "coreaudio_input_capture"})
        EXPECT_TRUE(isAudioInputKind(kind)) << kind;
    // Names ending in "_input" are among the rejected ones, so that ending alone does not make a
    // kind an audio input. An empty kind is rejected too.
    for (const char* kind : {"xshm_input", "v4l2_input", "color_source", "image_source", "scene", ""})
        EXPECT_FALSE(isAudioInputKind(kind)) << kind;
}

// Whatever number OBS sends, the start of an output is a date a clock can hold: nothing
// before a hundred years ago, nothing after now.
TEST(ObsProtocol, OutputStartIsBoundedWhateverTheDurationSays)
{
    using namespace std::chrono;
    // A fixed date makes the expected results exact, which reading the real clock would not.
    const system_clock::time_point now = sys_days{year{2026} / December / 15};
    // The bound is 100 * 365.25 * 86400 = 3,155,760,000 seconds, cast to the clock's own ticks so
    // that it can be subtracted without rounding again.
    const system_clock::duration century = duration_cast<system_clock::duration>(duration<double>(100 * 365.25 * 86400));
    // Durations are in milliseconds: 90000 gives a start 90 seconds before now. Negative values
    // and NaN give now itself; NaN needs care because every ordered comparison with it is false.
    // The huge values must be limited before they become clock ticks, since even the finite ones
    // lie far beyond what a system_clock duration can hold.
    const struct {
        double durationMs;
        system_clock::time_point startedAt;
    } cases[] = {
        {90000, now - 90s},
        {0, now},
        {-5000, now},
        {std::nan(""), now},
        {-std::numeric_limits<double>::infinity(), now},
        {1e306, now - century},
        {std::numeric_limits<double>::infinity(), now - century},
        {std::numeric_limits<double>::max(), now - century},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.durationMs);
        EXPECT_EQ(outputStartedAt(now, c.durationMs), c.startedAt);
    }
}

// Follows a successful connection from the first label to Connected, then checks the Identify
// message and the opening requests, whose order is part of the expectation.
TEST_F(ObsLiveClientTest, ConnectsThroughEachStateAndAsksForTheFourFirstThings)
{
    server.password = "supersecretpassword";
    pointAtServer("supersecretpassword");
    ASSERT_TRUE(connectAndWait());
    EXPECT_EQ(labels, (std::vector<std::string>{"Connecting\u2026", "Authenticating\u2026", "Loading scenes\u2026",
                                                "Connected"}));
    const json identify = server.received().at(0);
    EXPECT_EQ(identify.at("op"), 1);
    EXPECT_EQ(identify.at("d").at("rpcVersion"), 1);
    EXPECT_EQ(identify.at("d").at("eventSubscriptions"), 65612);
    // The same result as in the test of the authentication function above, which ties the message
    // to the values the server offered in its greeting.
    EXPECT_EQ(identify.at("d").at("authentication"), "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
    // Connected needs no more than the reply to GetSceneList, so the arrival of the other requests
    // is waited for separately.
    ASSERT_TRUE(waitForRequests("", 4));
    std::vector<std::string> types;
    for (const json& request : server.requests()) {
        types.push_back(request.at("requestType"));
        const std::string id = request.at("requestId");
        ASSERT_TRUE(Uuid::fromString(id).has_value()) << id;
        // Parsing the id and writing it out again must give the same text, so an id in another
        // spelling of the same UUID fails here.
        EXPECT_EQ(Uuid::fromString(id)->uuidString(), id) << "upper case";
        EXPECT_FALSE(request.contains("requestData"));
    }
    EXPECT_EQ(types, (std::vector<std::string>{"GetSceneList", "GetStreamStatus", "GetRecordStatus", "GetInputList"}));
    EXPECT_EQ(state.lastError(), std::nullopt);
}

// Authentication is sent when three things hold together: the server asks for it, a password is
// set, and the configuration requires it. The first case has all three, and each of the others
// lacks exactly one.
TEST_F(ObsLiveClientTest, IdentifyCarriesAuthenticationOnlyWhenAskedAndPossible)
{
    struct Case {
        const char* name;
        bool serverAsks;
        std::string password;
        bool authRequired;
        bool expectAuthentication;
    };
    const Case cases[] = {
        {"asked, password, required", true, "supersecretpassword", true, true},
        {"asked, empty password", true, "", true, false},
        {"asked, not required", true, "supersecretpassword", false, false},
        {"not asked", false, "supersecretpassword", true, false},
    };
    // Without an answer to Identify the client stays in Identifying, where the state can be
    // checked without racing the next step.
    server.answersIdentify = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.password = c.serverAsks ? std::optional<std::string>("supersecretpassword") : std::nullopt;
        pointAtServer(c.password, c.authRequired);
        // Earlier cases have left their Identify messages in the list, so the wait is for one more
        // than there were.
        const std::size_t before = server.received().size();
        client.connect();
        ASSERT_TRUE(waitUntil([&] { return server.received().size() > before; }));
        EXPECT_TRUE(state.connectionState().is<ConnectionState::Identifying>());
        EXPECT_EQ(server.received().back().at("d").contains("authentication"), c.expectAuthentication);
    }
}

// The server's reason appears in three places: the Failed state, the last error, and the status
// label after its prefix. No pending entry on the clock means that no reconnect was scheduled.
TEST_F(ObsLiveClientTest, AWrongPasswordFailsWithTheServersReasonAndIsNotRetried)
{
    server.password = "supersecretpassword";
    pointAtServer("wrong");
    client.connect();
    ASSERT_TRUE(waitForFailure());
    EXPECT_EQ(state.connectionState(), ConnectionState{ConnectionState::Failed{"Authentication failed."}});
    EXPECT_EQ(state.lastError(), "Authentication failed.");
    EXPECT_EQ(state.statusLabel(), "Disconnected \u2014 Authentication failed.");
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ObsLiveClientTest, AnUnreachableServerFailsWithTheSocketsErrorText)
{
    // Binding to port 0 lets the system choose a free port. Once the inner scope ends, the
    // listener is gone and a connection to that port is refused.
    quint16 port = 0;
    {
        QTcpServer closed;   // a port that was free a moment ago and is closed again
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        port = closed.serverPort();
    }
    state.setConfig({"127.0.0.1", port, "", true});
    client.connect();
    ASSERT_TRUE(waitForFailure());
    EXPECT_EQ(state.statusLabel(), "Disconnected \u2014 Connection refused");
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The space makes the host unusable in a URL, so the client fails inside connect() and the test
// needs no wait.
TEST_F(ObsLiveClientTest, HostAndPortThatFormNoAddressFailAtOnce)
{
    // This failure leaves the last error as it was, unlike a rejected password, which replaces it.
    // The earlier text is there to show the difference.
    state.setLastError("earlier");
    state.setConfig({"bad host", 4455, "", true});
    client.connect();
    EXPECT_EQ(state.connectionState(), ConnectionState{ConnectionState::Failed{"Invalid URL"}});
    EXPECT_EQ(state.lastError(), "earlier");
}

TEST_F(ObsLiveClientTest, TheDefaultSettingsGiveTheLocalDefaultAddress)
{
    // Static, so that the sink, a lambda without captures, can reach it.
    static std::vector<std::string> lines;
    Log::setSink([](std::string_view line) { lines.emplace_back(line); });
    state.setConfig(ObsConfig{});
    client.connect();
    // The sink is removed before the checks, so a failed assertion cannot leave it installed for
    // later tests.
    Log::setSink(nullptr);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[ObsLiveClient] Connecting to ws://localhost:4455"), lines.end());

    // The name is looked up on a worker thread of Qt's, which crashes when the program ends
    // while that lookup is still to run: the socket leaves its lookup state once the answer
    // is in.
    const QPointer<QTcpSocket> socket = client.findChild<QTcpSocket*>();
    ASSERT_NE(socket, nullptr);
    // The QPointer becomes null if the socket is destroyed during the wait, so its state is read
    // only while it exists.
    ASSERT_TRUE(waitUntil([&] { return !socket || socket->state() != QAbstractSocket::HostLookupState; }));
    client.disconnect(false);
}

TEST_F(ObsLiveClientTest, ABinaryFrameOfTextIsHandledAndOneOfInvalidUtf8IsDropped)
{
    // With the server's own greeting off, the two frames sent below are the only greetings the
    // client can answer.
    server.sendsHello = false;
    server.answersIdentify = false;
    client.connect();
    // No greeting means no change of state to wait for, so the test waits for the open connection
    // before it sends anything.
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    // The invalid frame goes first: had it been accepted, its Identify would add to the count
    // checked at the end.
    server.sendBinary(QByteArray("{\"op\":0,\"d\":{\"rpcVersion\":1,\"x\":\"\xff\"}}"));
    server.sendBinary(QByteArray(R"({"op":0,"d":{"rpcVersion":1}})"));
    ASSERT_TRUE(waitUntil([&] { return !server.received().empty(); }));
    EXPECT_EQ(server.received().at(0).at("op"), 1);
    EXPECT_TRUE(state.connectionState().is<ConnectionState::Identifying>());
    settle();
    // The two messages are the Identify and the mute query that settle() provokes.
    EXPECT_EQ(server.received().size(), 2u) << "one Identify, for the valid frame only";
}

// Most of these are near misses of the message that ends identification. If one were accepted, the
// client would leave Identifying and ask for the scene list, and the two checks at the end would
// notice.
TEST_F(ObsLiveClientTest, MessagesOfAnotherShapeAreDropped)
{
    server.answersIdentify = false;
    client.connect();
    ASSERT_TRUE(waitUntil([&] { return state.connectionState().is<ConnectionState::Identifying>(); }));
    const char* messages[] = {
        R"({"op":2,"d":[]})",       // "d" as an array
        R"({"op":2})",              // no "d"
        R"({"op":"2","d":{}})",     // op as text
        R"({"op":2.5,"d":{}})",     // op not an integer
        R"([{"op":2,"d":{}}])",     // not an object
        "not json",
        R"({"op":3,"d":{}})",       // Reidentify, not handled
        R"({"op":8,"d":{}})",
        R"({"op":9,"d":{}})",
    };
    for (const char* message : messages)
        server.sendText(QString::fromUtf8(message));
    // Messages are handled in order, so once this returns the client has been through the whole
    // list above.
    settle();
    EXPECT_TRUE(state.connectionState().is<ConnectionState::Identifying>());
    EXPECT_TRUE(server.requests("GetSceneList").empty());
}

TEST_F(ObsLiveClientTest, ConnectingAgainClosesTheOldConnectionAsGoingAwayWithoutAReconnect)
{
    ASSERT_TRUE(connectAndWait());
    labels.clear();
    client.connect();
    // The new connection and the old one's close code arrive over different sockets in no fixed
    // order, so the wait covers both.
    ASSERT_TRUE(waitUntil([&] { return connected() && server.clientCloseCodes().size() == 1; }));
    EXPECT_EQ(server.clientCloseCodes(), std::vector<int>{1001});
    // The client passes through Disconnected before it connects again, and the old socket's
    // closing must not start a reconnect as a lost connection would.
    EXPECT_EQ(labels.at(0), "Disconnected");
    EXPECT_EQ(labels.at(1), "Connecting\u2026");
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ObsLiveClientTest, AManualDisconnectNeverReportsAFailure)
{
    ASSERT_TRUE(connectAndWait());
    labels.clear();
    client.disconnect(false);
    ASSERT_TRUE(waitUntil([&] { return server.clientCloseCodes().size() == 1; }));
    EXPECT_EQ(server.clientCloseCodes(), std::vector<int>{1001});
    // Exactly one label: a closing the client asked for must not be reported a second time when
    // the socket itself closes, nor leave an error or a scheduled reconnect.
    EXPECT_EQ(labels, std::vector<std::string>{"Disconnected"});
    EXPECT_EQ(state.lastError(), std::nullopt);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ObsLiveClientTest, EachOfTheFirstFiveDropsOfAnEstablishedConnectionReconnectsOnceAfterTheDelay)
{
    // Every round gets back to Connected, yet the sixth drop schedules nothing, so a successful
    // reconnect does not renew the allowance of five. Only the first round connects by hand; the
    // later ones wait for the reconnect that the round before set off.
    for (int drop = 1; drop <= 6; ++drop) {
        SCOPED_TRACE(drop);
        ASSERT_TRUE(drop == 1 ? connectAndWait() : waitUntil([this] { return connected(); }));
        server.dropAll();
        ASSERT_TRUE(waitUntil([this] { return state.connectionState().is<ConnectionState::Disconnected>(); }));
        EXPECT_TRUE(state.lastError().has_value());
        const int connections = server.connectionCount();
        // Stops one millisecond short of the delay, so the next step of one millisecond is the one
        // that fires the timer.
        clock.advance(ObsLiveClient::defaultReconnectDelay - 1ms);
        EXPECT_EQ(server.connectionCount(), connections);
        clock.advance(1ms);
        if (drop < 6)
            EXPECT_TRUE(state.connectionState().is<ConnectionState::Connecting>());
        else
            EXPECT_EQ(clock.pendingCount(), 0u);
    }
    EXPECT_TRUE(state.connectionState().is<ConnectionState::Disconnected>());
    // The first connection plus five reconnects.
    EXPECT_EQ(server.connectionCount(), 6);
}

TEST_F(ObsLiveClientTest, ADropBeforeConnectedFailsAndSchedulesNothing)
{
    // Withholding the scene list keeps the client in Loading, the last state before Connected.
    server.responses.erase("GetSceneList");
    client.connect();
    ASSERT_TRUE(waitForRequests("GetSceneList", 1));
    EXPECT_TRUE(state.connectionState().is<ConnectionState::Loading>());
    server.dropAll();
    // A drop here ends in Failed, whereas an established connection goes to Disconnected and is
    // retried. The last error and the reason in the state must be the same text.
    ASSERT_TRUE(waitForFailure());
    EXPECT_EQ(state.lastError(), std::get<ConnectionState::Failed>(state.connectionState().value).reason);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ObsLiveClientTest, TheSceneListComesInDisplayOrderAndSetsConnected)
{
    struct Case {
        const char* name;
        json data;
        std::vector<std::string> scenes;
        std::optional<std::string> current;
    };
    // The cases run in order on one state and depend on it. The server's A, B, C is stored as C,
    // B, A. The second case names no current scene, so B stays from the first, although B is no
    // longer in the list. The last two carry no usable scenes and so keep C, A from the second.
    const Case cases[] = {
        {"reversed", {{"currentProgramSceneName", "B"}, {"scenes", {{{"sceneName", "A"}}, {{"sceneName", "B"}}, {{"sceneName", "C"}}}}},
         {"C", "B", "A"}, "B"},
        {"entry without a name skipped", {{"scenes", {{{"sceneName", "A"}}, {{"sceneIndex", 1}}, {{"sceneName", "C"}}}}},
         {"C", "A"}, "B"},
        {"no scenes keeps the list", {{"currentProgramSceneName", "A"}}, {"C", "A"}, "A"},
        {"not objects keeps the list", {{"scenes", {"X", "Y"}}}, {"C", "A"}, "A"},
    };
    server.responses.erase("GetSceneList");
    client.connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaving Connected makes the wait below meaningful: it can then end only when the reply
        // has set that state again.
        state.setConnectionState({ConnectionState::Loading{}});
        const std::size_t before = server.requests("GetSceneList").size();
        // The event makes the client ask for the list anew, which gives this case a request to
        // answer.
        server.sendEvent("SceneListChanged", json::object());
        ASSERT_TRUE(waitForRequests("GetSceneList", before + 1));
        server.reply(server.requests("GetSceneList").back(), c.data);
        ASSERT_TRUE(waitUntil([this] { return connected(); }));
        std::vector<std::string> names;
        for (const LiveState::Scene& scene : state.scenes())
            names.push_back(scene.name);
        EXPECT_EQ(names, c.scenes);
        EXPECT_EQ(state.currentScene(), c.current);
    }
}

TEST_F(ObsLiveClientTest, MeterEventsAreTakenAtMostEveryTenthOfASecond)
{
    ASSERT_TRUE(connectAndWait());
    QSignalSpy announced(&state, &LiveState::audioLevelsChanged);
    auto meters = [](double level) {
        // Three channels: a full one, one with a single value, and an empty one. For a level of
        // 0.25 the magnitudes are 0.25 and 0.25 and the peaks 0.5 and 0.25, so a missing peak
        // falls back to the magnitude and the empty channel is left out.
        return json{{"inputs", {{{"inputName", "Mic"}, {"inputLevelsMul", {{level, level * 2, 1.0}, {level}, json::array()}}}}}};
    };
    server.sendEvent("InputVolumeMeters", meters(0.25));
    settle();
    ASSERT_EQ(state.audioLevels().count("Mic"), 1u);
    EXPECT_EQ(state.audioLevels().at("Mic").magnitudes, (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(state.audioLevels().at("Mic").peaks, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(state.audioLevels().at("Mic").updateCount, 0u);

    clock.advance(50ms);
    server.sendEvent("InputVolumeMeters", meters(0.5));
    settle();
    EXPECT_EQ(state.audioLevels().at("Mic").magnitudes.front(), 0.25) << "50 ms later: dropped";

    // This is 100 ms after the reading that was taken but only 50 ms after the dropped one. The
    // event is accepted, so a dropped event does not restart the interval.
    clock.advance(50ms);
    server.sendEvent("InputVolumeMeters", meters(0.5));
    settle();
    EXPECT_EQ(state.audioLevels().at("Mic").magnitudes.front(), 0.5);

    clock.advance(100ms);
    server.sendEvent("InputVolumeMeters", meters(0.5));   // same magnitudes: not stored again
    clock.advance(100ms);
    settle();
    server.sendEvent("InputVolumeMeters", {{"inputs", {{{"inputName", "Mic"}, {"inputLevelsMul", {json::array()}}}}}});
    settle();
    EXPECT_EQ(state.audioLevels().at("Mic").magnitudes.front(), 0.5) << "an input without channels keeps its reading";
    // Two signals for two stored readings, 0.25 and then 0.5.
    EXPECT_EQ(announced.size(), 2);
}

TEST_F(ObsLiveClientTest, AllThumbnailsAskForTheInputsTheRecordingAndEachScene)
{
    // The server lists the scenes from S5 down to S1; the client stores them reversed, so the
    // screenshots are expected from S1 to S5.
    const json fiveScenes = {{"currentProgramSceneName", "S1"},
                             {"scenes", {{{"sceneName", "S5"}}, {{"sceneName", "S4"}}, {{"sceneName", "S3"}},
                                         {{"sceneName", "S2"}}, {{"sceneName", "S1"}}}}};
    server.responses["GetSceneList"] = fiveScenes;
    // Without a canned input list there are no mute queries to disturb the count of requests
    // below.
    server.responses.erase("GetInputList");
    server.responses.erase("GetRecordStatus");
    ASSERT_TRUE(connectAndWait());
    // GetInputList is the last of the opening requests, so after it arrives none of them can still
    // come in and be counted as part of the refresh.
    ASSERT_TRUE(waitForRequests("GetInputList", 1));

    state.setConnectionState({ConnectionState::Loading{}});
    // A refresh while Loading must send nothing. No event loop is run by the test between this
    // call and the count taken below.
    client.refreshAllThumbnails();
    state.setConnectionState({ConnectionState::Connected{}});
    QSignalSpy loading(&state, &LiveState::isLoadingThumbnailsChanged);
    const std::size_t before = server.requests().size();
    client.refreshAllThumbnails();
    EXPECT_EQ(loading.size(), 2) << "rises and falls within the call";
    EXPECT_FALSE(state.isLoadingThumbnails());
    ASSERT_TRUE(waitForRequests("GetSourceScreenshot", 5));
    settle();
    const std::vector<json> all = server.requests();
    // One GetInputList, one GetRecordStatus and five screenshots make seven; the mute query from
    // settle() is the eighth.
    ASSERT_EQ(all.size() - before, 8u) << "seven sends, and the settling request";
    EXPECT_EQ(all[before].at("requestType"), "GetInputList");
    EXPECT_EQ(all[before + 1].at("requestType"), "GetRecordStatus");
    std::vector<std::string> scenes;
    for (const json& screenshot : server.requests("GetSourceScreenshot")) {
        scenes.push_back(screenshot.at("requestData").at("sourceName"));
        EXPECT_EQ(screenshot.at("requestData"),
                  (json{{"sourceName", scenes.back()}, {"imageFormat", "jpg"}, {"imageWidth", 320}, {"imageCompressionQuality", 75}}));
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"S1", "S2", "S3", "S4", "S5"}));

    // Each of the five is pending: its reply becomes that scene's thumbnail.
    for (const json& screenshot : server.requests("GetSourceScreenshot"))
        server.reply(screenshot, {{"imageData", "data:image/jpg;base64,AAEC"}});
    ASSERT_TRUE(waitUntil([this] { return state.thumbnails().size() == 5; }));
    EXPECT_EQ(state.thumbnails().at("S3"), (std::vector<std::uint8_t>{0, 1, 2}));
}

// Each case requests a thumbnail and answers it twice with the same id. Only the first answer may
// have an effect, and only if its data can be decoded.
TEST_F(ObsLiveClientTest, ScreenshotRepliesAreMatchedByTheirIdOnce)
{
    ASSERT_TRUE(connectAndWait());
    struct Case {
        const char* name;
        std::string imageData;
        std::optional<std::vector<std::uint8_t>> stored;
    };
    // Text up to a comma is treated as a prefix, except when nothing follows the comma: then the
    // part before it is decoded. Characters outside the Base64 alphabet, a line break included,
    // make the whole image invalid, so nothing is stored.
    const Case cases[] = {
        {"data URI", "data:image/jpg;base64,/9j/", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}},
        {"plain Base64", "/9j/", std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}},
        {"prefix ending in a comma only", "AAEC,", std::vector<std::uint8_t>{0, 1, 2}},
        {"not Base64", "data:image/jpg;base64,@@@@", std::nullopt},
        {"line break", "AAEC\nAAEC", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the thumbnail of the case before, which could otherwise pass for the result of
        // this one.
        state.setThumbnails({});
        const std::size_t asked = server.requests("GetSourceScreenshot").size();
        client.refreshThumbnail("Scene");
        ASSERT_TRUE(waitForRequests("GetSourceScreenshot", asked + 1));
        const json request = server.requests("GetSourceScreenshot").back();
        server.reply(request, {{"imageData", c.imageData}});
        settle();
        if (c.stored)
            EXPECT_EQ(state.thumbnails().at("Scene"), *c.stored);
        else
            EXPECT_TRUE(state.thumbnails().empty());
        // Cleared again so that a second store would show. This holds for the undecodable images
        // too: their first reply has already used up the id.
        state.setThumbnails({});
        server.reply(request, {{"imageData", "AAEC"}});   // the same id again
        settle();
        EXPECT_TRUE(state.thumbnails().empty());
    }
}

TEST_F(ObsLiveClientTest, AFailedReplyReportsItsCommentAndForgetsItsPendingRequest)
{
    ASSERT_TRUE(connectAndWait());
    client.refreshThumbnail("Gone");
    ASSERT_TRUE(waitForRequests("GetSourceScreenshot", 1));
    const json request = server.requests("GetSourceScreenshot").back();
    server.reply(request, nullptr, false, "No source was found by the name of `Gone`.");
    settle();
    EXPECT_EQ(state.lastError(), "No source was found by the name of `Gone`.");
    // A good image under the id that just failed: it must be ignored, because the failure has
    // already removed the pending entry.
    server.reply(request, {{"imageData", "AAEC"}});
    // A failure without a comment leaves the last error alone, so the earlier text must still be
    // there at the end.
    server.reply({{"requestType", "StartStream"}, {"requestId", "X"}}, nullptr, false);   // no comment
    settle();
    EXPECT_TRUE(state.thumbnails().empty());
    EXPECT_EQ(state.lastError(), "No source was found by the name of `Gone`.");
}

// Takes one screenshot request and one mute query from the first connection and answers them on
// the second. Their ids must mean nothing there, or old replies would change the new state.
TEST_F(ObsLiveClientTest, ADisconnectForgetsTheRequestsInFlight)
{
    server.responses["GetInputList"] = {{"inputs", {{{"inputName", "Mic"}, {"unversionedInputKind", "pulse_input_capture"}}}}};
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitForRequests("GetInputMute", 1));
    client.refreshThumbnail("A");
    ASSERT_TRUE(waitForRequests("GetSourceScreenshot", 1));
    const json screenshot = server.requests("GetSourceScreenshot").back();
    const json mute = server.requests("GetInputMute").back();
    // The second connection then sends no mute query for Mic, so a mute state for it could come
    // only from the old id.
    server.responses.erase("GetInputList");
    client.disconnect(false);
    ASSERT_TRUE(connectAndWait());
    server.reply(screenshot, {{"imageData", "AAEC"}});
    server.reply(mute, {{"inputMuted", true}});
    settle();
    EXPECT_TRUE(state.thumbnails().empty());
    EXPECT_TRUE(state.muteStates().empty());
}

TEST_F(ObsLiveClientTest, AudioInputsAreAskedForTheirMuteState)
{
    // Screen is no audio kind and the third entry has no name, so both are skipped. Desktop Audio
    // and Clip remain, in the order the server gave them.
    server.responses["GetInputList"] = {
        {"inputs",
         {{{"inputName", "Desktop Audio"}, {"inputKind", "pulse_output_capture"}, {"unversionedInputKind", "pulse_output_capture"}},
          {{"inputName", "Screen"}, {"inputKind", "xshm_input"}, {"unversionedInputKind", "xshm_input"}},
          {{"inputKind", "pulse_input_capture"}, {"unversionedInputKind", "pulse_input_capture"}},
          {{"inputName", "Clip"}, {"inputKind", "ffmpeg_source"}, {"unversionedInputKind", "ffmpeg_source"}}}}};
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitForRequests("GetInputMute", 2));
    EXPECT_EQ(state.audioInputs(), (std::vector<std::string>{"Desktop Audio", "Clip"}));
    // The reply itself does not name the input, so the client has to find it through the request
    // id. Different answers for the two would reveal a mix-up.
    for (const json& query : server.requests("GetInputMute"))
        server.reply(query, {{"inputMuted", query.at("requestData").at("inputName") == "Clip"}});
    ASSERT_TRUE(waitUntil([this] { return state.muteStates().size() == 2; }));
    EXPECT_EQ(state.muteStates(), (std::map<std::string, bool>{{"Desktop Audio", false}, {"Clip", true}}));

    client.toggleMute("Clip");
    ASSERT_TRUE(waitForRequests("ToggleInputMute", 1));
    EXPECT_EQ(server.requests("ToggleInputMute").back().at("requestData"), (json{{"inputName", "Clip"}}));
    EXPECT_EQ(state.muteStates().at("Clip"), true) << "unchanged until OBS says so";
    sendAndSettle({{"op", 5}, {"d", {{"eventType", "InputMuteStateChanged"}, {"eventData", {{"inputName", "Clip"}, {"inputMuted", false}}}}}});
    EXPECT_EQ(state.muteStates().at("Clip"), false);
}

TEST_F(ObsLiveClientTest, RecordingFollowsTheOutputState)
{
    ASSERT_TRUE(connectAndWait());
    using Status = LiveState::RecordingStatus;
    struct Case {
        const char* name;
        json data;
        Status status;
    };
    // When an output state is given, it decides whether the recording is paused. Without one,
    // outputPaused counts only while the output is active, so "inactive but paused" ends as not
    // paused. Missing fields read as false or 0.
    const Case cases[] = {
        {"starting", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTING"}}, {false, false, 0}},
        {"started", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}}, {true, false, 0}},
        {"paused", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_PAUSED"}}, {true, true, 0}},
        {"resumed", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_RESUMED"}}, {true, false, 0}},
        {"stopping", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPING"}}, {false, false, 0}},
        {"stopped", {{"outputActive", false}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STOPPED"}, {"outputPath", "/tmp/a.mkv"}},
         {false, false, 0}},
        {"no state, active", {{"outputActive", true}, {"outputPaused", true}, {"outputDuration", 1500}}, {true, true, 1500}},
        {"no state, inactive but paused", {{"outputActive", false}, {"outputPaused", true}}, {false, false, 0}},
        {"nothing", json::object(), {false, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from values that no case expects, so a field the event failed to write would be
        // noticed.
        state.setRecordingStatus({true, true, 99});
        server.sendEvent("RecordStateChanged", c.data);
        settle();
        EXPECT_EQ(state.recordingStatus(), c.status);
    }
    // Back to not paused, so that the wait below cannot be satisfied by an old value.
    state.setRecordingStatus({});
    // The reply to a status request takes the fields as they are.
    server.responses["GetRecordStatus"] = {{"outputActive", false}, {"outputPaused", true}};
    client.refreshAllThumbnails();
    ASSERT_TRUE(waitUntil([this] { return state.recordingStatus().isPaused; }));
    // The same two fields in an event would give not paused, as in the table; the status reply
    // keeps the pause although the output is inactive.
    EXPECT_EQ(state.recordingStatus(), (Status{false, true, 0}));
}

TEST_F(ObsLiveClientTest, StreamingKeepsWhenItStarted)
{
    server.responses["GetStreamStatus"] = {{"outputActive", true}, {"outputDuration", 90000}};
    // Moves the date away from its initial value, so a start computed from that instead of the
    // current date would not match.
    clock.advance(1h);
    ASSERT_TRUE(connectAndWait());
    ASSERT_TRUE(waitUntil([this] { return state.streamingStatus().isStreaming; }));
    // The duration of 90000 ms puts the start 90 seconds before the clock's date.
    EXPECT_EQ(state.streamingStatus().startedAt, clock.date() - 90s);

    // The event carries no duration, so the start becomes the date at which it is handled; the ten
    // seconds set it apart from the earlier one.
    clock.advance(10s);
    server.sendEvent("StreamStateChanged", {{"outputActive", true}, {"outputState", "OBS_WEBSOCKET_OUTPUT_STARTED"}});
    settle();
    EXPECT_EQ(state.streamingStatus().startedAt, clock.date());
    // An event without outputActive counts as inactive, just like one that says false. Each round
    // first sets a running stream, so that idle has to come from the event.
    for (const json& data : {json{{"outputActive", false}}, json::object()}) {
        state.setStreamingStatus({true, clock.date()});
        server.sendEvent("StreamStateChanged", data);
        settle();
        EXPECT_EQ(state.streamingStatus(), LiveState::StreamingStatus::idle());
    }
}

TEST_F(ObsLiveClientTest, CommandsAndEventsOfScenes)
{
    ASSERT_TRUE(connectAndWait());
    client.setCurrentScene("B");
    client.startStream();
    client.stopRecord();
    // The three commands travel in order on one socket, so the arrival of the last means that the
    // other two are there as well.
    ASSERT_TRUE(waitForRequests("StopRecord", 1));
    EXPECT_EQ(server.requests("SetCurrentProgramScene").back().at("requestData"), (json{{"sceneName", "B"}}));
    EXPECT_FALSE(server.requests("StartStream").back().contains("requestData"));
    EXPECT_EQ(state.currentScene(), "A") << "unchanged until OBS says so";
    sendAndSettle({{"op", 5}, {"d", {{"eventType", "CurrentProgramSceneChanged"}, {"eventData", {{"sceneName", "B"}}}}}});
    EXPECT_EQ(state.currentScene(), "B");

    // A changed scene list discards the stored thumbnails, and the client asks the server for the
    // list again.
    state.setThumbnails({{"A", {1}}});
    const std::size_t before = server.requests("GetSceneList").size();
    server.sendEvent("SceneListChanged", {{"scenes", json::array()}});
    ASSERT_TRUE(waitForRequests("GetSceneList", before + 1));
    EXPECT_TRUE(state.thumbnails().empty());
}

// Requests made before the connection are dropped, not queued: after connecting and settling, no
// screenshot request has appeared.
TEST_F(ObsLiveClientTest, ThumbnailsAreAskedForOnlyWhileConnected)
{
    client.refreshThumbnail("A");
    client.refreshAllThumbnails();
    ASSERT_TRUE(connectAndWait());
    settle();
    EXPECT_TRUE(server.requests("GetSourceScreenshot").empty());
}

TEST_F(ObsLiveClientTest, ThePasswordNeverReachesALogLine)
{
    static std::mutex mutex;
    // The sink has no captures and so needs static storage; the mutex allows lines to be logged
    // from more than one thread.
    static std::vector<std::string> lines;
    // Debug lines are switched on so that the search covers them too.
    Log::setDebugEnabled(true);
    Log::setSink([](std::string_view line) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line);
    });
    server.password = "supersecretpassword";
    pointAtServer("supersecretpassword");
    ASSERT_TRUE(connectAndWait());
    server.dropAll();
    ASSERT_TRUE(waitUntil([this] { return state.connectionState().is<ConnectionState::Disconnected>(); }));
    // The wrong password contains the right one, so a single search at the end finds either of
    // them in a line.
    pointAtServer("wrong-supersecretpassword");
    client.connect();
    ASSERT_TRUE(waitForFailure());
    Log::setSink(nullptr);
    Log::setDebugEnabled(false);
    std::lock_guard lock(mutex);
    // Without any lines the loop below would pass without having checked anything.
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("supersecretpassword"), std::string::npos) << line;
}

}   // namespace
