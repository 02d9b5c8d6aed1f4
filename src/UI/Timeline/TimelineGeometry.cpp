/*
 * Computes where rows, clip bars, markers, ruler ticks and the playhead lie, and which of them a
 * point hits. Vertical places build on trackY, with clipRow first bringing a clip's stored index
 * into range, so bars and markers of one clip agree on its row. Horizontal places are seconds
 * times the zoom. hitTest takes markers and bars already laid out, so the caller must build them
 * with the same rows and zoom as the picture on screen. Nothing here keeps state.
 */
#include "UI/Timeline/TimelineGeometry.h"

#include "Document/Project.h"
#include "Document/TimeMap.h"

#include <algorithm>
#include <cmath>

namespace TimelineGeometry {

using namespace TimelineMetrics;

std::vector<Timeline::Track> displayedTracks(const Project* project)
{
    if (project == nullptr || project->timeline.tracks.empty())
        return Timeline::defaultTracks();
    return project->timeline.tracks;
}

double contentWidth(double durationSeconds, double pixelsPerSecond)
{
    // At 80 pixels per second a 4-second project counts as 10 seconds and gives 840; at 16 the sum
    // is only 200, so 800 applies.
    return std::max(std::max(durationSeconds, 10.0) * pixelsPerSecond + 40, 800.0);
}

double contentHeight(std::span<const Timeline::Track> tracks)
{
    double height = trackGap;
    for (const Timeline::Track& track : tracks)
        height += track.height + trackGap;
    return std::max(height, minContentHeight);
}

double trackY(std::span<const Timeline::Track> tracks, std::size_t index)
{
    // Half a gap lies above the first row and a whole one between rows: heights of 64 put the tops
    // at 3, 73 and 143.
    double y = trackGap / 2;
    for (std::size_t j = 0; j < std::min(index, tracks.size()); ++j)
        y += trackGap + tracks[j].height;
    return y;
}

std::size_t clipRow(std::int64_t trackIndex, std::size_t trackCount)
{
    // Signed, so that a count of 0 gives -1 here and not a huge number; the inner max then keeps
    // the clamp's upper bound from falling below its lower one.
    const std::int64_t last = static_cast<std::int64_t>(trackCount) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(trackIndex, 0, std::max<std::int64_t>(last, 0)));
}

std::vector<RulerTick> rulerTicks(double width, double pixelsPerSecond, double scrollX)
{
    std::vector<RulerTick> ticks;
    // The negated tests also turn away NaN, and a zoom of 0 must not reach the divisions below.
    if (!(pixelsPerSecond > 0) || !(width >= 0))
        return ticks;
    // With width 200, zoom 80 and scroll 100, the ticks run from second 1 at x -20 to second 4 at
    // x 220, so the partly visible seconds at both edges are included.
    const int first = static_cast<int>(std::floor(std::max(scrollX, 0.0) / pixelsPerSecond));
    const int last = static_cast<int>(std::ceil((std::max(scrollX, 0.0) + width) / pixelsPerSecond));
    for (int second = first; second <= last; ++second) {
        const bool major = second % 5 == 0;
        ticks.push_back({second, second * pixelsPerSecond - scrollX, major,
                         major ? QStringLiteral("%1s").arg(second) : QString()});
    }
    return ticks;
}

