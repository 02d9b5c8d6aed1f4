#include "Tracks/RecordingTrackBound.h"

#include "Document/Clip.h"
#include "Document/ClipMediaPaths.h"
#include "Platform/Media/MediaReader.h"

#include <algorithm>
#include <cmath>

TrackBound recordingTrackBound(const std::optional<std::filesystem::path>& movie, ProjectTime outPoint)
{
    double seconds = std::isnan(outPoint.seconds) ? 0.0 : outPoint.seconds;
    if (movie)
        if (Result<std::unique_ptr<MediaReader>, MediaError> reader = MediaReader::open(*movie))
            if (const std::optional<MediaTimestamp> duration = (*reader)->duration())
                seconds = std::max(seconds, duration->seconds());
    return TrackBound::forRecording(ProjectTime{seconds});
}

TrackBound recordingTrackBound(const Clip& clip, const std::filesystem::path& bundleFolder)
{
    const std::optional<std::filesystem::path> movie =
        clip.sourceVideoPath.empty() ? std::nullopt : resolveBundleMediaPath(bundleFolder, clip.sourceVideoPath);
    return recordingTrackBound(movie, clip.sourceOut);
}
