/*
 * Drives ObsLiveClient against a running OBS process and checks what it makes of OBS's replies. A
 * test sends a command through the client and then polls LiveState, which the client fills by
 * reference, because replies come asynchronously. Where the state is not enough, the test asks OBS
 * itself, through a second event connection, its log or the recorded file. Reconnect delays and
 * meter intervals run on a manual clock, so they pass only when a test advances it.
 */
#include "TestSupport/ObsStudio.h"
#include "Live/LiveFixtures.h"
#include "Live/ObsLiveClient.h"

#include "TestSupport/MovieProbe.h"

#include <QImage>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using ConnectionState = LiveState::ConnectionState;
using namespace std::chrono_literals;

// Member order matters here. The state's constructor uses the settings, the clock and OBS's config
// folder, and the client holds the state and the clock, so each is declared after what it needs.
// Destruction runs the other way round and takes the client down first.
class ObsStudioTest : public ::testing::Test {
protected:
    // Runs after all members are built, so the state already has the config folder when OBS
    // starts. A fatal failure here makes GoogleTest skip the test body.
    void SetUp() override { ASSERT_TRUE(obs.start()) << obs.log(); }

    // Reports a time-out as false instead of asserting, so that the calling test can stop itself
    // and print the state's status label.
    bool connectAndWait()
    {
        client.connect();
        return waitUntil([this] { return state.connectionState().is<ConnectionState::Connected>(); });
    }

    GuiApplication application;
    ObsStudio obs;
    TempDir dir;
    UserSettings defaults{QString::fromStdString((dir.path() / "settings.ini").string())};
    ManualClock clock;
    LiveState state{std::make_unique<LiveCursorAutoSwitch>(quietEnvironment(defaults, clock)), obs.configFolder()};
    ObsLiveClient client{state, clock};
};

// Keeps the order of the state's list, so the comparisons below check the order of scenes as well
// as their names.
std::vector<std::string> sceneNames(const LiveState& state)
{
    std::vector<std::string> names;
    for (const LiveState::Scene& scene : state.scenes())
        names.push_back(scene.name);
    return names;
}

TEST_F(ObsStudioTest, FindsOBSSettingsAndFollowsScenesMutesMetersAndScreenshots)
{
    // Both checks come before any setConfig, so the values can only have been found by the state
    // itself.
    EXPECT_TRUE(state.configLoadedFromDisk());
    EXPECT_EQ(state.config(), (ObsConfig{"localhost", obs.port(), ObsStudio::password, true}));
    state.setConfig({"127.0.0.1", obs.port(), ObsStudio::password, true});
    ASSERT_TRUE(connectAndWait()) << state.statusLabel();
    EXPECT_EQ(sceneNames(state), (std::vector<std::string>{"Intro", "Screen", "Outro"}));
    EXPECT_EQ(state.currentScene(), "Intro");
    // The wait ends once the key exists; until then the at() calls below would throw.
    ASSERT_TRUE(waitUntil([this] { return state.muteStates().count("Mic") == 1; }));
    EXPECT_EQ(state.audioInputs(), std::vector<std::string>{"Mic"});
    EXPECT_FALSE(state.muteStates().at("Mic"));

    // Meter readings are taken at most every 100 ms of the client's clock.
    ASSERT_TRUE(waitUntil([this] {
        // Nothing else moves the manual clock, so the predicate does it. Every poll puts another
        // 100 ms on it, and a further reading falls due however quickly the polls follow each
        // other.
        clock.advance(100ms);
        return state.audioLevels().count("Mic") == 1;
    }));
    EXPECT_FALSE(state.audioLevels().at("Mic").magnitudes.empty());

    client.setCurrentScene("Outro");
    ASSERT_TRUE(waitUntil([this] { return state.currentScene() == "Outro"; }));
    client.toggleMute("Mic");
    ASSERT_TRUE(waitUntil([this] { return state.muteStates().at("Mic"); }));


    client.refreshThumbnail("Screen");
    ASSERT_TRUE(waitUntil([this] { return state.thumbnails().count("Screen") == 1; }));
    const std::vector<std::uint8_t>& bytes = state.thumbnails().at("Screen");
    QImage image;
    // Naming the format makes Qt decode the bytes as JPEG instead of guessing from their content.
    ASSERT_TRUE(image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPG"));
    EXPECT_EQ(image.width(), 320);
    EXPECT_EQ(state.lastError(), std::nullopt);
}

TEST_F(ObsStudioTest, RecordingEndsWithACompleteFile)
{
    // This second connection must be identified before recording starts, since the test later
    // relies on the RecordStateChanged events it has collected.
    ObsEventLog events(obs.port());
    ASSERT_TRUE(events.waitUntilIdentified());
    ASSERT_TRUE(connectAndWait()) << state.statusLabel();
    client.startRecord();
    ASSERT_TRUE(waitUntil([this] { return state.recordingStatus().isRecording; }));
    // A second of recording, as OBS counts it.
    ASSERT_TRUE(waitUntil([&] {
        // Asks again only after a reply that is too short or when no reply is awaited, so slow
        // answers do not pile up requests. A reply of 400 leads to another request, and one of
        // 1000 ends the wait. A reply without a duration counts as 0.
        const auto status = events.response("GetRecordStatus");
        if (status && status->value("outputDuration", 0) >= 1000)
            return true;
        if (status || !events.awaiting())
            events.request("GetRecordStatus");
        return false;
    }));
    client.stopRecord();
    // Waits for OBS's own word that the output has stopped, because the file is opened further
    // down and must be finished by then.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& data : events.events("RecordStateChanged"))
            if (data.value("outputState", "") == "OBS_WEBSOCKET_OUTPUT_STOPPED")
                return true;
        return false;
    }));
    EXPECT_EQ(state.recordingStatus(), (LiveState::RecordingStatus{false, false, 0}));
    std::string path;
    // Goes through all the events and keeps the last path given. The type check is needed because
    // converting a JSON null to a string would throw.
    for (const auto& data : events.events("RecordStateChanged"))
        if (data.contains("outputPath") && data["outputPath"].is_string())
            path = data["outputPath"];
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), obs.recordingFolder());
    const auto movie = probeMovie(path);
    ASSERT_TRUE(movie.has_value());
    EXPECT_GT(movie->durationSeconds, 0);
    // A plausible duration alone does not show that the picture data can be read, so the frames
    // are decoded as well.
    const auto frames = decodedVideoFrameCount(path);
    ASSERT_TRUE(frames.has_value());
    EXPECT_GT(*frames, 0);
}

