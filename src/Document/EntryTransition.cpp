#include "Document/EntryTransition.h"

#include "Document/TimeMap.h"
#include "Document/TrackFlags.h"

#include <cmath>

namespace {

// A clip's end computed from its source range meets the next start within this.
constexpr double kAdjacent = 1e-3;
// A clip starting this near 0 is the first: the Transition tab says its transition is ignored.
constexpr double kTimelineStart = 0.0001;

} // namespace

std::optional<EntryTransition> entryTransition(const Timeline& timeline, const Clip& incoming)
{
    if (!incoming.transitionIn || incoming.isAudioOnly() || isOnHiddenTrack(timeline, incoming))
        return std::nullopt;
    const Transition& transition = *incoming.transitionIn;
    if (transition.kind == TransitionKind::none || !(transition.duration.seconds > 0)
        || !(incoming.timelineStart.seconds > kTimelineStart))
        return std::nullopt;
    // The piece that plays right before the clip's first one, when it ends where that begins.
    const TimeMap map = timeMap(timeline);
    for (std::size_t i = 1; i < map.pieces.size(); ++i) {
        const TimeMapPiece& piece = map.pieces[i];
        if (piece.clipID != incoming.id || !piece.startsClip)
            continue;
        const TimeMapPiece& before = map.pieces[i - 1];
        if (!(std::abs(before.timelineEnd() - piece.timelineStart) < kAdjacent))
            return std::nullopt;
        return EntryTransition{transition, before.clipID};
    }
    return std::nullopt;
}
