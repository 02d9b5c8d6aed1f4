#pragma once

#include "Platform/Media/MediaError.h"
#include "Platform/Media/MovieWriter.h"
#include "Support/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

// One audio track of the output taken from a file: `length` seconds from `sourceStart`
// (to the file's end when negative), placed at `placeAt` seconds of the output.
struct RemuxAudioTrack {
    enum class Codec {
        copyWhenCarried,   // packets copied, or AAC when the container cannot carry the codec
        aac,               // always encoded to AAC
    };
    std::filesystem::path file;
    int audioTrack = 0;   // ordinal among the file's audio tracks
    double sourceStart = 0;
    double length = -1;
    double placeAt = 0;
    Codec codec = Codec::copyWhenCarried;
};

// A movie made without re-encoding its picture: the first video track of each segment
// laid end to end (each as long as its video), the segments' first audio tracks joined
// into one track alongside when asked, then the extra audio tracks. Segments without
// video add nothing. Copied audio is cut at packet boundaries; encoded audio is AAC at
// 48 kHz stereo at `aacBitRate`.
struct RemuxRequest {
    std::filesystem::path output;   // replaced
    MovieContainer container = MovieContainer::quickTime;
    std::vector<std::filesystem::path> segments;
    bool segmentAudio = true;
    std::vector<RemuxAudioTrack> audioTracks;
    std::int64_t aacBitRate = 192000;
};

struct RemuxResult {
    enum class Outcome { completed, cancelled };
    Outcome outcome = Outcome::completed;
    double videoSeconds = 0;                  // the joined picture's length
    std::vector<bool> audioTrackEncoded;      // per extra audio track: encoded to AAC, not copied
};

// Runs the whole remux on the calling thread. `progress` gets 0 … 1 now and then and
// returns false to stop: the outcome is then cancelled and the output removed. Any failure,
// the trailer included, is an error and removes the output.
Result<RemuxResult, MediaError> remuxMovie(const RemuxRequest& request,
                                           const std::function<bool(double)>& progress);
