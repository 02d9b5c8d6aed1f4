#pragma once

#include "Math/ProjectTime.h"

#include <cstddef>
#include <cstdint>

// How much a recording of a given length can have put into one track file: the trackers
// take at most 120 items a second, so twice that over the recording and a minute more,
// at a few hundred bytes an item as the file writes them, is generous slack. Anything
// beyond is not a track of that recording and is refused before it costs memory.
struct TrackBound {
    std::size_t maxItems = 0;
    std::uintmax_t maxBytes = 0;

    // A length that is negative, NaN or unknown counts as zero (the minute of slack stays).
    static TrackBound forRecording(ProjectTime length);
};
