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

Result<ClipInputs, ExporterError> clipInputs(const Clip& clip, const ExportSource& source,
                                             const std::filesystem::path& recording, QSize canvas);

// A clip played as recorded keeps every recorded frame at its time; one with a ramp or
// another speed has frames made at `framesPerSecond` through its time map, so the
// retiming costs what its frames cost.
FrameTiming renderTiming(const Clip& clip, int framesPerSecond);

// The last frame a render of `clip` ends with, composed alone on `canvas` with its look scaled
// to that canvas as every render scales it: what a clip coming in right after it mixes from. Black when
// the clip's row is hidden; nothing when it has no frame. framesPerSecond is the rate a
// clip that does not play at its recorded pace is rendered at.
Result<std::optional<Image>, ExporterError> lastClipFrame(const Clip& clip, const ExportSource& source, QSize canvas,
                                                          int framesPerSecond);
