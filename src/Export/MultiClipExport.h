#pragma once

#include "Document/Clip.h"
#include "Export/ExportConfiguration.h"
#include "Playback/ExporterError.h"
#include "Playback/TimelineSound.h"
#include "Support/Result.h"

#include <functional>
#include <optional>
#include <vector>

// The rendered share of progress: segment i of n reporting p.
double segmentProgress(int index, int count, double p);
// The join's share: 0.8 … 1.0.
double joinProgress(double p);

// Renders one clip into config.outputPath, reporting its own progress 0 … 1.
using ClipRender = std::function<Result<void, ExporterError>(const Clip& clip, const ExportConfiguration& config,
                                                              const std::function<void(double)>& progress)>;

// A multi-clip export: what it joins and mixes, and how it renders and reports.
struct MultiClipExportRequest {
    std::vector<Clip> clips;             // the pictures in the order they play, each at its place (timelineStart)
    std::vector<Clip> clipSounds;        // the clips with a picture whose own sound plays, whole, where they lie
    std::vector<Clip> audioOnlyClips;    // earliest timeline start first
    double length = 0;                   // seconds of the file; never shorter than its pictures
    MediaResolver resolveMedia;
    ClipHeard heard;
    ExportConfiguration config;
    ClipRender render;
    std::function<bool()> isCancelled = [] { return false; };
    std::function<void(double)> progress = [](double) {};
};

// A timeline of several clips, as long as the request's length and at the timeline's
// times: every picture rendered by `render` into a QuickTime segment (its picture only) in
// a temporary folder, black segments for the time before, between and after them, the
// segments joined end to end by copying their packets, and, when the job includes audio,
// one audio track beside them made by mixTimelineSound() (the clips' own sound and the
// sound clips where they lie, as `heard` lets them), left out when no clip is heard. It
// is AAC, or float PCM in a QuickTime movie with ProRes. The destination is written
// through a temporary file renamed over it; a cancelled or failed export leaves what was
// there. The last progress value on success is exactly 1.
Result<void, ExporterError> exportMultiClip(const MultiClipExportRequest& request);
