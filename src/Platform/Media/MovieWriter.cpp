#include "Platform/Media/MovieWriter.h"

#include "Platform/Media/MovieAudioEncoder.h"
#include "Platform/Media/MovieMuxer.h"
#include "Platform/Media/MovieVideoEncoder.h"

#include "Support/Log.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace {

const Log movieWriterLog{"MovieWriter"};

// Audio waiting for the muxing thread, in seconds per track: enough to ride out a long
// stall of the encoder, measured in time since sources hand over chunks of any size.
constexpr std::int64_t kAudioQueueSeconds = 10;

}   // namespace

struct MovieWriter::Impl {
    using VideoItem = MovieVideoEncoder::Frame;
    using AudioItem = MovieAudioEncoder::Chunk;

    std::filesystem::path path;
    MovieWriterSettings settings;

    // The stages, made by create(); after startWriting() their encoding and writing belongs
    // to the muxing thread.
    std::unique_ptr<MovieMuxer> mux;
    std::unique_ptr<MovieVideoEncoder> video;
    std::unique_ptr<MovieAudioEncoder> audio;
    // A recording ended ahead of a full disk: it takes nothing more and is finished whole.
    std::atomic<bool> endedBeforeFull{false};
    std::atomic<std::int64_t> holdPictureUntil{-1};   // nanoseconds; -1: not asked

    // Guards the queues, the session origin and the end flag.
    mutable std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::condition_variable queueTaken;   // an item left a queue: a waiting append may go on
    std::deque<VideoItem> videoQueue;
    std::deque<AudioItem> audioQueue;
    std::int64_t audioQueueFrames = 0;
    std::optional<std::chrono::nanoseconds> origin;
    bool endOfInput = false;
    bool muxingHeld = false;
    int videoAppendsWaiting = 0;   // an export's appends waiting for room in the video queue

    std::thread muxThread;
    // How long the muxing thread waited for something to encode once the first frame had
    // come, and how many frames came: whether the frames' making ever kept the encoder waiting.
    std::chrono::steady_clock::duration waitedForInput{};
    std::uint64_t framesTaken = 0;
    std::atomic<MovieWriterStatus> status{MovieWriterStatus::unknown};
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> dropped{0};

    // Guards the error text and the failure handler.
    mutable std::mutex errorMutex;
    std::string error;
    std::function<void(const std::string&)> failureHandler;

    // What the stages call when something fails.
    std::function<void(const std::string&)> failure()
    {
        return [this](const std::string& message) { fail(message); };
    }

    // Keeps the first error only; false for any later one. `handler` is then the owner's.
    bool keepError(const std::string& message, std::function<void(const std::string&)>& handler)
    {
        std::lock_guard lock(errorMutex);
        if (!error.empty())
            return false;
        error = message;
        handler = failureHandler;
        return true;
    }

    void fail(const std::string& message)
    {
        std::function<void(const std::string&)> handler;
        if (!keepError(message, handler))
            return;
        status = MovieWriterStatus::failed;
        movieWriterLog.error("writing '{}' failed: {}", path.string(), message);
        if (handler)
            handler(message);
    }

    // Ends a recording while its disk still has room to finish it: nothing more is taken,
    // and the owner hears of it as of a failure, but the movie is finished whole.
    void endBeforeTheDiskIsFull()
    {
        mux->markDiskFull();
        endedBeforeFull = true;
        {
            std::lock_guard lock(queueMutex);
            endOfInput = true;
        }
        queueTaken.notify_all();
        const std::string message = "No space left on device";
        std::function<void(const std::string&)> handler;
        if (!keepError(message, handler))
            return;
        movieWriterLog.error("the disk of '{}' is nearly full: the recording ends here", path.string());
        if (handler)
            handler(message);
    }

    // Encodes a frame and counts it written or dropped.
    void encodeVideo(VideoItem& item, std::chrono::nanoseconds sessionOrigin)
    {
        count(video->encode(item, sessionOrigin));
    }

    void count(MovieVideoEncoder::Outcome outcome)
    {
        switch (outcome) {
        case MovieVideoEncoder::Outcome::written:
            ++written;
            break;
        case MovieVideoEncoder::Outcome::late:
            ++dropped;
            break;
        case MovieVideoEncoder::Outcome::diskNearlyFull:
            endBeforeTheDiskIsFull();
            break;
        case MovieVideoEncoder::Outcome::failed:
            break;
        }
    }