TEST_F(ObsStudioTest, AWrongPasswordFailsWithOBSReasonAndIsNotRetried)
{
    state.setConfig({"127.0.0.1", obs.port(), "not-the-password", true});
    client.connect();
    ASSERT_TRUE(waitUntil([this] { return state.connectionState().is<ConnectionState::Failed>(); }));
    EXPECT_EQ(state.connectionState(), ConnectionState{ConnectionState::Failed{"Authentication failed."}});
    EXPECT_EQ(state.lastError(), "Authentication failed.");
    // No timer is waiting on the clock, which means no new attempt is planned. After a killed OBS
    // the same count is 1.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// OBS reads the close frame's code only when the connection outlives it until OBS answers.
TEST_F(ObsStudioTest, ADisconnectReachesOBSAsGoingAway)
{
    state.setConfig({"127.0.0.1", obs.port(), ObsStudio::password, true});
    ASSERT_TRUE(connectAndWait()) << state.statusLabel();
    // The search goes through all of the client's child objects, so it finds the TCP socket
    // however deep it is nested.
    const QTcpSocket* socket = client.findChild<QTcpSocket*>();
    ASSERT_NE(socket, nullptr);
    // Must be read while the socket is connected, as Qt resets the port to 0 on disconnect. OBS
    // sees this number as the remote port, which picks this client's entry out of its log.
    const int clientPort = socket->localPort();
    client.disconnect(false);
    std::optional<int> code;
    ASSERT_TRUE(waitUntil([&] { return (code = obs.loggedCloseCode(clientPort)).has_value(); })) << obs.log();
    EXPECT_EQ(*code, 1001);
}

TEST_F(ObsStudioTest, OBSKilledIsReconnectedAfterTheDelayOnceItRunsAgain)
{
    state.setConfig({"127.0.0.1", obs.port(), ObsStudio::password, true});
    ASSERT_TRUE(connectAndWait()) << state.statusLabel();
    obs.kill();
    ASSERT_TRUE(waitUntil([this] { return state.connectionState().is<ConnectionState::Disconnected>(); }));
    EXPECT_TRUE(state.lastError().has_value());
    // The one pending timer is the planned reconnect. It cannot fire before the clock is advanced,
    // which leaves time to start OBS again.
    ASSERT_EQ(clock.pendingCount(), 1u);
    // The config still holds the port read before the kill, so OBS has to be listening there again
    // before the delay runs out.
    ASSERT_TRUE(obs.start()) << obs.log();
    clock.advance(ObsLiveClient::defaultReconnectDelay);
    ASSERT_TRUE(waitUntil([this] { return state.connectionState().is<ConnectionState::Connected>(); }))
        << state.statusLabel();
    EXPECT_EQ(sceneNames(state), (std::vector<std::string>{"Intro", "Screen", "Outro"}));
}

}   // namespace
