/*
 * Passes camera frames to a live picture and, when asked, to a movie aligned with the screen
 * recording. start() prepares the writer before the device runs, so the first frame already finds
 * it. Frames then queue in handle() until alignTo() supplies the origin, after which
 * writeAligned() passes them to the writer. stop() ends the device first, then finishes the movie
 * and decides whether to keep it. The live picture and the writer state have separate mutexes, so
 * reading the picture does not wait for movie work.
 */
#include "Capture/CameraCapture.h"

#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"

namespace {

const Log cameraCaptureLog{"CameraCapture"};
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kExpectedFrameRate = 30;
constexpr std::int64_t kAverageBitRate = 6'000'000;
// About a second of camera frames may wait for the screen movie's start.
constexpr std::size_t kWaitingFrames = 30;

}   // namespace

CameraCapture::CameraCapture(DeviceOpener openDevice) : openDevice_(std::move(openDevice)) {}

CameraCapture::~CameraCapture() { stop(); }

Result<bool, CameraError> CameraCapture::start(const std::string& deviceUniqueID,
                                               const std::optional<std::filesystem::path>& recordingTo)
{
    if (device_)
        return fail(CameraError{CameraError::Code::failed, "the camera is already running"});
    auto device = openDevice_(deviceUniqueID);
    if (!device) {
        // A missing camera is an ordinary outcome, not an error, so the caller can record without
        // one.
        if (device.error().code == CameraError::Code::noCamera)
            return false;
        return fail(device.error());
    }
    device_ = std::move(*device);

    if (recordingTo) {
        std::error_code ignored;
        std::filesystem::remove(*recordingTo, ignored);
        int width = device_->width();
        int height = device_->height();
        if (width <= 0 || height <= 0) {
            width = kDefaultWidth;
            height = kDefaultHeight;
        }
        MovieWriterSettings settings;
        settings.width = width;
        settings.height = height;
        settings.framesPerSecond = kExpectedFrameRate;
        settings.videoBitRate = kAverageBitRate;
        auto writer = MovieWriter::create(*recordingTo, settings);
        if (writer) {
            if (auto started = (*writer)->startWriting(); started) {
                // writer_ and recordingPath_ are set together and only once writing has begun;
                // stop() relies on a path being there whenever it holds a writer.
                std::lock_guard lock(writerMutex_);
                writer_ = std::move(*writer);
                recordingPath_ = *recordingTo;
            } else {
                cameraCaptureLog.error("couldn't create writer: {}", started.error().message);
            }
        } else {
            cameraCaptureLog.error("couldn't create writer: {}", writer.error().message);
        }
    }

    if (auto started = device_->start([this](CameraFrame frame) { handle(std::move(frame)); }); !started) {
        // Back to the state before start(): without a device, a later call is not refused as
        // already running.
        device_.reset();
        std::lock_guard lock(writerMutex_);
        if (writer_)
            writer_->cancelWriting();
        writer_.reset();
        recordingPath_.reset();
        return fail(started.error());
    }
    return true;
}

void CameraCapture::handle(CameraFrame frame)
{
    {
        std::lock_guard lock(frameMutex_);
        latest_ = frame.image;
    }
    std::lock_guard lock(writerMutex_);
    if (!writer_)
        return;
    if (!origin_) {
        waiting_.push_back(std::move(frame));
        // The 31st waiting frame pushes out the oldest, so memory stays bounded if alignTo() is
        // late or never comes.
        if (waiting_.size() > kWaitingFrames)
            waiting_.pop_front();
        return;
    }
    writeAligned(std::move(frame));
}

void CameraCapture::writeAligned(CameraFrame frame)
{
    const std::chrono::nanoseconds origin = *origin_;
    // Only the newest early frame is kept, as the candidate for the opening picture. Once the
    // movie has its first frame, earlier ones are dropped.
    if (frame.time < origin) {
        if (!wroteFirstFrame_)
            lastBeforeOrigin_ = std::move(frame);
        return;
    }
    // The movie's first frame stands at the screen movie's start, whatever the camera's
    // start-up took: the picture of that moment when there is one, else the first after it.
    // The writer drops a frame when its queue is full: a late frame never holds up the camera.
    if (!wroteFirstFrame_) {
        wroteFirstFrame_ = true;
        // With the origin at 1000 ms and frames at 970 and 1003, the 970 picture is written at
        // 1000 and the 1003 frame follows at its own time. Without the early frame, the 1003
        // picture itself moves to 1000. A frame at exactly 1000 is used as it is, so two pictures
        // never share the origin.
        if (lastBeforeOrigin_ && frame.time > origin) {
            writer_->appendVideo(std::move(lastBeforeOrigin_->image), origin);
            lastBeforeOrigin_.reset();
        } else {
            frame.time = origin;
        }
    }
    writer_->appendVideo(std::move(frame.image), frame.time);
}

void CameraCapture::alignTo(std::chrono::nanoseconds screenMovieOrigin)
{
    // Held until the queue is written: a frame arriving meanwhile waits in handle() and so lands
    // after the older ones.
    std::lock_guard lock(writerMutex_);
    if (origin_)
        return;
    // Set even without a writer.
    origin_ = screenMovieOrigin;
    if (!writer_)
        return;
    writer_->startSession(screenMovieOrigin);
    for (CameraFrame& frame : waiting_)
        writeAligned(std::move(frame));
    waiting_.clear();
}

std::optional<std::filesystem::path> CameraCapture::stop()
{
    // Called without writerMutex_: the camera's thread may be waiting for it in handle(), and
    // joining that thread while holding it would deadlock.
    if (device_)
        device_->stop();   // joins the camera's thread: no frame comes after this
    std::unique_ptr<MovieWriter> writer;
    {
        std::lock_guard lock(writerMutex_);
        // Moved out under the lock but finished outside it, so recordingPath() is not held up
        // while the movie is completed.
        writer = std::move(writer_);
        waiting_.clear();
        lastBeforeOrigin_.reset();
    }
    // No movie was being written, or an earlier stop() has finished it. Repeating the call, as the
    // destructor does, returns the same outcome.
    if (!writer) {
        std::lock_guard lock(writerMutex_);
        return recordingPath_;
    }
    const auto finished = writer->finishWriting();
    const std::uint64_t frames = writer->writtenVideoFrames();
    std::lock_guard lock(writerMutex_);
    // If alignTo() never came, the waiting frames were discarded unwritten, so the count is 0 and
    // the file is removed below.
    if (finished && frames > 0)
        return recordingPath_;
    if (!finished)
        cameraCaptureLog.error("camera movie failed: {}; no camera movie for this clip", finished.error().message);
    else
        cameraCaptureLog.error("the camera delivered no frame; no camera movie for this clip");
    std::error_code ignored;
    std::filesystem::remove(*recordingPath_, ignored);
    recordingPath_.reset();
    return std::nullopt;
}

std::optional<QImage> CameraCapture::currentFrame() const
{
    std::lock_guard lock(frameMutex_);
    // Empty until the first frame; after stop() it still returns the last picture.
    return latest_;
}

std::optional<std::filesystem::path> CameraCapture::recordingPath() const
{
    std::lock_guard lock(writerMutex_);
    return recordingPath_;
}
