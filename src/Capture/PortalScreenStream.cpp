#include "Capture/PortalScreenStream.h"

#include "Capture/FrameClock.h"
#include "Capture/TrackerClock.h"
#include "Platform/Wayland/PipeWireVideoStream.h"
#include "Platform/Wayland/ScreenCastPortal.h"
#include "Support/Log.h"

using namespace std::chrono;

namespace {

// A stream that does not begin to stream in this long is taken as broken.
constexpr seconds kStreamingLimit{30};
// The first picture usually follows the start of streaming at once. A new session of a
// still screen may get none until the screen changes (wlroots sends only damaged frames,
// and counts the damage its portal already copied for an earlier session as seen): the
// recording then starts without it.
constexpr seconds kFirstPictureWait{2};

const Log portalStreamLog{"CaptureEngine"};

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

void PortalScreenStream::onCursor(const StreamCursor& cursor)
{
    // The position is in the stream's picture; the track is in the recording's frame.
    const TrackingGeometry picture{Rect{0, 0, double(cursor.streamWidth), double(cursor.streamHeight)},
                                   Size{double(configuration_.target.frameWidth), double(configuration_.target.frameHeight)}};
    cursorFeed_->record(steady_clock::now().time_since_epoch(), sourcePixels(picture, cursor.x, cursor.y));
}

std::unique_ptr<InputTracking> PortalScreenStream::cursorTracking()
{
    const std::shared_ptr<ScreenCastSession>& session = configuration_.screenCast;
    if (!session || session->cursor() != ScreenCastCursor::metadata)
        return nullptr;
    return std::make_unique<StreamCursorTracking>(cursorFeed_);
}

void PortalScreenStream::onStreaming()
{
    {
        std::lock_guard lock(frameLock_);
        streaming_ = true;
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
    sentNoPicture_ = false;
    {
        std::lock_guard lock(frameLock_);
        acceptsFrames_ = true;
        streaming_ = false;
        failure_.reset();
        started_ = false;
    }
    // Audio first, so that audio from before the first frame is there to be held.
    if (auto started = audio_.start(configuration_, sink_); !started)
        return started;
    PipeWireVideoStream::Handlers handlers{[this](QImage frame) { onFrame(std::move(frame)); },
                                           [this] { onStreaming(); },
                                           [this](const std::string& message) { onFailure(message); }, nullptr};
    if (session->cursor() == ScreenCastCursor::metadata)
        handlers.onCursor = [this](const StreamCursor& cursor) { onCursor(cursor); };
    auto video = PipeWireVideoStream::connect(session->pipeWireFd(), session->nodeID(), session->width(),
                                              session->height(), std::move(handlers));
    if (!video) {
        stopCapture();
        return fail(video.error().message);
    }
    video_ = std::move(*video);

    {
        std::unique_lock lock(frameLock_);
        frameArrived_.wait_for(lock, kStreamingLimit, [this] { return streaming_ || frameNumber_ > 0 || failure_; });
        frameArrived_.wait_for(lock, kFirstPictureWait, [this] { return frameNumber_ > 0 || failure_; });
        if (failure_ || (!streaming_ && frameNumber_ == 0)) {
            const std::string why = failure_.value_or("the screen-sharing stream did not start");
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
    // The first tick while no picture has come yet.
    std::optional<nanoseconds> pictureless;
    nanoseconds lastTick{};
    bool startedMovie = false;
    while (!stopping_) {
        const auto tickedAt = clock.waitForTick();
        if (stopping_)
            break;
        CaptureSample sample;
        sample.type = SampleType::screen;
        sample.presentationTime = tickedAt.time_since_epoch();
        lastTick = sample.presentationTime;
        std::uint64_t number = 0;
        {
            std::lock_guard lock(frameLock_);
            sample.image = newest_;
            number = frameNumber_;
        }
        if (number == 0) {
            // A sample without a picture still starts the movie's time, so that the audio
            // from here on is kept; the first picture will stand for the time before it,
            // in which the screen did not change.
            if (!startedMovie) {
                pictureless = sample.presentationTime;
                sink_.didOutputSample(std::move(sample));
                startedMovie = true;
                firstDelivered->set_value();
            }
            skipped_ += clock.advance();
            continue;
        }
        if (pictureless) {
            CaptureSample first = sample;
            first.presentationTime = *std::exchange(pictureless, std::nullopt);
            portalStreamLog.info("The screen-sharing stream sent its first picture {:.2f} s into the recording "
                                 "(the screen was still); it stands for the time before",
                                 duration<double>(sample.presentationTime - first.presentationTime).count());
            sink_.didOutputSample(std::move(first));
            ++delivered_;
        }
        if (number == lastNumber)
            ++repeated_;
        lastNumber = number;
        sink_.didOutputSample(std::move(sample));   // the frame goes back once the sink is done with it
        ++delivered_;
        if (!startedMovie) {
            startedMovie = true;
            firstDelivered->set_value();
        }
        skipped_ += clock.advance();
    }
    if (pictureless)
        writeBlackPicture(*pictureless, lastTick);
    if (!startedMovie)
        firstDelivered->set_value();
}

void PortalScreenStream::writeBlackPicture(nanoseconds from, nanoseconds to)
{
    const int width = configuration_.target.frameWidth;
    const int height = configuration_.target.frameHeight;
    portalStreamLog.info("The screen-sharing stream sent no picture while recording (nothing on the screen changed): "
                         "the movie is black at {}x{} for its {:.2f} s, its sound is kept",
                         width, height, duration<double>(to - from).count());
    QImage black(width, height, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The first frame stands until the last: the movie spans the recording.
    std::vector<nanoseconds> moments{from};
    if (to > from)
        moments.push_back(to);
    for (const nanoseconds at : moments) {
        CaptureSample sample;
        sample.type = SampleType::screen;
        sample.presentationTime = at;
        sample.image = black;
        sink_.didOutputSample(std::move(sample));
        ++delivered_;
    }
    sentNoPicture_ = true;
}

void PortalScreenStream::stopCapture()
{
    stopping_ = true;
    if (tickThread_.joinable())
        tickThread_.join();
    {
        std::lock_guard lock(frameLock_);
        acceptsFrames_ = false;
        streaming_ = false;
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
