/*
 * Grabs one picture per clock tick on a thread of its own and hands it to the sink, with the audio
 * started first. startCapture() blocks until the first frame was delivered or the attempt failed,
 * so its result covers opening the grabber and the first grab. Later grab errors go to the sink
 * instead. stopCapture() raises the flag, joins the thread and then stops the audio; the
 * destructor calls it too, so the thread cannot outlive the members it uses.
 */
#include "Capture/ScreenStream.h"

#include "Capture/FrameClock.h"

#include <future>

ScreenStream::ScreenStream(StreamConfiguration configuration, SampleSink& sink)
    : configuration_(std::move(configuration)), sink_(sink)
{
}

ScreenStream::~ScreenStream() { stopCapture(); }

Result<void, std::string> ScreenStream::startCapture()
{
    // A thread that ended on an error stays joinable, so a restart needs stopCapture() first.
    if (grabThread_.joinable())
        return fail(std::string("the stream is already running"));
    stopping_ = false;
    // Audio first, so that audio from before the first frame is there to be held.
    if (auto started = audio_.start(configuration_, sink_); !started)
        return started;

    // Must be set exactly once on whichever way the thread leaves, or the get() below throws.
    std::promise<Result<void, std::string>> firstFrame;
    auto started = firstFrame.get_future();
    grabThread_ = std::thread([this, promise = std::move(firstFrame)]() mutable {
        auto grabber = ScreenGrabber::open(configuration_.target);
        if (!grabber) {
            promise.set_value(fail(grabber.error().message));
            return;
        }
        bool first = true;
        FrameClock clock(configuration_.framesPerSecond);
        while (!stopping_) {
            const auto grabbedAt = clock.waitForTick();
            // The stop may come during the wait; without this second check one more frame would be
            // grabbed.
            if (stopping_)
                break;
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
            skipped_ += clock.advance();
        }
        if (first)
            promise.set_value(fail(std::string("the stream was stopped")));
    });
    auto result = started.get();
    // The audio is already running here, and the finished thread still has to be joined.
    if (!result)
        stopCapture();
    return result;
}

void ScreenStream::stopCapture()
{
    stopping_ = true;
    if (grabThread_.joinable())
        grabThread_.join();
    audio_.stop();
}

CaptureStreamFactory screenStreamFactory()
{
    return [](const StreamConfiguration& configuration, SampleSink& sink) -> std::unique_ptr<CaptureStream> {
        return std::make_unique<ScreenStream>(configuration, sink);
    };
}
