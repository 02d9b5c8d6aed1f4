#pragma once

#include "Platform/Media/MediaPlayer.h"
#include "Platform/Media/MediaReader.h"
#include "Support/OrderedStage.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The video half of a MediaPlayer: one reader decoded into a small bounded set of BGRA
// frames around the time shown, ahead of it while playing forward (or paused) and behind it
// while playing backward.
//
// Threads: one decoding thread of its own, started with the stage, owns the reader. Playing
// forward (or paused) it hands each decoded frame to the converting thread (an
// OrderedStage), which converts it while the next one is decoded and adds it to the frames
// held; a 1080p frame's decoding and its conversion would not both fit in one 60 fps
// period on a busy machine. Seeks, steps, backward play and a new size wait until that
// thread has added what it was given, then convert on the decoding thread: the converter is
// used by one of the two at a time. The player's thread (the Qt main thread) hands the
// decoding thread requests (seeks and frame steps, in a queue of at most a seek then a
// step), the time wanted and the frame size, and reads the frames held; all of that under
// one lock, which neither thread holds while it decodes or converts. The decoding thread
// waits on a condition until a request, a new size, or room among the frames held and
// being converted (kept to a few ahead of the time, or behind it backward) gives it work.
// The stage tells the player of new frames and of where a step landed by calls queued to
// the listener's context.
class MediaPlayerVideoStage {
public:
    // Called on the context's thread, and only while the context lives.
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> framesArrived;
        // A step request (its id) landed on the frame at `seconds`.
        std::function<void(std::uint64_t id, double seconds)> stepLanded;
    };

    struct Request {
        enum class Kind { seek, step } kind = Kind::seek;
        double seconds = 0;
        SeekTolerance tolerance = SeekTolerance::exact;
        int count = 0;
        std::uint64_t id = 0;
    };

    // Starts the decoding thread on `reader`, which it owns from now on.
    MediaPlayerVideoStage(std::unique_ptr<MediaReader> reader, Listener listener);
    ~MediaPlayerVideoStage();
    MediaPlayerVideoStage(const MediaPlayerVideoStage&) = delete;
    MediaPlayerVideoStage& operator=(const MediaPlayerVideoStage&) = delete;

    // Main thread. A seek replaces whatever waits; a step replaces a waiting step but runs
    // after a waiting seek, since it starts from where that seek lands.
    void request(Request request);
    // The time now shown and the way it runs (negative: backward): what is held and what is
    // decoded next follow it.
    void want(double seconds, int direction);
    // Any thread: the frames held, as MediaPlayer tells them.
    std::optional<VideoFrame> frameAt(double seconds) const;
    std::optional<double> nextFrameTime(double seconds) const;
    // Any thread: `count` frames later than `seconds` are held, or all there are up to the
    // movie's end.
    bool holdsAhead(double seconds, std::size_t count) const;
    // Main thread.
    void setFrameSize(std::optional<QSize> size);

private:
    // Under lock_: frames that will not be shown again go.
    void trim();
    bool needsFrames() const;

    void run();

    // Converts outside the lock and adds the frame. Every frame held is a true frame of the
    // movie at its own time, so one decoded before a request came in still belongs; an
    // exact seek replaces them all.
    void keep(const DecodedVideoFrame& decoded, bool replaceAll = false);
    std::optional<QSize> frameSize() const;
    // The frames held, converted again at the size now asked for; one that went meanwhile
    // stays gone.
    void convertHeldAgain();
    // One announcement waits at a time; it may outlive this object.
    void announce();
    void markEnded(bool ended, bool atStart);
    double newestHeld() const;
    double oldestHeld() const;
    bool holds(double seconds) const;
    double wanted() const;

    void seek(const Request& request);

    void step(const Request& request, std::uint64_t epoch);

    void decodeForward();

    void decodeBackward();

    // Converting thread: a frame decoded playing forward, converted and added unless the
    // time has passed it meanwhile.
    void convertAhead(const DecodedVideoFrame& decoded);

    std::unique_ptr<MediaReader> reader_;   // decoding thread only
    VideoFrameConverter converter_;         // the decoding or the converting thread, one at a time
    std::vector<DecodedVideoFrame> reverseCache_;   // decoding thread only: oldest first
    Listener listener_;
    std::shared_ptr<std::atomic<bool>> announcing_ = std::make_shared<std::atomic<bool>>(false);

    // Guards everything below.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    // A frame held: its picture, and the decoded frame it was converted from at `size`.
    struct Held {
        VideoFrame frame;
        DecodedVideoFrame decoded;
        std::optional<QSize> size;
    };
    std::map<double, Held> frames_;         // by time
    std::optional<QSize> frameSize_;
    bool resize_ = false;                   // frameSize_ changed: convert what is held again
    std::deque<Request> requests_;          // in order: at most a seek, then a step
    std::uint64_t epoch_ = 0;               // one more with every request: a step overtaken lands nowhere
    double wanted_ = 0;
    int direction_ = 0;
    bool ended_ = false;                    // forward decoding reached the end
    bool atStart_ = false;                  // backward decoding reached the start
    bool stop_ = false;
    std::size_t converting_ = 0;            // handed to ahead_ and not added yet

    // Made before the decoding thread starts, gone after it stops.
    std::unique_ptr<OrderedStage<DecodedVideoFrame>> ahead_;
    std::thread thread_;
};
