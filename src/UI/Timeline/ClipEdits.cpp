/*
 * Computes where a dragged or trimmed clip ends up and writes it to the project, keeping no state
 * between calls. A move is worked out by placementAfterDrag and written by placeClip. A trim calls
 * applyTrimPreview as often as the pointer moves, each time from the same snapshot; ripple then
 * compares that snapshot with the live project and shifts the later clips. Ripple belongs after
 * the last preview and should run once, since a second run can shift the clips again.
 */
#include "UI/Timeline/ClipEdits.h"

#include "UI/Timeline/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace ClipEdits {

namespace {

// The pointer leads into the timeline's own list, so it must not be kept across adding or removing
// clips. Null when no clip has the id.
Clip* firstClip(Timeline& timeline, const Uuid& id)
{
    const auto found = std::find_if(timeline.clips.begin(), timeline.clips.end(), [&id](const Clip& clip) { return clip.id == id; });
    return found != timeline.clips.end() ? &*found : nullptr;
}

double clipEnd(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

} // namespace

std::optional<double> snappedToClipBoundary(const Timeline& timeline, double t, const Uuid& excludingClipID)
{
    // Starts as the tolerance and shrinks with each nearer edge, so one comparison checks both.
    // For t = 5, an edge at 5.15 is taken first and then replaced by one at 4.9.
    double best = TimelineMetrics::snapToleranceSeconds;
    std::optional<double> found;
    for (const Clip& clip : timeline.clips) {
        if (clip.id == excludingClipID)
            continue;
        for (const double edge : {clip.timelineStart.seconds, clipEnd(clip)}) {
            if (std::abs(edge - t) < best) {
                best = std::abs(edge - t);
                found = edge;
            }
        }
    }
    return found;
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
            const double nextTop = TimelineGeometry::trackY(tracks, i + 1);
            // With rows at 0 to 60 and 70 to 130 the middle of the gap is 65: y 64 gives the upper
            // row, y 65 the lower.
            if (y < nextTop)
                return y < (bottom + nextTop) / 2 ? i : i + 1;
        }
    }
    return tracks.size() - 1;
}

ClipPlacement placementAfterDrag(const Timeline& timeline, std::span<const Timeline::Track> tracks, const Clip& clip,
                                 double dx, double dy, double pixelsPerSecond)
{
    double start = std::max(0.0, clip.timelineStart.seconds + dx / pixelsPerSecond);
    // The search reaches 0.2 s, but a drag snaps only below 0.1 s: an edge 0.15 s away is found
    // and then ignored.
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, start, clip.id); edge && std::abs(*edge - start) < 0.1)
        start = *edge;
    const double duration = clip.timelineDuration().seconds;
    const double end = start + duration;
    // Starts from the start as already snapped and may override it. A 2 s clip at 3.05 s, with
    // edges at 3.0 and 5.08, first moves to 3.0; its end at 5.0 then pulls the start to 3.08.
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, end, clip.id); edge && std::abs(*edge - end) < 0.1)
        start = std::max(0.0, *edge - duration);

    std::int64_t row = clip.trackIndex;
    if (std::abs(dy) > 30 && !tracks.empty()) {
        const std::size_t shown = TimelineGeometry::clipRow(clip.trackIndex, tracks.size());
        const double probe = TimelineGeometry::trackY(tracks, shown) + tracks[shown].height / 2 + dy;
        row = static_cast<std::int64_t>(trackIndexAtY(tracks, probe));
    }
    return {start, row};
}

void placeClip(Timeline& timeline, const Uuid& clipID, const ClipPlacement& placement)
{
    if (Clip* clip = firstClip(timeline, clipID)) {
        clip->timelineStart = ProjectTime{std::max(0.0, placement.timelineStart)};
        clip->trackIndex = placement.trackIndex;
    }
}

void applyTrimPreview(Project& live, const Project& snapshot, const Uuid& clipID, bool isLeft, double deltaSeconds)
{
    const auto original = std::find_if(snapshot.timeline.clips.begin(), snapshot.timeline.clips.end(),
                                       [&clipID](const Clip& clip) { return clip.id == clipID; });
    Clip* trimmed = firstClip(live.timeline, clipID);
    if (original == snapshot.timeline.clips.end() || trimmed == nullptr)
        return;
    const Clip& orig = *original;
    // The travel in source seconds, so that the dragged edge stays under the pointer.
    const double d = orig.speed * deltaSeconds;
    if (isLeft) {
        // At speed 2, dragging the start edge 1.5 s to the right moves the in point by 3 s of
        // source. The timeline start below follows the in point's limited travel, here 3 / 2 = 1.5
        // s, and not the pointer, so it stops when the in point does.
        const double newIn = std::min(orig.sourceOut.seconds - 0.1, std::max(0.0, orig.sourceIn.seconds + d));
        trimmed->sourceIn = ProjectTime{newIn};
        trimmed->timelineStart =
            ProjectTime{orig.timelineStart.seconds + (newIn - orig.sourceIn.seconds) / (orig.speed > 0 ? orig.speed : 1)};
    } else {
        double newOut = orig.sourceOut.seconds + d;
        // Written as a negated test so that a NaN also ends at the shortest length.
        if (!(newOut > orig.sourceIn.seconds + 0.1))
            newOut = orig.sourceIn.seconds + 0.1;
        trimmed->sourceOut = ProjectTime{newOut};
    }
}

bool ripple(Project& live, const Project& before, const Uuid& clipID)
{
    const auto old = std::find_if(before.timeline.clips.begin(), before.timeline.clips.end(),
                                  [&clipID](const Clip& clip) { return clip.id == clipID; });
    const Clip* now = firstClip(live.timeline, clipID);
    if (old == before.timeline.clips.end() || now == nullptr)
        return false;
    const double oldEnd = clipEnd(*old);
    const double delta = clipEnd(*now) - oldEnd;
    if (!(std::abs(delta) > 0.001))
        return false;
    bool moved = false;
    for (Clip& clip : live.timeline.clips) {
        // Clips that start before the old end stay put, even if they overlap the trimmed one. When
        // the end goes from 10 s to 8 s, a clip at 12 s moves to 10 s.
        if (clip.id == clipID || !(clip.timelineStart.seconds >= oldEnd - 0.001))
            continue;
        clip.timelineStart = ProjectTime{std::max(0.0, clip.timelineStart.seconds + delta)};
        moved = true;
    }
    return moved;
}

QString trimTooltip(double trimOffsetX, double pixelsPerSecond)
{
    const double delta = trimOffsetX / pixelsPerSecond;
    // Only the plus sign is added by hand; QString::number writes the minus itself.
    return (delta >= 0 ? QStringLiteral("+") : QString()) + QString::number(delta, 'f', 1) + QLatin1Char('s');
}

} // namespace ClipEdits
