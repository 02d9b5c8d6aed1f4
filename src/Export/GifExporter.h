#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Document/Clip.h"
#include "Platform/Image/Image.h"
#include "Platform/Media/MediaTimestamp.h"
#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <QSize>

#include <filesystem>
#include <functional>
#include <optional>

// What one GIF export needs, resolved by the exporter: the clip's recording, its smoothed
// cursor track, its input events, its camera pictures and the preset's canvas and rate.
struct GifExportRequest {
    std::filesystem::path recording;
    Clip clip;
    CursorTrack cursor;
    EventTrack events;
    // The camera picture at a recording time; unset without a camera recording.
    std::function<std::optional<Image>(MediaTimestamp)> cameraFrame;
    QSize canvas;
    int framesPerSecond = 24;   // below 1 counts as 1
    std::filesystem::path output;
};

// Samples the clip's recording (its in to out range when that lasts more than 1 ms, else
// the whole file) at the frame rate, the clock starting at the in point; composes each
// sampled frame on the canvas and writes a looping GIF at `output`. Progress per frame is
// frames written ÷ (whole file's seconds × rate), at most 1, then exactly 1. A recording
// that is missing or has no video is noSource; `isCancelled` is read after every frame,
// and a cancelled or failed export leaves no file at `output`.
Result<void, ExporterError> exportGif(const GifExportRequest& request, const std::function<bool()>& isCancelled,
                                      const std::function<void(double)>& progress);