    // Writes placed audio up to the end of the last video frame.
    void writeAudioUpToVideo(bool final = false)
    {
        if (const std::optional<std::int64_t> videoEnd = video->endOfLastFrame(settings.audioSampleRate))
            audio->writeUpTo(*videoEnd, final);
    }

    // Queues a frame the caller made; false when the writer stopped taking frames. A full queue
    // makes an export wait and drops a recording's oldest frame.
    bool enqueue(VideoItem item)
    {
        std::unique_ptr<AVFrame, FrameFree> droppedPicture;
        const std::size_t queued = MovieVideoEncoder::queuedFrames(settings.realTime);
        {
            std::unique_lock lock(queueMutex);
            const auto hasRoom = [&] { return videoQueue.size() < queued || endOfInput; };
            if (!settings.realTime && !hasRoom()) {
                ++videoAppendsWaiting;
                queueTaken.wait(lock, hasRoom);
                --videoAppendsWaiting;
            }
            if (!origin || endOfInput) {
                lock.unlock();
                video->recycle(std::move(item.picture));
                return false;
            }
            // Full: the oldest waiting frame goes, so the movie still runs to the newest moment.
            if (videoQueue.size() >= queued) {
                droppedPicture = std::move(videoQueue.front().picture);
                videoQueue.pop_front();
                ++dropped;
            }
            videoQueue.push_back(std::move(item));
        }
        video->recycle(std::move(droppedPicture));
        queueChanged.notify_one();
        return true;
    }

    void muxLoop()
    {
        for (;;) {
            std::variant<std::monostate, VideoItem, AudioItem> item;
            std::chrono::nanoseconds sessionOrigin{};
            {
                std::unique_lock lock(queueMutex);
                const auto waitFrom = std::chrono::steady_clock::now();
                queueChanged.wait(lock, [&] {
                    return endOfInput || (!muxingHeld && (!videoQueue.empty() || !audioQueue.empty()));
                });
                if (videoQueue.empty() && audioQueue.empty())
                    return;
                if (framesTaken > 0)
                    waitedForInput += std::chrono::steady_clock::now() - waitFrom;
                sessionOrigin = *origin;   // items are queued only once the session has started
                // Oldest first, so the interleaver sees both kinds in time order.
                const bool videoFirst = !videoQueue.empty()
                                        && (audioQueue.empty() || videoQueue.front().timestamp <= audioQueue.front().timestamp);
                if (videoFirst) {
                    item = std::move(videoQueue.front());
                    videoQueue.pop_front();
                    ++framesTaken;
                } else {
                    audioQueueFrames -= static_cast<std::int64_t>(audioQueue.front().samples.size()) / settings.audioChannelCount;
                    item = std::move(audioQueue.front());
                    audioQueue.pop_front();
                }
            }
            queueTaken.notify_all();
            if (status != MovieWriterStatus::writing || endedBeforeFull)
                continue;   // failed or ended: drain and drop
            if (auto* frame = std::get_if<VideoItem>(&item)) {
                encodeVideo(*frame, sessionOrigin);
                video->recycle(std::move(frame->picture));
            } else if (auto* chunk = std::get_if<AudioItem>(&item))
                audio->place(*chunk, sessionOrigin);
            writeAudioUpToVideo();
        }
    }

    void stopThread()
    {
        {
            std::lock_guard lock(queueMutex);
            endOfInput = true;
        }
        queueChanged.notify_all();
        queueTaken.notify_all();
        if (muxThread.joinable())
            muxThread.join();
    }
};

MovieWriter::MovieWriter() : impl_(std::make_unique<Impl>()) {}

MovieWriter::~MovieWriter()
{
    const MovieWriterStatus now = impl_->status;
    if (now != MovieWriterStatus::completed && now != MovieWriterStatus::cancelled && impl_->mux && impl_->mux->isOpen())
        cancelWriting();
    impl_->stopThread();
}

