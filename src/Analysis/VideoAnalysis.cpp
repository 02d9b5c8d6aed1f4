/*
 * Opens a movie and settles its duration before any analysis starts, turning each failure into a
 * VideoAnalysisError whose message() adds the lead-in text to the detail.
 */
#include "Analysis/VideoAnalysis.h"

#include "Platform/Media/MediaReader.h"

#include <cmath>

std::string VideoAnalysisError::message() const
{
    switch (code) {
    case Code::unreadable:
        return "The video could not be read: " + detail;
    case Code::detectionFailed:
        return "The video could not be analysed: " + detail;
    }
    // Reached only by a value outside the enumerators.
    return detail;
}

Result<OpenedVideo, VideoAnalysisError> openVideoForAnalysis(const std::filesystem::path& path)
{
    auto reader = MediaReader::open(path);
    if (!reader)
        return fail(VideoAnalysisError{VideoAnalysisError::Code::unreadable, reader.error().description()});
    const auto duration = (*reader)->duration();
    // A missing, infinite or NaN duration is refused; zero passes.
    if (!duration || !std::isfinite(duration->seconds()))
        return fail(VideoAnalysisError{VideoAnalysisError::Code::unreadable, path.string() + ": unknown duration"});
    return OpenedVideo{std::move(*reader), duration->seconds()};
}
