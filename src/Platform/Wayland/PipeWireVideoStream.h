#pragma once

#include "Support/Result.h"

#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct PipeWireError {
    std::string message;
};

// Where the desktop's pointer is, as a stream with cursor metadata sends it beside its
// frames: the hot spot's place in pixels of the stream's picture.
struct StreamCursor {
    double x = 0;
    double y = 0;
    int streamWidth = 0;   // the picture the position is in; 0 before the format is agreed
    int streamHeight = 0;
    // A new pointer image came with this position.
    struct Bitmap {
        int width = 0;
        int height = 0;
        int hotspotX = 0;
        int hotspotY = 0;
    };
    std::optional<Bitmap> bitmap;
};

// Receives the frames of one PipeWire video node (a screen-sharing stream) in shared
// memory, BGRx or BGRA. A frame is the stream's own buffer, lent without a copy: the buffer
// goes back to the stream when the frame's last copy goes, so hold at most a frame or two.
// Frames come only when the picture changes: a stream of a still screen may stream for
// long without sending one.
//
// Threads: the handlers are called on PipeWire's own thread, from connect() until stop()
// (or the destructor) returns, never after.
class PipeWireVideoStream {
public:
    // A frame in QImage::Format_RGB32 (BGRA in memory), the alpha channel ignored.
    using FrameHandler = std::function<void(QImage frame)>;
    // The stream runs (its format is agreed); called once, before any frame.
    using StreamingHandler = std::function<void()>;
    // The stream ended or failed while running; called at most once.
    using FailureHandler = std::function<void(const std::string& message)>;
    // The pointer moved or changed; called in the order the buffers came, before the
    // buffer's frame (a buffer may carry the pointer without a picture).
    using CursorHandler = std::function<void(const StreamCursor& cursor)>;

    struct Handlers {
        FrameHandler onFrame;
        StreamingHandler onStreaming;
        FailureHandler onFailure;
        CursorHandler onCursor;   // none: the cursor metadata is not asked for
    };

    // `fd`: a connection to the PipeWire daemon that serves node `nodeID` (duplicated, the
    // caller keeps its own); `width` and `height` are a hint for the size, 0 when unknown.
    static Result<std::unique_ptr<PipeWireVideoStream>, PipeWireError> connect(int fd, std::uint32_t nodeID, int width,
                                                                             int height, Handlers handlers);
    // Every frame handed out must be gone before the stream is stopped or destroyed.
    ~PipeWireVideoStream();
    PipeWireVideoStream(const PipeWireVideoStream&) = delete;
    PipeWireVideoStream& operator=(const PipeWireVideoStream&) = delete;

    void stop();

    struct Impl;

private:
    explicit PipeWireVideoStream(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
