#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MovieWriter.h"
#include "Support/Result.h"

#include <filesystem>
#include <vector>

// A stretch of the input played at a constant speed (2 is twice as fast).
struct RetimeSpan {
    double start = 0;
    double end = 0;
    double speed = 1;
};

// Re-encodes `input` into `output` (replaced) with its spans played one after another,
// each at its speed: the picture through trim, setpts and concat, the first audio track
// through atrim, asetpts, a chain of atempo (each step within 0.5 … 2) and concat, in
// libavfilter graphs. `settings` fixes the picture's codec, size, bit rate and container;
// its audio fields are filled in here from the input's first audio track, if any:
// 48 kHz stereo in `audioCodec`.
Result<void, MediaError> retimeMovie(const std::filesystem::path& input, const std::filesystem::path& output,
                                     const std::vector<RetimeSpan>& spans, MovieWriterSettings settings);

// The atempo factors whose product is `speed`, each within 0.5 … 2.
std::vector<double> atempoChain(double speed);
