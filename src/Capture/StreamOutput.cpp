#include "Capture/StreamOutput.h"

#include "Platform/Audio/AudioCapture.h"
#include "Platform/Media/MovieWriter.h"
#include "Support/Log.h"

namespace {

const Log streamOutputLog{"CaptureEngine"};

const char* boolText(bool value) { return value ? "true" : "false"; }

}   // namespace

bool soundLiesBefore(const CaptureSample& sample, std::chrono::nanoseconds moment)
{
    const auto frames = static_cast<std::int64_t>(sample.audio.size()) / AudioCapture::kChannelCount;
    return sample.presentationTime + std::chrono::nanoseconds(frames * 1000000000 / AudioCapture::kSampleRate) <= moment;
}

StreamOutput::StreamOutput(MovieWriter* writer, std::optional<int> systemAudioTrack, std::optional<int> microphoneTrack)
    : writer_(writer), systemAudioTrack_(systemAudioTrack), microphoneTrack_(microphoneTrack)
{
}

void StreamOutput::setFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(failureLock_);
    failureHandler_ = std::move(handler);
}

std::optional<std::chrono::nanoseconds> StreamOutput::sessionOrigin() const
{
    std::lock_guard lock(sessionLock_);
    return origin_;
}

void StreamOutput::startAt(std::chrono::nanoseconds zero)
{
    std::lock_guard lock(sessionLock_);
    zero_ = zero;
}

void StreamOutput::holdPictureUntil(std::shared_ptr<const std::atomic<bool>> pictureAllowed)
{
    std::lock_guard lock(sessionLock_);
    pictureAllowed_ = std::move(pictureAllowed);
}

void StreamOutput::endAt(std::chrono::nanoseconds end)
{
    std::int64_t current = end_.load();
    while (end.count() < current && !end_.compare_exchange_weak(current, end.count())) {
    }
}

void StreamOutput::didOutputSample(CaptureSample sample)
{
    const std::uint64_t n = ++debugFrameCount_;
    // Lines about single frames are for debugging only.
    if ((n < 4 || n % 300 == 0) && Log::isDebugEnabled()) {
        std::string line = fmt::format("Frame #{} type={} valid={}", n, static_cast<int>(sample.type), boolText(sample.valid));
        if (n == 1 && !sample.image.isNull())
            line += fmt::format(" {}x{} BGRA", sample.image.width(), sample.image.height());
        streamOutputLog.debug("{}", line);
    }
    if (!sample.valid || sample.presentationTime.count() > end_.load())
        return;

    std::unique_lock session(sessionLock_);
    if (!writer_ || isFinished_)
        return;
    if (writer_->status() != MovieWriterStatus::writing) {
        if (n < 4) {
            const std::string error = writer_->errorDescription();
            streamOutputLog.info("Writer not in writing state: {} error: {}", static_cast<int>(writer_->status()),
                        error.empty() ? "none" : error);
        }
        return;
    }
    if (!hasStartedSession_) {
        if (sample.type != SampleType::screen) {
            // With a zero given, sound from it on belongs to the movie however late the first
            // picture comes (the streams settling, the screen clearing), so much more of it is
            // held; sound wholly before the zero is not part of it.
            if (zero_ && soundLiesBefore(sample, *zero_))
                return;
            // Full: the oldest goes. It lies furthest before the first frame, where the
            // movie does not reach anyway; the newest may already belong to the movie.
            if (pendingAudioBuffers_.size() >= (zero_ ? kMaxHeldAudioFromZero : kMaxHeldAudio)) {
                const SampleType dropped = pendingAudioBuffers_.front().type;
                pendingAudioBuffers_.erase(pendingAudioBuffers_.begin());
                countDroppedAudio(dropped, "more early samples than are held before the first frame");
            }
            pendingAudioBuffers_.push_back(std::move(sample));
            return;
        }
        if (zero_ && sample.presentationTime < *zero_)
            return;
        if (pictureAllowed_ && !pictureAllowed_->load()) {
            // Kept only for a stream that sends nothing more once the screen is clear.
            lastHeldPicture_ = std::move(sample);
            return;
        }
        startSession(sample, session);
        appendVideo(sample, n);
        return;
    }
    session.unlock();
    if (sample.type == SampleType::screen)
        appendVideo(sample, n);
    else
        appendAudio(sample);
}