QString formatSeconds(double seconds)
{
    const double clamped = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
    // Far beyond any project's length; keeps the conversion defined.
    const auto whole = static_cast<long long>(std::min(std::trunc(clamped), 1e15));
    // The seconds are padded to two digits and fractions are dropped: 65.9 reads "1:05".
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QRectF playheadHandleRect(double x)
{
    // The box spans y -12 to 2, so most of the handle stands above the top of the content.
    return {x - playheadHandleSize / 2, 2 - playheadHandleSize, playheadHandleSize, playheadHandleSize};
}

QPolygonF playheadHandleOutline(double x)
{
    const QRectF box = playheadHandleRect(x);
    const double w = box.width();
    const double h = box.height();
    // Laid out from the box's own corner and moved into place below; the first point is repeated
    // at the end to close the shape.
    QPolygonF outline({QPointF(w / 2, 0), QPointF(w, 0.4 * h), QPointF(w, 0.78 * h), QPointF(w / 2, h),
                       QPointF(0, 0.78 * h), QPointF(0, 0.4 * h), QPointF(w / 2, 0)});
    outline.translate(box.topLeft());
    return outline;
}

// Reaches 2 pixels to either side of x, where the drawn line reaches only 0.75, which makes the
// line easier to grab.
QRectF playheadGrabStrip(double x, double contentHeight) { return {x - 2, 0, 4, contentHeight}; }

QRectF playheadLine(double x, double contentHeight) { return {x - 0.75, 0, 1.5, contentHeight}; }

QRectF clipBarRect(const Clip& clip, std::span<const Timeline::Track> tracks, double pixelsPerSecond)
{
    const std::size_t row = clipRow(clip.trackIndex, tracks.size());
    // Half a second at zoom 80 would be 40 pixels and becomes 60, so the right edge of a short
    // clip's bar can lie later than the clip's end time.
    const double width = std::max(clip.timelineDuration().seconds * pixelsPerSecond, minClipWidth);
    // Reads the row directly, so the list of tracks must not be empty.
    return {clip.timelineStart.seconds * pixelsPerSecond, trackY(tracks, row), width, tracks[row].height};
}

QRectF trimHandleRect(const QRectF& bar, bool isLeft)
{
    return {isLeft ? bar.left() : bar.right() - trimHandleWidth, bar.top(), trimHandleWidth, bar.height()};
}

std::vector<KeyframeMarker> keyframeMarkers(std::span<const Clip> clips, std::span<const Timeline::Track> tracks,
                                            double pixelsPerSecond)
{
    std::vector<KeyframeMarker> markers;
    for (const Clip& clip : clips) {
        if (clip.zoomTrack.isEmpty())
            continue;
        const double rowY = trackY(tracks, clipRow(clip.trackIndex, tracks.size()));
        for (const Keyframe<NormalizedRect>& key : clip.zoomTrack.keyframes()) {
            // Where the clip shows that moment of its recording, through its speed and ramp.
            const double at = clip.timelineStart.seconds + clipSeconds(clip, key.time.seconds);
            // The marker keeps the key's source time beside its place, because speed and ramp make
            // the two differ.
            markers.push_back({QPointF(at * pixelsPerSecond, rowY - 6), key.value == NormalizedRect::unit, key.time.seconds});
        }
    }
    return markers;
}

QRectF keyframeMarkerRect(const KeyframeMarker& marker)
{
    const double half = keyframeMarkerSize / 2;
    return {marker.centre.x() - half, marker.centre.y() - half, keyframeMarkerSize, keyframeMarkerSize};
}

TimelineHit hitTest(QPointF point, double playheadX, double contentHeight, std::span<const KeyframeMarker> markers,
                    std::span<const ClipBarPlace> bars)
{
    // Tested first, so the playhead can be grabbed even where it crosses a marker or a clip.
    if (playheadGrabStrip(playheadX, contentHeight).contains(point) || playheadHandleRect(playheadX).contains(point))
        return {TimelineHit::Kind::playhead, std::nullopt, {}};
    for (const KeyframeMarker& marker : markers) {
        const QPointF offset = point - marker.centre;
        // Compares squared distances, 49 for the radius of 7, so the corners of the marker's
        // square do not count as hits.
        if (QPointF::dotProduct(offset, offset) <= (keyframeMarkerSize / 2) * (keyframeMarkerSize / 2))
            return {TimelineHit::Kind::keyframeMarker, std::nullopt, {}};
    }
    // Goes backwards because later bars lie on top; the first bar that contains the point decides.
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        if (!bar->rect.contains(point))
            continue;
        TimelineHit::ClipPart part = TimelineHit::ClipPart::body;
        if (trimHandleRect(bar->rect, true).contains(point))
            part = TimelineHit::ClipPart::startHandle;
        else if (trimHandleRect(bar->rect, false).contains(point))
            part = TimelineHit::ClipPart::endHandle;
        return {TimelineHit::Kind::clip, bar->clipID, part};
    }
    return {};
}

} // namespace TimelineGeometry
