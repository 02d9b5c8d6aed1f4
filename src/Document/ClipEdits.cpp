/*
 * Edits the clip list of a timeline in place, finding clips by id and writing back new starts,
 * rows and in and out points. A drag goes through snappedPlacement, whose result placeClip then
 * applies; a trim goes through applyTrimPreview, after which ripple compares the live project with
 * the one from before. The list is not kept in time order, so code that needs an order sorts
 * pointers to the clips. Ends are computed from start and duration each time, so changing a clip's
 * speed or source range moves its end too.
 */
#include "Document/ClipEdits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ClipEdits {

namespace {

// The pointer leads into timeline.clips, so adding or erasing clips makes it invalid; callers
// finish with it first.
Clip* firstClip(Timeline& timeline, const Uuid& id)
{
    const auto found = std::find_if(timeline.clips.begin(), timeline.clips.end(), [&id](const Clip& clip) { return clip.id == id; });
    return found != timeline.clips.end() ? &*found : nullptr;
}

} // namespace

double clipEnd(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

std::optional<double> snappedToClipBoundary(const Timeline& timeline, double t, const std::optional<Uuid>& excludingClipID)
{
    // Starting at the tolerance makes one strict comparison do both jobs: an edge exactly 0.2 s
    // away is refused, and a later edge wins only by being nearer.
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
    // With 0.0 as the first argument, a NaN start also becomes 0.
    start = std::max(0.0, start);
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, start, clip.id); edge && std::abs(*edge - start) < 0.1)
        start = *edge;
    const double duration = clip.timelineDuration().seconds;
    const double end = start + duration;
    // Measured from the start as already snapped. A 3 s clip dragged to 4.95 with edges at 5 and
    // 8.06 first goes to 5, then its end at 8 is drawn to 8.06 and the start becomes 5.06.
    if (const std::optional<double> edge = snappedToClipBoundary(timeline, end, clip.id); edge && std::abs(*edge - end) < 0.1)
        start = std::max(0.0, *edge - duration);
    return {start, trackIndex};
}

namespace {

// Edges this close count as touching, not overlapping.
constexpr double kClipEditsTouching = 0.001;

// The start nearest to `start` at which `length` seconds fit between the row's clips,
// which are in time order; `later` picks the later of two as near.
double nearestFreeStart(const std::vector<Clip*>& row, double start, double length, bool later)
{
    std::optional<double> best;
    const auto consider = [&](double from, double to) {
        if (!(to - from >= length - kClipEditsTouching))
            return;
        // A gap may be up to 0.001 s too short and still pass, which would put the upper bound
        // below `from`; std::clamp requires the bounds in order, hence the max.
        const double candidate = std::clamp(start, from, std::max(from, to - length));
        const double distance = std::abs(candidate - start);
        // Distances within 1e-9 count as equal, so rounding does not decide a tie.
        if (!best || distance < std::abs(*best - start) - 1e-9 || (later && !(distance > std::abs(*best - start) + 1e-9)))
            best = candidate;
    };
    double free = 0;
    for (const Clip* clip : row) {
        consider(free, clip->timelineStart.seconds);
        // The furthest end so far, since a clip may end before an earlier one it overlaps.
        free = std::max(free, clipEnd(*clip));
    }
    consider(free, std::numeric_limits<double>::infinity());
    return best.value_or(free);
}

} // namespace

