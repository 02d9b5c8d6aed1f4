/*
 * Answers questions about a timeline's clips and rows by scanning two plain vectors, and turns
 * both into hashes and JSON. Clips and rows are joined only by position: a clip holds a row's
 * index in `tracks`, so inserting, removing or reordering rows changes which row a clip lies on.
 * track() is the checked way from that index to a row, and soundMuted() builds on it. Queries that
 * return a vector hand out copies of clips, while track() and clip() return pointers into the
 * vectors.
 */
#include "Document/Timeline.h"

#include "Document/Codec/JsonCodec.h"
#include "Math/Hashing.h"

#include <algorithm>

namespace {

// Used for a kind outside the enumeration and for a decoded row without a height. The latter
// ignores the kind: an audio row read without "height" becomes 64 high, although a new one gets
// 48.
constexpr double kFallbackTrackHeight = 64;

Timeline::Track newTrack(Timeline::TrackKind kind, std::string name)
{
    // The values follow the declaration order of Track's fields. The last three are muted, locked
    // and visible, all of type bool, so swapping them would still compile.
    return Timeline::Track{Uuid::random(), std::move(name), kind, defaultTrackHeight(kind), false, false, true};
}

} // namespace

std::string_view defaultTrackName(Timeline::TrackKind kind)
{
    switch (kind) {
    case Timeline::TrackKind::video:
        return "Video 1";
    case Timeline::TrackKind::audio:
        return "Audio";
    case Timeline::TrackKind::music:
        return "Music";
    case Timeline::TrackKind::overlay:
        return "Overlay";
    }
    // Reached only by a value that is no enumerator, such as one made by a cast.
    return "Video 1";
}

double defaultTrackHeight(Timeline::TrackKind kind)
{
    switch (kind) {
    case Timeline::TrackKind::video:
        return 64;
    case Timeline::TrackKind::audio:
    case Timeline::TrackKind::music:
        return 48;
    case Timeline::TrackKind::overlay:
        return 40;
    }
    return kFallbackTrackHeight;
}

std::vector<Timeline::Track> Timeline::defaultTracks()
{
    std::vector<Track> rows;
    // No overlay row is among the defaults; ensureTrackIndex() appends one when it is asked for.
    for (TrackKind kind : {TrackKind::video, TrackKind::audio, TrackKind::music})
        rows.push_back(newTrack(kind, std::string(defaultTrackName(kind))));
    return rows;
}

ProjectTime Timeline::duration() const
{
    if (clips.empty())
        return ProjectTime::zero;
    // Starting from a real end instead of 0 keeps negative results possible: ends at -3 and -1
    // give -1.
    double latest = clips.front().timelineRange().end().seconds;
    for (const Clip& clip : clips)
        latest = std::max(latest, clip.timelineRange().end().seconds);
    return ProjectTime{latest};
}

std::vector<Clip> Timeline::activeClips(ProjectTime at) const
{
    std::vector<Clip> active;
    for (const Clip& clip : clips) {
        if (clip.timelineRange().contains(at))
            active.push_back(clip);
    }
    return active;
}

std::vector<Clip> Timeline::clipsInTrack(std::int64_t track) const
{
    std::vector<Clip> onRow;
    for (const Clip& clip : clips) {
        if (clip.trackIndex == track)
            onRow.push_back(clip);
    }
    // A stable sort is what keeps clips with equal starts in `clips` order; std::sort would not
    // promise that.
    std::stable_sort(onRow.begin(), onRow.end(),
                     [](const Clip& a, const Clip& b) { return a.timelineStart < b.timelineStart; });
    return onRow;
}

double Timeline::freeStart(std::int64_t track, double from, double seconds) const
{
    // By start, so one pass moves past every clip in the way.
    double start = from;
    for (const Clip& clip : clipsInTrack(track)) {
        const double begin = clip.timelineStart.seconds;
        const double end = begin + clip.timelineDuration().seconds;
        // Spans are half-open, so touching is no overlap, and clips without length block nothing.
        // With clips at 0 to 5 and 6 to 10, `from` 2 and `seconds` 2, the first clip moves the
        // start to 5; 5 to 7 then meets the second, which moves it to 10.
        if (end > begin && begin < start + seconds && start < end)
            start = end;
    }
    return start;
}

