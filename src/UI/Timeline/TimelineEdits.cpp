#include "UI/Timeline/TimelineEdits.h"

#include "UI/Timeline/TimelineGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TimelineEdits {

namespace {

double clipEnd(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

} // namespace

double scrubTime(const Timeline* timeline, double x, double pixelsPerSecond, bool shiftPressed)
{
    const double upper = timeline != nullptr ? timeline->duration().seconds : std::numeric_limits<double>::max();
    double t = TimelineGeometry::timeForX(x, pixelsPerSecond);
    if (upper < t)
        t = upper;
    if (!(t >= 0))
        t = 0;
    if (shiftPressed) {
        if (const std::optional<double> snapped = snappedToClipBoundary(timeline, t))
            return *snapped;
    }
    return t;
}

std::optional<double> snappedToClipBoundary(const Timeline* timeline, double t)
{
    if (timeline == nullptr)
        return std::nullopt;
    double best = TimelineMetrics::snapToleranceSeconds;
    std::optional<double> found;
    for (const Clip& clip : timeline->clips) {
        for (const double candidate : {clip.timelineStart.seconds, clipEnd(clip)}) {
            if (std::abs(candidate - t) < best) {
                best = std::abs(candidate - t);
                found = candidate;
            }
        }
    }
    return found;
}

const Clip* clipToSplit(const Timeline& timeline, double t)
{
    const auto found = std::find_if(timeline.clips.begin(), timeline.clips.end(), [t](const Clip& clip) {
        return clip.timelineStart.seconds + 0.05 < t && t < clipEnd(clip) - 0.05;
    });
    return found != timeline.clips.end() ? &*found : nullptr;
}

void splitClip(Timeline& timeline, const Uuid& clipID, double t, const Uuid& secondID)
{
    const auto found = std::find_if(timeline.clips.begin(), timeline.clips.end(),
                                    [&clipID](const Clip& clip) { return clip.id == clipID; });
    if (found == timeline.clips.end())
        return;
    const double cut = found->sourceIn.seconds + (t - found->timelineStart.seconds) * found->speed;
    Clip second = *found;
    second.id = secondID;
    second.name = found->name + " (2)";
    second.sourceIn = ProjectTime{cut};
    second.timelineStart = ProjectTime{t};
    found->sourceOut = ProjectTime{cut};
    timeline.clips.push_back(std::move(second));
}

double zoomed(double pixelsPerSecond, double factor)
{
    double p = pixelsPerSecond * factor;
    if (!(p < TimelineMetrics::maxPixelsPerSecond))
        p = TimelineMetrics::maxPixelsPerSecond;
    if (p < TimelineMetrics::minPixelsPerSecond)
        p = TimelineMetrics::minPixelsPerSecond;
    return p;
}

bool toggleTrackFlag(Project& project, std::size_t index, TrackFlag flag)
{
    if (index >= project.timeline.tracks.size())
        return false;
    Timeline::Track& track = project.timeline.tracks[index];
    switch (flag) {
    case TrackFlag::muted: track.muted = !track.muted; break;
    case TrackFlag::locked: track.locked = !track.locked; break;
    case TrackFlag::visible: track.visible = !track.visible; break;
    }
    return true;
}

std::optional<double> TrackResize::move(const Project& project, std::size_t index, double translation)
{
    if (index >= project.timeline.tracks.size())
        return std::nullopt;
    if (trackIndex_ != index) {
        trackIndex_ = index;
        initialHeight_ = project.timeline.tracks[index].height;
        snapshot_ = project;
    }
    return std::clamp(initialHeight_ + translation, TimelineMetrics::minTrackHeight, TimelineMetrics::maxTrackHeight);
}

std::optional<Project> TrackResize::end()
{
    std::optional<Project> before = std::move(snapshot_);
    trackIndex_.reset();
    initialHeight_ = 0;
    snapshot_.reset();
    return before;
}

} // namespace TimelineEdits
