/*
 * Keeps the slow-changing layers of the timeline in an image and repaints as little of it as it
 * can. paint() compares the scene with the key, a copy of what the image shows, then leaves the
 * image alone, repaints the region from changedArea(), or calls rebuild(). It then copies the
 * exposed part out and draws the moving layers on the target. The key, the image, its area and the
 * stale region must change together, since each later comparison trusts the key to describe the
 * pixels. Media changes are not in the key and arrive through the stale region.
 */
#include "UI/Timeline/TimelinePaintCache.h"

#include "Document/Project.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

using namespace TimelineGeometry;

namespace {

// A painter without a device counts as ratio 1. The ratio is part of the key, so painting to a
// device with another one makes a new image.
double paintCacheRatioOf(const QPainter& painter)
{
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

// The still layers show of a row only its kind and height (and those of the rows above).
bool rowsLookAlike(const std::vector<Timeline::Track>& a, const std::vector<Timeline::Track>& b)
{
    // This form of std::equal compares the lengths too, so an added or removed row makes the lists
    // differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Timeline::Track& x, const Timeline::Track& y) {
        return x.kind == y.kind && x.height == y.height;
    });
}

// The clip as the still layers draw it in the two scenes: the same clip, selected, lifted
// and trimmed alike.
bool drawnAlike(const Clip& a, const TimelineScene& inA, const Clip& b, const TimelineScene& inB)
{
    // The trimmed edge and offset matter only for the clip being trimmed, so one step of a trim
    // leaves the other clips alike.
    const bool trimmed = inA.trimmingClipID == a.id;
    return a == b && (inA.selectedClipID == a.id) == (inB.selectedClipID == b.id)
           && (inA.draggingClipID == a.id) == (inB.draggingClipID == b.id) && trimmed == (inB.trimmingClipID == b.id)
           && (!trimmed || (inA.trimmingLeftEdge == inB.trimmingLeftEdge && inA.trimOffsetX == inB.trimOffsetX));
}

// Each clip by id; none when two clips share one.
std::optional<std::map<Uuid, const Clip*>> clipsById(std::span<const Clip> clips)
{
    // The map points into the caller's list, which must outlive it unchanged.
    std::map<Uuid, const Clip*> byId;
    for (const Clip& clip : clips) {
        if (!byId.emplace(clip.id, &clip).second)
            return std::nullopt;
    }
    return byId;
}

// Keeps the list's own order, so comparing the result for both lists shows whether the shared
// clips were reordered. A, B, C against A, C, D gives A, C both ways and passes; against A, C, B
// the two results differ.
std::vector<Uuid> idsAlsoIn(std::span<const Clip> clips, const std::map<Uuid, const Clip*>& other)
{
    std::vector<Uuid> ids;
    for (const Clip& clip : clips) {
        if (other.contains(clip.id))
            ids.push_back(clip.id);
    }
    return ids;
}

} // namespace

TimelinePaintCache::Key TimelinePaintCache::keyOf(const TimelineScene& scene, double devicePixelRatio)
{
    // Holds a copy of the timeline, so that later edits to the project can be told apart from what
    // the image shows.
    return Key{scene.project != nullptr ? std::optional<Timeline>(scene.project->timeline) : std::nullopt,
               scene.tracks,
               scene.pixelsPerSecond,
               scene.selectedClipID,
               scene.draggingClipID,
               scene.trimmingClipID,
               scene.trimmingLeftEdge,
               scene.trimOffsetX,
               devicePixelRatio};
}

TimelineScene TimelinePaintCache::sceneShown(const Key& key)
{
    // The clips stay with the key: the scene has no project.
    TimelineScene scene;
    scene.tracks = key.tracks;
    scene.pixelsPerSecond = key.pixelsPerSecond;
    scene.selectedClipID = key.selectedClipID;
    scene.draggingClipID = key.draggingClipID;
    scene.trimmingClipID = key.trimmingClipID;
    scene.trimmingLeftEdge = key.trimmingLeftEdge;
    scene.trimOffsetX = key.trimOffsetX;
    return scene;
}

bool TimelinePaintCache::shows(const Key& key, const TimelineScene& scene, double devicePixelRatio)
{
    // The cheap differences first; the clips last.
    const bool trimming = scene.trimmingClipID.has_value();
    // The trim's edge and offset are compared only while a clip is being trimmed; left-over values
    // would otherwise force needless updates.
    if (key.pixelsPerSecond != scene.pixelsPerSecond || key.devicePixelRatio != devicePixelRatio
        || key.selectedClipID != scene.selectedClipID || key.draggingClipID != scene.draggingClipID
        || key.trimmingClipID != scene.trimmingClipID
        || (trimming && (key.trimmingLeftEdge != scene.trimmingLeftEdge || key.trimOffsetX != scene.trimOffsetX))
        || key.timeline.has_value() != (scene.project != nullptr) || !rowsLookAlike(key.tracks, scene.tracks))
        return false;
    // The test above made sure that the key has a timeline exactly when the scene has a project,
    // so the access is valid here.
    return scene.project == nullptr || key.timeline->clips == scene.project->timeline.clips;
}

