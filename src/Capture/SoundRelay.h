#pragma once

#include "Capture/CaptureStream.h"

#include <chrono>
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
    // Hands `output` what is held, in arrival order, then every later sample as it comes.
    // When the sound stopped on its own before, nothing is attached and the reason is returned.
    Result<void, std::string> attach(SampleSink& output);
    // No sample reaches the output once this returns.
    void detach();

private:
    std::mutex mutex_;   // held while a sample is passed on, so that detach() waits for it
    SampleSink* output_ = nullptr;
    bool detached_ = false;
    std::optional<std::chrono::nanoseconds> zero_;
    std::deque<CaptureSample> held_;
    std::optional<std::string> failure_;
    std::uint64_t dropped_ = 0;
};