void placeClip(Timeline& timeline, const Uuid& clipID, const ClipPlacement& placement, bool rippleOn)
{
    Clip* moved = firstClip(timeline, clipID);
    if (moved == nullptr)
        return;
    double start = std::max(0.0, placement.timelineStart);
    const double length = std::max(0.0, moved->timelineDuration().seconds);
    // Pointers into timeline.clips, which hold because nothing is added or removed below.
    std::vector<Clip*> row;
    for (Clip& clip : timeline.clips)
        if (clip.id != clipID && clip.trackIndex == placement.trackIndex)
            row.push_back(&clip);
    std::stable_sort(row.begin(), row.end(),
                     [](const Clip* a, const Clip* b) { return a->timelineStart.seconds < b->timelineStart.seconds; });
    // The clip it was dropped onto: the first of the row it would cover.
    const auto onto = std::find_if(row.begin(), row.end(), [&](const Clip* clip) {
        return start < clipEnd(*clip) - kClipEditsTouching && clip->timelineStart.seconds < start + length - kClipEditsTouching;
    });
    if (onto != row.end()) {
        const Clip& target = **onto;
        // The dropped clip's start is compared with the target's middle: on a target at 4 to 8, a
        // drop at 5 goes before it and one at 6 after it.
        const bool after = start >= target.timelineStart.seconds + target.timelineDuration().seconds / 2;
        if (rippleOn) {
            // Going before, a clip that already starts ahead of the target keeps its start: 3 s
            // dropped at 3 onto a target at 4 stays at 3 and pushes the target to 6.
            start = after ? clipEnd(target) : std::min(start, target.timelineStart.seconds);
            // What comes from the target on (the target too when the clip goes before it)
            // moves along by as much as the clip needs, keeping its own spacing.
            std::vector<Clip*> pushed;
            for (Clip* clip : row)
                if (clip->timelineStart.seconds >= target.timelineStart.seconds - kClipEditsTouching && !(after && clip == &target))
                    pushed.push_back(clip);
            double first = std::numeric_limits<double>::infinity();
            for (const Clip* clip : pushed)
                first = std::min(first, clip->timelineStart.seconds);
            // Only the shortfall is pushed. A 3 s clip placed at 8 with the next clip at 9 needs 2
            // s more, so that one goes to 11. A wide enough gap gives zero or less, and with
            // nothing to push `first` is infinite; either way no clip moves.
            const double by = start + length - first;
            if (by > 0)
                for (Clip* clip : pushed)
                    clip->timelineStart = ProjectTime{clip->timelineStart.seconds + by};
        } else {
            start = nearestFreeStart(row, start, length, after);
        }
    }
    moved->timelineStart = ProjectTime{std::max(0.0, start)};
    moved->trackIndex = placement.trackIndex;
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
        // The start below follows this limited value, not the raw travel. At speed 2 with the in
        // point at 1, dragging 1 s left asks for -1 and gets 0, so the start moves back by only
        // 0.5 s.
        const double newIn = std::min(orig.sourceOut.seconds - 0.1, std::max(0.0, orig.sourceIn.seconds + d));
        trimmed->sourceIn = ProjectTime{newIn};
        trimmed->timelineStart =
            ProjectTime{orig.timelineStart.seconds + (newIn - orig.sourceIn.seconds) / (orig.speed > 0 ? orig.speed : 1)};
    } else {
        double newOut = orig.sourceOut.seconds + d;
        // Written as a negation so that a NaN out point also falls back to the minimum.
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
    // Taken between two states, so the trim must already be in `live`. An end going from 8 to 6.5
    // gives -1.5, and a clip starting at 8 follows to 6.5.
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
    // A copy, because the erase below invalidates `found` while the ripple still needs the old
    // row, end and length.
    const Clip removed = *found;
    std::erase_if(timeline.clips, [&clipID](const Clip& clip) { return clip.id == clipID; });
    // Removing a clip at 4 to 7 passes 7 and -3, so a clip at 9 goes to 6 and keeps its 2 s gap.
    if (rippleOn)
        (void)rippleRow(timeline, removed.trackIndex, clipEnd(removed), -removed.timelineDuration().seconds, clipID);
    return true;
}

// A clip of 0.1 s or less never qualifies, as no time lies that far inside both ends.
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
    // With the in point at 2, a start of 10 and speed 2, a cut at 13 falls at source time 8. The
    // time is not checked against the clip here, so t should come from within it.
    const double cut = found->sourceIn.seconds + (t - found->timelineStart.seconds) * found->speed;
    // Copied before the out point changes, so the second part keeps the original one.
    Clip second = *found;
    second.id = secondID;
    second.name = found->name + " (2)";
    second.sourceIn = ProjectTime{cut};
    second.timelineStart = ProjectTime{t};
    found->sourceOut = ProjectTime{cut};
    // Last, because growing the list may move the clips and leave `found` dangling.
    timeline.clips.push_back(std::move(second));
}

bool toggleTrackFlag(Project& project, std::size_t index, TrackFlag flag)
{
    // The index is unsigned, so a negative row converted to it becomes huge and is refused here.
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
