#pragma once

#include "Analysis/AudioLevels.h"
#include "Document/Uuid.h"
#include "Math/ProjectTime.h"
#include "Platform/Media/AudioTrackRoles.h"
#include "Support/Result.h"

#include <QFuture>

#include <cstddef>
#include <filesystem>
#include <limits>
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

    // What the user hears of a clip: its sound's file from `from` to `to` seconds (the clip's
    // in and out points), each audio track at the clip's volume for it.
    struct HeardSound {
        std::filesystem::path file;
        double from = 0;
        double to = std::numeric_limits<double>::infinity();
        double systemAudioVolume = 1;   // a sound clip's one volume, for every track of its file
        double microphoneVolume = 1;    // a recording's microphone and any further track
        bool soundOnly = false;
        bool muted = false;             // on a muted row nothing is heard
    };
    // The tracks among `roles` that are heard, in the file's order, each at its volume; a
    // track at volume 0 (or below, or not a number) is not heard.
    static std::vector<HeardTrack> heardTracks(const HeardSound& sound, const AudioTrackRoles& roles);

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
    // What a clip's listener would cut, within its in and out points only: the stretches
    // where every heard track at its volume stays below `silenceThreshold` (one pass over
    // the tracks, in 50 ms windows from the in point) for `minSilenceDuration` seconds, then
    // (when asked) the filler words that lie in the range, cut to it; sorted by start, at
    // equal starts silence first, then by end. Nothing heard at all (a muted row, every
    // volume at 0) is an error: no silence can be told from speech.
    QFuture<Result<std::vector<SilentRegion>, AudioAnalysisError>> detect(const HeardSound& sound,
                                                                        double silenceThreshold,
                                                                        double minSilenceDuration, bool detectFillers);
    // The silent regions among heard levels whose first window starts at `from` and whose
    // last ends at `end`: as silentRegions(), moved to `from`, never past `end`, and kept
    // when that is at least `minDuration` long.
    static std::vector<SilentRegion> silentRegionsFrom(const std::vector<double>& levels, double threshold,
                                                       double minDuration, double from, double end);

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
