#pragma once

#include "Capture/CaptureStream.h"
#include "Capture/StreamAudio.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

// The stream of a recording on this desktop: a dedicated grab thread on the steady clock
// at the configured rate (X11), and the system audio and the microphone from PulseAudio.
// A grab that comes a little late is made up at once; ticks missed by more than a few
// frames are skipped and counted, never made up later.
class ScreenStream : public CaptureStream {
public:
    ScreenStream(StreamConfiguration configuration, SampleSink& sink);
    ~ScreenStream() override;

    Result<void, std::string> startCapture() override;
    void stopCapture() override;

    std::uint64_t deliveredFrames() const { return delivered_; }
    std::uint64_t skippedFrames() const override { return skipped_; }

private:
    void grabLoop(std::chrono::steady_clock::time_point firstTick);

    StreamConfiguration configuration_;
    SampleSink& sink_;
    StreamAudio audio_;
    std::thread grabThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> skipped_{0};
};

CaptureStreamFactory screenStreamFactory();