Result<std::unique_ptr<MovieWriter>, WriterError> MovieWriter::create(const std::filesystem::path& path,
                                                                      const MovieWriterSettings& settings)
{
    if (settings.width < 2 || settings.height < 2 || settings.framesPerSecond < 1 || settings.audioTrackCount < 0)
        return fail(WriterError{"invalid movie settings"});
    std::unique_ptr<MovieWriter> writer(new MovieWriter());
    Impl& d = *writer->impl_;
    d.path = path;
    d.settings = settings;
    // H.264 in 4:2:0 needs even sides.
    d.settings.width &= ~1;
    d.settings.height &= ~1;

    Result<std::unique_ptr<MovieMuxer>, WriterError> mux = MovieMuxer::create(path, d.settings, d.failure());
    if (!mux)
        return fail(mux.error());
    d.mux = std::move(*mux);
    const Result<const AVCodec*, WriterError> codec = MovieVideoEncoder::findEncoder(settings.videoCodec, *d.mux);
    if (!codec)
        return fail(codec.error());
    if (settings.audioTrackCount > 0) {
        if (Result<void, WriterError> carried = d.mux->check(MovieAudioEncoder::codecId(settings), "audio"); !carried)
            return fail(carried.error());
    }
    Result<std::unique_ptr<MovieVideoEncoder>, WriterError> video =
        MovieVideoEncoder::create(*d.mux, *codec, d.settings, d.failure());
    if (!video)
        return fail(video.error());
    d.video = std::move(*video);
    Result<std::unique_ptr<MovieAudioEncoder>, WriterError> audio =
        MovieAudioEncoder::create(*d.mux, d.settings, d.failure());
    if (!audio)
        return fail(audio.error());
    d.audio = std::move(*audio);
    return writer;
}

void MovieWriter::warmUp(const MovieWriterSettings& settings, const std::atomic<bool>& cancelled)
{
    // A writer that never starts writing opens no file: the name is only the container's.
    auto writer = create("warm-up.mov", settings);
    if (!writer)
        return;
    (*writer)->impl_->video->warmUp(cancelled);
}

Result<void, WriterError> MovieWriter::startWriting()
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::unknown)
        return fail(WriterError{"the writer has already started"});
    if (Result<void, std::string> opened = d.mux->open(); !opened) {
        d.status = MovieWriterStatus::failed;
        std::lock_guard lock(d.errorMutex);
        d.error = opened.error();
        return fail(WriterError{d.error});
    }
    if (d.settings.realTime)
        d.video->preparePictures();
    d.status = MovieWriterStatus::writing;
    d.muxThread = std::thread([&d] { d.muxLoop(); });
    return {};
}

void MovieWriter::startSession(std::chrono::nanoseconds origin)
{
    std::lock_guard lock(impl_->queueMutex);
    if (!impl_->origin)
        impl_->origin = origin;
}

bool MovieWriter::takesI420(const MovieWriterSettings& settings, QSize size)
{
    return settings.videoCodec != MovieVideoCodec::proRes422 && size == QSize(settings.width, settings.height);
}

bool MovieWriter::appendVideo(const I420Picture& picture, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing)
        return false;
    if (!d.video->takesPlanes(picture.planes.size)) {
        QImage frame(picture.planes.size, QImage::Format_ARGB32_Premultiplied);
        if (frame.isNull())
            return false;
        picture.planes.toBgra(frame.rect(), frame);
        for (const I420Picture::Patch& patch : picture.patches)
            for (int y = 0; y < patch.image.height(); ++y)
                std::memcpy(frame.scanLine(patch.at.y() + y) + 4 * patch.at.x(), patch.image.constScanLine(y),
                            4 * static_cast<std::size_t>(patch.image.width()));
        return appendVideo(std::move(frame), timestamp);
    }
    {
        std::lock_guard lock(d.queueMutex);
        if (!d.origin || d.endOfInput)
            return false;
    }
    Impl::VideoItem item{QImage(), timestamp, d.video->picturePassedThrough(picture)};
    if (!item.picture)
        return false;
    return d.enqueue(std::move(item));
}

bool MovieWriter::appendVideo(QImage frame, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing)
        return false;
    Impl::VideoItem item{std::move(frame), timestamp, nullptr};
    {
        std::lock_guard lock(d.queueMutex);
        if (!d.origin || d.endOfInput)
            return false;
    }
    d.video->convertOnAppend(item);
    return d.enqueue(std::move(item));
}

