#pragma once

#include "Export/ExportConfiguration.h"
#include "Playback/ClipFrameSource.h"
#include "Playback/ExporterError.h"
#include "Support/Result.h"

#include <QSize>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <vector>

// What one GIF export needs: the frames of each piece of the timeline, in the order they
// play, and the preset's rate.
struct GifExportRequest {
    std::vector<ClipFrameRequest> pieces;   // all on one canvas size
    int framesPerSecond = 24;   // the GIF plays gifFrameRate of it
    std::filesystem::path output;
};

// A GIF's picture size: the project's canvas proportions, as large as the preset's box
// holds (800x450 for a 16:9 project in 800x600); the box itself for a canvas without area.
QSize gifCanvasSize(QSizeF box, QSizeF projectCanvas);

// What a GIF export of `preset` for a project of that canvas writes: a custom preset of the
// GIF's size (gifCanvasSize) and rate (gifFrameRate), without a bit rate.
ExportConfiguration::Preset writtenGifPreset(const ExportConfiguration::Preset& preset, QSizeF projectCanvas);

// How many bytes the GIF of `request` takes, measured on its own frames: a few short
// stretches spread over its length are written as exportGif writes them (to
// `request.output`, removed afterwards), and what a frame after the first takes there is
// carried over the whole length. A few seconds of work; off the main thread. noSource when
// no stretch holds a frame; `isCancelled` is read between stretches.
Result<double, ExporterError> measuredGifBytes(const GifExportRequest& request, const std::function<bool()>& isCancelled);

// Samples each piece's recording (its in to out range, else the whole file) at the GIF's
// rate (gifFrameRate of the request's) through the clip's speed and ramp, the clock starting at the in point; composes each
// sampled frame on the canvas and writes one looping GIF of all pieces at `output`, each at
// its place on the timeline (its clip's timelineStart) with black frames before it where the
// timeline has none. Progress per frame is frames written ÷ (the timeline's seconds to the
// last piece's end × rate), at most 1, then exactly 1. No piece is noClips; a recording that is missing or has no
// video is noSource; a read error before the out point is readerFailed with the reader's
// text; `isCancelled` is read after every frame, and a cancelled or failed export leaves
// no file at `output`.
Result<void, ExporterError> exportGif(const GifExportRequest& request, const std::function<bool()>& isCancelled,
                                      const std::function<void(double)>& progress);
