#include "Platform/Audio/AudioCapture.h"

#include "TestSupport/MovieProbe.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

struct Recorded {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<float> samples;
    std::vector<std::size_t> chunkSizes;
    std::vector<nanoseconds> timestamps;
    int failures = 0;

    AudioCapture::SampleHandler sampleHandler()
    {
        return [this](std::vector<float> chunk, nanoseconds at) {
            std::lock_guard lock(mutex);
            chunkSizes.push_back(chunk.size());
            timestamps.push_back(at);
            samples.insert(samples.end(), chunk.begin(), chunk.end());
            changed.notify_all();
        };
    }
    AudioCapture::FailureHandler failureHandler()
    {
        return [this](const std::string&) {
            std::lock_guard lock(mutex);
            ++failures;
        };
    }
    bool waitForFrames(std::size_t frames, seconds timeout)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return samples.size() >= frames * AudioCapture::kChannelCount; });
    }
    std::vector<float> left()
    {
        std::lock_guard lock(mutex);
        std::vector<float> mono;
        for (std::size_t i = 0; i < samples.size(); i += 2)
            mono.push_back(samples[i]);
        return mono;
    }
};

}   // namespace

// The microphone is the default input (the 1 kHz sine source); the system audio is the
// default output's monitor, fed here by paplay with a 440 Hz tone.
TEST(AudioCapture, RecordsTheDefaultInputAndTheOutputMonitorInSmallFragments)
{
    TempDir dir;
    const auto tone = dir / "tone440.wav";
    ASSERT_TRUE(commandOutput("sox -n -r 48000 -c 2 " + tone.string() + " synth 1.5 sine 440 vol 0.5"));
    struct Case {
        const char* name;
        AudioInput input;
        std::string device;
        double frequency;
        std::optional<std::size_t> largestChunk;   // the generated sine source ignores the fragment size
    };
    const Case cases[] = {
        {"microphone", AudioInput::microphone, "test_sine", 1000, std::nullopt},
        {"system audio", AudioInput::systemAudio, "test_out.monitor", 440, 2 * 960},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread player;
        if (c.input == AudioInput::systemAudio)
            player = std::thread([&] { commandOutput("paplay " + tone.string()); });
        Recorded recorded;
        const nanoseconds before = steady_clock::now().time_since_epoch();
        auto capture = AudioCapture::start(c.input, recorded.sampleHandler(), recorded.failureHandler());
        ASSERT_TRUE(capture) << capture.error().message;
        EXPECT_EQ((*capture)->deviceName(), c.device);
        // Skip the first moments (the player may still be starting), then keep half a second.
        ASSERT_TRUE(recorded.waitForFrames(48000, 60s));
        (*capture)->stop();
        const nanoseconds after = steady_clock::now().time_since_epoch();
        if (player.joinable())
            player.join();

        std::lock_guard lock(recorded.mutex);
        EXPECT_EQ(recorded.failures, 0);
        // 20 ms per fragment (960 frames), never the server's 2 s default.
        if (c.largestChunk) {
            for (std::size_t size : recorded.chunkSizes)
                EXPECT_LE(size, *c.largestChunk);
        }
        for (std::size_t i = 1; i < recorded.timestamps.size(); ++i)
            EXPECT_GE(recorded.timestamps[i], recorded.timestamps[i - 1]);
        // Each fragment is stamped with the time the server says it was captured: the first
        // may be a little older than the stream (sound the server held for it), but a
        // generated source's first buffer, handed over whole, is not stamped seconds early.
        EXPECT_GE(recorded.timestamps.front(), before - 500ms);
        // The generated sine source hands over its 2 s blocks ahead of real time.
        EXPECT_LT(recorded.timestamps.back(), after + 2500ms);
        std::vector<float> mono;
        for (std::size_t i = recorded.samples.size() / 2; i + 1 < recorded.samples.size(); i += 2)
            mono.push_back(recorded.samples[i]);
        EXPECT_NEAR(dominantFrequency(mono, AudioCapture::kSampleRate), c.frequency, c.frequency * 0.02);
    }
}

TEST(AudioCapture, FailsToStartWithoutASoundServer)
{
    const char* previous = std::getenv("PULSE_SERVER");
    const std::string saved = previous ? previous : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/velnor-no-server", 1);
    Recorded recorded;
    auto capture = AudioCapture::start(AudioInput::microphone, recorded.sampleHandler(), recorded.failureHandler());
    if (previous)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
    ASSERT_FALSE(capture);
    EXPECT_EQ(capture.error().message.rfind("no sound server", 0), 0u) << capture.error().message;
    EXPECT_EQ(recorded.failures, 0);
}

// After stop() returns no handler runs any more.
TEST(AudioCapture, DeliversNothingAfterStop)
{
    Recorded recorded;
    auto capture = AudioCapture::start(AudioInput::microphone, recorded.sampleHandler(), recorded.failureHandler());
    ASSERT_TRUE(capture) << capture.error().message;
    ASSERT_TRUE(recorded.waitForFrames(4800, 60s));
    (*capture)->stop();
    std::size_t stoppedAt = 0;
    {
        std::lock_guard lock(recorded.mutex);
        stoppedAt = recorded.samples.size();
    }
    // A second recording of the same input gets a fifth of a second; the stopped one gets nothing.
    Recorded witnessed;
    auto witness = AudioCapture::start(AudioInput::microphone, witnessed.sampleHandler(), witnessed.failureHandler());
    ASSERT_TRUE(witness) << witness.error().message;
    ASSERT_TRUE(witnessed.waitForFrames(9600, 60s));
    (*witness)->stop();
    std::lock_guard lock(recorded.mutex);
    EXPECT_EQ(recorded.samples.size(), stoppedAt);
    EXPECT_EQ(recorded.failures, 0);
}

// A stream is steady once its fragments follow one another; however the server's account
// of its timing moves meanwhile, no fragment is stamped before the end of the one before.
TEST(AudioCapture, BecomesSteadyAndNeverStampsAFragmentBeforeTheEndOfTheLast)
{
    for (const AudioInput input : {AudioInput::microphone, AudioInput::systemAudio}) {
        SCOPED_TRACE(input == AudioInput::microphone ? "microphone" : "system audio");
        Recorded recorded;
        auto capture = AudioCapture::start(input, recorded.sampleHandler(), recorded.failureHandler());
        ASSERT_TRUE(capture) << capture.error().message;
        EXPECT_TRUE((*capture)->waitUntilSteady(steady_clock::now() + 60s));
        ASSERT_TRUE(recorded.waitForFrames(24000, 60s));
        (*capture)->stop();

        std::lock_guard lock(recorded.mutex);
        for (std::size_t i = 1; i < recorded.timestamps.size(); ++i) {
            const auto frames = static_cast<std::int64_t>(recorded.chunkSizes[i - 1] / AudioCapture::kChannelCount);
            const nanoseconds end = recorded.timestamps[i - 1] + nanoseconds(frames * 1000000000 / AudioCapture::kSampleRate);
            ASSERT_GE(recorded.timestamps[i], end) << "fragment " << i;
        }
    }
}
