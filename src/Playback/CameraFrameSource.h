#pragma once

#include "Playback/ExporterError.h"
#include "Platform/Image/Image.h"
#include "Platform/Media/MediaReader.h"
#include "Support/Result.h"

#include <memory>
#include <optional>

struct Clip;
struct ExportSource;

// One forward pass over a clip's camera recording that answers, for rising times of the
// screen recording, the newest camera frame not later than that time. Used by one render
// from one thread; holds one frame read ahead and one frame handed out.
class CameraFrameSource {
public:
    // Nothing when the camera is off, the clip has no camera path, the file is missing or
    // has no video track; an error when the file cannot be opened.
    static Result<std::unique_ptr<CameraFrameSource>, ExporterError> load(const Clip& clip, const ExportSource& source);

    // The newest frame at or before `time`; nothing before the first frame. A time earlier
    // than one already asked for gets the current frame again. Never fails: a reader that
    // fails counts as exhausted and the last frame stays.
    std::optional<Image> frame(MediaTimestamp time);

private:
    explicit CameraFrameSource(std::unique_ptr<MediaReader> reader) : reader_(std::move(reader)) {}

    std::unique_ptr<MediaReader> reader_;
    std::optional<VideoFrame> pending_;
    std::optional<Image> lastFrame_;
    bool exhausted_ = false;
};
