#include "Playback/ClipOnTimeline.h"

#include "Document/EntryTransition.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
#include "Document/TrackFlags.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

// Times closer than this are one time: a clip's end computed from its source range meets
// the next clip's start computed the same way.
constexpr double kSameTime = 1e-6;

double endOf(const Clip& clip) { return clip.timelineStart.seconds + clip.timelineDuration().seconds; }

std::optional<FollowingClip> followingPiece(const TimeMap& map, const Clip& current)
{
    const double end = endOf(current);
    // Only clips with a picture play on: the export joins those, and lays the audio-only
    // ones under them.
    for (const TimeMapPiece& piece : map.pieces)
        if (piece.clipID != current.id && piece.timelineEnd() > end + kSameTime)
            return FollowingClip{piece.clipID, std::max(end, piece.timelineStart)};
    return std::nullopt;
}

// The entry transition of `incoming`, with the piece it mixes from.
std::optional<ClipOnTimeline::Entry> entryOf(const Timeline& timeline, const TimeMap& map, const Clip& incoming)
{
    const std::optional<EntryTransition> entry = entryTransition(timeline, incoming);
    if (!entry)
        return std::nullopt;
    for (std::size_t i = 1; i < map.pieces.size(); ++i) {
        const TimeMapPiece& piece = map.pieces[i];
        if (piece.clipID != incoming.id || !piece.startsClip)
            continue;
        const TimeMapPiece& before = map.pieces[i - 1];
        if (before.clipID != entry->fromClipID || before.clipIndex >= timeline.clips.size())
            return std::nullopt;
        const Clip& from = timeline.clips[before.clipIndex];
        return ClipOnTimeline::Entry{entry->transition, pieceClip(from, before), isOnHiddenTrack(timeline, from)};
    }
    return std::nullopt;
}

} // namespace

std::optional<TimelineStretch> stretchAt(const Timeline& timeline, double seconds)
{
    const TimeMap map = timeMap(timeline);
    if (map.length <= 0)
        return std::nullopt;
    const double at = std::clamp(std::isfinite(seconds) ? seconds : 0, 0.0, map.length);
    if (const TimeMapPiece* piece = map.pieceAt(at))
        return TimelineStretch{piece->clipID, piece->timelineStart, piece->timelineEnd()};
    // The end of the file shows the last frame of the piece that ends it.
    if (!map.pieces.empty() && at >= map.length - kSameTime && map.pieces.back().timelineEnd() >= map.length - kSameTime)
        return TimelineStretch{map.pieces.back().clipID, map.pieces.back().timelineStart, map.pieces.back().timelineEnd()};
    TimelineStretch black{std::nullopt, 0, map.length};
    for (const TimeMapPiece& piece : map.pieces) {
        if (piece.timelineEnd() <= at + kSameTime)
            black.start = std::max(black.start, piece.timelineEnd());
        else
            black.end = std::min(black.end, piece.timelineStart);
    }
    return black;
}

std::optional<FollowingClip> followingClip(const Timeline& timeline, const Clip& current)
{
    return followingPiece(timeMap(timeline), current);
}

ClipOnTimeline clipOnTimeline(const Timeline& timeline, const Clip& clip, std::optional<double> seconds)
{
    const TimeMap map = timeMap(timeline);
    ClipOnTimeline on;
    on.hidden = isOnHiddenTrack(timeline, clip);
    on.entry = entryOf(timeline, map, clip);
    // A clip partly under an upper one plays in pieces: the one playing now goes on first.
    const TimeMapPiece* playing = seconds ? map.pieceAt(*seconds) : nullptr;
    const bool narrowed = playing != nullptr && playing->clipID == clip.id;
    on.next = followingPiece(map, narrowed ? pieceClip(clip, *playing) : clip);
    if (on.next)
        if (const Clip* after = timeline.clip(on.next->clipID))
            if (std::optional<ClipOnTimeline::Entry> entry = entryOf(timeline, map, *after); entry && entry->from.id == clip.id)
                on.nextEntry = std::move(entry);
    return on;
}
