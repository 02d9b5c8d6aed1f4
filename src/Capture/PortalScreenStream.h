#pragma once

#include "Capture/CaptureStream.h"
#include "Capture/StreamAudio.h"
#include "Capture/StreamCursorTracking.h"

#include <atomic>
#include <condition_variable>
#include <future>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class PipeWireVideoStream;
struct StreamCursor;

// The stream of a recording on a Wayland desktop: the frames of the screen-sharing
// session's PipeWire stream, and the system audio and the microphone as on X11.
// The desktop sends a frame only when the picture changes, so a thread on the steady clock
// hands the newest frame to the sink at the configured rate, the same frame again while
// nothing changed. A repeated frame is not a dropped one; only ticks the thread itself
// misses by more than a few frames are skipped and counted.
// A still screen may send no picture at all until it changes: the recording starts all
// the same, and the first picture is also written at the start, standing for the still
// time before it. A recording that gets no picture at all is black at its frame size from
// start to stop, so its sound is kept.
// Where the session sends the pointer as metadata, its positions are the cursor track.
class PortalScreenStream : public CaptureStream {
public:
    PortalScreenStream(StreamConfiguration configuration, SampleSink& sink);
    ~PortalScreenStream() override;

    Result<void, std::string> startCapture() override;
    void stopCapture() override;

    std::uint64_t deliveredFrames() const { return delivered_; }
    // Delivered frames that were the one before again (nothing had changed).
    std::uint64_t repeatedFrames() const { return repeated_; }
    std::uint64_t skippedFrames() const override { return skipped_; }
    std::unique_ptr<InputTracking> cursorTracking() override;
    bool sentNoPicture() const override { return sentNoPicture_; }

private:
    void onFrame(QImage frame);
    void onCursor(const StreamCursor& cursor);
    void onStreaming();
    void onFailure(const std::string& message);
    void tickLoop(std::promise<void>* firstDelivered);
    void writeBlackPicture(std::chrono::nanoseconds from, std::chrono::nanoseconds to);

    StreamConfiguration configuration_;
    SampleSink& sink_;
    StreamAudio audio_;
    const std::shared_ptr<StreamCursorTracking::Feed> cursorFeed_ = std::make_shared<StreamCursorTracking::Feed>();
    std::unique_ptr<PipeWireVideoStream> video_;
    std::thread tickThread_;
    std::atomic<bool> stopping_{false};

    // Guards what PipeWire's thread hands over.
    std::mutex frameLock_;
    std::condition_variable frameArrived_;
    bool acceptsFrames_ = false;
    bool streaming_ = false;
    QImage newest_;
    std::uint64_t frameNumber_ = 0;   // counts frames that arrived
    std::optional<std::string> failure_;
    bool started_ = false;

    std::atomic<std::uint64_t> delivered_{0};
    std::atomic<std::uint64_t> repeated_{0};
    std::atomic<std::uint64_t> skipped_{0};
    std::atomic<bool> sentNoPicture_{false};
};

CaptureStreamFactory portalScreenStreamFactory();
