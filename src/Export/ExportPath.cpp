#include "Export/ExportPath.h"

#include "Document/Project.h"
#include "Document/TimeMap.h"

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
    const Timeline& timeline = project.timeline;
    ExportPath::MultiClip split;
    for (const TimeMapPiece& piece : timeMap(timeline).pieces)
        split.clips.push_back(pieceClip(timeline.clips[piece.clipIndex], piece));
    if (config.container == ExportConfiguration::Container::gif)
        return ExportPath{ExportPath::Gif{std::move(split.clips)}};
    for (const Clip& clip : timeline.clips)
        if (clip.isAudioOnly())
            split.audioOnlyClips.push_back(clip);
    std::stable_sort(split.audioOnlyClips.begin(), split.audioOnlyClips.end(), [](const Clip& a, const Clip& b) {
        return startKey(a) < startKey(b);
    });
    if (split.clips.empty())
        return fail(ExporterError::noClips());
    ExportPath path;
    if (split.clips.size() == 1 && split.audioOnlyClips.empty())
        path.value.emplace<ExportPath::SingleClip>(ExportPath::SingleClip{std::move(split.clips.front())});
    else
        path.value.emplace<ExportPath::MultiClip>(std::move(split));
    return path;
}
