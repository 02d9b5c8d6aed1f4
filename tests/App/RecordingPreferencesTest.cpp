#include "TestSupport/AppFixtures.h"
#include "App/LaunchAtLogin.h"
#include "App/UserPreferences.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "Document/Recording/EventTrack.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

QString key(const char* name) { return QString::fromLatin1(name); }

// A stored switch, or none: the default of the preferences window.
void store(UserSettings& defaults, const char* name, std::optional<bool> value)
{
    if (value)
        defaults.setValue(key(name), *value);
    else
        defaults.remove(key(name));
}

// The root state over fake capture streams and tracking, its preferences stored before it
// is made (`prepare`).
class RecordingPreferences : public ::testing::Test, protected AppFixture {
protected:
    // Kept until the test ends: the shared recent-projects store may still refer to their bundles.
    AppState* makeState(const std::function<void(UserSettings&)>& prepare = {})
    {
        if (prepare)
            prepare(defaults);
        AppEnvironment environment = AppFixture::environment();
        environment.makeCaptureEngine = [this] {
            // The rate the stream is asked for, on the engine's worker.
            return std::make_unique<CaptureEngine>(
                fakeTracking(tracks), [this, streams = fakeStreams(plan)](const StreamConfiguration& configuration,
                                                                           SampleSink& sink) {
                    streamRate = configuration.framesPerSecond;
                    return streams(configuration, sink);
                });
        };
        auto state = std::make_unique<AppState>(std::move(environment));
        state->setRecordingsRootDirectory(dir.path() / "Recordings");
        PermissionsState granted;
        granted.screenRecording = PermissionsState::Status::granted;
        state->setPermissions(granted);
        state->setAvailableSources({CaptureSource{"display-1", CaptureSource::Kind::display, "Display 1", "320 \u00d7 180",
                                                  {320, 180}, 1u, std::nullopt, std::nullopt}});
        state->setSelectedSourceID("display-1");
        states.push_back(std::move(state));
        return states.back().get();
    }

    // One recording through the countdown; the clip it left.
    Clip record(AppState& state)
    {
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        for (int second = 0; second < 3; ++second)
            timers.advance(1s);
        EXPECT_TRUE(waitUntil([&] { return state.recording().phase().is<RecordingPhase::Recording>(); }));
        QCoro::waitFor(state.recording().stopCapture());
        EXPECT_FALSE(state.currentBundle()->project().timeline.clips.empty());
        return state.currentBundle()->project().timeline.clips.back();
    }

    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    FakeStreamPlan plan;
    std::atomic<int> streamRate = 0;
    std::vector<std::unique_ptr<AppState>> states;
};

// The Capture pane's two switches are where the recording switches start, and a change of
// them moves the switches at once.
TEST_F(RecordingPreferences, TheAudioDefaultsAreTheRecordingSwitchesStartingState)
{
    struct Case { std::optional<bool> microphone, systemAudio; bool expectedMicrophone, expectedSystemAudio; };
    const Case cases[] = {
        {std::nullopt, std::nullopt, true, true},
        {false, true, false, true},
        {true, false, true, false},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expectedMicrophone << c.expectedSystemAudio);
        const auto state = makeState([&](UserSettings& stored) {
            store(stored, UserPreferences::includeMicrophoneKey, c.microphone);
            store(stored, UserPreferences::includeSystemAudioKey, c.systemAudio);
        });
        EXPECT_EQ(state->includesMicrophone(), c.expectedMicrophone);
        EXPECT_EQ(state->includesSystemAudio(), c.expectedSystemAudio);
        defaults.setValue(key(UserPreferences::includeMicrophoneKey), !c.expectedMicrophone);
        EXPECT_EQ(state->includesMicrophone(), !c.expectedMicrophone);
        EXPECT_EQ(state->includesSystemAudio(), c.expectedSystemAudio) << "the other switch stays";
    }
}

// The frame rate goes to the engine of every recording and to the project a recording makes.
TEST_F(RecordingPreferences, TheFrameRateIsTheEnginesAndTheNewProjects)
{
    struct Case { std::optional<int> stored; int expected; };
    for (const Case& c : {Case{std::nullopt, 60}, Case{30, 30}, Case{120, 120}, Case{25, 60}}) {
        SCOPED_TRACE(c.expected);
        if (c.stored)
            defaults.setValue(key(UserPreferences::frameRateKey), *c.stored);
        else
            defaults.remove(key(UserPreferences::frameRateKey));
        const auto state = makeState();
        streamRate = 0;
        record(*state);
        EXPECT_EQ(streamRate, c.expected);
        EXPECT_EQ(state->currentBundle()->project().frameRate, c.expected);
    }
}

