#pragma once

#include "Export/ClipFrameSource.h"
#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <filesystem>
#include <functional>

// What one GIF export needs: the clip's frames and the preset's rate.
struct GifExportRequest {
    ClipFrameRequest frames;
    int framesPerSecond = 24;   // below 1 counts as 1
    std::filesystem::path output;
};

// Samples the clip's recording (its in to out range, else the whole file) at the frame
// rate at its own pace (a speed ramp is not applied), the clock starting at the in point;
// composes each sampled frame on the canvas and writes a looping GIF at `output`.
// Progress per frame is frames written ÷ (whole file's seconds × rate), at most 1, then
// exactly 1. A recording that is missing or has no video is noSource; a read error before
// the out point is readerFailed with the reader's text; `isCancelled` is read after every
// frame, and a cancelled or failed export leaves no file at `output`.
Result<void, ExporterError> exportGif(const GifExportRequest& request, const std::function<bool()>& isCancelled,
                                      const std::function<void(double)>& progress);
