#include "Capture/SourceThumbnailCache.h"

#include "Capture/SourceResolution.h"
#include "Platform/X11/ScreenGrabber.h"
#include "Platform/X11/ShareableContent.h"
#include "Support/Log.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const Log sourceThumbnailCacheLog{"SourceThumbnailCache"};
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 360;

}   // namespace

SourceThumbnailCache& SourceThumbnailCache::shared()
{
    static SourceThumbnailCache* instance = new SourceThumbnailCache();
    return *instance;
}

SourceThumbnailCache::SourceThumbnailCache(Snapshotter snapshot, QObject* parent)
    : QObject(parent), snapshot_(std::move(snapshot))
{
}

void SourceThumbnailCache::fetchIfNeeded(const CaptureSource& source)
{
    if (cache_.contains(source.id) || inflight_.contains(source.id))
        return;
    inflight_.insert(source.id);
    QPointer<SourceThumbnailCache> self(this);
    QtConcurrent::run([snapshot = snapshot_, source] { return snapshot(source); })
        .then(this, [self, id = source.id, generation = generation_](std::optional<QImage> image) {
            if (!self || generation != self->generation_)
                return;
            self->inflight_.erase(id);
            if (!image)
                return;
            self->cache_[id] = std::move(*image);
            emit self->willChange();
        });
}

void SourceThumbnailCache::clear()
{
    cache_.clear();
    inflight_.clear();
    ++generation_;
    emit willChange();
}

std::optional<QImage> SourceThumbnailCache::image(const std::string& sourceID) const
{
    const auto found = cache_.find(sourceID);
    if (found == cache_.end())
        return std::nullopt;
    return found->second;
}

std::optional<QImage> SourceThumbnailCache::snapshotOf(const CaptureSource& source)
{
    auto content = fetchShareableContent();
    if (!content)
        return std::nullopt;
    const auto resolved = resolveSource(*content, source);
    if (!resolved)
        return std::nullopt;
    GrabTarget target = resolved->target;
    target.screenWhenBlack = true;
    auto grabber = ScreenGrabber::open(target);
    auto frame = grabber ? (*grabber)->grab() : Result<QImage, X11Error>(fail(grabber.error()));
    if (!frame) {
        sourceThumbnailCacheLog.error("snapshot failed for {}: {}", source.id, frame.error().message);
        return std::nullopt;
    }
    // The two limits apply each on its own; the picture keeps its shape inside them.
    const QSize box(std::min(resolved->target.frameWidth, kMaxWidth), std::min(resolved->target.frameHeight, kMaxHeight));
    return frame->scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
