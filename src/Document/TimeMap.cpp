/*
 * Lays the timeline's clips out as the stretches the file shows, and converts between a clip's own
 * time and its recording's. timeMap cuts the timeline at every start and end of a clip with a
 * picture, picks one clip for each slice, joins neighbouring slices of the same clip and only then
 * works out their source ranges. Overlay placement and the pace change rest on one pair of
 * conversions, recordingSeconds and clipSeconds, which undo each other apart from rounding and
 * follow the speed ramp when there is one.
 */
#include "Document/TimeMap.h"

#include "Document/Timeline.h"
#include "Document/TrackFlags.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace {

// Times closer than this are one time: a clip's end worked out from its source range
// meets the next clip's start worked out the same way.
constexpr double kSameTime = 1e-6;

// The stretch of the timeline one clip takes up, in seconds; the index points into
// Timeline::clips.
struct Span {
    std::size_t index;
    double start;
    double end;
};

// Leaves out sound-only clips, those too short to tell from nothing, and those whose start or
// length is not finite, so the sorting and slicing below see only finite numbers.
std::vector<Span> pictureSpans(const Timeline& timeline)
{
    std::vector<Span> spans;
    for (std::size_t i = 0; i < timeline.clips.size(); ++i) {
        const Clip& clip = timeline.clips[i];
        const double start = clip.timelineStart.seconds;
        const double length = clip.timelineDuration().seconds;
        if (!clip.isAudioOnly() && std::isfinite(start) && std::isfinite(length) && length > kSameTime)
            spans.push_back({i, start, start + length});
    }
    return spans;
}

// Every time at which some clip starts or ends, once.
std::vector<double> boundaries(const std::vector<Span>& spans)
{
    std::vector<double> times;
    for (const Span& span : spans) {
        times.push_back(span.start);
        times.push_back(span.end);
    }
    std::sort(times.begin(), times.end());
    std::vector<double> distinct;
    // Each time is compared with the last one kept, so of a close group the earliest stays: 5 and
    // 5.0000004 become 5.
    for (double time : times)
        if (distinct.empty() || time - distinct.back() > kSameTime)
            distinct.push_back(time);
    return distinct;
}

} // namespace

const TimeMapPiece* TimeMap::pieceAt(double timelineSeconds) const
{
    // The end is exclusive, so where two pieces meet at 5 s, the time 5 belongs to the later one.
    for (const TimeMapPiece& piece : pieces)
        if (piece.timelineStart <= timelineSeconds && timelineSeconds < piece.timelineEnd())
            return &piece;
    return nullptr;
}

double TimeMap::outputSeconds(double timelineSeconds) const
{
    // The bounds are in order because timeMap starts the length at 0 and only raises it.
    return std::clamp(timelineSeconds, 0.0, length);
}

