/*
 * Looks up the row switches that apply to a clip and compares two states of a project to find
 * edits that a locked row forbids. lockedTrackRefusal() pairs clips by id and walks those of the
 * earlier state, so clips that exist only in the later one are not checked.
 */
#include "Document/TrackFlags.h"

#include <map>

namespace {

// The parts of a clip that place it on the timeline.
bool samePlace(const Clip& a, const Clip& b)
{
    // NaN counts as equal to NaN here; with plain == a clip holding one would seem moved by any
    // edit.
    const auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    return same(a.timelineStart.seconds, b.timelineStart.seconds) && same(a.sourceIn.seconds, b.sourceIn.seconds)
           && same(a.sourceOut.seconds, b.sourceOut.seconds) && same(a.speed, b.speed) && a.trackIndex == b.trackIndex;
}

const Timeline::Track* lockedTrack(const Timeline& timeline, std::int64_t position)
{
    const Timeline::Track* track = timeline.track(position);
    return track != nullptr && track->locked ? track : nullptr;
}

std::string refusal(const Timeline::Track& track)
{
    return "The track \"" + track.name + "\" is locked. Unlock it to move, trim, split or delete its clips.";
}

} // namespace

bool isOnHiddenTrack(const Timeline& timeline, const Clip& clip)
{
    const Timeline::Track* track = timeline.track(clip.trackIndex);
    return track != nullptr && !track->visible;
}

std::optional<std::string> lockedTrackRefusal(const Project& before, const Project& after)
{
    const Timeline& was = before.timeline;
    const Timeline& now = after.timeline;
    std::map<Uuid, const Clip*> kept;
    // The first clip with an id wins, as in Timeline::clip(). The pointers refer to clips in
    // `after`, which outlives the map.
    for (const Clip& clip : now.clips)
        kept.try_emplace(clip.id, &clip);
    for (const Clip& clip : was.clips) {
        const auto found = kept.find(clip.id);
        const Clip* edited = found == kept.end() ? nullptr : found->second;
        // The row as it is now decides, so a row locked by this very change holds its clips.
        if (const Timeline::Track* track = lockedTrack(now, clip.trackIndex);
            track != nullptr && (edited == nullptr || !samePlace(clip, *edited)))
            return refusal(*track);
        // The clip's old row is not locked at this point, since a changed trackIndex would have
        // been refused above. Moving a clip from unlocked row 0 to locked row 2 is therefore
        // refused here, naming row 2.
        if (edited != nullptr && edited->trackIndex != clip.trackIndex)
            if (const Timeline::Track* target = lockedTrack(now, edited->trackIndex))
                return refusal(*target);
    }
    return std::nullopt;
}
