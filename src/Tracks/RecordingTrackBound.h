#pragma once

#include "Document/Recording/TrackBound.h"
#include "Math/ProjectTime.h"

#include <filesystem>
#include <optional>

struct Clip;

// What the cursor and event tracks of a recording are bounded by: the movie's length (as
// its container gives it), whatever the project says. Only when the movie is missing or
// tells no length does `outPoint`, the clip's out point, stand in, and then for a day at
// most. Opens the movie, so it belongs off the main thread where it can.
TrackBound recordingTrackBound(const std::optional<std::filesystem::path>& movie, ProjectTime outPoint);

// The same for a clip of the bundle in `bundleFolder`.
TrackBound recordingTrackBound(const Clip& clip, const std::filesystem::path& bundleFolder);
