/*
 * Checks the live state as a holder of values: where its connection settings come from, what it
 * contains at first, how its status reads and when it signals. The configuration is read while a
 * LiveState is constructed, from a folder passed in, so the files have to exist before that. The
 * switcher inside gets an environment without displays, pointer or keys and stays idle. Setters
 * compare with the present value before they signal, except the one for audio levels.
 */
#include "Live/LiveFixtures.h"
#include "TestSupport/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ConnectionState = LiveState::ConnectionState;

TEST(LiveState, OBSSettingsComeFromThePluginFileElseFromOBSGlobalIni)
{
    // An absent optional means that the file is not written at all, which differs from an empty
    // object or a broken file. expected lists host, port, password and whether authentication is
    // required.
    struct Case {
        const char* name;
        std::optional<std::string> pluginFile;
        std::optional<std::string> globalIni;
        ObsConfig expected;
        bool loadedFromDisk;
    };
    // CRLF line ends and a password with a comma, semicolon, quotes and equals sign: the password
    // must come back character for character, without the carriage return.
    const std::string ini = "[General]\r\nName=x\r\n[OBSWebSocket]\r\nServerEnabled=true\r\nServerPort=4471\r\n"
                            "AuthRequired=true\r\nServerPassword=a, b;\"c\"=d\r\n";
    // A JSON object counts as loaded even when empty, and then global.ini is not consulted. An
    // array or text that is not JSON is passed over in favour of global.ini. Inside a file, an
    // unusable value falls back by itself: with port 44x the port becomes 4455, while
    // AuthRequired=false still applies.
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, {"localhost", 4455, "", true}, false},
        {"an empty object", "{}", std::nullopt, {"localhost", 4455, "", true}, true},
        {"all three keys", R"({"server_port": 4460, "auth_required": false, "server_password": "pw", "x": 1})",
         std::nullopt, {"localhost", 4460, "pw", false}, true},
        {"port as a string", R"({"server_port": "4460", "server_password": 7})", std::nullopt,
         {"localhost", 4455, "", true}, true},
        {"port with a fraction", R"({"server_port": 4460.5})", std::nullopt, {"localhost", 4455, "", true}, true},
        {"port out of range kept", R"({"server_port": 70000})", std::nullopt, {"localhost", 70000, "", true}, true},
        {"a top-level array", R"([{"server_port": 4460}])", std::nullopt, {"localhost", 4455, "", true}, false},
        {"not JSON", "server_port=4460", std::nullopt, {"localhost", 4455, "", true}, false},
        {"global.ini alone", std::nullopt, ini, {"localhost", 4471, "a, b;\"c\"=d", true}, true},
        {"the plugin file first", "{}", ini, {"localhost", 4455, "", true}, true},
        {"an array, then global.ini", "[]", ini, {"localhost", 4471, "a, b;\"c\"=d", true}, true},
        {"global.ini without the section", std::nullopt, "[General]\nServerPort=4471\n", {"localhost", 4455, "", true},
         false},
        {"global.ini, no authentication, bad port", std::nullopt,
         "[OBSWebSocket]\nServerPort=44x\nAuthRequired=false\n", {"localhost", 4455, "", false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFixture fixture;
        const std::filesystem::path folder = fixture.dir.path() / "xdg";
        if (c.pluginFile)
            writeTextFile(ObsConfig::pluginConfigPath(folder), *c.pluginFile);
        if (c.globalIni)
            writeTextFile(ObsConfig::globalIniPath(folder), *c.globalIni);
        // The fixture's own state was built before the files were written and looks in another
        // folder, so a second one is constructed here to read them.
        const LiveState state(std::make_unique<LiveCursorAutoSwitch>(quietEnvironment(fixture.defaults, fixture.clock)),
                              folder);
        EXPECT_EQ(state.config(), c.expected);
        EXPECT_EQ(state.configLoadedFromDisk(), c.loadedFromDisk);
    }
}

