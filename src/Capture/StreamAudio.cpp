#include "Capture/StreamAudio.h"

#include "Platform/Audio/AudioCapture.h"
#include "Support/Log.h"

namespace {

const Log streamAudioLog{"CaptureEngine"};
// How long a start waits for the sound to flow steadily.
constexpr std::chrono::milliseconds kSteadyWait{2500};

}   // namespace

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
    // The recording starts once the sound flows steadily, so that its first moment is in
    // the sound already; a source that takes longer is padded with silence where it has none.
    const auto deadline = std::chrono::steady_clock::now() + kSteadyWait;
    for (AudioCapture* capture : {systemAudio_.get(), microphone_.get()})
        if (capture && !capture->waitUntilSteady(deadline))
            streamAudioLog.info("{} was not steady within {} ms; the recording starts all the same", capture->deviceName(),
                                kSteadyWait.count());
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

CaptureSoundFactory streamAudioFactory()
{
    return [] { return std::make_unique<StreamAudio>(); };
}
