#pragma once

#include "Platform/Media/MovieWriter.h"

#include "Support/Result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class MovieMuxer;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

// The audio encode stage of a MovieWriter: one stream per track, stored as float PCM or
// encoded to AAC. Each track runs from the session origin without a hole: chunks are placed
// on it at their own times, and what no chunk covers is silence.
//
// Threads: the writer's muxing thread alone places chunks (place) as it takes them from the
// writer's audio queue, oldest first among the video frames, and writes the placed audio up
// to the end of the video written so far (writeUpTo), through the mux stage at once. So a
// track never runs past the movie's last frame, and each track's placed-but-unwritten
// samples are its only queue, holding what the video has not yet reached. The owner's thread
// writes the rest and flushes once the muxing thread has stopped. countDropped() may be
// called from any thread (the appending threads count chunks the writer's queue refused).
class MovieAudioEncoder {
public:
    using Failure = std::function<void(const std::string& message)>;

    // A chunk of interleaved samples; `timestamp` is the steady-clock time of the first one.
    struct Chunk {
        int track;
        std::vector<float> samples;
        std::chrono::nanoseconds timestamp;
    };

    // The codec the tracks are stored in, for the mux stage to check.
    static int codecId(const MovieWriterSettings& settings);
    // Adds a stream per track to `mux` (after the video's), with its encoder for AAC.
    static Result<std::unique_ptr<MovieAudioEncoder>, WriterError> create(MovieMuxer& mux,
                                                                          const MovieWriterSettings& settings,
                                                                          Failure fail);
    ~MovieAudioEncoder();
    MovieAudioEncoder(const MovieAudioEncoder&) = delete;
    MovieAudioEncoder& operator=(const MovieAudioEncoder&) = delete;

    // Places a chunk on its track's timeline at its time after `origin`. Audio before the
    // origin is cut; a gap before the first chunk, or a real gap later, becomes silence.
    void place(const Chunk& chunk, std::chrono::nanoseconds origin);
    // Writes placed audio up to `videoEnd` (in samples from the origin). An encoder takes
    // whole frames of its own size; the last, shorter one only when `final`. When `final`,
    // a track whose audio stops short of the video (a source that went quiet) is made up
    // with silence to it. While recording, a track that has had no chunk yet follows the
    // video as silence, a short lag behind.
    void writeUpTo(std::int64_t videoEnd, bool final);
    // Drains the AAC encoders into the mux.
    void flush();

    // Sample frames refused or lost, over all tracks; logged.
    void countDropped(int track, std::int64_t frames, const char* why);
    std::uint64_t dropped() const { return dropped_; }

private:
    MovieAudioEncoder() = default;
    bool encode(int track, const float* samples, std::int64_t frames);
    bool writePackets(int track);
    bool writePcm(int track, const float* samples, std::int64_t frames);

    MovieMuxer* mux_ = nullptr;
    MovieWriterSettings settings_;
    Failure fail_;
    std::vector<AVStream*> streams_;
    std::vector<AVCodecContext*> encoders_;   // AAC only, one per track
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    struct Track {
        std::int64_t placedEnd = 0;   // the sample index after the last one placed
        std::int64_t written = 0;     // the index of the next one to write
        bool hasChunk = false;        // a chunk has been placed since the origin
        std::vector<float> pending;   // placed, not yet written: samples written..placedEnd
    };
    std::vector<Track> tracks_;
    std::atomic<std::uint64_t> dropped_{0};   // sample frames
};
