#include "Document/ClipEdits.h"

#include <algorithm>
#include <cmath>

namespace ClipEdits {

namespace {

Clip* firstClip(Timeline& timeline, const Uuid& id)
{
    const auto found = std::find_if(timeline.clips.begin(), timeline.clips.end(), [&id](const Clip& clip) { return clip.id == id; });
    return found != timeline.clips.end() ? &*found : nullptr;
}

} // namespace

double clipEnd(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

std::optional<double> snappedToClipBoundary(const Timeline& timeline, double t, const std::optional<Uuid>& excludingClipID)
{
    double best = snapToleranceSeconds;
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

ClipPlacement snappedPlacement(const Timeline& timeline, const Clip& clip, double start, std::int64_t trackIndex)
{
    start = std::max(0.0, start);
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, start, clip.id); edge && std::abs(*edge - start) < 0.1)
        start = *edge;
    const double duration = clip.timelineDuration().seconds;
    const double end = start + duration;
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, end, clip.id); edge && std::abs(*edge - end) < 0.1)
        start = std::max(0.0, *edge - duration);
    return {start, trackIndex};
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
        const double newIn = std::min(orig.sourceOut.seconds - 0.1, std::max(0.0, orig.sourceIn.seconds + d));
        trimmed->sourceIn = ProjectTime{newIn};
        trimmed->timelineStart =
            ProjectTime{orig.timelineStart.seconds + (newIn - orig.sourceIn.seconds) / (orig.speed > 0 ? orig.speed : 1)};
    } else {
        double newOut = orig.sourceOut.seconds + d;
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
        if (clip.id == clipID || !(clip.timelineStart.seconds >= oldEnd - 0.001))
            continue;
        clip.timelineStart = ProjectTime{std::max(0.0, clip.timelineStart.seconds + delta)};
        moved = true;
    }
    return moved;
}

bool rippleRow(Timeline& timeline, std::int64_t trackIndex, double oldEnd, double delta, const Uuid& except)
{
    if (!(std::abs(delta) > 0.001))
        return false;
    bool moved = false;
    for (Clip& clip : timeline.clips) {
        if (clip.id == except || clip.trackIndex != trackIndex || !(clip.timelineStart.seconds >= oldEnd - 0.001))
            continue;
        clip.timelineStart = ProjectTime{std::max(0.0, clip.timelineStart.seconds + delta)};
        moved = true;
    }
    return moved;
}

bool deleteClip(Timeline& timeline, const Uuid& clipID, bool rippleOn)
{
    const Clip* found = firstClip(timeline, clipID);
    if (found == nullptr)
        return false;
    const Clip removed = *found;
    std::erase_if(timeline.clips, [&clipID](const Clip& clip) { return clip.id == clipID; });
    if (rippleOn)
        (void)rippleRow(timeline, removed.trackIndex, clipEnd(removed), -removed.timelineDuration().seconds, clipID);
    return true;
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
    Clip* found = firstClip(timeline, clipID);
    if (found == nullptr)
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

} // namespace ClipEdits
