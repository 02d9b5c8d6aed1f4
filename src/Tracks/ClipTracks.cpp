#include "Tracks/ClipTracks.h"

#include "Document/Clip.h"
#include "Document/ClipMediaPaths.h"
#include "Tracks/CursorSmoothing.h"
#include "Tracks/RecordingTrackBound.h"

namespace {

std::optional<std::filesystem::path> inBundle(const std::filesystem::path& bundleURL,
                                              const std::optional<std::string>& relativePath)
{
    return relativePath ? resolveBundleMediaPath(bundleURL, *relativePath) : std::nullopt;
}

}   // namespace

ClipTracks loadClipTracks(const Clip& clip, const std::filesystem::path& bundleURL)
{
    const std::optional<std::filesystem::path> cursor = inBundle(bundleURL, clip.sourceCursorPath);
    const std::optional<std::filesystem::path> events = inBundle(bundleURL, clip.sourceEventsPath);
    if (!cursor && !events)
        return {};
    const TrackBound bound = recordingTrackBound(clip, bundleURL);
    return {CursorSmoothing::smooth(cursor ? CursorTrack::load(*cursor, bound) : CursorTrack{}, clip.cursor.smoothing),
            events ? EventTrack::load(*events, bound) : EventTrack{}};
}
