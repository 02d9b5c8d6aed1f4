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

AudioFeed::AudioFeed(std::function<Prepared(const std::function<bool()>& abandoned)> prepare)
{
    preparing_ = std::async(std::launch::async, [this, prepare = std::move(prepare)] {
        return prepare([this] { return abandoned_.load(); });
    });
}

AudioFeed::~AudioFeed()
{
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
    Prepared made = preparing_.get();
    prepared_ = true;
    if (!made)
        return fail(made.error());
    audio_ = std::move(*made);
    ended_ = audio_ == nullptr;
    return true;
}

Result<bool, ExporterError> AudioFeed::feed(MovieWriter& writer, double seconds)
{
    Result<bool, ExporterError> ready = take(false);
    if (!ready)
        return fail(ready.error());
    if (!*ready)
        return true;
    return queueUpTo(writer, seconds);
}

Result<bool, ExporterError> AudioFeed::finish(MovieWriter& writer)
{
    if (Result<bool, ExporterError> ready = take(true); !ready)
        return fail(ready.error());
    return queueUpTo(writer, std::numeric_limits<double>::infinity());
}

Result<bool, ExporterError> AudioFeed::queueUpTo(MovieWriter& writer, double seconds)
{
    while (!ended_ && queuedUpTo_ < seconds) {
        Result<std::optional<AudioChunk>, ExporterError> chunk = audio_->next();
        if (!chunk)
            return fail(chunk.error());
        if (!*chunk) {
            ended_ = true;
            break;
        }
        const double at = (*chunk)->time.seconds();
        queuedUpTo_ = at + static_cast<double>((*chunk)->frames()) / ClipAudio::kSampleRate;
        if (!writer.appendAudio(0, std::move((*chunk)->samples), writerTimestamp(at)))
            return false;
    }
    return true;
}