void StreamOutput::startSession(CaptureSample& firstPicture, std::unique_lock<std::mutex>& session)
{
    lastHeldPicture_.reset();
    // The first picture once the screen is clear stands for the time since the zero.
    if (zero_)
        firstPicture.presentationTime = *zero_;
    writer_->startSession(firstPicture.presentationTime);
    origin_ = firstPicture.presentationTime;
    // Flushed before the session counts as started: live audio of the same type waits on
    // the session lock and so always follows the held audio.
    std::vector<CaptureSample> held = std::move(pendingAudioBuffers_);
    pendingAudioBuffers_.clear();
    for (CaptureSample& audio : held)
        appendAudio(audio);
    hasStartedSession_ = true;
    session.unlock();
}

void StreamOutput::appendVideo(CaptureSample& sample, std::uint64_t n)
{
    if (sample.image.isNull() || !writer_->appendVideo(std::move(sample.image), sample.presentationTime)) {
        if (n < 6)
            streamOutputLog.debug("Frame #{} DROPPED", n);
        return;
    }
    if (n < 6)
        streamOutputLog.debug("Appended frame #{}: true, writer status: {}", n, static_cast<int>(writer_->status()));
}

void StreamOutput::countDroppedAudio(SampleType type, const char* why)
{
    const bool mic = type == SampleType::microphone;
    const std::uint64_t count = ++(mic ? droppedMicrophone_ : droppedSystemAudio_);
    // The first drop of each kind and every 100th after it: a stalled writer would
    // otherwise write a line every 20 ms.
    if (count == 1 || count % 100 == 0)
        streamOutputLog.info("{} sample dropped: {} ({} dropped so far)", mic ? "Mic" : "Audio", why, count);
}

void StreamOutput::appendAudio(CaptureSample& sample)
{
    std::lock_guard lock(audioLock_);
    std::optional<int>& track = sample.type == SampleType::microphone ? microphoneTrack_ : systemAudioTrack_;
    if (!track || writer_->status() != MovieWriterStatus::writing)
        return;
    if (!writer_->appendAudio(*track, std::move(sample.audio), sample.presentationTime)
        && writer_->status() == MovieWriterStatus::writing)
        countDroppedAudio(sample.type, "the writer did not take it");
    if (writer_->status() == MovieWriterStatus::failed) {
        const bool mic = sample.type == SampleType::microphone;
        const std::string error = writer_->errorDescription();
        streamOutputLog.info("{} append failed writer: {}. Disabling {}.", mic ? "Mic" : "Audio", error.empty() ? "unknown" : error,
                    mic ? "mic" : "audio");
        track.reset();
    }
}

void StreamOutput::didStopWithError(const std::string& description)
{
    streamOutputLog.info("stream stopped with error: {}", description);
    reportFailure(description);
}

void StreamOutput::reportFailure(const std::string& description)
{
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(failureLock_);
        if (failureReported_)
            return;
        failureReported_ = true;
        handler = failureHandler_;
    }
    if (handler)
        handler(description);
}

void StreamOutput::finishWriting()
{
    {
        std::unique_lock lock(sessionLock_);
        // A stream that sent no picture after the screen was clear (a still screen that
        // sends only changes) keeps the last one it sent rather than leave no movie.
        if (!hasStartedSession_ && lastHeldPicture_ && writer_ && !isFinished_
            && writer_->status() == MovieWriterStatus::writing) {
            CaptureSample picture = std::move(*lastHeldPicture_);
            startSession(picture, lock);
            appendVideo(picture, 0);
            lock.lock();
        }
        lastHeldPicture_.reset();
        // The picture reaches the end the user chose, however far behind the grab was.
        if (const std::int64_t end = end_.load();
            hasStartedSession_ && !isFinished_ && writer_ && end != std::numeric_limits<std::int64_t>::max())
            writer_->holdLastPictureUntil(std::chrono::nanoseconds(end));
        isFinished_ = true;
        pendingAudioBuffers_.clear();
    }
    {
        std::lock_guard lock(audioLock_);
        systemAudioTrack_.reset();
        microphoneTrack_.reset();
    }
    if (droppedSystemAudio_ > 0 || droppedMicrophone_ > 0)
        streamOutputLog.info("Audio samples dropped in this recording: {} system audio, {} mic", droppedSystemAudio_.load(),
                    droppedMicrophone_.load());
}
