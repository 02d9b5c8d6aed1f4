#pragma once

#include "Platform/Media/MediaError.h"
#include "Support/Result.h"

#include <QImage>

#include <filesystem>
#include <memory>

// An animated GIF that loops forever, every frame shown for the same whole number of
// centiseconds (1/fps rounded, at least 1). Each frame gets its own 256-colour palette
// made from its own pixels (libavfilter palettegen/paletteuse). An existing file is
// replaced when the header is written. Not thread-safe.
class GifWriter {
public:
    static Result<std::unique_ptr<GifWriter>, MediaError> create(const std::filesystem::path& path, QSize size,
                                                               int framesPerSecond);
    ~GifWriter();   // an unfinished file is closed as it stands
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    int delayCentiseconds() const;
    // Appends a frame of exactly the writer's size (any format; converted to BGRA).
    Result<void, MediaError> addFrame(const QImage& frame);
    // Writes the trailer and closes the file.
    Result<void, MediaError> finish();

private:
    GifWriter();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
