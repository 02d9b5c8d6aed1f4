#pragma once

#include "Support/Result.h"

#include <filesystem>
#include <memory>
#include <string>

class MediaReader;

// Why a video analysis engine produced nothing. Callers keep what they had (a clip's
// existing zoom track, say) instead of storing an empty result.
struct VideoAnalysisError {
    enum class Code { unreadable, detectionFailed };
    Code code;
    std::string detail;   // what the reader or the detector said

    std::string message() const;
    friend bool operator==(const VideoAnalysisError&, const VideoAnalysisError&) = default;
};

struct OpenedVideo {
    std::unique_ptr<MediaReader> reader;
    double durationSeconds = 0;   // finite; may be 0
};

// Opens a movie for analysis; an unreadable file or one without a known duration fails.
Result<OpenedVideo, VideoAnalysisError> openVideoForAnalysis(const std::filesystem::path& path);