TimeMap timeMap(const Timeline& timeline)
{
    const std::vector<Span> spans = pictureSpans(timeline);
    const std::vector<double> times = boundaries(spans);
    TimeMap map;
    // Tuples compare from the left and false sorts before true, so a shown row wins, then the
    // lower track index. The clip index comes last and differs for every clip, so there are no
    // ties.
    const auto rank = [&](const Span& span) {
        const Clip& clip = timeline.clips[span.index];
        return std::tuple(isOnHiddenTrack(timeline, clip), clip.trackIndex, span.index);
    };
    // Extends the last entry of `into` when it is the same clip going on, else adds one.
    const auto lay = [](auto& into, std::size_t index, double from, double to, auto make) {
        // The duration is set from the entry's own start instead of being added to, so tiny
        // differences at the joins do not pile up.
        if (!into.empty() && into.back().clipIndex == index && std::abs(into.back().timelineEnd() - from) <= kSameTime)
            into.back().duration = to - into.back().timelineStart;
        else
            into.push_back(make());
    };
    std::vector<TimeMapCover> covers;
    // With A at 0–10 and B above it at 2–4, the times are 0, 2, 4 and 10: A plays 0–2, B 2–4 and A
    // again 4–10, and one cover records A under B at 2–4.
    for (std::size_t b = 0; b + 1 < times.size(); ++b) {
        const double from = times[b];
        const double to = times[b + 1];
        // Merged times can differ slightly from a clip's real edges, so the test uses the slice's
        // middle, away from both.
        const double middle = from + (to - from) / 2;
        const Span* shown = nullptr;
        std::vector<const Span*> covering;
        for (const Span& span : spans)
            if (span.start <= middle && middle < span.end) {
                covering.push_back(&span);
                if (shown == nullptr || rank(span) < rank(*shown))
                    shown = &span;
            }
        if (shown == nullptr)
            continue;   // a gap: black in the file
        // Clips that merely touch share no slice, so they do not count as overlapping.
        map.overlaps = map.overlaps || covering.size() > 1;
        const Uuid& shownID = timeline.clips[shown->index].id;
        // The source range and startsClip are left for the last loop, since a later slice may
        // still lengthen this piece.
        lay(map.pieces, shown->index, from, to, [&] {
            TimeMapPiece piece;
            piece.clipIndex = shown->index;
            piece.clipID = shownID;
            piece.outputStart = from;
            piece.timelineStart = from;
            piece.duration = to - from;
            return piece;
        });
        for (const Span* under : covering) {
            if (under == shown)
                continue;
            // One list per covered clip keeps its stretches joined across boundaries.
            auto it = std::find_if(covers.rbegin(), covers.rend(),
                                   [&](const TimeMapCover& cover) { return cover.clipIndex == under->index; });
            const Uuid& underID = timeline.clips[under->index].id;
            // A cover goes on only under the same clip; when another clip takes over on top, a new
            // cover begins.
            if (it != covers.rend() && it->byClipID == shownID && std::abs(it->timelineEnd() - from) <= kSameTime)
                it->duration = to - it->timelineStart;
            else
                covers.push_back({underID, under->index, shownID, from, to - from});
        }
    }
    std::stable_sort(covers.begin(), covers.end(),
                     [](const TimeMapCover& a, const TimeMapCover& b) { return a.timelineStart < b.timelineStart; });
    map.covers = std::move(covers);
    // The file lasts to the end of the last clip, a sound's included.
    for (const Clip& clip : timeline.clips) {
        // A clip with an endless or NaN length is passed over, so the file's length stays finite.
        const double end = clip.timelineStart.seconds + clip.timelineDuration().seconds;
        if (std::isfinite(end) && clip.timelineDuration().seconds > kSameTime)
            map.length = std::max(map.length, end);
    }
    for (TimeMapPiece& piece : map.pieces) {
        const Clip& clip = timeline.clips[piece.clipIndex];
        const double from = piece.timelineStart - clip.timelineStart.seconds;
        const double to = from + piece.duration;
        piece.startsClip = from <= kSameTime;
        // At the clip's own ends the stored in and out points are taken as they are, free of
        // rounding. If A above runs from 10 to 30 of its recording at speed 2 without a ramp, its
        // piece at 4–10 shows 18 to 30.
        const double sourceStart = piece.startsClip ? clip.sourceIn.seconds : recordingSeconds(clip, from);
        const double sourceEnd = std::abs(to - clip.timelineDuration().seconds) <= kSameTime ? clip.sourceOut.seconds
                                                                                             : recordingSeconds(clip, to);
        piece.source = TimeRange::fromStartEnd(ProjectTime{sourceStart}, ProjectTime{sourceEnd});
    }
    return map;
}

Clip pieceClip(const Clip& clip, const TimeMapPiece& piece)
{
    Clip shown = clip;
    // Overlays, captions and ramp keyframes lie on the recording's axis, so narrowing the range
    // does not require moving them.
    shown.sourceIn = piece.source.start;
    shown.sourceOut = piece.source.end();
    shown.timelineStart = ProjectTime{piece.timelineStart};
    // The entry transition belongs to the clip's start; the clip resuming from under
    // another comes back with a cut.
    if (!piece.startsClip)
        shown.transitionIn.reset();
    return shown;
}

TimeRange overlayPlacement(const Clip& clip, double seconds)
{
    const double shown = clip.timelineDuration().seconds;
    const double length = shown > 0 ? std::min(seconds, shown) : seconds;   // a NaN length compares false
    // A 3 s overlay on a clip showing 10 s starts at 5 − 1.5 = 3.5. For a clip with no length this
    // is negative, or NaN, and the start becomes 0.
    const double middleLessHalf = shown / 2 - length / 2;
    const double from = middleLessHalf > 0 ? middleLessHalf : 0;
    return recordingRange(clip, from, length);
}

