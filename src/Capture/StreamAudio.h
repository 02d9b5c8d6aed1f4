#pragma once

#include "Capture/CaptureStream.h"

#include <memory>

class AudioCapture;

// The system audio and the microphone of a recording, as its configuration asks, from the
// sound server (PulseAudio, or PipeWire through its PulseAudio service) into the sink.
class StreamAudio final : public CaptureSound {
public:
    StreamAudio();
    ~StreamAudio() override;
    StreamAudio(const StreamAudio&) = delete;
    StreamAudio& operator=(const StreamAudio&) = delete;

    // Nothing is left running when it fails. Returns once the sound of every input flows
    // steadily (a new stream often starts late, with a burst or a catch-up), or after a
    // bound: a recording started then has its sound from its first moment.
    Result<void, std::string> start(const StreamConfiguration& configuration, SampleSink& sink) override;
    void stop() override;

private:
    std::unique_ptr<AudioCapture> systemAudio_;
    std::unique_ptr<AudioCapture> microphone_;
};

CaptureSoundFactory streamAudioFactory();
