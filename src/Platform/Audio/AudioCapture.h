#pragma once

#include "Support/Result.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct AudioCaptureError {
    std::string message;
};

// What to record: the system audio is the monitor of the sound server's default output,
// the microphone is its default input.
enum class AudioInput { systemAudio, microphone };

// Records float 32-bit, 48 kHz, 2 channels in fragments of about 20 ms (with the server's
// default of about 2 s of buffering a stop would lose the tail). Each fragment is stamped
// with the time its first sample was captured, from the server's account of the stream's
// latency, so sound keeps its place however late it is handed over.
//
// Threads: both handlers are called on PulseAudio's own thread, from start() until stop()
// (or the destructor) returns, never after.
class AudioCapture {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannelCount = 2;

    // Interleaved samples and the steady-clock time at which the first of them was captured;
    // a fragment never starts before the end of the one before.
    using SampleHandler = std::function<void(std::vector<float> samples, std::chrono::nanoseconds timestamp)>;
    // The stream or the server went away while recording; called at most once.
    using FailureHandler = std::function<void(const std::string& message)>;

    // Connects to the running sound server (never starting one) and starts recording.
    static Result<std::unique_ptr<AudioCapture>, AudioCaptureError> start(AudioInput input, SampleHandler onSamples,
                                                                          FailureHandler onFailure);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    void stop();
    // Waits until the stream delivers sound at a steady pace, each fragment's capture time
    // following the end of the one before: a new stream often starts with a burst, or by
    // skipping sound to catch up, while the server's account of its timing settles. False
    // when the deadline came first.
    bool waitUntilSteady(std::chrono::steady_clock::time_point deadline);
    // The server's name of the device being recorded.
    const std::string& deviceName() const;

private:
    AudioCapture();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
