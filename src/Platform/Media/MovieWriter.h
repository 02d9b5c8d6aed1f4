#pragma once

#include "Platform/Media/I420Picture.h"

#include "Support/Result.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A movie written from BGRA frames and float audio. By default a recording: QuickTime,
// H.264 and any number of float 48 kHz PCM audio tracks stored as delivered; the file is
// fragmented (a fragment at least every quarter second, a keyframe every second), so a
// process killed at any moment of a recording leaves a movie that plays up to its last
// fragment.
// With `realTime` off (an export) the file is an ordinary movie finished with its index
// at the end, the encoder takes the time it needs and append* wait for room instead of
// dropping.
//
// Threads: append* may be called from any thread; they only queue, except that
// appendVideo converts the frame to the encoder's size and format first (on the calling
// thread, so the frame is let go when it returns). One muxing thread, started by
// startWriting(), encodes and writes. The other calls belong to the owner's thread.
//
// The writer joins three stages, each in a file of its own: the video encode
// (MovieVideoEncoder: the pictures, the planes passed through, the encoder), the audio
// encode (MovieAudioEncoder: each track placed on the movie's time and encoded) and the mux
// (MovieMuxer: the container and its file). It holds the two queues between the appending
// threads and the muxing thread, under one lock: video frames (a recording's burst, an
// export's two) and audio chunks (ten seconds a track). The muxing thread waits on them for
// work and takes the oldest item of either, so the stages see both kinds in time order; an
// export's append waits on them for room, a recording's drops instead.
enum class MovieContainer { quickTime, mpeg4 };
// H.264 in yuv420p; HEVC in yuv420p tagged "hvc1"; ProRes 422 (standard) in yuv422p10le.
enum class MovieVideoCodec { h264, hevc, proRes422 };
enum class MovieAudioCodec { floatPCM, aac };

struct MovieWriterSettings {
    int width = 0;
    int height = 0;
    int framesPerSecond = 60;   // the highest rate; frames keep their own times
    int audioTrackCount = 0;    // tracks 0..n-1, in the order they are added to the movie
    // Stored as each audio track's handler name, by track; a missing or empty name leaves
    // the muxer's own.
    std::vector<std::string> audioTrackNames;
    int audioSampleRate = 48000;
    int audioChannelCount = 2;
    MovieContainer container = MovieContainer::quickTime;
    MovieVideoCodec videoCodec = MovieVideoCodec::h264;
    std::int64_t videoBitRate = 0;   // bits per second; 0 leaves the quality to the writer
    int keyFrameInterval = 0;        // frames; 0 means framesPerSecond
    MovieAudioCodec audioCodec = MovieAudioCodec::floatPCM;
    std::int64_t audioBitRate = 192000;   // AAC only
    bool realTime = true;
};

struct WriterError {
    std::string message;
    // The disk filled up (or the file reached the size it may have). A recording is then
    // kept as far as its last complete fragment, the part being written cut off.
    bool diskFull = false;
};

// Numbered as the log lines print them.
enum class MovieWriterStatus { unknown = 0, writing = 1, completed = 2, failed = 3, cancelled = 4 };

class MovieWriter {
public:
    // Creates the muxer and the encoder; no file is touched until startWriting(). Fails when
    // the container cannot carry the chosen codecs (ProRes or PCM in MPEG-4).
    static Result<std::unique_ptr<MovieWriter>, WriterError> create(const std::filesystem::path& path,
                                                                    const MovieWriterSettings& settings);
    ~MovieWriter();   // cancels when neither finished nor cancelled

    // A recording's first frames cost more than the rest: the encoder's first use, and its
    // pictures and buffers paged in fresh. This encodes a few frames of a recording with
    // these settings and throws them away, touching no file, so that the next one does not
    // pay that while it records. Ends early once `cancelled` is set. Any thread.
    static void warmUp(const MovieWriterSettings& settings, const std::atomic<bool>& cancelled);
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Opens the file, writes the header and starts the muxing thread.
    Result<void, WriterError> startWriting();

    // The movie's time zero, on the steady clock. Frames and audio before it are cut.
    void startSession(std::chrono::nanoseconds origin);

    // Both return false when the item was not taken: not writing or no session yet. In real
    // time a full video queue drops its oldest frame (counted) so the movie runs to the newest
    // moment, and a full audio queue refuses the chunk (counted and logged); otherwise they
    // wait for room.
    bool appendVideo(QImage frame, std::chrono::nanoseconds timestamp);
    // The same for a picture that is mostly its decoder's 4:2:0 planes: where the encoder
    // takes 4:2:0 at the picture's size (see takesI420) those are copied as they are and only
    // its patches converted, or, without patches, a decoded frame's planes are encoded where
    // they lie; otherwise it is made a BGRA frame first.
    bool appendVideo(const I420Picture& picture, std::chrono::nanoseconds timestamp);
    // Whether a writer with these settings takes an I420Picture of `size` without converting it.
    static bool takesI420(const MovieWriterSettings& settings, QSize size);
    // Interleaved float samples; `timestamp` is the steady-clock time of the first one.
    // Each track runs from the session origin to the end of the last frame without a hole:
    // audio before the origin is cut, and whatever no chunk covers (before the first one,
    // a source that stalled, a source that went quiet before the end) is silence.
    bool appendAudio(int track, std::vector<float> samples, std::chrono::nanoseconds timestamp);

    // Tests: while held, the muxing thread takes nothing from the queues, as behind an encoder
    // that cannot keep up, so a recording's full queue drops frames; finishWriting() lets go.
    void holdMuxingThread(bool held);
    // Tests: the appendVideo calls of an export now waiting for room in a full queue.
    int videoAppendsWaiting() const;

    // Called once, on the muxing thread, when writing fails; the writer then drops everything.
    void setFailureHandler(std::function<void(const std::string& message)> handler);

    // Drains the queues, flushes the encoder and closes the file. After a full disk it
    // fails with `diskFull`, a recording's file then ending with its last complete fragment.
    // A recording whose disk runs short of room for two more fragments and a reserve ends
    // there (reported to the failure handler as a full disk, nothing taken any more) while
    // it can still be finished: it is then finished whole, with its trailer, and fails
    // with `diskFull` all the same.
    Result<void, WriterError> finishWriting();
    // Given before finishWriting(): the last picture written is written again at `end` (a
    // moment after it), so the picture runs to the end however far behind the frames were.
    void holdLastPictureUntil(std::chrono::nanoseconds end);
    // Stops without finishing and removes the file.
    void cancelWriting();

    MovieWriterStatus status() const;
    std::string errorDescription() const;   // empty while there is no error
    std::uint64_t writtenVideoFrames() const;
    std::uint64_t droppedVideoFrames() const;
    std::uint64_t droppedAudioFrames() const;   // sample frames refused or lost, over all tracks

private:
    MovieWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
