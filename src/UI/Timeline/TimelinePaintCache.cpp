#include "UI/Timeline/TimelinePaintCache.h"

#include "Document/Project.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

double devicePixelRatioOf(const QPainter& painter)
{
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace

bool TimelinePaintCache::shows(const Key& key, const TimelineScene& scene, double devicePixelRatio)
{
    // The cheap differences first; the clips last.
    const bool trimming = scene.trimmingClipID.has_value();
    if (key.pixelsPerSecond != scene.pixelsPerSecond || key.devicePixelRatio != devicePixelRatio
        || key.selectedClipID != scene.selectedClipID || key.draggingClipID != scene.draggingClipID
        || key.trimmingClipID != scene.trimmingClipID
        || (trimming && (key.trimmingLeftEdge != scene.trimmingLeftEdge || key.trimOffsetX != scene.trimOffsetX))
        || key.timeline.has_value() != (scene.project != nullptr) || key.tracks != scene.tracks)
        return false;
    return scene.project == nullptr || *key.timeline == scene.project->timeline;
}

void TimelinePaintCache::paint(QPainter& painter, const TimelineScene& scene, const QRect& exposed, const QRect& visible)
{
    const double ratio = devicePixelRatioOf(painter);
    if (!key_ || !shows(*key_, scene, ratio) || !area_.contains(exposed))
        rebuild(scene, exposed, visible, ratio);
    const QRect inImage = exposed.translated(-area_.topLeft());
    const QRectF source(inImage.x() * ratio, inImage.y() * ratio, inImage.width() * ratio, inImage.height() * ratio);
    painter.drawImage(QRectF(exposed), image_, source);
    paintMovingLayers(painter, scene, QRectF(exposed));
}

void TimelinePaintCache::rebuild(const TimelineScene& scene, const QRect& exposed, const QRect& visible, double ratio)
{
    const QRect content(0, 0, static_cast<int>(std::ceil(scene.width())), static_cast<int>(std::ceil(scene.height())));
    const QRect view = visible.isEmpty() ? exposed : visible;
    const int marginX = view.width() / 2;
    const int marginY = view.height() / 2;
    area_ = view.adjusted(-marginX, -marginY, marginX, marginY).intersected(content).united(exposed);

    image_ = QImage(QSize(static_cast<int>(std::ceil(area_.width() * ratio)), static_cast<int>(std::ceil(area_.height() * ratio))),
                    QImage::Format_ARGB32_Premultiplied);
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.translate(-area_.topLeft());
    paintStillLayers(painter, scene, QRectF(area_));
    painter.end();

    key_ = Key{scene.project != nullptr ? std::optional<Timeline>(scene.project->timeline) : std::nullopt,
               scene.tracks,
               scene.pixelsPerSecond,
               scene.selectedClipID,
               scene.draggingClipID,
               scene.trimmingClipID,
               scene.trimmingLeftEdge,
               scene.trimOffsetX,
               ratio};
    ++rebuilds_;
}

void TimelinePaintCache::clear()
{
    key_.reset();
    image_ = QImage();
    area_ = QRect();
}
