#pragma once

#include "Document/Timeline.h"
#include "Document/Transition.h"

#include <optional>

// A clip's entry transition as the timeline plays it: the clip is mixed in over the last
// frame of the clip with a picture that plays just before it, for the transition's length
// from the clip's start, when that clip ends where this one starts. The play order is the
// time map's. A clip
// at the timeline's start, after a gap, on a hidden row, or with no kind (none) or no
// length, comes in with a cut.
struct EntryTransition {
    Transition transition;
    Uuid fromClipID;   // the clip whose last frame it mixes from

    friend bool operator==(const EntryTransition&, const EntryTransition&) = default;
};
std::optional<EntryTransition> entryTransition(const Timeline& timeline, const Clip& incoming);
