#pragma once

#include "Document/Recording/InputEvent.h"
#include "Document/Recording/TrackError.h"
#include "Document/Recording/TrackBound.h"
#include "Support/Result.h"

#include <filesystem>
#include <vector>

// The clicks, scrolls and key presses of a recording, interleaved in recording order;
// stored as the clip's "-events.json" file.
struct EventTrack {
    std::vector<InputEvent> events;

    // The track in a file, or why it could not be read or decoded, or why it is more than
    // a recording within `bound` can have written.
    static Result<EventTrack, TrackError> read(const std::filesystem::path& path, const TrackBound& bound);
    // What every reader uses: a missing, damaged or oversized file is an empty track.
    static EventTrack load(const std::filesystem::path& path, const TrackBound& bound);

    // Replaces the file atomically. Events with a non-finite number (which JSON cannot
    // hold) are left out, so one bad event never costs the whole track.
    Result<void, TrackError> writeAtomically(const std::filesystem::path& path) const;
};

Json toJson(const EventTrack& track);
DecodeResult fromJson(const Json& json, EventTrack& track);
