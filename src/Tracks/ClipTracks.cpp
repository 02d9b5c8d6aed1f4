/*
 * Loads the cursor and event tracks of one clip: the stored relative paths are resolved inside the
 * bundle, one bound is taken from the recording, and both files are decoded under that same bound
 * before the cursor samples are smoothed.
 */
#include "Tracks/ClipTracks.h"

#include "Document/Clip.h"
#include "Document/ClipMediaPaths.h"
#include "Tracks/CursorSmoothing.h"
#include "Tracks/RecordingTrackBound.h"

namespace {

std::optional<std::filesystem::path> inBundle(const std::filesystem::path& bundlePath,
                                              const std::optional<std::string>& relativePath)
{
    return relativePath ? resolveBundleMediaPath(bundlePath, *relativePath) : std::nullopt;
}

}   // namespace

ClipTracks loadClipTracks(const Clip& clip, const std::filesystem::path& bundlePath)
{
    const std::optional<std::filesystem::path> cursor = inBundle(bundlePath, clip.sourceCursorPath);
    const std::optional<std::filesystem::path> events = inBundle(bundlePath, clip.sourceEventsPath);
    // Tested before the bound is computed, since recordingTrackBound may open the movie just to
    // measure it.
    if (!cursor && !events)
        return {};
    const TrackBound bound = recordingTrackBound(clip, bundlePath);
    return {CursorSmoothing::smooth(cursor ? CursorTrack::load(*cursor, bound) : CursorTrack{}, clip.cursor.smoothing),
            events ? EventTrack::load(*events, bound) : EventTrack{}};
}