TimeRange overlayPlacementAt(const Clip& clip, double seconds, std::optional<double> playheadSeconds)
{
    const double shown = clip.timelineDuration().seconds;
    // Without a playhead the offset is −1, which fails the range test below just as a playhead
    // before the clip does.
    const double offset = playheadSeconds ? *playheadSeconds - clip.timelineStart.seconds : -1;
    if (!(shown > 0) || !(offset >= 0 && offset < shown))   // NaN falls back too
        return overlayPlacement(clip, seconds);
    const double length = std::min(seconds, shown);
    // With 10 s shown and a 3 s overlay, a playhead at 8 gives a start of min(8, 7) = 7, so the
    // overlay ends with the clip.
    return recordingRange(clip, std::min(offset, shown - length), length);
}

TimeRange recordingRange(const Clip& clip, double clipStart, double clipDuration)
{
    // Both ends are converted separately, because under a ramp they may fall in spans of different
    // speeds.
    return TimeRange::fromStartEnd(ProjectTime{recordingSeconds(clip, clipStart)},
                                   ProjectTime{recordingSeconds(clip, clipStart + clipDuration)});
}

void keepOverlaysOnScreen(const Clip& before, Clip& after)
{
    // Returning early also spares unchanged overlays a conversion there and back, which could
    // shift them by rounding.
    if (before.speed == after.speed && before.speedRamp == after.speedRamp)
        return;
    const auto keep = [&](auto& overlays, const auto& previous) {
        for (auto& overlay : overlays) {
            const auto was = std::find_if(previous.begin(), previous.end(),
                                          [&](const auto& old) { return old.id == overlay.id; });
            // Overlays are matched by id, not by place in the list, so reordering them does no
            // harm.
            if (was == previous.end() || was->timeRange != overlay.timeRange)
                continue;   // new in this change, or moved by it: where the change put it
            // The old pace tells when the viewer saw the overlay, the new pace where that lies
            // now. For a clip starting at recording time 0 whose speed goes from 1 to 2, a title
            // at 4–7 moves to 8–14 and still shows from 4 to 7 s.
            const double start = clipSeconds(before, overlay.timeRange.start.seconds);
            const double end = clipSeconds(before, overlay.timeRange.end().seconds);
            overlay.timeRange = recordingRange(after, start, end - start);
        }
    };
    keep(after.textOverlays, before.textOverlays);
    keep(after.imageOverlays, before.imageOverlays);
}

double recordingSeconds(const Clip& clip, double clipSeconds)
{
    // A ramp takes precedence over the constant speed; a plan without spans, as fewer than two
    // keyframes give, falls through to it.
    if (const std::optional<SpeedRampPlan> plan = clip.speedRampPlan(); plan && !plan->spans.empty()) {
        const SpeedRampSpan& first = plan->spans.front();
        const SpeedRampSpan& last = plan->spans.back();
        // The plan clamps times outside it, so both sides are extended here at the nearest span's
        // speed: with a first span from 10 at speed 2, −1 gives 8.
        if (clipSeconds < 0)
            return first.sourceStart + clipSeconds * first.speed;
        if (clipSeconds > plan->outputDuration)
            return last.sourceEnd + (clipSeconds - plan->outputDuration) * last.speed;
        return plan->sourceTime(clipSeconds);
    }
    // With an in point of 10 and speed 2, 3 s into the clip is 16 on the recording.
    return clip.sourceIn.seconds + clipSeconds * clip.effectiveSpeed();
}

double clipSeconds(const Clip& clip, double recordingSeconds)
{
    // The cases mirror recordingSeconds and must change together with it, or overlays would drift
    // when the pace changes.
    if (const std::optional<SpeedRampPlan> plan = clip.speedRampPlan(); plan && !plan->spans.empty()) {
        const SpeedRampSpan& first = plan->spans.front();
        const SpeedRampSpan& last = plan->spans.back();
        if (recordingSeconds < first.sourceStart)
            return (recordingSeconds - first.sourceStart) / first.speed;
        // With a plan lasting 5 s whose last span ends at 20 with speed 2, recording time 24 gives
        // 5 + 4 / 2 = 7.
        if (recordingSeconds > last.sourceEnd)
            return plan->outputDuration + (recordingSeconds - last.sourceEnd) / last.speed;
        return plan->outputTime(recordingSeconds);
    }
    return (recordingSeconds - clip.sourceIn.seconds) / clip.effectiveSpeed();
}
