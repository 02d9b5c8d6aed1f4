#include "Capture/SoundRelay.h"

#include "Capture/StreamOutput.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Keeps the stamps of what reaches it and the failures it is told of.
struct StampSink final : SampleSink {
    std::mutex mutex;
    std::vector<nanoseconds> stamps;
    std::vector<std::string> failures;
    void didOutputSample(CaptureSample sample) override
    {
        std::lock_guard lock(mutex);
        stamps.push_back(sample.presentationTime);
    }
    void didStopWithError(const std::string& description) override
    {
        std::lock_guard lock(mutex);
        failures.push_back(description);
    }
};

// 20 ms of stereo sound at `at` (milliseconds).
CaptureSample chunk(int at)
{
    CaptureSample sample;
    sample.type = SampleType::microphone;
    sample.presentationTime = milliseconds(at);
    sample.audio.assign(960 * 2, 0.1f);
    return sample;
}

std::vector<nanoseconds> stampsFrom(int from, int count)
{
    std::vector<nanoseconds> stamps;
    for (int k = 0; k < count; ++k)
        stamps.push_back(milliseconds(from + 20 * k));
    return stamps;
}

}   // namespace

// What the relay holds until the output is there, and hands it in arrival order before
// anything later: with no zero, only the newest few; once the zero is known, all from the
// zero on, also what straddles it, however long the output takes to come.
TEST(SoundRelay, HoldsTheSoundFromTheZeroUntilTheOutputIsThere)
{
    constexpr int kNewest = static_cast<int>(StreamOutput::kMaxHeldAudio);
    struct Case {
        const char* name;
        int chunks;                 // 20 ms apart from 0 ms, before the output is attached
        std::optional<int> zero;    // ms
        bool zeroFirst;             // the zero is known before the sound comes, else after
        std::vector<nanoseconds> held;
    };
    const Case cases[] = {
        {"no zero: the newest few", kNewest + 10, std::nullopt, false, stampsFrom(200, kNewest)},
        {"a zero: from it on, the chunk across it too", 50, 505, false, stampsFrom(500, 25)},
        {"a zero after all of it", 10, 1000, false, {}},
        {"a set-up longer than the newest few", kNewest * 3, 0, true, stampsFrom(0, kNewest * 3)},
        {"sound before a zero known first", 50, 505, true, stampsFrom(500, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRelay relay;
        if (c.zero && c.zeroFirst)
            relay.startAt(milliseconds(*c.zero));
        for (int k = 0; k < c.chunks; ++k)
            relay.didOutputSample(chunk(20 * k));
        if (c.zero && !c.zeroFirst)
            relay.startAt(milliseconds(*c.zero));
        StampSink output;
        ASSERT_TRUE(relay.attach(output));
        EXPECT_EQ(output.stamps, c.held);
        relay.didOutputSample(chunk(5000));
        ASSERT_FALSE(output.stamps.empty());
        EXPECT_EQ(output.stamps.back(), 5000ms) << "later sound is passed on";
    }
}

// A sound that stopped before the output came fails the attach with its reason; once
// attached, a stop is passed on; once detached, nothing reaches the output.
TEST(SoundRelay, PassesOnStopsAndNothingAfterItIsDetached)
{
    {
        SoundRelay relay;
        relay.didOutputSample(chunk(0));
        relay.didStopWithError("the sound server went away");
        relay.didStopWithError("a second reason");
        StampSink output;
        const auto attached = relay.attach(output);
        ASSERT_FALSE(attached);
        EXPECT_EQ(attached.error(), "the sound server went away");
        relay.didOutputSample(chunk(20));
        EXPECT_TRUE(output.stamps.empty());
    }
    {
        SoundRelay relay;
        StampSink output;
        ASSERT_TRUE(relay.attach(output));
        relay.didStopWithError("the recording stream ended");
        EXPECT_EQ(output.failures, std::vector<std::string>{"the recording stream ended"});
        relay.detach();
        relay.didOutputSample(chunk(0));
        relay.didStopWithError("late");
        EXPECT_TRUE(output.stamps.empty());
        EXPECT_EQ(output.failures.size(), 1u);
    }
}

// A start without countdown waits until the sound of its first moment is in: each input
// asked for must reach the moment; a stop or a close ends the wait, and a source that sends
// nothing is waited for only until the deadline.
TEST(SoundRelay, TellsWhenTheSoundOfAMomentIsIn)
{
    const auto systemChunk = [](int at) {
        CaptureSample sample = chunk(at);
        sample.type = SampleType::audio;
        return sample;
    };
    const auto past = steady_clock::now() - 1s;   // a wait that never blocks
    SoundRelay relay;
    EXPECT_FALSE(relay.waitUntilHeard(true, false, 100ms, past)) << "nothing heard yet";
    relay.didOutputSample(chunk(60));   // ends at 80 ms
    EXPECT_TRUE(relay.waitUntilHeard(true, false, 80ms, past));
    EXPECT_FALSE(relay.waitUntilHeard(true, false, 81ms, past));
    EXPECT_FALSE(relay.waitUntilHeard(true, true, 80ms, past)) << "the system audio has sent nothing";
    relay.didOutputSample(systemChunk(100));
    EXPECT_TRUE(relay.waitUntilHeard(false, true, 120ms, past));
    EXPECT_FALSE(relay.waitUntilHeard(true, true, 120ms, past)) << "the microphone has not reached it";
    relay.didOutputSample(chunk(0));   // a late chunk never moves the end back
    EXPECT_TRUE(relay.waitUntilHeard(true, false, 80ms, past));

    // Sound that comes while the relay waits ends the wait; so does a stop.
    std::thread sender([&relay] { relay.didOutputSample(chunk(200)); });
    EXPECT_TRUE(relay.waitUntilHeard(true, false, 220ms, steady_clock::now() + 60s));
    sender.join();
    std::thread stopper([&relay] { relay.didStopWithError("the sound server went away"); });
    EXPECT_FALSE(relay.waitUntilHeard(true, false, 10s, steady_clock::now() + 60s));
    stopper.join();
}
