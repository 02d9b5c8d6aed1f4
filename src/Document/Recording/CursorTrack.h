#pragma once

#include "Document/Recording/CursorSample.h"
#include "Document/Recording/TrackError.h"
#include "Document/Recording/TrackBound.h"
#include "Support/Result.h"

#include <filesystem>
#include <vector>

// Where the pointer was during a recording, in recording order; stored as the clip's
// "-cursor.json" file.
struct CursorTrack {
    std::vector<CursorSample> samples;

    // The track in a file, or why it could not be read or decoded, or why it is more than
    // a recording within `bound` can have written.
    static Result<CursorTrack, TrackError> read(const std::filesystem::path& path, const TrackBound& bound);
    // What every reader uses: a missing, damaged or oversized file is an empty track.
    static CursorTrack load(const std::filesystem::path& path, const TrackBound& bound);

    // Replaces the file atomically. Samples with a non-finite number (which JSON cannot
    // hold) are left out, so one bad sample never costs the whole track.
    Result<void, TrackError> writeAtomically(const std::filesystem::path& path) const;
};

Json toJson(const CursorTrack& track);
DecodeResult fromJson(const Json& json, CursorTrack& track);
