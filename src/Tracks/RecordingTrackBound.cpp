#include "Tracks/RecordingTrackBound.h"

#include "Document/Clip.h"
#include "Document/ClipMediaPaths.h"
#include "Platform/Media/MediaReader.h"

#include <algorithm>
#include <cmath>

namespace {

// The out point is the project's own number: without a movie to measure it never lifts the
// bound past the longest recording anyone makes.
constexpr double kLongestUnmeasuredRecording = 24 * 3600;

} // namespace

TrackBound recordingTrackBound(const std::optional<std::filesystem::path>& movie, ProjectTime outPoint)
{
    if (movie)
        if (Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*movie))
            if (const std::optional<MediaTimestamp> duration = (*reader)->duration())
                return TrackBound::forRecording(ProjectTime{duration->seconds()});
    const double seconds = std::isnan(outPoint.seconds) ? 0.0 : std::min(outPoint.seconds, kLongestUnmeasuredRecording);
    return TrackBound::forRecording(ProjectTime{seconds});
}

TrackBound recordingTrackBound(const Clip& clip, const std::filesystem::path& bundleFolder)
{
    const std::optional<std::filesystem::path> movie =
        clip.sourceVideoPath.empty() ? std::nullopt : resolveBundleMediaPath(bundleFolder, clip.sourceVideoPath);
    return recordingTrackBound(movie, clip.sourceOut);
}
