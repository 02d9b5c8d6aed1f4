#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"

#include <filesystem>

struct Clip;

// What a clip's frames are composed with besides its recording: the cursor track smoothed
// with the clip's smoothing, and the input events. The export and the preview load them the
// same way.
struct ClipTracks {
    CursorTrack cursor;
    EventTrack events;
};

// Reads the clip's cursor and events files inside the bundle folder. A missing path, a
// file that cannot be read or decoded, one larger than the clip's recording can explain,
// or a path that would leave the bundle gives an empty track; one bad file never empties
// the other track.
ClipTracks loadClipTracks(const Clip& clip, const std::filesystem::path& bundlePath);
