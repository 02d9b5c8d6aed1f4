#pragma once

#include "Analysis/AudioLevels.h"
#include "Document/Uuid.h"
#include "Math/ProjectTime.h"
#include "Support/Result.h"

#include <QFuture>

#include <cstddef>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

struct CaptionsTrack;
class LocalWhisper;

// Finds the stretches of a recording an editor may want to cut: silences, and filler
// words in an on-device transcript. It only reports times in the file. A file that
// cannot be read, or a transcription that fails, is an error, never "nothing found".
class SilenceDetector {
public:
    struct FillerWord {
        std::string text;   // the normalized word or phrase that matched
        friend bool operator==(const FillerWord&, const FillerWord&) = default;
    };
    struct Silence {
        friend bool operator==(const Silence&, const Silence&) = default;
    };
    // In case order: a filler word, then silence.
    using RegionType = std::variant<FillerWord, Silence>;

    struct SilentRegion {
        Uuid id;            // fresh for every region found
        ProjectTime start;  // seconds from the start of the file
        ProjectTime end;
        RegionType type;

        double duration() const { return end.seconds - start.seconds; }
        friend bool operator==(const SilentRegion&, const SilentRegion&) = default;
    };

    // "Silence", or the filler text in straight double quotes.
    static std::string label(const RegionType& type);

    static const std::unordered_set<std::string>& fillerPatterns();
    static const std::unordered_set<std::string>& singleWordFillers();

    // Transcribes through `whisper` for filler words. The searches run on the global
    // thread pool; `whisper` must outlive their futures.
    explicit SilenceDetector(LocalWhisper& whisper);

    // The silent regions of the file's first audio track in time order: runs of 50 ms
    // windows whose level (root mean square on a full scale of 1.0) is below `threshold`,
    // kept when they last at least `minDuration` seconds.
    QFuture<Result<std::vector<SilentRegion>, AudioAnalysisError>> detectSilence(const std::filesystem::path& file,
                                                                               double threshold, double minDuration);
    // Filler words and phrases of the file's transcript, caption by caption.
    QFuture<Result<std::vector<SilentRegion>, AudioAnalysisError>> detectFillerWords(const std::filesystem::path& file);
    // Silences, then (when asked) filler words, sorted by start; at equal starts silence
    // first, then by end.
    QFuture<Result<std::vector<SilentRegion>, AudioAnalysisError>> detect(const std::filesystem::path& file,
                                                                        double silenceThreshold,
                                                                        double minSilenceDuration, bool detectFillers);

    // The silent runs among window levels; window k starts at k × 0.05 s.
    static std::vector<SilentRegion> silentRegions(const std::vector<double>& levels, double threshold,
                                                   double minDuration);
    // The filler-word regions of a transcript, in the order they were found.
    static std::vector<SilentRegion> fillerRegions(const CaptionsTrack& track);
    // The order detect() lists regions in: by start; at equal starts silence first, then the
    // earlier end. Stable: nothing is merged or dropped.
    static void sortRegions(std::vector<SilentRegion>& regions);

private:
    LocalWhisper& whisper_;
};

std::size_t hashValue(const SilenceDetector::RegionType& type);
std::size_t hashValue(const SilenceDetector::SilentRegion& region);
