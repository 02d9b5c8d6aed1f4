#pragma once

#include "Capture/CaptureStream.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

// Takes the sound of a recording that is open before its output exists (while a countdown
// runs and the movie writer is made) and passes it on once the output is there. Until then
// it holds it: once the recording's zero is known, all from the zero on, as much as the
// output itself holds from a zero; before that only the newest few samples, which lie
// before any zero still to come.
class SoundRelay final : public SampleSink {
public:
    // Called on the sound's threads.
    void didOutputSample(CaptureSample sample) override;
    void didStopWithError(const std::string& description) override;

    // Sound that ends at or before `zero` (steady clock) is dropped from now on.
    void startAt(std::chrono::nanoseconds zero);
    // Waits until the sound of each input asked for has reached `moment` (steady clock), or
    // the deadline came, or the sound stopped or was closed; true when it has reached it.
    bool waitUntilHeard(bool microphone, bool systemAudio, std::chrono::nanoseconds moment,
                        std::chrono::steady_clock::time_point deadline);
    // Hands `output` what is held, in arrival order, then every later sample as it comes.
    // When the sound stopped on its own before, nothing is attached and the reason is returned.
    Result<void, std::string> attach(SampleSink& output);
    // No sample reaches the output once this returns.
    void detach();

private:
    std::mutex mutex_;   // held while a sample is passed on, so that detach() waits for it
    std::condition_variable heard_;
    SampleSink* output_ = nullptr;
    bool detached_ = false;
    std::optional<std::chrono::nanoseconds> zero_;
    std::deque<CaptureSample> held_;
    std::optional<std::string> failure_;
    std::uint64_t dropped_ = 0;
    // Where the sound that came in so far ends, per input.
    std::optional<std::chrono::nanoseconds> systemAudioHeardUntil_;
    std::optional<std::chrono::nanoseconds> microphoneHeardUntil_;
};
