#pragma once

#include "Document/Clip.h"
#include "Document/Transition.h"
#include "Document/Uuid.h"

#include <optional>

struct Timeline;

// Which clip plays at a time, what comes after it, and what the timeline does to its
// picture, as plain functions of the timeline: the export's render of a clip and the
// preview both read them. Clips with a picture go by the timeline's time map (see TimeMap:
// where they overlap the upper row plays; where none does the file is black).

// What the file holds at a timeline time, so what the preview plays there: a piece of a
// clip's picture, or black (before the first picture, between two, and after the last
// while a sound plays on), from `start` to `end` on the timeline.
struct TimelineStretch {
    std::optional<Uuid> clipID;   // none: black
    double start = 0;
    double end = 0;

    friend bool operator==(const TimelineStretch&, const TimelineStretch&) = default;
};
// The stretch at a timeline time (start inclusive, end exclusive; a time outside the file
// counts as its nearer end); at the file's end, the piece that ends it, else black. None on
// a timeline with nothing to play.
std::optional<TimelineStretch> stretchAt(const Timeline& timeline, double seconds);

// The piece that plays next once `current` has played to its end: the time map's piece
// that runs on at that time, else the next piece after a gap; none after the last.
struct FollowingClip {
    Uuid clipID;
    double timelineSeconds;   // where the playhead goes on

    friend bool operator==(const FollowingClip&, const FollowingClip&) = default;
};
std::optional<FollowingClip> followingClip(const Timeline& timeline, const Clip& current);

// What the timeline says of a clip's picture beyond its own settings.
struct ClipOnTimeline {
    bool hidden = false;   // its row is hidden: its picture is black
    // It comes in over the last frame of the piece that plays just before it (see
    // entryTransition), that piece being the clip as it shows just it (see pieceClip): a
    // clip partly under an upper one mixes from its frame where it was cut off.
    struct Entry {
        Transition transition;
        Clip from;
        bool fromHidden = false;   // that clip's row is hidden: it mixes from black

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    std::optional<Entry> entry;
    // Where playback goes on after the piece of it that plays, and, when the clip there
    // comes in over the last frame of that piece, that entry.
    std::optional<FollowingClip> next;
    std::optional<Entry> nextEntry;

    friend bool operator==(const ClipOnTimeline&, const ClipOnTimeline&) = default;
};
// `clip` is a clip of the timeline, or one piece of it (a piece that does not begin its
// clip has no entry transition). With `seconds`, the piece of the clip playing then goes
// on into the next; without, or where it does not play then, the clip's end does.
ClipOnTimeline clipOnTimeline(const Timeline& timeline, const Clip& clip, std::optional<double> seconds = std::nullopt);
