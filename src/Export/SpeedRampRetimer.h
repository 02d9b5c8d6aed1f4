#pragma once

#include "Document/Clip.h"
#include "Export/ExportConfiguration.h"
#include "Export/ExporterError.h"
#include "Support/Result.h"

#include <filesystem>

// Retimes the finished movie at `movie` by the clip's speed ramp (planSpeedRamp), re-encoded
// with the job's codec and bit rate into a QuickTime movie that replaces it by rename.
// Fewer than two keyframes, or a movie without video, leave the file untouched; on a
// failure the file is untouched and no temporary file is left.
Result<void, ExporterError> applySpeedRamp(const std::filesystem::path& movie, const Clip& clip,
                                           const ExportConfiguration& config);
