#pragma once

#include "Analysis/AudioLevels.h"
#include "Math/ProjectTime.h"
#include "Support/Result.h"

#include <QFuture>

#include <filesystem>
#include <vector>

// A spoken stretch of a microphone track.
struct VoiceActivitySegment {
    ProjectTime start;   // seconds from the start of the file
    ProjectTime end;
    double level = 0;    // the highest smoothed level inside, at most 1.0

    friend bool operator==(const VoiceActivitySegment&, const VoiceActivitySegment&) = default;
};

std::size_t hashValue(const VoiceActivitySegment& segment);

// Where someone speaks in an audio track, and how loud the track gets at all.
struct VoiceActivity {
    std::vector<VoiceActivitySegment> segments;
    double loudestWindow = 0;   // the highest window level, before smoothing; 0 without a whole window
};

// Finds where someone speaks in an audio track, for ducking the other audio under the
// voice. A track that cannot be read is an error, so ducking never silently stops.
class AudioAnalyzer {
public:
    // Voiced segments of audio track `trackIndex` (0 = the first) in time order, joined
    // where less than 0.2 s apart. 100 ms windows every 50 ms, smoothed with a fast-rise
    // (20 ms) and slow-fall (300 ms) envelope; a window is voiced above 0.05.
    QFuture<Result<std::vector<VoiceActivitySegment>, AudioAnalysisError>> analyzeMicTrack(
        const std::filesystem::path& file, int trackIndex);
    // The same segments on the calling thread, with the track's loudest window.
    static Result<VoiceActivity, AudioAnalysisError> voiceActivity(const std::filesystem::path& file, int trackIndex);

    // The voiced segments of window levels (window k covers k × 0.05 s to k × 0.05 + 0.1 s),
    // before merging.
    static std::vector<VoiceActivitySegment> voicedSegments(const std::vector<double>& levels);

    // Joins segments whose gap to the current one is less than `maxGapSeconds`; the input
    // is in time order and so is the output.
    static std::vector<VoiceActivitySegment> mergeSegments(const std::vector<VoiceActivitySegment>& segments,
                                                           double maxGapSeconds);
};
