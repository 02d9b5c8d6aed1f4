#pragma once

#include "Playback/CameraFrameSource.h"
#include "Playback/ClipFrameSource.h"
#include "Playback/ExportSource.h"
#include "Playback/ExporterError.h"
#include "Platform/Image/Image.h"
#include "Support/Result.h"

#include <QSize>

#include <filesystem>
#include <memory>
#include <optional>

struct Clip;

// What a clip's render needs besides its recording: the smoothed cursor track, the input
// events (missing or damaged track files are empty tracks) and the camera pictures.
struct ClipInputs {
    ClipFrameRequest request;
    std::unique_ptr<CameraFrameSource> camera;   // serves request.cameraFrame
};

// The request's project canvas is the source's project's (statedCanvas).
Result<ClipInputs, ExporterError> clipInputs(const Clip& clip, const ExportSource& source,
                                             const std::filesystem::path& recording, QSize canvas);

// The project's canvas size in whole pixels; empty when it states no usable size (below one
// pixel or above 16384 on a side, or not a number).
QSize statedCanvas(const Project& project);

// What the timeline says of the clip's picture (see clipOnTimeline), put into its request:
// black on a hidden row, and mixed in over the last frame of the piece before it when its
// entry transition applies (from black when that piece has no recording). framesPerSecond
// is the rate the render samples the clip at.
Result<void, ExporterError> placeOnTimeline(ClipFrameRequest& request, const ExportSource& source, int framesPerSecond);

// An export's frames: one every 1/framesPerSecond s of output, the recorded frame on screen
// then through the clip's time map (held while the recording has none newer, skipped when
// it has several), so the file has the preset's steady rate whatever the take's own pace.
FrameTiming renderTiming(int framesPerSecond);

// The last frame a render of `clip` ends with, composed alone on `canvas` with its look scaled
// to that canvas as every render scales it: what a clip coming in right after it mixes from. Black when
// the clip's row is hidden; nothing when it has no frame. framesPerSecond is the rate the
// render samples the clip at.
Result<std::optional<Image>, ExporterError> lastClipFrame(const Clip& clip, const ExportSource& source, QSize canvas,
                                                          int framesPerSecond);
