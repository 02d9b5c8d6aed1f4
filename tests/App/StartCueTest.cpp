#include "TestSupport/AppFixtures.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "DisplayChoice.h"
#include "Sounds/SoundEffects.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int kCueTestRate = 48000;

// The loudest 50 ms of `mono` between `from` and `to` seconds, after a band-pass around the
// start cue's sweep (400 to 800 Hz): its RMS.
double loudestCueBand(const std::vector<float>& mono, double from, double to)
{
    // A two-pole band-pass centred on 566 Hz, about 400 Hz wide.
    const double centre = 566.0;
    const double q = 1.4;
    const double w = 2 * std::numbers::pi * centre / kCueTestRate;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    const double b0 = alpha / a0;
    const double b2 = -alpha / a0;
    const double a1 = -2 * std::cos(w) / a0;
    const double a2 = (1 - alpha) / a0;
    std::vector<double> filtered(mono.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double y = b0 * mono[i] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = mono[i];
        y2 = y1;
        y1 = y;
        filtered[i] = y;
    }
    const auto block = static_cast<std::size_t>(kCueTestRate / 20);
    const auto first = static_cast<std::size_t>(from * kCueTestRate);
    const auto last = std::min(filtered.size(), static_cast<std::size_t>(to * kCueTestRate));
    double loudest = 0;
    for (std::size_t start = first; start + block <= last; start += block / 4) {
        double sum = 0;
        for (std::size_t i = start; i < start + block; ++i)
            sum += filtered[i] * filtered[i];
        loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(block)));
    }
    return loudest;
}

// The root state recording the test X server's display with the system audio, as the
// application does, and playing the real start cue on the sound server's default output.
class StartCueTest : public ::testing::Test, protected AppFixture {
protected:
    AppEnvironment cueEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        environment.makeCaptureEngine = [this] {
            auto engine = std::make_unique<CaptureEngine>(fakeTracking(tracks), screenStreamFactory());
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        environment.playRecordStart = [this] { return effects.playRecordStart(); };
        return environment;
    }
    SoundEffects effects{&defaults};   // sound effects on: nothing stored says otherwise
    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    AppState state{cueEnvironment()};
};

}   // namespace

// A recording started from the window with sound effects on: the start cue sounds before
// the recording's zero and none of it is in the system audio, whose first second is quiet
// in the cue's band next to the cue's own rendering on the same output.
TEST_F(StartCueTest, TheStartCueIsNotInTheRecording)
{
    ASSERT_TRUE(effects.isEnabled());
    const std::vector<float> rendering =
        recordWhile("test_out.monitor", kCueTestRate, [&] { (void)effects.playRecordStart(); }, soundThenQuiet(kCueTestRate));
    const double cueLevel = loudestCueBand(rendering, 0, static_cast<double>(rendering.size()) / kCueTestRate);
    ASSERT_GT(cueLevel, 0.05) << "the cue is not heard on the output";

    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        chooseTheDisplay(state, dir.path() / "Recordings", false, true);
        ASSERT_FALSE(HasFatalFailure());
        QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
        for (int second = 0; second < 3; ++second)
            timers.advance(1s);
        ASSERT_TRUE(waitUntil(
            [&] { return state.recording().phase().is<RecordingPhase::Recording>() || state.lastError(); }, 120s));
        ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
        ASSERT_TRUE(tracks->origin);
        const nanoseconds zero = *tracks->origin;
        ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now().time_since_epoch() > zero + 1500ms; }));
        QCoro::waitFor(state.recording().stopCapture());
        ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
        const Clip clip = state.currentBundle()->project().timeline.clips.back();
        const std::vector<float> systemAudio = decodedAudio(state.currentBundle()->folder() / clip.sourceVideoPath, 0);
        ASSERT_GE(systemAudio.size(), static_cast<std::size_t>(kCueTestRate)) << "the system audio track is short";
        const double inRecording = loudestCueBand(systemAudio, 0, 1.0);
        EXPECT_LT(inRecording, cueLevel / 30) << "the start cue is in the recording: " << inRecording << " against "
                                              << cueLevel << " as played";
    }
}