TEST(LiveState, ThePluginFileLiesInTheXdgConfigFolder)
{
    TempDir dir;
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    // standardConfigFolder is called after the variable is set, and the variable is removed at the
    // end so that later tests do not inherit it.
    EXPECT_EQ(ObsConfig::pluginConfigPath(ObsConfig::standardConfigFolder()),
              dir.path() / "obs-studio" / "plugin_config" / "obs-websocket" / "config.json");
    EXPECT_EQ(ObsConfig::globalIniPath(ObsConfig::standardConfigFolder()), dir.path() / "obs-studio" / "global.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(LiveState, StatusLabels)
{
    // A failure reads as disconnected with its message behind a dash. The dash stays even when the
    // message is empty.
    const std::pair<ConnectionState, std::string> cases[] = {
        {{ConnectionState::Disconnected{}}, "Disconnected"},
        {{ConnectionState::Connecting{}}, "Connecting\u2026"},
        {{ConnectionState::Identifying{}}, "Authenticating\u2026"},
        {{ConnectionState::Loading{}}, "Loading scenes\u2026"},
        {{ConnectionState::Connected{}}, "Connected"},
        {{ConnectionState::Failed{"Connection refused"}}, "Disconnected \u2014 Connection refused"},
        {{ConnectionState::Failed{""}}, "Disconnected \u2014 "},
    };
    for (const auto& [state, label] : cases)
        EXPECT_EQ(LiveState::statusLabel(state), label);
}

TEST(LiveState, StartsEmptyAndDisconnected)
{
    LiveFixture fixture;
    const LiveState& state = fixture.state;
    // A default-constructed connection state equals the initial one, and the label below shows
    // that it means disconnected.
    EXPECT_EQ(state.connectionState(), ConnectionState{});
    EXPECT_EQ(state.statusLabel(), "Disconnected");
    EXPECT_TRUE(state.scenes().empty());
    EXPECT_EQ(state.currentScene(), std::nullopt);
    EXPECT_EQ(state.streamingStatus(), LiveState::StreamingStatus::idle());
    EXPECT_EQ(state.recordingStatus(), (LiveState::RecordingStatus{false, false, 0}));
    EXPECT_EQ(state.lastError(), std::nullopt);
    EXPECT_TRUE(state.thumbnails().empty());
    EXPECT_FALSE(state.isLoadingThumbnails());
    EXPECT_TRUE(state.audioLevels().empty() && state.muteStates().empty() && state.audioInputs().empty());
    EXPECT_FALSE(state.isLocked());
}

TEST(LiveState, EachPropertyAnnouncesOnlyAChangeButAudioLevelsAlways)
{
    LiveFixture fixture;
    LiveState& state = fixture.state;
    // Pairs a signal, as a member function pointer, with the assignment that should raise it, so
    // one loop can test setters of different types.
    struct Case {
        const char* name;
        void (LiveState::*signal)();
        std::function<void()> assign;
    };
    // Each value must differ from the initial one, or the first assignment would be no change and
    // raise nothing. The port, for example, is 4460 and not the default 4455.
    const Case cases[] = {
        {"connection", &LiveState::connectionStateChanged, [&] { state.setConnectionState({ConnectionState::Failed{"x"}}); }},
        {"config", &LiveState::configChanged, [&] { state.setConfig({"localhost", 4460, "", true}); }},
        {"scenes", &LiveState::scenesChanged, [&] { state.setScenes({{"A"}, {"B"}}); }},
        {"current scene", &LiveState::currentSceneChanged, [&] { state.setCurrentScene("A"); }},
        {"streaming", &LiveState::streamingStatusChanged, [&] { state.setStreamingStatus({true, LiveState::Date{}}); }},
        {"recording", &LiveState::recordingStatusChanged, [&] { state.setRecordingStatus({true, false, 5}); }},
        {"last error", &LiveState::lastErrorChanged, [&] { state.setLastError("x"); }},
        {"thumbnails", &LiveState::thumbnailsChanged, [&] { state.setThumbnails({{"A", {1, 2}}}); }},
        {"loading", &LiveState::isLoadingThumbnailsChanged, [&] { state.setIsLoadingThumbnails(true); }},
        {"mutes", &LiveState::muteStatesChanged, [&] { state.setMuteStates({{"Mic", true}}); }},
        {"inputs", &LiveState::audioInputsChanged, [&] { state.setAudioInputs({"Mic"}); }},
        {"lock", &LiveState::isLockedChanged, [&] { state.setIsLocked(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy spy(&state, c.signal);
        // Assigned twice on purpose: the first call is a change and signals, the second repeats
        // the same value and must stay silent, which leaves a count of 1.
        c.assign();
        c.assign();
        EXPECT_EQ(spy.size(), 1);
    }
    QSignalSpy levels(&state, &LiveState::audioLevelsChanged);
    // The levels are empty already, so neither call changes anything, yet both have to signal.
    state.setAudioLevels({});
    state.setAudioLevels({});
    EXPECT_EQ(levels.size(), 2);
    // The last table entry locked the state, and the lock must have reached the cursor tracker it
    // owns.
    EXPECT_TRUE(state.cursorTracker().isLocked());
}

}   // namespace
