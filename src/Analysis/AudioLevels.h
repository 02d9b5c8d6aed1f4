#pragma once

#include "Support/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// Why an audio engine could not look at a file. Unlike "nothing found", the caller shows it.
struct AudioAnalysisError {
    enum class Code { missingFile, unreadable, noAudioTrack, transcriptionFailed };
    Code code;
    std::string detail;   // the path, what the reader said, or the transcription's message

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
