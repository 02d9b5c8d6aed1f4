#include "Capture/CaptureEngine.h"

#include "Capture/ScreenStream.h"
#include "TestSupport/CaptureFakes.h"
#include "Document/ProjectBundle.h"
#include "Platform/Audio/AudioPlayer.h"
#include "TestSupport/AudioFixtures.h"
#include "TestSupport/MovieProbe.h"
#include "TestSupport/StreamedSignal.h"
#include "TestSupport/TempDir.h"
#include "TestSupport/TestWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

constexpr int kRate = 48000;   // the movie's sound
// The click train is queued in full, so its stream can hold a minute of it at this rate.
constexpr int kTrainRate = 16000;
constexpr double kTrainSeconds = 60;
constexpr int kClickSpacing = kTrainRate / 4;   // four clicks a second
constexpr int kClickLength = kTrainRate / 500;  // 2 ms

// A 2 ms burst every 250 ms.
float click(std::int64_t n) { return n % kClickSpacing < kClickLength ? 0.8f : 0.0f; }

// The times (seconds into the track) at which a click starts: a sample above half the
// click's height after at least 100 ms below it.
std::vector<double> clickOnsets(const std::vector<float>& mono)
{
    std::vector<double> onsets;
    std::int64_t quiet = kRate;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        if (std::abs(mono[i]) > 0.4f) {
            if (quiet >= kRate / 10)
                onsets.push_back(static_cast<double>(i) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

}   // namespace

// Clicks played into the microphone from a second before the recording starts: in the
// movie the first click after the start is there (none lost to a late start), and the
// clicks follow at their spacing (within 5 ms) at their times (within 50 ms). A new stream
// may be placed by the server's first, rough account of its latency: within the first
// second the track may step once to its time, by less than half a spacing and only by
// adding silence. The whole train is queued at once, so the server plays the clicks at
// their spacing however busy the machine is. The reference is the sound server's own
// account of when each click was heard, on the clock the movie's time zero (its first
// frame) is read from, taken only while that account is current.
TEST(MicrophoneStart, TheMicrophoneIsRecordedFromTheMoviesFirstMoment)
{
    ensureApplication();
    const TestMicrophone microphone;
    ASSERT_TRUE(microphone.chosen()) << "pactl cannot choose the test microphone";
    auto player = AudioPlayer::open("Click train", PlaybackFormat{kTrainRate, 1});
    ASSERT_TRUE(player) << player.error().message;
    // The sound server spaces the clicks on its own clock.
    const QueuedSignal clicks(std::move(*player), kTrainRate, kTrainSeconds, click);
    ASSERT_TRUE(clicks.queued()) << "the click train cannot be queued";
    // The train plays steadily first (its own start is no reference); then the microphone
    // is made anew, so that it starts up when the recording begins, as a real one does.
    ASSERT_TRUE(runEventsUntil([&] { return clicks.playedSeconds() >= 1.0; })) << "the click train does not play";
    ASSERT_TRUE(commandOutput("pactl unload-module module-remap-source"));
    ASSERT_TRUE(commandOutput("pactl load-module module-remap-source master=test_mic_sink.monitor source_name=test_mic"));
    ASSERT_TRUE(commandOutput("pactl set-default-source test_mic"));
    std::vector<nanoseconds> starts;
    std::optional<nanoseconds> firstCurrent;   // when the server's account was first current
    const auto readStart = [&] {
        if (const auto start = clicks.readStart()) {
            starts.push_back(*start);
            if (!firstCurrent)
                firstCurrent = steady_clock::now().time_since_epoch();
        }
    };

    TestWindows windows;
    ASSERT_TRUE(windows.connected());
    const auto window = windows.create({"Clicks", "Clicks", QColor(30, 90, 200), 100, 100, 320, 240});
    windows.publishClientList();
    const CaptureSource source{"window-" + std::to_string(window), CaptureSource::Kind::window, "Clicks", "Clicks",
                               {320, 240}, std::nullopt, window, std::nullopt};
    auto tracks = std::make_shared<TrackingLog>();
    CaptureEngine engine(fakeTracking(tracks), screenStreamFactory());
    TempDir bundle;
    const ClipMediaPaths paths = ProjectBundle(bundle.path(), Project{}).newClipMediaPaths(Uuid::random());
    const auto started = waitFor(engine.start(source, paths, {.includesMicrophone = true}));
    ASSERT_TRUE(started) << started.error().message();
    ASSERT_TRUE(tracks->origin);
    const nanoseconds origin = *tracks->origin;
    // Three seconds of movie, the train's timing read all along, and at least a second of it
    // read from a current account: the recording's own stream on the sink's monitor leaves the
    // server's account of the train standing still for a while, longer the busier the machine.
    ASSERT_TRUE(runEventsUntil([&] {
        readStart();
        const nanoseconds now = steady_clock::now().time_since_epoch();
        return now > origin + 3s && firstCurrent && now > *firstCurrent + 1s;
    }));
    const auto stopped = waitFor(engine.stop());
    ASSERT_TRUE(stopped) << stopped.error().message();
    ASSERT_LT(clicks.playedSeconds(), clicks.seconds()) << "the click train ended before the movie";

    ASSERT_FALSE(starts.empty());
    std::sort(starts.begin(), starts.end());
    const nanoseconds trainStart = starts[starts.size() / 2];
    // Where the clicks were heard, in movie seconds: `phase` plus a whole number of spacings.
    const double spacing = static_cast<double>(kClickSpacing) / kTrainRate;
    const double sinceTrainStart = duration<double>(origin - trainStart).count();
    const double phase = std::ceil(sinceTrainStart / spacing) * spacing - sinceTrainStart;
    const auto nearestClick = [&](double t) { return phase + std::round((t - phase) / spacing) * spacing; };

    // A click cut by the movie's start cannot be timed.
    std::vector<double> onsets = clickOnsets(decodedAudio(paths.videoPath, 0));
    std::erase_if(onsets, [](double t) { return t < 0.010; });
    ASSERT_GE(onsets.size(), 8u) << "the microphone track holds too few clicks";
    // The first click in the movie is the first one heard after the start (or the next,
    // when that one lies within 15 ms of the start and may be cut): none was lost to a late
    // start.
    const double first = nearestClick(onsets.front());
    EXPECT_LE(first, (phase < 0.015 ? phase + spacing : phase) + 0.001)
        << "clicks from the start are missing: the first is at " << onsets.front() << " s";
    std::vector<std::string> offBeat;
    std::size_t settled = 0;   // the first click after the one step allowed
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        const double step = onsets[i] - onsets[i - 1] - spacing;
        if (std::abs(step) <= 0.005)
            continue;
        if (settled == 0 && onsets[i] < 1.0 && step > 0 && step < spacing / 2)
            settled = i;
        else
            offBeat.push_back(std::to_string(onsets[i - 1]) + " s -> " + std::to_string(onsets[i]) + " s");
    }
    EXPECT_TRUE(offBeat.empty()) << offBeat.size() << " clicks off their spacing, the first " << offBeat.front();
    for (std::size_t i = settled; i < onsets.size(); ++i)
        EXPECT_NEAR(onsets[i], nearestClick(onsets[i]), 0.050) << "the click at " << onsets[i] << " s is not at its time";
}
