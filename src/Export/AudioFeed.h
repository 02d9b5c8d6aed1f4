#pragma once

#include "Playback/ExporterError.h"
#include "Playback/TimelineSound.h"
#include "Support/Result.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>

class MovieWriter;
struct MovieWriterSettings;

// A moment of an export, in seconds from its start, as the movie writer's timestamp.
std::chrono::nanoseconds writerTimestamp(double seconds);

// A movie writer of an export at `path`, writing, its session started at 0.
Result<std::unique_ptr<MovieWriter>, ExporterError> startedExportWriter(const std::filesystem::path& path,
                                                                         const MovieWriterSettings& settings);

// The export's sound handed to the movie writer a little ahead of the video. It is
// prepared (the microphone cleaned, its speech found) on a thread of its own while the first
// frames compose and encode: until it is ready nothing is queued, and the writer takes the
// video ahead of the audio that comes late.
class AudioFeed {
public:
    using Prepared = Result<std::unique_ptr<TimelineSound>, ExporterError>;
    // Starts `prepare` at once on a thread of its own. Its argument turns true once the feed
    // is dropped unfinished (an export that failed or was cancelled): it should stop then.
    // A preparation that makes no audio leaves the track to the writer's silence.
    explicit AudioFeed(std::function<Prepared(const std::function<bool()>& abandoned)> prepare);
    ~AudioFeed();   // tells an unfinished preparation to stop and waits for it
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // Queues audio up to `seconds` of output time once it is prepared; returns at once while
    // it is not. False once the writer refused it; the preparation's error once it failed.
    Result<bool, ExporterError> feed(MovieWriter& writer, double seconds);
    // Waits for the preparation, then queues the rest.
    Result<bool, ExporterError> finish(MovieWriter& writer);

private:
    Result<bool, ExporterError> take(bool wait);
    Result<bool, ExporterError> queueUpTo(MovieWriter& writer, double seconds);

    std::atomic<bool> abandoned_{false};
    std::future<Prepared> preparing_;
    std::unique_ptr<TimelineSound> audio_;
    bool prepared_ = false;
    bool ended_ = false;
};
