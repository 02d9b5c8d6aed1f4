#include "TestSupport/ApiFixture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "Support/Log.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/CaptureFakes.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/TestWindows.h"
#include "TestSupport/WholeTake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The automation interface recording the test X server's windows with the engine the
// application makes: the sound opened apart from the picture.
struct ApiMicrophoneStart : ApiFixture {
    ApiMicrophoneStart()
        : ApiFixture([](AppEnvironment& environment) {
            environment.makeCaptureEngine = [] {
                auto engine = std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
                engine->setSoundFactory(streamAudioFactory());
                return engine;
            };
            environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
        })
    {
        PermissionsState granted;
        granted.screenRecording = PermissionsState::Status::granted;
        state->setPermissions(granted);
    }

    // The changing window recorded with the microphone.
    RawHttpReply startWithMicrophone()
    {
        return post("/recording/start", R"({"sourceType": "window", "source": "Changing", "microphone": true,
                                            "systemAudio": false, "outputDir": ")"
                                             + (dir.path() / "Recordings").string() + R"("})");
    }

    // Lets the running take reach 1.3 s, stops it and returns its movie.
    std::filesystem::path stopAfterASecond()
    {
        const CaptureEngine* engine = state->recording().captureEngine();
        EXPECT_TRUE(engine && engine->startedAt()) << "the reply came before the take ran";
        if (!engine || !engine->startedAt())
            return {};
        const QDateTime startedAt = *engine->startedAt();
        EXPECT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addMSecs(1300); }, 60s));
        const RawHttpReply stopped = post("/recording/stop");
        EXPECT_EQ(stopped.status, 200) << stopped.body;
        return stopped.status == 200 ? std::filesystem::path(stopped.json()["filePath"].get<std::string>())
                                     : std::filesystem::path();
    }
};

std::mutex g_linesLock;
std::vector<std::string> g_lines;

// The log's lines while it lives.
class KeptLog {
public:
    KeptLog()
    {
        Log::setSink([](std::string_view line) {
            std::lock_guard lock(g_linesLock);
            g_lines.emplace_back(line);
        });
    }
    ~KeptLog() { Log::setSink(nullptr); }
    bool holds(std::string_view text) const
    {
        std::lock_guard lock(g_linesLock);
        return std::any_of(g_lines.begin(), g_lines.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

// The default input suspended (it then sends nothing) while it lives.
class SuspendedMicrophone {
public:
    SuspendedMicrophone() { EXPECT_TRUE(runTool({"pactl", "suspend-source", "test_sine", "1"})); }
    ~SuspendedMicrophone() { (void)runTool({"pactl", "suspend-source", "test_sine", "0"}); }
};

}   // namespace

// Take after take started through the interface, with a steady tone on the microphone from
// before the request: the reply comes once the take runs, the tone is in every 10 ms of the
// movie's first second, and the picture follows a changing window all through it.
TEST_F(ApiMicrophoneStart, EachTakeIsWholeFromTheReply)
{
    const ToneOnTheMicrophone tone(60);
    ASSERT_TRUE(tone.queued()) << "the tone cannot be played into the test microphone";
    ASSERT_TRUE(runEventsUntil([&] { return tone.playedSeconds() >= 0.5; })) << "the tone does not play";
    const ChangingWindow changing(400, 400);
    ASSERT_TRUE(changing.shown());

    for (int take = 0; take < 6; ++take) {
        SCOPED_TRACE(take);
        const RawHttpReply started = startWithMicrophone();
        ASSERT_EQ(started.status, 200) << started.body;
        EXPECT_EQ(started.json()["recording"], true);
        EXPECT_EQ(started.json()["silentInputs"], json::array());
        const std::filesystem::path movie = stopAfterASecond();
        ASSERT_FALSE(movie.empty());

        const ToneHoles heard = toneHoles(movie, 0, 1.0);
        EXPECT_NEAR(heard.steadyLevel, 0.5, 0.1) << "the tone is not in the microphone track";
        EXPECT_TRUE(heard.holes.empty()) << heard.holes.size() << " blocks of 10 ms without the tone, the first at "
                                         << heard.holes.front() << " s";
        const std::vector<double> still = stillPictures(movie, 1.0);
        EXPECT_TRUE(still.empty()) << "the picture stood still at " << still.front() << " s";
    }
    ASSERT_LT(tone.playedSeconds(), tone.seconds()) << "the tone ended before the takes";
}

// A microphone that sends nothing (a suspended device) holds nothing back: the take runs
// with a moving picture from its first moment, its microphone track is silence, and the
// reply and the log say the microphone sent nothing.
TEST_F(ApiMicrophoneStart, AMicrophoneThatSendsNothingDoesNotHoldTheTakeBack)
{
    const KeptLog log;
    const ChangingWindow changing(400, 400);
    ASSERT_TRUE(changing.shown());
    const SuspendedMicrophone suspended;
    const RawHttpReply started = startWithMicrophone();
    ASSERT_EQ(started.status, 200) << started.body;
    EXPECT_EQ(started.json()["recording"], true);
    EXPECT_EQ(started.json()["silentInputs"], json::array({"microphone"}));
    EXPECT_TRUE(log.holds("[CaptureEngine] The microphone sent nothing"));
    const std::filesystem::path movie = stopAfterASecond();
    ASSERT_FALSE(movie.empty());

    const std::vector<double> still = stillPictures(movie, 1.0);
    EXPECT_TRUE(still.empty()) << "the picture stood still at " << still.front() << " s";
    const std::vector<float> heard = decodedAudio(movie, 0);
    ASSERT_GE(heard.size(), static_cast<std::size_t>(kWholeTakeRate)) << "the microphone track does not span the take";
    EXPECT_LT(peak({heard.begin(), heard.begin() + kWholeTakeRate}), 0.001f) << "the microphone track is not silence";
}
