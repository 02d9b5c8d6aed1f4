#include "Capture/StreamAudio.h"

#include "Platform/Audio/AudioCapture.h"

StreamAudio::StreamAudio() = default;

StreamAudio::~StreamAudio() { stop(); }

Result<void, std::string> StreamAudio::start(const StreamConfiguration& configuration, SampleSink& sink)
{
    auto startInput = [&sink](AudioInput input, SampleType type) {
        return AudioCapture::start(
            input,
            [&sink, type](std::vector<float> samples, std::chrono::nanoseconds at) {
                CaptureSample sample;
                sample.type = type;
                sample.presentationTime = at;
                sample.audio = std::move(samples);
                sink.didOutputSample(std::move(sample));
            },
            [&sink](const std::string& message) { sink.didStopWithError(message); });
    };
    if (configuration.capturesAudio) {
        auto capture = startInput(AudioInput::systemAudio, SampleType::audio);
        if (!capture)
            return fail(capture.error().message);
        systemAudio_ = std::move(*capture);
    }
    if (configuration.captureMicrophone) {
        auto capture = startInput(AudioInput::microphone, SampleType::microphone);
        if (!capture) {
            stop();
            return fail(capture.error().message);
        }
        microphone_ = std::move(*capture);
    }
    return {};
}

void StreamAudio::stop()
{
    if (systemAudio_)
        systemAudio_->stop();
    if (microphone_)
        microphone_->stop();
    systemAudio_.reset();
    microphone_.reset();
}
