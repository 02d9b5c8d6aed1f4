#include "TestSupport/AppFixtures.h"
#include "DisplayChoice.h"
#include "Capture/CaptureEngine.h"
#include "TestSupport/CaptureFakes.h"
#include "Capture/ScreenStream.h"
#include "Capture/StreamAudio.h"
#include "Platform/Audio/AudioCapture.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/StreamedSignal.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <sstream>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int kSoundRate = 48000;
constexpr double kBurstFrequency = 440;
constexpr std::int64_t kBurstLength = kSoundRate;   // one second

// Where a sound of half scale is heard in a track: the first and the last sample above a
// quarter, in seconds.
std::optional<std::pair<double, double>> burstIn(const std::vector<float>& mono)
{
    const auto loud = [](float sample) { return std::abs(sample) > 0.25f; };
    const auto first = std::find_if(mono.begin(), mono.end(), loud);
    if (first == mono.end())
        return std::nullopt;
    const auto last = std::find_if(mono.rbegin(), mono.rend(), loud);
    return std::pair{static_cast<double>(first - mono.begin()) / kSoundRate,
                     static_cast<double>(mono.rend() - last - 1) / kSoundRate};
}

// When a sound of half scale begins and ends, on the steady clock, as a recording of its own
// hears it: the reference for where the movie must place it.
class Witness {
public:
    Witness()
    {
        auto capture = AudioCapture::start(
            AudioInput::microphone,
            [this](std::vector<float> samples, nanoseconds at) {
                std::lock_guard lock(mutex_);
                for (std::size_t i = 0; i < samples.size(); i += AudioCapture::kChannelCount) {
                    if (std::abs(samples[i]) <= 0.25f)
                        continue;
                    const nanoseconds time = at + nanoseconds(static_cast<std::int64_t>(i / AudioCapture::kChannelCount)
                                                              * 1000000000 / AudioCapture::kSampleRate);
                    first_ = std::min(first_.value_or(time), time);
                    last_ = std::max(last_.value_or(time), time);
                }
            },
            [](const std::string&) {});
        if (capture && (*capture)->waitUntilSteady(steady_clock::now() + 60s))
            capture_ = std::move(*capture);
    }
    bool listening() const { return capture_ != nullptr; }
    std::optional<std::pair<nanoseconds, nanoseconds>> heard()
    {
        std::lock_guard lock(mutex_);
        if (!first_)
            return std::nullopt;
        return std::pair{*first_, *last_};
    }

private:
    std::mutex mutex_;
    std::optional<nanoseconds> first_;
    std::optional<nanoseconds> last_;
    std::unique_ptr<AudioCapture> capture_;   // goes first: no sample comes after it
};

// Recording streams the sound server has open now.
int recordingStreams()
{
    const std::optional<std::string> listed = commandOutput("pactl list short source-outputs");
    if (!listed)
        return 0;
    std::istringstream lines(*listed);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.empty() ? 0 : 1;
    return count;
}

// The root state recording the test X server's display with the microphone and the system
// audio, as the application's engine does; the countdown runs on a clock the test moves.
class CountdownSoundTest : public ::testing::Test, protected AppFixture {
protected:
    AppEnvironment soundEnvironment()
    {
        AppEnvironment environment = AppFixture::environment();
        // The tracks' clock origin is the recording's zero, which the test reads.
        environment.makeCaptureEngine = [this] {
            auto engine = std::make_unique<CaptureEngine>(fakeTracking(tracks), screenStreamFactory());
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        return environment;
    }
    std::shared_ptr<TrackingLog> tracks = std::make_shared<TrackingLog>();
    AppState state{soundEnvironment()};
};

}   // namespace