const Timeline::Track* Timeline::track(std::int64_t position) const
{
    if (position < 0 || static_cast<std::uint64_t>(position) >= tracks.size())
        return nullptr;
    // Points into `tracks`, so appending a row, as ensureTrackIndex() may do, can leave the
    // pointer dangling.
    return &tracks[static_cast<std::size_t>(position)];
}

bool Timeline::soundMuted(const Clip& clip) const
{
    const Track* row = track(clip.trackIndex);
    return row && row->muted;
}

const Clip* Timeline::clip(const Uuid& id) const
{
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == id; });
    // The pointer stays good across update(), which assigns in place, but add() and remove() can
    // invalidate it.
    return found == clips.end() ? nullptr : &*found;
}

void Timeline::add(Clip clip)
{
    clips.push_back(std::move(clip));
}

void Timeline::update(const Clip& clip)
{
    const auto found = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == clip.id; });
    if (found != clips.end())
        *found = clip;
}

void Timeline::remove(const Uuid& id)
{
    // Later clips move down to close the gap, so indexes and pointers into `clips` must be looked
    // up again.
    std::erase_if(clips, [&](const Clip& c) { return c.id == id; });
}

std::optional<std::int64_t> Timeline::firstTrackIndex(TrackKind kind) const
{
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const Track& t) { return t.kind == kind; });
    if (found == tracks.end())
        return std::nullopt;
    return static_cast<std::int64_t>(found - tracks.begin());
}

std::int64_t Timeline::ensureTrackIndex(TrackKind kind, const std::optional<std::string>& name)
{
    // Tests whether there is an index, not its value, since row 0 is a valid answer.
    if (const std::optional<std::int64_t> existing = firstTrackIndex(kind))
        return *existing;
    // Appending at the end leaves the positions of existing rows, and so the trackIndex of clips
    // on them, unchanged.
    tracks.push_back(newTrack(kind, name ? *name : std::string(defaultTrackName(kind))));
    return static_cast<std::int64_t>(tracks.size() - 1);
}

std::size_t hashValue(const Timeline::Track& track)
{
    return hashFields(track.id, track.name, track.kind, track.height, track.muted, track.locked, track.visible);
}

std::size_t hashValue(const Timeline& timeline)
{
    return hashFields(timeline.clips, timeline.tracks);
}

Json toJson(const Timeline::Track& track)
{
    // The keys must match those read by fromJson() below, which fails without "name" and "kind".
    JsonObjectWriter out;
    out.write("id", track.id);
    out.write("name", track.name);
    out.write("kind", track.kind);
    out.write("height", track.height);
    out.write("muted", track.muted);
    out.write("locked", track.locked);
    out.write("visible", track.visible);
    return out.take();
}

Json toJson(const Timeline& timeline)
{
    JsonObjectWriter out;
    out.write("clips", timeline.clips);
    out.write("tracks", timeline.tracks);
    return out.take();
}

DecodeResult fromJson(const Json& json, Timeline::Track& track)
{
    JsonObjectReader in(json);
    // The fallback id is drawn on each call, so decoding the same row without an "id" twice gives
    // two tracks that do not compare equal.
    in.lenient("id", track.id, Uuid::random());
    in.required("name", track.name);
    in.required("kind", track.kind);
    in.lenient("height", track.height, kFallbackTrackHeight);
    in.lenient("muted", track.muted, false);
    in.lenient("locked", track.locked, false);
    in.lenient("visible", track.visible, true);
    return in.finish();
}

DecodeResult fromJson(const Json& json, Timeline& timeline)
{
    JsonObjectReader in(json);
    in.lenient("clips", timeline.clips, {});
    in.lenient("tracks", timeline.tracks, Timeline::defaultTracks());
    return in.finish();
}
