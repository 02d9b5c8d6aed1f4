#include "Capture/PortalScreenStream.h"

#include "Capture/FrameClock.h"
#include "Platform/Wayland/PipeWireVideoStream.h"
#include "Platform/Wayland/ScreenCastPortal.h"

using namespace std::chrono;

namespace {

// The desktop sends its first frame about a second after the stream starts, even of a
// still screen; a stream that sends none in this long is taken as broken.
constexpr seconds kFirstFrameLimit{30};

}   // namespace

PortalScreenStream::PortalScreenStream(StreamConfiguration configuration, SampleSink& sink)
    : configuration_(std::move(configuration)), sink_(sink)
{
}

PortalScreenStream::~PortalScreenStream() { stopCapture(); }

void PortalScreenStream::onFrame(QImage frame)
{
    QImage previous;   // handed back to the stream outside the lock
    {
        std::lock_guard lock(frameLock_);
        if (!acceptsFrames_)
            return;
        previous = std::exchange(newest_, std::move(frame));
        ++frameNumber_;
    }
    frameArrived_.notify_all();
}

void PortalScreenStream::onFailure(const std::string& message)
{
    bool running = false;
    {
        std::lock_guard lock(frameLock_);
        failure_ = message;
        running = started_;
    }
    frameArrived_.notify_all();
    if (running)
        sink_.didStopWithError(message);
}

Result<void, std::string> PortalScreenStream::startCapture()
{
    if (tickThread_.joinable())
        return fail(std::string("the stream is already running"));
    const std::shared_ptr<ScreenCastSession>& session = configuration_.screenCast;
    if (!session)
        return fail(std::string("there is no screen-sharing session to record"));
    stopping_ = false;
    {
        std::lock_guard lock(frameLock_);
        acceptsFrames_ = true;
        failure_.reset();
        started_ = false;
    }
    // Audio first, so that audio from before the first frame is there to be held.
    if (auto started = audio_.start(configuration_, sink_); !started)
        return started;
    auto video = PipeWireVideoStream::connect(
        session->pipeWireFd(), session->nodeID(), session->width(), session->height(),
        [this](QImage frame) { onFrame(std::move(frame)); }, [this](const std::string& message) { onFailure(message); });
    if (!video) {
        stopCapture();
        return fail(video.error().message);
    }
    video_ = std::move(*video);

    {
        std::unique_lock lock(frameLock_);
        frameArrived_.wait_for(lock, kFirstFrameLimit, [this] { return frameNumber_ > 0 || failure_; });
        if (frameNumber_ == 0) {
            const std::string why = failure_.value_or("the screen-sharing stream sent no picture");
            lock.unlock();
            stopCapture();
            return fail(why);
        }
        started_ = true;
    }
    std::promise<void> firstDelivered;
    auto delivered = firstDelivered.get_future();
    tickThread_ = std::thread([this, promise = std::move(firstDelivered)]() mutable {
        tickLoop(&promise);
    });
    delivered.wait();
    return {};
}

void PortalScreenStream::tickLoop(std::promise<void>* firstDelivered)
{
    FrameClock clock(configuration_.framesPerSecond);
    std::uint64_t lastNumber = 0;
    while (!stopping_) {
        const auto tickedAt = clock.waitForTick();
        if (stopping_)
            break;
        CaptureSample sample;
        sample.type = SampleType::screen;
        sample.presentationTime = tickedAt.time_since_epoch();
        std::uint64_t number = 0;
        {
            std::lock_guard lock(frameLock_);
            sample.image = newest_;
            number = frameNumber_;
        }
        if (number == lastNumber)
            ++repeated_;
        lastNumber = number;
        sink_.didOutputSample(std::move(sample));   // the frame goes back once the sink is done with it
        if (delivered_++ == 0)
            firstDelivered->set_value();
        skipped_ += clock.advance();
    }
    if (delivered_ == 0)
        firstDelivered->set_value();
}

void PortalScreenStream::stopCapture()
{
    stopping_ = true;
    if (tickThread_.joinable())
        tickThread_.join();
    {
        std::lock_guard lock(frameLock_);
        acceptsFrames_ = false;
        started_ = false;
    }
    // Every lent frame goes back before the stream that lent it.
    QImage last;
    {
        std::lock_guard lock(frameLock_);
        last = std::exchange(newest_, QImage());
    }
    last = QImage();
    if (video_)
        video_->stop();
    video_.reset();
    audio_.stop();
    if (configuration_.screenCast)
        configuration_.screenCast->close();
}

CaptureStreamFactory portalScreenStreamFactory()
{
    return [](const StreamConfiguration& configuration, SampleSink& sink) -> std::unique_ptr<CaptureStream> {
        return std::make_unique<PortalScreenStream>(configuration, sink);
    };
}
