#include "Export/ExportPath.h"

#include "Document/Project.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A start that is not a number sorts last, so the order stays a strict weak ordering.
double startKey(const Clip& clip)
{
    const double s = clip.timelineStart.seconds;
    return std::isnan(s) ? std::numeric_limits<double>::infinity() : s;
}

}   // namespace

Result<ExportPath, ExporterError> chooseExportPath(const Project& project, const ExportConfiguration& config)
{
    if (config.container == ExportConfiguration::Container::gif)
        return ExportPath{ExportPath::Gif{}};
    std::vector<Clip> sorted = project.timeline.clips;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Clip& a, const Clip& b) {
        return startKey(a) < startKey(b);
    });
    ExportPath::MultiClip split;
    for (Clip& clip : sorted)
        (clip.isAudioOnly() ? split.audioOnlyClips : split.clips).push_back(std::move(clip));
    if (split.clips.empty())
        return fail(ExporterError::noClips());
    ExportPath path;
    if (split.clips.size() == 1 && split.audioOnlyClips.empty())
        path.value.emplace<ExportPath::SingleClip>(ExportPath::SingleClip{std::move(split.clips.front())});
    else
        path.value.emplace<ExportPath::MultiClip>(std::move(split));
    return path;
}
