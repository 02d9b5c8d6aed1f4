#include "UI/Preview/PreviewClipChoice.h"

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
    const auto rank = [&](const Clip& clip) {
        return std::tuple(clip.isAudioOnly(), isOnHiddenTrack(timeline, clip), !(selected && clip.id == *selected),
                          clip.trackIndex);
    };
    for (const Clip& clip : timeline.clips)
        if (takes(clip) && (best == nullptr || rank(clip) < rank(*best)))
            best = &clip;
    return best;
}

} // namespace

std::optional<Uuid> clipUnderPlayhead(const Timeline& timeline, double seconds, const std::optional<Uuid>& selected)
{
    const Clip* running = preferred(timeline, selected, [&](const Clip& clip) {
        return clip.timelineStart.seconds <= seconds && seconds < endOf(clip);
    });
    if (running == nullptr)
        running = preferred(timeline, selected, [&](const Clip& clip) {
            return clip.timelineStart.seconds <= seconds && std::abs(endOf(clip) - seconds) < kSameTime;
        });
    return running != nullptr ? std::optional<Uuid>(running->id) : std::nullopt;
}

std::optional<FollowingClip> followingClip(const Timeline& timeline, const Clip& current, const std::optional<Uuid>& selected)
{
    const double end = endOf(current);
    // Only clips with a picture play on: the export joins those, and lays the audio-only
    // ones under them.
    const auto other = [&](const Clip& clip) { return clip.id != current.id && !clip.isAudioOnly(); };
    if (const Clip* running = preferred(timeline, selected, [&](const Clip& clip) {
            return other(clip) && clip.timelineStart.seconds <= end + kSameTime && end + kSameTime < endOf(clip);
        }))
        return FollowingClip{running->id, std::max(end, running->timelineStart.seconds)};
    // The soonest start after the end; of those starting together, the preferred one.
    std::optional<double> soonest;
    for (const Clip& clip : timeline.clips)
        if (other(clip) && clip.timelineStart.seconds > end && (!soonest || clip.timelineStart.seconds < *soonest))
            soonest = clip.timelineStart.seconds;
    if (!soonest)
        return std::nullopt;
    const Clip* next = preferred(timeline, selected, [&](const Clip& clip) {
        return other(clip) && clip.timelineStart.seconds == *soonest;
    });
    return FollowingClip{next->id, *soonest};
}