// "Click ripples on new recordings" decides whether a new clip draws its click rings.
TEST_F(RecordingPreferences, TheClickRipplesDefaultIsTheNewClipsRings)
{
    store(defaults, UserPreferences::autoZoomDefaultKey, false);
    struct Case { std::optional<bool> stored; bool rings; };
    for (const Case& c : {Case{std::nullopt, true}, Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.rings);
        store(defaults, UserPreferences::clickRipplesDefaultKey, c.stored);
        const auto state = makeState();
        const Clip clip = record(*state);
        EXPECT_EQ(clip.cursor.clickRipple.isEnabled, c.rings);
        // Only the switch: the ring itself is the standard one.
        ClickRippleStyle expected = ClickRippleStyle::standard();
        expected.isEnabled = c.rings;
        EXPECT_EQ(clip.cursor.clickRipple, expected);
    }
}

// "Auto zoom on new recordings" zooms a new clip on its clicks as it joins the project.
TEST_F(RecordingPreferences, TheAutoZoomDefaultZoomsANewRecordingOnItsClicks)
{
    // Clicks early in the recording: the fake's recording is short.
    tracks->eventsJson = toJson(EventTrack{{InputEvent::LeftMouseDown{ProjectTime{0.01}, 40, 30},
                                            InputEvent::LeftMouseUp{ProjectTime{0.02}, 40, 30}}})
                             .dump();
    for (const bool autoZoom : {true, false}) {
        SCOPED_TRACE(autoZoom);
        store(defaults, UserPreferences::autoZoomDefaultKey, autoZoom);
        const auto state = makeState();
        const Clip clip = record(*state);
        const auto zooms = [&] {
            return state->currentBundle()->project().timeline.clip(clip.id)->zoomTrack.keyframes().size();
        };
        if (autoZoom) {
            ASSERT_TRUE(waitUntil([&] { return zooms() > 0; }));
            EXPECT_EQ(state->undoStack().undoText(), "Auto-Zoom");
        } else {
            EXPECT_EQ(zooms(), 0u);
            EXPECT_EQ(state->undoStack().undoText(), "Add Recording");
        }
    }
}

// "Launch at login" writes the autostart entry when switched on and removes it when off.
TEST_F(RecordingPreferences, LaunchAtLoginWritesAndRemovesTheAutostartEntry)
{
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((dir.path() / "config").string()));
    const auto restore = qScopeGuard([&] {
        if (previous.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previous);
    });
    const std::filesystem::path entry = dir.path() / "config" / "autostart" / "velnor-screen.desktop";
    EXPECT_EQ(LaunchAtLogin::autostartEntry(), entry);
    makeState();
    EXPECT_FALSE(std::filesystem::exists(entry)) << "nothing is written before the switch is used";

    for (const bool launches : {true, false, true, false}) {
        SCOPED_TRACE(launches);
        defaults.setValue(key(UserPreferences::launchAtLoginKey), launches);
        EXPECT_EQ(std::filesystem::exists(entry), launches);
    }
    defaults.setValue(key(UserPreferences::launchAtLoginKey), true);
    std::stringstream text;
    text << std::ifstream(entry).rdbuf();
    EXPECT_NE(text.str().find("\nExec=" + QCoreApplication::applicationFilePath().toStdString() + "\n"), std::string::npos)
        << text.str();
}

// The entry's Exec line survives any folder the executable may be in.
TEST(LaunchAtLoginEntry, ExecNamesTheExecutableInTheDesktopEntrysQuoting)
{
    struct Case { const char* executable; const char* exec; };
    const Case cases[] = {
        {"/usr/bin/velnor-screen", "Exec=/usr/bin/velnor-screen\n"},
        {"/home/me/My Apps/velnor-screen", "Exec=\"/home/me/My Apps/velnor-screen\"\n"},
        {"/opt/100%/velnor-screen", "Exec=/opt/100%%/velnor-screen\n"},
        {"/opt/a$b\"c/velnor-screen", "Exec=\"/opt/a\\\\$b\\\\\"c/velnor-screen\"\n"},
    };
    for (const Case& c : cases) {
        const std::string text = LaunchAtLogin::entryText(c.executable);
        EXPECT_NE(text.find(c.exec), std::string::npos) << text;
        EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Velnor Screen\n")) << text;
    }
}

} // namespace
