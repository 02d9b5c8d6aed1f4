/*
 * Turns pointer positions and travels into times, rows, heights and zoom values, and returns them
 * without changing the project. Positions are measured against the row tops from TimelineGeometry,
 * and clip edges are snapped by ClipEdits. Only TrackResize keeps state between calls: move()
 * serves each step of a drag, and end() must close it before the same row can start from a new
 * height.
 */
#include "UI/Timeline/TimelineEdits.h"

#include "UI/Timeline/TimelineGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TimelineEdits {

double scrubTime(const Timeline* timeline, double x, double pixelsPerSecond, bool shiftPressed)
{
    const double upper = timeline != nullptr ? timeline->duration().seconds : std::numeric_limits<double>::max();
    double t = TimelineGeometry::timeForX(x, pixelsPerSecond);
    if (upper < t)
        t = upper;
    // Negated so that NaN, which passes the upper test unchanged, also becomes 0.
    if (!(t >= 0))
        t = 0;
    if (shiftPressed) {
        if (const std::optional<double> snapped = timeline != nullptr ? ClipEdits::snappedToClipBoundary(*timeline, t) : std::nullopt)
            return *snapped;
    }
    return t;
}

std::size_t trackIndexAtY(std::span<const Timeline::Track> tracks, double y)
{
    if (tracks.empty())
        return 0;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const double bottom = TimelineGeometry::trackY(tracks, i) + tracks[i].height;
        if (y < bottom)
            return i;   // in the row, or above the first one
        if (i + 1 < tracks.size()) {
            // With two rows 64 high, the first ends at 67 and the next starts at 73, so y 69 gives
            // row 0 and y 70 row 1.
            const double nextTop = TimelineGeometry::trackY(tracks, i + 1);
            if (y < nextTop)
                return y < (bottom + nextTop) / 2 ? i : i + 1;
        }
    }
    return tracks.size() - 1;
}

ClipEdits::ClipPlacement placementAfterDrag(const Timeline& timeline, std::span<const Timeline::Track> tracks,
                                            const Clip& clip, double dx, double dy, double pixelsPerSecond)
{
    // Without enough vertical travel the stored index is passed on as it is, even when it lies
    // outside the rows.
    std::int64_t row = clip.trackIndex;
    if (std::abs(dy) > 30 && !tracks.empty()) {
        const std::size_t shown = TimelineGeometry::clipRow(clip.trackIndex, tracks.size());
        const double probe = TimelineGeometry::trackY(tracks, shown) + tracks[shown].height / 2 + dy;
        row = static_cast<std::int64_t>(trackIndexAtY(tracks, probe));
    }
    return ClipEdits::snappedPlacement(timeline, clip, clip.timelineStart.seconds + dx / pixelsPerSecond, row);
}

QString trimTooltip(double trimOffsetX, double pixelsPerSecond)
{
    const double delta = trimOffsetX / pixelsPerSecond;
    return (delta >= 0 ? QStringLiteral("+") : QString()) + QString::number(delta, 'f', 1) + QLatin1Char('s');
}

double zoomed(double pixelsPerSecond, double factor)
{
    double p = pixelsPerSecond * factor;
    // Negated so that a NaN product gives the maximum instead of passing through.
    if (!(p < TimelineMetrics::maxPixelsPerSecond))
        p = TimelineMetrics::maxPixelsPerSecond;
    if (p < TimelineMetrics::minPixelsPerSecond)
        p = TimelineMetrics::minPixelsPerSecond;
    return p;
}

std::optional<double> TrackResize::move(const Project& project, std::size_t index, double translation)
{
    if (index >= project.timeline.tracks.size())
        return std::nullopt;
    // The translation counts from the start of the drag, so the height is read once: from 64,
    // travels of 20 and then 30 give 84 and 94. Reading it at each move would add up the earlier
    // steps.
    if (trackIndex_ != index) {
        trackIndex_ = index;
        initialHeight_ = project.timeline.tracks[index].height;
    }
    return std::clamp(initialHeight_ + translation, TimelineMetrics::minTrackHeight, TimelineMetrics::maxTrackHeight);
}

bool TrackResize::end()
{
    const bool wasUnderWay = trackIndex_.has_value();
    trackIndex_.reset();
    initialHeight_ = 0;
    return wasUnderWay;
}

} // namespace TimelineEdits
