#include "UI/Preview/PreviewClipChoice.h"

#include "Document/TimeMap.h"
#include "Document/Timeline.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <functional>
#include <vector>

namespace {

// Times closer than this are one time: a clip's end computed from its source range meets
// the next clip's start computed the same way.
constexpr double kSameTime = 1e-6;

double endOf(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

// The preferred clip of those `takes` accepts, in the order the header gives.
const Clip* preferred(const Timeline& timeline, const std::optional<Uuid>& selected, const std::function<bool(const Clip&)>& takes)
{
    const Clip* best = nullptr;
    const auto rank = [&](const Clip& clip) { return std::tuple(!(selected && clip.id == *selected), clip.trackIndex); };
    for (const Clip& clip : timeline.clips)
        if (takes(clip) && (best == nullptr || rank(clip) < rank(*best)))
            best = &clip;
    return best;
}

} // namespace

std::optional<Uuid> clipUnderPlayhead(const Timeline& timeline, double seconds, const std::optional<Uuid>& selected)
{
    const TimeMap map = timeMap(timeline);
    if (const TimeMapPiece* piece = map.pieceAt(seconds))
        return piece->clipID;
    for (const TimeMapPiece& piece : map.pieces)
        if (std::abs(piece.timelineEnd() - seconds) < kSameTime)
            return piece.clipID;
    // No picture here: the sound alone.
    const auto sound = [](const Clip& clip) { return clip.isAudioOnly(); };
    const Clip* running = preferred(timeline, selected, [&](const Clip& clip) {
        return sound(clip) && clip.timelineStart.seconds <= seconds && seconds < endOf(clip);
    });
    if (running == nullptr)
        running = preferred(timeline, selected, [&](const Clip& clip) {
            return sound(clip) && clip.timelineStart.seconds <= seconds && std::abs(endOf(clip) - seconds) < kSameTime;
        });
    return running != nullptr ? std::optional<Uuid>(running->id) : std::nullopt;
}

std::optional<FollowingClip> followingClip(const Timeline& timeline, const Clip& current)
{
    const double end = endOf(current);
    // Only clips with a picture play on: the export joins those, and lays the audio-only
    // ones under them.
    for (const TimeMapPiece& piece : timeMap(timeline).pieces)
        if (piece.clipID != current.id && piece.timelineEnd() > end + kSameTime)
            return FollowingClip{piece.clipID, std::max(end, piece.timelineStart)};
    return std::nullopt;
}
