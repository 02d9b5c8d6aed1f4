#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <QImage>

#include <cstdint>

#include <filesystem>
#include <memory>

// An animated GIF that loops forever, at a rate whose frames last a whole number of
// centiseconds (gifFrameRate). Frames are opaque. A frame is written as what changed since
// the frame before it: the rectangle around the changed pixels, with the pixels inside it
// that look as before left transparent (a frame that changes nothing is one transparent
// pixel). One 255-colour palette (made from a frame's own colours) serves every
// frame after it until a frame it cannot show well, which then gets a palette of its own
// and is written whole. Colours are mapped with a fixed ordered dither, so a pixel that
// does not change keeps its colour from frame to frame. An existing file is replaced when
// the writer is created. Not thread-safe.
class GifWriter {
public:
    static Result<std::unique_ptr<GifWriter>, MediaError> create(const std::filesystem::path& path, QSize size,
                                                               int framesPerSecond);
    ~GifWriter();   // an unfinished file is closed as it stands
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // How long each frame shows: 100 / gifFrameRate(framesPerSecond).
    int delayCentiseconds() const;
    // Appends a frame of exactly the writer's size (any format; its alpha is ignored).
    Result<void, MediaError> addFrame(const QImage& frame);
    // Writes the last frame and the trailer and closes the file.
    Result<void, MediaError> finish();

    // The number of palettes made so far (the first frame's included).
    int palettesMade() const;
    // The bytes written to the file so far: every frame added but the last, which is held
    // back until the next one or finish(), and the header.
    std::int64_t bytesWritten() const;

private:
    GifWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The rate a GIF plays a requested rate at: the nearest rate whose frame lasts a whole
// number of centiseconds, at most 50 (browsers show shorter frames for a tenth of a
// second), at least 1.
int gifFrameRate(int framesPerSecond);
