#include "Document/EntryTransition.h"

#include "Document/TrackFlags.h"

#include <cmath>
#include <limits>

namespace {

// A clip's end computed from its source range meets the next start within this.
constexpr double kAdjacent = 1e-3;
// A clip starting this near 0 is the first: the Transition tab says its transition is ignored.
constexpr double kTimelineStart = 0.0001;

double startKey(const Clip& clip)
{
    const double s = clip.timelineStart.seconds;
    return std::isnan(s) ? std::numeric_limits<double>::infinity() : s;
}

} // namespace

std::optional<EntryTransition> entryTransition(const Timeline& timeline, const Clip& incoming)
{
    if (!incoming.transitionIn || incoming.isAudioOnly() || isOnHiddenTrack(timeline, incoming))
        return std::nullopt;
    const Transition& transition = *incoming.transitionIn;
    if (transition.kind == TransitionKind::none || !(transition.duration.seconds > 0)
        || !(incoming.timelineStart.seconds > kTimelineStart))
        return std::nullopt;
    // The clip right before it in a stable sort by start: a later start, or an equal one
    // stored earlier.
    const Clip* before = nullptr;
    bool passedIncoming = false;
    for (const Clip& clip : timeline.clips) {
        if (clip.id == incoming.id) {
            passedIncoming = true;
            continue;
        }
        if (clip.isAudioOnly())
            continue;
        const bool earlier = startKey(clip) < startKey(incoming) || (startKey(clip) == startKey(incoming) && !passedIncoming);
        if (earlier && (before == nullptr || startKey(clip) >= startKey(*before)))
            before = &clip;
    }
    if (before == nullptr)
        return std::nullopt;
    const double end = before->timelineStart.seconds + before->timelineDuration().seconds;
    if (!(std::abs(end - incoming.timelineStart.seconds) < kAdjacent))
        return std::nullopt;
    return EntryTransition{transition, before->id};
}
