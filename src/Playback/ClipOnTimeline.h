#pragma once

#include "Document/Clip.h"
#include "Document/Transition.h"
#include "Document/Uuid.h"

#include <optional>

struct Timeline;

// Which clip plays at a time, what comes after it, and what the timeline does to its
// picture, as plain functions of the timeline: the export's render of a clip and the
// preview both read them. Clips with a picture go by the timeline's time map (see TimeMap:
// where they overlap the upper row plays); where no picture plays, an audio-only clip is
// shown, the selected one first, then the one on the highest row, then the first stored.

// The clip at a timeline time: the one the time map plays there (start inclusive, end
// exclusive); where none plays, the one whose piece ends exactly there (the end of the
// timeline, or of a clip before a gap). None in a gap and past the end.
std::optional<Uuid> clipUnderPlayhead(const Timeline& timeline, double seconds, const std::optional<Uuid>& selected);

// Where playback goes on once `current` has played to its end: in the time map's piece
// that runs on at that time, else at the start of the next piece (a gap between is
// skipped, as the export closes it); none after the last.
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
