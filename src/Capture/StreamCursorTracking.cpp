#include "Capture/StreamCursorTracking.h"

#include "Capture/TrackerClock.h"

using namespace std::chrono;

void StreamCursorTracking::Feed::record(nanoseconds at, Point position)
{
    std::lock_guard lock(mutex_);
    newest_ = position;
    if (origin_)
        track_.samples.push_back(CursorSample{secondsSince(*origin_, at), position.x, position.y, 0});
}

StreamCursorTracking::StreamCursorTracking(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}

StreamCursorTracking::~StreamCursorTracking() { stop(); }

void StreamCursorTracking::start(nanoseconds clockOrigin)
{
    std::lock_guard lock(feed_->mutex_);
    feed_->origin_ = clockOrigin;
    feed_->track_ = {};
    if (feed_->newest_)
        feed_->track_.samples.push_back(CursorSample{secondsSince(clockOrigin, steady_clock::now().time_since_epoch()),
                                                     feed_->newest_->x, feed_->newest_->y, 0});
}

InputTracking::Counts StreamCursorTracking::stop()
{
    std::lock_guard lock(feed_->mutex_);
    feed_->origin_.reset();
    return Counts{feed_->track_.samples.size(), 0, false};
}

Result<void, std::string> StreamCursorTracking::writeTracks(const std::filesystem::path& cursorFile,
                                                            const std::filesystem::path&)
{
    CursorTrack track;
    {
        std::lock_guard lock(feed_->mutex_);
        track = feed_->track_;
    }
    if (auto written = track.writeAtomically(cursorFile); !written)
        return fail(written.error().message());
    return {};
}
