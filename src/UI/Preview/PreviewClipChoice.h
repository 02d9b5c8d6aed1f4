#pragma once

#include "Document/Uuid.h"

#include <optional>

struct Clip;
struct Timeline;

// Which clip the preview shows, and which it plays on into, as plain functions of the
// timeline. Among several clips the preview takes one with a picture before an audio-only
// one, then one on a shown row before one on a hidden row (whose picture is black), then
// the selected clip, then the one on the highest row (the lowest track index),
// then the first stored.

// The clip at a timeline time: one whose span from its start up to (not including) its end
// holds the time; where none does, one that ends exactly there (the end of the timeline,
// or of a clip before a gap). None in a gap and past the end.
std::optional<Uuid> clipUnderPlayhead(const Timeline& timeline, double seconds, const std::optional<Uuid>& selected);

// Where playback goes on once `current` has played to its end, in the clips with a
// picture: in one that runs on at that time, else at the start of the one that starts
// soonest after it (a gap between is skipped, as the export joins those clips end to end);
// none after the last.
struct FollowingClip {
    Uuid clipID;
    double timelineSeconds;   // where the playhead goes on

    friend bool operator==(const FollowingClip&, const FollowingClip&) = default;
};
std::optional<FollowingClip> followingClip(const Timeline& timeline, const Clip& current, const std::optional<Uuid>& selected);
