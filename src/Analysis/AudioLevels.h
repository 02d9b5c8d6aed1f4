#pragma once

#include "Support/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Why an audio engine could not look at a file. Unlike "nothing found", the caller shows it.
struct AudioAnalysisError {
    enum class Code { missingFile, unreadable, noAudioTrack, transcriptionFailed, nothingHeard };
    Code code;
    std::string detail;   // the path, what the reader said, the transcription's message, or why nothing is heard

    std::string message() const;   // the text the user sees
    friend bool operator==(const AudioAnalysisError&, const AudioAnalysisError&) = default;
};

// The analysis engines' sample rate: windows are counted in frames of it.
inline constexpr int kAnalysisSampleRate = 44100;

// Root-mean-square levels of windows of `windowFrames` frames starting every `hopFrames`
// frames, over audio track `audioTrackIndex` (0 = the file's first audio track) decoded as
// mono float at 44.1 kHz and summed in double precision. Frames left over after the last
// whole window are ignored. Streams the audio: only one window and one decoded chunk are
// held at a time.
Result<std::vector<double>, AudioAnalysisError> windowLevels(const std::filesystem::path& path, int audioTrackIndex,
                                                             std::size_t windowFrames, std::size_t hopFrames);

// An audio track of a file as the user hears it: its ordinal among the file's audio tracks
// and the linear gain it plays at.
struct HeardTrack {
    int audioTrack = 0;
    double gain = 1;
    friend bool operator==(const HeardTrack&, const HeardTrack&) = default;
};

// What the heard tracks of `path` give together, from `from` to `to` seconds of the file:
// for each window of `windowFrames` frames (44.1 kHz mono, the first starting at `from`)
// the loudest track's root-mean-square level times its gain. The tracks are read side by
// side in one pass, each placed by its own timestamps. The last window may be shorter (it
// ends at `to` or where the sound ends); a track that ends early is silent from there on.
struct HeardLevels {
    std::vector<double> levels;
    double end = 0;   // seconds of the file where the last window ends
};
Result<HeardLevels, AudioAnalysisError> loudestTrackLevels(const std::filesystem::path& path,
                                                          const std::vector<HeardTrack>& tracks,
                                                          std::size_t windowFrames, double from, double to);
