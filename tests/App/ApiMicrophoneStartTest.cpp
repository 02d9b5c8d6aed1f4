#include "TestSupport/ApiFixture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The test sound server's default input: its own 1 kHz sine source, at half scale. The
// server makes the tone itself, so it has no gaps however busy the machine is, and it
// hands a new stream its first two seconds at once, late, as an idle server may.
constexpr int kToneRate = 48000;
constexpr double kToneFrequency = 1000;

// The automation interface recording the test X server's display with the engine the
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
};

}   // namespace

// The tone of the default input is in a recording started through the interface from its
// first 50 ms on, take after take, as in one started from the window.
TEST_F(ApiMicrophoneStart, TheMicrophoneIsHeardFromTheFirstMomentOfEachTake)
{
    const std::optional<std::string> source = toolOutput({"pactl", "get-default-source"});
    ASSERT_TRUE(source);
    ASSERT_EQ(*source, "test_sine\n") << "the test sound server's sine source is not the default input";

    for (int take = 0; take < 3; ++take) {
        SCOPED_TRACE(take);
        const RawHttpReply started =
            post("/recording/start", R"({"sourceType": "display", "microphone": true, "systemAudio": false, "outputDir": ")"
                                         + (dir.path() / "Recordings").string() + R"("})");
        ASSERT_EQ(started.status, 200) << started.body;
        ASSERT_TRUE(waitUntil(
            [&] { return state->recording().captureEngine() && state->recording().captureEngine()->startedAt(); }, 120s));
        // The take's length only: what is measured lies in its first half second.
        const QDateTime startedAt = *state->recording().captureEngine()->startedAt();
        ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime() >= startedAt.addMSecs(2500); }, 60s));
        const RawHttpReply stopped = post("/recording/stop");
        ASSERT_EQ(stopped.status, 200) << stopped.body;

        const std::vector<float> heard = decodedAudio(stopped.json()["filePath"].get<std::string>(), 0);
        ASSERT_GE(heard.size(), static_cast<std::size_t>(kToneRate * 2)) << "the microphone track is short";
        const double steady = medianBlockToneLevel(heard, kToneRate, kToneFrequency);
        EXPECT_NEAR(steady, 0.5, 0.1) << "the tone is not in the microphone track";
        // Every 50 ms of the first half second holds it, the very first included.
        std::vector<double> quiet;
        for (int block = 0; block < 10; ++block) {
            const double from = block * 0.05;
            if (toneLevel(heard, kToneRate, kToneFrequency, from, from + 0.05) < 0.7 * steady)
                quiet.push_back(from);
        }
        EXPECT_TRUE(quiet.empty()) << quiet.size() << " blocks of 50 ms without the tone, the first at " << quiet.front()
                                   << " s";
    }
}