bool MovieWriter::appendAudio(int track, std::vector<float> samples, std::chrono::nanoseconds timestamp)
{
    Impl& d = *impl_;
    if (d.status != MovieWriterStatus::writing || track < 0 || track >= d.settings.audioTrackCount)
        return false;
    const auto frames = static_cast<std::int64_t>(samples.size()) / d.settings.audioChannelCount;
    const std::int64_t capacity = kAudioQueueSeconds * d.settings.audioSampleRate * d.settings.audioTrackCount;
    {
        std::unique_lock lock(d.queueMutex);
        // A chunk larger than the whole queue still goes in once the queue is empty.
        const auto hasRoom = [&] { return d.audioQueueFrames == 0 || d.audioQueueFrames + frames <= capacity; };
        if (!d.settings.realTime)
            d.queueTaken.wait(lock, [&] { return hasRoom() || d.endOfInput; });
        if (!d.origin || d.endOfInput)
            return false;
        if (!hasRoom()) {
            lock.unlock();
            d.audio->countDropped(track, frames, "the queue is full");
            return false;
        }
        d.audioQueueFrames += frames;
        d.audioQueue.push_back(Impl::AudioItem{track, std::move(samples), timestamp});
    }
    d.queueChanged.notify_one();
    return true;
}

void MovieWriter::holdMuxingThread(bool held)
{
    {
        std::lock_guard lock(impl_->queueMutex);
        impl_->muxingHeld = held;
    }
    impl_->queueChanged.notify_all();
}

int MovieWriter::videoAppendsWaiting() const
{
    std::lock_guard lock(impl_->queueMutex);
    return impl_->videoAppendsWaiting;
}

void MovieWriter::setFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(impl_->errorMutex);
    impl_->failureHandler = std::move(handler);
}

Result<void, WriterError> MovieWriter::finishWriting()
{
    Impl& d = *impl_;
    if (!d.mux->isOpen())
        return fail(WriterError{"the writer never started writing"});
    d.stopThread();
    if (!d.settings.realTime)
        movieWriterLog.debug("'{}': {} frames; the encoder waited {:.2f} s for them after the first",
                             d.path.filename().string(), d.framesTaken,
                             std::chrono::duration<double>(d.waitedForInput).count());
    if (const std::int64_t until = d.holdPictureUntil.load();
        until >= 0 && d.origin && d.status == MovieWriterStatus::writing && !d.endedBeforeFull) {
        if (const auto outcome = d.video->holdLastPicture(std::chrono::nanoseconds(until), *d.origin))
            d.count(*outcome);
    }
    d.video->releaseLastPicture();
    if (d.status == MovieWriterStatus::writing) {
        d.video->flush();
        d.writeAudioUpToVideo(true);   // what lies past the last frame is left out
        if (d.status == MovieWriterStatus::writing)
            d.audio->flush();
    }
    if (d.status == MovieWriterStatus::writing)
        d.mux->finish();
    d.mux->close();
    if (d.mux->diskFull() && d.settings.realTime && d.status != MovieWriterStatus::writing)
        d.mux->cutToLastFragment();
    if (d.status != MovieWriterStatus::writing)
        return fail(WriterError{errorDescription(), d.mux->diskFull()});
    d.status = MovieWriterStatus::completed;
    if (d.endedBeforeFull)
        return fail(WriterError{errorDescription(), true});
    return {};
}

void MovieWriter::holdLastPictureUntil(std::chrono::nanoseconds end) { impl_->holdPictureUntil = end.count(); }

void MovieWriter::cancelWriting()
{
    Impl& d = *impl_;
    d.status = MovieWriterStatus::cancelled;   // the muxing thread drops what is still queued
    d.stopThread();
    d.mux->close();
    d.mux->removeFile();
}

MovieWriterStatus MovieWriter::status() const { return impl_->status; }

std::string MovieWriter::errorDescription() const
{
    std::lock_guard lock(impl_->errorMutex);
    return impl_->error;
}

std::uint64_t MovieWriter::writtenVideoFrames() const { return impl_->written; }
std::uint64_t MovieWriter::droppedVideoFrames() const { return impl_->dropped; }
std::uint64_t MovieWriter::droppedAudioFrames() const { return impl_->audio->dropped(); }
