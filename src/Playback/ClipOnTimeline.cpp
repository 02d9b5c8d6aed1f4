#include "Playback/ClipOnTimeline.h"

#include "Document/EntryTransition.h"
#include "Document/TimeMap.h"
#include "Document/Timeline.h"
#include "Document/TrackFlags.h"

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
