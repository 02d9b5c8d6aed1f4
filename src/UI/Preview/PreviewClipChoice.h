#pragma once

#include "Document/Uuid.h"

#include <optional>

struct Clip;
struct Timeline;

// Which clip the preview shows, and which it plays on into, as plain functions of the
// timeline. Clips with a picture go by the timeline's time map, as the export does (see
// TimeMap: where they overlap the upper row plays); where no picture plays, an audio-only
// clip is shown, the selected one first, then the one on the highest row, then the first
// stored.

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