std::optional<QRegion> TimelinePaintCache::changedArea(const Key& key, const TimelineScene& scene, double devicePixelRatio)
{
    // These affect the whole picture, so no smaller region would do.
    if (key.pixelsPerSecond != scene.pixelsPerSecond || key.devicePixelRatio != devicePixelRatio
        || key.timeline.has_value() != (scene.project != nullptr) || !rowsLookAlike(key.tracks, scene.tracks))
        return std::nullopt;
    const TimelineScene before = sceneShown(key);
    const std::span<const Clip> was = key.timeline ? std::span<const Clip>(key.timeline->clips) : std::span<const Clip>();
    const std::span<const Clip> is = scene.clips();

    const std::optional<std::map<Uuid, const Clip*>> wasById = clipsById(was);
    const std::optional<std::map<Uuid, const Clip*>> isById = clipsById(is);
    // Clips kept in another order would change places where their bars overlap.
    if (!wasById || !isById || idsAlsoIn(was, *isById) != idsAlsoIn(is, *wasById))
        return std::nullopt;

    QRegion changed;
    // Rounds outwards to whole pixels, so that fractional edges are covered too.
    const auto add = [&](const QRectF& area) { changed += area.toAlignedRect(); };
    // Marks the places that clips have left or where they looked different; the next loop marks
    // where they are now. A moved clip is added by both, once at its old place and once at its new
    // one.
    for (const Clip& clip : was) {
        const auto now = isById->find(clip.id);
        if (now == isById->end() || !drawnAlike(clip, before, *now->second, scene))
            add(clipElementArea(before, clip));
    }
    for (const Clip& clip : is) {
        const auto then = wasById->find(clip.id);
        if (then == wasById->end() || !drawnAlike(*then->second, before, clip, scene))
            add(clipElementArea(scene, clip));
    }
    // A clip moved over or off another veils or unveils that one where it covers it.
    const std::vector<ClipBarPlace> wasCovered =
        key.timeline ? TimelineScene::coveredStretches(*key.timeline, key.tracks, key.pixelsPerSecond) : std::vector<ClipBarPlace>{};
    const std::vector<ClipBarPlace> isCovered = scene.coveredStretches();
    const auto coveredAlike = [](const ClipBarPlace& a, const ClipBarPlace& b) { return a.clipID == b.clipID && a.rect == b.rect; };
    // Run both ways to find the stretches present on one side only. One that merely grew counts as
    // different, and both its old and new rectangles are added.
    for (const auto& [these, those] : {std::pair{&wasCovered, &isCovered}, std::pair{&isCovered, &wasCovered}})
        for (const ClipBarPlace& stretch : *these)
            if (std::none_of(those->begin(), those->end(), [&](const ClipBarPlace& other) { return coveredAlike(stretch, other); }))
                add(stretch.rect);
    // While a clip is lifted the markers are drawn over it, not here.
    if (key.draggingClipID.has_value() != scene.draggingClipID.has_value()) {
        // The old and new marker places are both added, because the clips may have changed in the
        // same step as the lift or drop.
        for (const KeyframeMarker& marker : keyframeMarkers(was, key.tracks, key.pixelsPerSecond))
            add(keyframeMarkerRect(marker).adjusted(-2, -2, 2, 2));
        for (const KeyframeMarker& marker : scene.markers())
            add(keyframeMarkerRect(marker).adjusted(-2, -2, 2, 2));
    }
    // The rows reach to the content's right edge, which follows the last clip's end.
    const double wasWidth = contentWidth(key.timeline ? key.timeline->duration().seconds : 10, key.pixelsPerSecond);
    if (wasWidth != scene.width()) {
        // Starts 16 pixels before the nearer right edge and ends 16 past the farther one: going
        // from 840 to 1000 repaints x 824 to 1016.
        const double from = std::min(wasWidth, scene.width()) - 16;
        add(QRectF(from, 0, std::max(wasWidth, scene.width()) + 16 - from, scene.height()));
    }
    return changed;
}

