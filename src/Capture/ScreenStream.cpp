#include "Capture/ScreenStream.h"

#include "Platform/Audio/AudioCapture.h"

#include <future>

using namespace std::chrono;

namespace {

// Ticks the grab thread may fall behind before it drops them.
constexpr int kMaxLag = 3;

}   // namespace

ScreenStream::ScreenStream(StreamConfiguration configuration, SampleSink& sink)
    : configuration_(std::move(configuration)), sink_(sink)
{
}

ScreenStream::~ScreenStream() { stopCapture(); }

Result<void, std::string> ScreenStream::startCapture()
{
    if (grabThread_.joinable())
        return fail(std::string("the stream is already running"));
    stopping_ = false;
    // Audio first, so that audio from before the first frame is there to be held.
    auto startAudio = [this](AudioInput input, SampleType type) {
        return AudioCapture::start(
            input,
            [this, type](std::vector<float> samples, nanoseconds at) {
                CaptureSample sample;
                sample.type = type;
                sample.presentationTime = at;
                sample.audio = std::move(samples);
                sink_.didOutputSample(std::move(sample));
            },
            [this](const std::string& message) { sink_.didStopWithError(message); });
    };
    if (configuration_.capturesAudio) {
        auto capture = startAudio(AudioInput::systemAudio, SampleType::audio);
        if (!capture)
            return fail(capture.error().message);
        systemAudio_ = std::move(*capture);
    }
    if (configuration_.captureMicrophone) {
        auto capture = startAudio(AudioInput::microphone, SampleType::microphone);
        if (!capture) {
            stopCapture();
            return fail(capture.error().message);
        }
        microphone_ = std::move(*capture);
    }

    std::promise<Result<void, std::string>> firstFrame;
    auto started = firstFrame.get_future();
    grabThread_ = std::thread([this, promise = std::move(firstFrame)]() mutable {
        auto grabber = ScreenGrabber::open(configuration_.target);
        if (!grabber) {
            promise.set_value(fail(grabber.error().message));
            return;
        }
        bool first = true;
        const auto interval = duration_cast<steady_clock::duration>(nanoseconds(1000000000 / configuration_.framesPerSecond));
        auto tick = steady_clock::now();
        while (!stopping_) {
            std::this_thread::sleep_until(tick);
            if (stopping_)
                break;
            const auto grabbedAt = steady_clock::now();
            auto frame = (*grabber)->grab();
            if (!frame) {
                if (first)
                    promise.set_value(fail(frame.error().message));
                else
                    sink_.didStopWithError(frame.error().message);
                return;
            }
            CaptureSample sample;
            sample.type = SampleType::screen;
            sample.presentationTime = grabbedAt.time_since_epoch();
            sample.image = std::move(*frame);
            sink_.didOutputSample(std::move(sample));
            ++delivered_;
            if (first) {
                first = false;
                promise.set_value({});
            }
            tick += interval;
            // A late wake-up (the machine is busy) is made up by grabbing at once; only when
            // the stream falls further behind are the missed ticks dropped and counted.
            if (const auto late = steady_clock::now() - tick; late > kMaxLag * interval) {
                const auto missed = late / interval;
                skipped_ += static_cast<std::uint64_t>(missed);
                tick += missed * interval;
            }
        }
        if (first)
            promise.set_value(fail(std::string("the stream was stopped")));
    });
    auto result = started.get();
    if (!result)
        stopCapture();
    return result;
}

void ScreenStream::stopCapture()
{
    stopping_ = true;
    if (grabThread_.joinable())
        grabThread_.join();
    if (systemAudio_)
        systemAudio_->stop();
    if (microphone_)
        microphone_->stop();
    systemAudio_.reset();
    microphone_.reset();
}

CaptureStreamFactory screenStreamFactory()
{
    return [](const StreamConfiguration& configuration, SampleSink& sink) -> std::unique_ptr<CaptureStream> {
        return std::make_unique<ScreenStream>(configuration, sink);
    };
}