// A tone burst that begins as the countdown ends is in the movie from its first moment, on
// both sound tracks: its onset lies within 50 ms of the movie's time 0, and its end where
// a recording of its own heard it, counted from the countdown's end (the sound and the
// picture share one zero).
TEST_F(CountdownSoundTest, SoundFromTheCountdownsEndIsInTheMovie)
{
    const TestMicrophone microphone;   // the player below is heard by both inputs
    ASSERT_TRUE(microphone.chosen()) << "pactl cannot choose the test microphone";
    Witness witness;
    ASSERT_TRUE(witness.listening()) << "the test microphone cannot be recorded";
    const int streamsBefore = recordingStreams();
    std::atomic<std::int64_t> burstFrom{std::numeric_limits<std::int64_t>::max()};
    auto player = AudioPlayer::open("Burst", PlaybackFormat{kSoundRate, 1});
    ASSERT_TRUE(player) << player.error().message;
    StreamedSignal signal(std::move(*player), [&burstFrom](std::int64_t n) {
        const std::int64_t from = burstFrom;
        if (n < from || n >= from + kBurstLength)
            return 0.0f;
        const double t = static_cast<double>(n - from) / kSoundRate;
        return 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * kBurstFrequency * t));
    });
    ASSERT_TRUE(waitUntil([&] { return signal.playedSeconds() > 0.1; }, 60s)) << "the player does not play";

    chooseTheDisplay(state, dir.path() / "Recordings", true, true);
    ASSERT_FALSE(HasFatalFailure());

    QCoro::Task<void> beginning = state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    timers.advance(1s);
    timers.advance(1s);
    // Both inputs listen while the countdown runs.
    ASSERT_TRUE(waitUntil([&] { return recordingStreams() >= streamsBefore + 2; }, 60s))
        << "the microphone and the system audio are not open during the countdown";
    // The burst is queued a little behind what the player holds, and the countdown ends
    // as the sound server plays it (what it says it has played runs up to about 0.1 s
    // ahead of what is heard while a stream is young).
    burstFrom = signal.writtenFrames() + kSoundRate / 10;
    const double burstSeconds = static_cast<double>(burstFrom) / kSoundRate;
    ASSERT_TRUE(runEventsUntil([&] { return signal.playedSeconds() >= burstSeconds + 0.1; }));
    timers.advance(1s);
    ASSERT_TRUE(waitUntil(
        [&] { return state.recording().phase().is<RecordingPhase::Recording>() || state.lastError(); }, 120s));
    ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
    ASSERT_TRUE(tracks->origin);
    const nanoseconds zero = *tracks->origin;
    // The burst and half a second after it.
    ASSERT_TRUE(runEventsUntil([&] { return steady_clock::now().time_since_epoch() > zero + 1500ms; }));
    QCoro::waitFor(state.recording().stopCapture());
    ASSERT_EQ(state.lastError(), std::nullopt) << state.lastError()->message;
    ASSERT_EQ(state.currentBundle()->project().timeline.clips.size(), 1u);
    const Clip clip = state.currentBundle()->project().timeline.clips.front();
    const std::filesystem::path movie = state.currentBundle()->folder() / clip.sourceVideoPath;

    const auto heard = witness.heard();
    ASSERT_TRUE(heard) << "the witness did not hear the burst";
    const double heardStart = duration<double>(heard->first - zero).count();   // before the zero
    const double heardEnd = duration<double>(heard->second - zero).count();
    for (int track : {0, 1}) {
        SCOPED_TRACE(track == 0 ? "system audio" : "microphone");
        const std::optional<std::pair<double, double>> burst = burstIn(decodedAudio(movie, track));
        ASSERT_TRUE(burst) << "the burst is not in the movie";
        std::cout << (track == 0 ? "system audio" : "microphone") << ": burst heard from " << heardStart * 1000
                  << " ms to " << heardEnd * 1000 << " ms after the countdown's end; in the movie from "
                  << burst->first * 1000 << " ms to " << burst->second * 1000 << " ms\n";
        EXPECT_LE(burst->first, 0.050) << "the sound at the countdown's end is missing from the movie";
        EXPECT_NEAR(burst->first, std::max(0.0, heardStart), 0.050);
        EXPECT_NEAR(burst->second, heardEnd, 0.050) << "the sound is not where the picture is";
    }
}