void TimelinePaintCache::paint(QPainter& painter, const TimelineScene& scene, const QRect& exposed, const QRect& visible)
{
    const double ratio = paintCacheRatioOf(painter);
    // An image that does not hold all of the exposed part cannot be copied from, whatever the key
    // says.
    if (!key_ || !area_.contains(exposed)) {
        rebuild(scene, exposed, visible, ratio);
    } else if (!stale_.isEmpty() || !shows(*key_, scene, ratio)) {
        // Also reached when only media changed; the key still matches then, and the stale region
        // alone is repainted.
        if (const std::optional<QRegion> changed = changedArea(*key_, scene, ratio)) {
            const QRegion part = *changed + stale_;
            repaint(scene, part, ratio);
            // Set only after changedArea() has read the old key, and in step with the pixels just
            // painted.
            key_ = keyOf(scene, ratio);
            stale_ = QRegion();
            // The region can be empty although the key differed, as when the selection changes to
            // an id that no clip has; that is not counted as an update.
            if (!part.isEmpty()) {
                lastRepainted_ = part;
                ++rebuilds_;
            }
        } else {
            rebuild(scene, exposed, visible, ratio);
        }
    }
    const QRect inImage = exposed.translated(-area_.topLeft());
    // The source rectangle is in image pixels, the target in content pixels. At ratio 2 with the
    // area starting at x 400, an exposed x of 500 and width of 100 read from x 200, width 200.
    const QRectF source(inImage.x() * ratio, inImage.y() * ratio, inImage.width() * ratio, inImage.height() * ratio);
    painter.drawImage(QRectF(exposed), image_, source);
    paintMovingLayers(painter, scene, QRectF(exposed));
}

void TimelinePaintCache::repaint(const TimelineScene& scene, const QRegion& part, double ratio)
{
    QPainter painter(&image_);
    // The image carries its pixel ratio, so after this shift the painter takes plain content
    // coordinates.
    painter.translate(-area_.topLeft());
    for (const QRect& rect : part.intersected(area_)) {
        // Whole pixels of the image, so that nothing at the edges is blended twice.
        const QRectF inImage(rect.translated(-area_.topLeft()));
        // At ratio 1.5 a strip from 1 to 2 covers image pixels 1.5 to 3. It is widened to 1 to 3,
        // and the clip below becomes 0.67 to 2 in content units.
        const QRect pixels = QRectF(inImage.topLeft() * ratio, inImage.size() * ratio).toAlignedRect();
        const QRectF clip = QRectF(QPointF(pixels.topLeft()) / ratio, QSizeF(pixels.size()) / ratio).translated(area_.topLeft());
        painter.setClipRect(clip);
        // Source mode replaces the old pixels; with the usual blending a transparent fill would
        // change nothing and the new layers would land on top of the old ones.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(clip, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        paintStillLayers(painter, scene, clip);
    }
}

void TimelinePaintCache::rebuild(const TimelineScene& scene, const QRect& exposed, const QRect& visible, double ratio)
{
    const QRect content(0, 0, static_cast<int>(std::ceil(scene.width())), static_cast<int>(std::ceil(scene.height())));
    const QRect view = visible.isEmpty() ? exposed : visible;
    const int marginX = view.width() / 2;
    const int marginY = view.height() / 2;
    // The margin stops at the content's edges, but the exposed part is added last so that it is
    // covered even outside them. An 800 by 200 view at the origin of 3000 by 220 content gives an
    // area of 1200 by 220.
    area_ = view.adjusted(-marginX, -marginY, marginX, marginY).intersected(content).united(exposed);

    // Rounded up so that a fractional ratio loses no edge pixels: 333 wide at 1.5 needs 500.
    image_ = QImage(QSize(static_cast<int>(std::ceil(area_.width() * ratio)), static_cast<int>(std::ceil(area_.height() * ratio))),
                    QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter opens, so that it scales content units to image pixels.
    image_.setDevicePixelRatio(ratio);
    image_.fill(Qt::transparent);
    QPainter painter(&image_);
    painter.translate(-area_.topLeft());
    paintStillLayers(painter, scene, QRectF(area_));
    painter.end();

    key_ = keyOf(scene, ratio);
    // Everything was just painted with the current media, so no bar is waiting any more.
    stale_ = QRegion();
    lastRepainted_ = area_;
    ++rebuilds_;
    ++wholeRebuilds_;
}

void TimelinePaintCache::clipMediaChanged(const Uuid& clipID)
{
    // Without an image or clips in it there is nothing to mark; a later paint draws the clip with
    // its new media anyway.
    if (!key_ || !key_->timeline)
        return;
    const std::vector<Clip>& clips = key_->timeline->clips;
    const auto clip = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == clipID; });
    if (clip == clips.end())
        return;
    // Uses the place where the image shows the clip. If the clip has moved since, changedArea()
    // adds its new place at the next paint.
    stale_ += clipElementArea(sceneShown(*key_), *clip).toAlignedRect();
}

void TimelinePaintCache::clear()
{
    // The missing key is what makes the next paint rebuild; the counters and the last repainted
    // region are kept.
    key_.reset();
    image_ = QImage();
    area_ = QRect();
    stale_ = QRegion();
}
