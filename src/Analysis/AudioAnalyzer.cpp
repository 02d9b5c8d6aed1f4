/*
 * Turns an audio track into the time segments in which its smoothed level stays above a threshold.
 * voiceActivity chains the steps: windowLevels measures overlapping windows, voicedSegments
 * follows their envelope, and mergeSegments closes short gaps; the loudest unsmoothed level is
 * returned beside the segments. analyzeMicTrack runs the same chain on a pool thread and keeps the
 * segments alone.
 */
#include "Analysis/AudioAnalyzer.h"

#include "Math/Hashing.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <optional>

namespace {

constexpr std::size_t kWindowFrames = 4410;   // 100 ms at 44.1 kHz
constexpr std::size_t kHopFrames = 2205;      // 50 ms
constexpr double kHopSeconds = 0.05;
constexpr double kWindowSeconds = 0.1;
// Each hop covers about 92% of the way up to a louder level but only 15% of the way down to a
// quieter one.
constexpr double kAttack = 0.9179150013761012;    // 1 - e^(-0.05 / 0.02)
constexpr double kRelease = 0.15351827510938598;  // 1 - e^(-0.05 / 0.3)
constexpr double kVoicedLevel = 0.05;
constexpr double kMergeGapSeconds = 0.2;

}  // namespace

std::size_t hashValue(const VoiceActivitySegment& segment)
{
    return hashFields(segment.start, segment.end, segment.level);
}

QFuture<Result<std::vector<VoiceActivitySegment>, AudioAnalysisError>> AudioAnalyzer::analyzeMicTrack(
    const std::filesystem::path& file, int trackIndex)
{
    return QtConcurrent::run(
        [file, trackIndex]() -> Result<std::vector<VoiceActivitySegment>, AudioAnalysisError> {
            auto activity = voiceActivity(file, trackIndex);
            if (!activity)
                return fail(activity.error());
            return std::move(activity->segments);
        });
}

Result<VoiceActivity, AudioAnalysisError> AudioAnalyzer::voiceActivity(const std::filesystem::path& file, int trackIndex)
{
    auto levels = windowLevels(file, trackIndex, kWindowFrames, kHopFrames);
    if (!levels)
        return fail(levels.error());
    // max_element gives the end iterator for an empty list, which must not be dereferenced.
    const double loudest = levels->empty() ? 0.0 : *std::max_element(levels->begin(), levels->end());
    return VoiceActivity{mergeSegments(voicedSegments(*levels), kMergeGapSeconds), loudest};
}

std::vector<VoiceActivitySegment> AudioAnalyzer::voicedSegments(const std::vector<double>& levels)
{
    std::vector<VoiceActivitySegment> segments;
    double envelope = 0.0;
    std::optional<std::size_t> open;
    double peak = 0.0;
    auto close = [&](std::size_t endWindow) {
        // Opened at window 2 and closed at window 5, a segment runs from 0.10 s to 5 × 0.05 + 0.1
        // = 0.35 s.
        segments.push_back({ProjectTime{static_cast<double>(*open) * kHopSeconds},
                            ProjectTime{static_cast<double>(endWindow) * kHopSeconds + kWindowSeconds},
                            std::min(peak, 1.0)});
        open.reset();
    };
    for (std::size_t k = 0; k < levels.size(); ++k) {
        const double level = levels[k];
        // A level of 0.1 lifts the envelope from 0 to 0.092 at once. Silence then lowers it to
        // 0.078, 0.066, 0.056 and 0.047, so the segment closes at the fourth silent window.
        envelope += (level - envelope) * (level > envelope ? kAttack : kRelease);
        if (envelope > kVoicedLevel) {
            if (!open) {
                open = k;
                peak = envelope;
            } else {
                peak = std::max(peak, envelope);
            }
        } else if (open) {
            close(k);
        }
    }
    // Sound that lasts to the end of the track has no quiet window to close its segment.
    if (open)
        close(levels.size());
    return segments;
}

std::vector<VoiceActivitySegment> AudioAnalyzer::mergeSegments(const std::vector<VoiceActivitySegment>& segments,
                                                               double maxGapSeconds)
{
    if (segments.size() < 2)
        return segments;
    std::vector<VoiceActivitySegment> merged;
    VoiceActivitySegment current = segments.front();
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const VoiceActivitySegment& next = segments[i];
        // Relies on segments sorted by start, as voicedSegments produces them. A gap of 0.15 s is
        // joined, one of 0.3 s is not; overlapping segments have a negative gap and are joined
        // too.
        if (next.start.seconds - current.end.seconds < maxGapSeconds) {
            current.end = ProjectTime{std::max(current.end.seconds, next.end.seconds)};
            current.level = std::max(current.level, next.level);
        } else {
            merged.push_back(current);
            current = next;
        }
    }
    merged.push_back(current);
    return merged;
}
