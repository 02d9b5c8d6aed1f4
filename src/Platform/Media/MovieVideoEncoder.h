#pragma once

#include "Platform/Media/FfmpegHandles.h"
#include "Platform/Media/I420Picture.h"
#include "Platform/Media/MovieWriter.h"

#include "Support/Result.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class MovieMuxer;
struct AVCodec;
struct AVCodecContext;
struct AVPacket;
struct AVStream;
struct SwsContext;

// The video encode stage of a MovieWriter: the video encoder and its stream, the pictures
// it encodes from, and the 4:2:0 planes passed through to it.
//
// Threads: the appending threads make pictures (pictureFor, picturePassedThrough) and hand
// them to the writer's video queue; the pictures' pool and the appending threads' scaler
// have locks of their own, so any number of threads may append at once. The writer's
// muxing thread takes the frames from that queue in time order and encodes them here
// (encode), which writes the packets through the mux stage at once. Nothing here waits on
// anything but those two locks; the queue and its waits are the writer's. Created, warmed
// up and flushed by the owner's thread while the muxing thread is not running.
class MovieVideoEncoder {
public:
    using Failure = std::function<void(const std::string& message)>;

    // Frames that may wait in the writer's queue. A recording's camera and screen deliver in
    // bursts after a stall, so its queue rides out a slow encoder call without holding more
    // than ~130 ms of 60 fps frames. An export pulls its frames one after another and waits
    // for room: two keep the encoder fed, and more would only hold pictures (3 MB each at
    // 1080p) that its peak memory pays for.
    static constexpr std::size_t kRecordingQueuedFrames = 8;
    static constexpr std::size_t kExportQueuedFrames = 2;
    static constexpr std::size_t queuedFrames(bool realTime)
    {
        return realTime ? kRecordingQueuedFrames : kExportQueuedFrames;
    }
    // The movie's video time base, in ticks per second.
    static constexpr int kTicksPerSecond = 90000;

    // A frame on its way to the encoder.
    struct Frame {
        QImage image;
        std::chrono::nanoseconds timestamp;
        // The frame already converted by the thread that appended it; `image` is then null.
        std::unique_ptr<AVFrame, FrameFree> picture;
    };
    enum class Outcome {
        written,
        late,             // before the origin or not after the last frame: dropped
        failed,           // told to the failure handler
        diskNearlyFull,   // a recording's next fragment would not fit: nothing was encoded
    };

    // The encoder of `codec`; fails when it is missing or `mux` cannot carry what it makes.
    static Result<const AVCodec*, WriterError> findEncoder(MovieVideoCodec codec, const MovieMuxer& mux);
    // Adds the video stream to `mux` and opens `codec` for it.
    static Result<std::unique_ptr<MovieVideoEncoder>, WriterError>
    create(MovieMuxer& mux, const AVCodec* codec, const MovieWriterSettings& settings, Failure fail);
    ~MovieVideoEncoder();
    MovieVideoEncoder(const MovieVideoEncoder&) = delete;
    MovieVideoEncoder& operator=(const MovieVideoEncoder&) = delete;

    // Whether a picture of `size` goes to the encoder as its 4:2:0 planes.
    bool takesPlanes(QSize size) const;

    // Appending threads. `frame.image` converted into a picture of the pool, where it can be;
    // a frame that cannot be converted here keeps its image, and encode() converts it then
    // and reports what went wrong.
    void convertOnAppend(Frame& frame);
    // The planes with the patches over them in a picture of the pool, or, without patches,
    // a decoded frame's own planes; null (told) without memory.
    std::unique_ptr<AVFrame, FrameFree> picturePassedThrough(const I420Picture& picture);
    // A picture back into the pool once it is encoded or dropped.
    void recycle(std::unique_ptr<AVFrame, FrameFree> picture);
    // A recording's pictures made and written once before its first frame.
    void preparePictures();

    // Muxing thread. Encodes a frame at its time after `origin` (the first one written at the
    // origin itself, so the movie starts with a picture) and writes its packets; a
    // written frame's picture is kept for holdLastPicture, the one kept before handed back
    // in `frame.picture`. A recording forces a keyframe (which starts a fragment) every second,
    // once the mux has room for another fragment.
    Outcome encode(Frame& frame, std::chrono::nanoseconds origin);
    // The end of the last frame written, in ticks of `rate` a second; nothing before the first.
    std::optional<std::int64_t> endOfLastFrame(int rate) const;

    // Owner's thread once the muxing thread has stopped. The last picture written again at
    // `until`, when that lies after it; nothing (no outcome) without one.
    std::optional<Outcome> holdLastPicture(std::chrono::nanoseconds until, std::chrono::nanoseconds origin);
    void releaseLastPicture() { lastPicture_.reset(); }
    // Drains the encoder into the mux; false (told) when that failed.
    bool flush();
    // Encodes a few changing frames at the movie's size and throws the packets away.
    void warmUp(const std::atomic<bool>& cancelled);

private:
    MovieVideoEncoder() = default;
    // Pictures that can be in use at once: a full queue, the one encoding and the one converting.
    std::size_t pictureCount() const { return queuedFrames(settings_.realTime) + 2; }
    std::unique_ptr<AVFrame, FrameFree> takePicture();
    bool convertFrame(const QImage& frame, AVFrame* target, SwsContext*& frameScaler) const;
    AVFrame* convertedFrame(const QImage& frame);
    bool writePackets();

    MovieMuxer* mux_ = nullptr;
    MovieWriterSettings settings_;
    Failure fail_;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVPacket* packet_ = nullptr;   // muxing thread
    // The muxing thread's scaler and picture, for frames the appending thread left as images.
    SwsContext* scaler_ = nullptr;
    AVFrame* yuv_ = nullptr;
    // Pictures of the movie's size for frames converted by the appending thread, used again
    // once encoded or dropped: a fresh 3 MB picture per frame costs page faults.
    std::mutex pictureMutex_;
    std::vector<std::unique_ptr<AVFrame, FrameFree>> sparePictures_;
    // The appending threads' scaler (for frames of another size), apart from the muxing thread's.
    std::mutex appendScalerMutex_;
    SwsContext* appendScaler_ = nullptr;
    std::int64_t lastPts_ = -1;
    std::int64_t lastKeyframePts_ = -1;
    // The picture last encoded, kept for holdLastPicture(); muxing thread, then finish.
    std::unique_ptr<AVFrame, FrameFree> lastPicture_;
};
