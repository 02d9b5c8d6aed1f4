/*
 * Feeds sound to a movie writer while that sound may still be in preparation on another thread.
 * The constructor starts the preparation, feed() queues sound up to a given time without waiting
 * for it, and finish() waits and queues the rest. Both collect the sound through take() and move
 * it in blocks through queueUpTo().
 */
#include "Export/AudioFeed.h"

#include "Platform/Media/MovieWriter.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>

std::chrono::nanoseconds writerTimestamp(double seconds)
{
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

Result<std::unique_ptr<MovieWriter>, ExporterError> startedExportWriter(const std::filesystem::path& path,
                                                                         const MovieWriterSettings& settings)
{
    Result<std::unique_ptr<MovieWriter>, WriterError> created = MovieWriter::create(path, settings);
    if (!created)
        return fail(ExporterError::writerFailed(created.error().message));
    if (Result<void, WriterError> started = (*created)->startWriting(); !started)
        return fail(ExporterError::writerFailed(started.error().message));
    (*created)->startSession(std::chrono::nanoseconds(0));
    return std::move(*created);
}

AudioFeed::AudioFeed(std::function<Prepared(const std::function<bool()>& abandoned)> prepare)
{
    preparing_ = std::async(std::launch::async, [this, prepare = std::move(prepare)] {
        return prepare([this] { return abandoned_.load(); });
    });
}

AudioFeed::~AudioFeed()
{
    // Set before the wait so that prepare can stop early; the wait is needed because the task
    // reads abandoned_ through this.
    abandoned_ = true;
    if (preparing_.valid())
        preparing_.wait();
}

Result<bool, ExporterError> AudioFeed::take(bool wait)
{
    if (prepared_)
        return true;
    if (!wait && preparing_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    // get() empties the future, so prepared_ keeps later calls from reaching it again.
    Prepared made = preparing_.get();
    prepared_ = true;
    if (!made)
        return fail(made.error());
    audio_ = std::move(*made);
    // No sound at all counts as ended, so queueUpTo() never touches the null pointer.
    ended_ = audio_ == nullptr;
    return true;
}

Result<bool, ExporterError> AudioFeed::feed(MovieWriter& writer, double seconds)
{
    Result<bool, ExporterError> ready = take(false);
    if (!ready)
        return fail(ready.error());
    // Not ready is no failure: a later call catches up from the sound's own position.
    if (!*ready)
        return true;
    return queueUpTo(writer, seconds);
}

Result<bool, ExporterError> AudioFeed::finish(MovieWriter& writer)
{
    if (Result<bool, ExporterError> ready = take(true); !ready)
        return fail(ready.error());
    // Without an upper limit the loop runs until the sound ends, a read fails or the writer
    // refuses a block.
    return queueUpTo(writer, std::numeric_limits<double>::infinity());
}

Result<bool, ExporterError> AudioFeed::queueUpTo(MovieWriter& writer, double seconds)
{
    while (!ended_ && audio_->position() < seconds) {
        // Taken before read() moves the position, so the block is stamped with its start.
        const double at = audio_->position();
        Result<std::optional<std::vector<float>>, ExporterError> block = audio_->read(TimelineSound::kSampleRate / 10);
        if (!block)
            return fail(block.error());
        if (!*block) {
            ended_ = true;
            break;
        }
        if (!writer.appendAudio(0, std::move(**block), writerTimestamp(at)))
            return false;
    }
    return true;
}
