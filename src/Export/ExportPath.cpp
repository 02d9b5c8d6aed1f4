/*
 * Turns the timeline's time map into clips and picks how they are exported. A gif takes the pieces
 * as they are, even none; other containers need at least one and also gather the sounds. These are
 * collected as a multi-clip export first and narrowed to a single clip at the end.
 */
#include "Export/ExportPath.h"

#include "Document/Project.h"
#include "Document/TimeMap.h"
#include "Playback/TimelineSound.h"

#include <algorithm>
#include <cmath>
#include <limits>

Result<ExportPath, ExporterError> chooseExportPath(const Project& project, const ExportConfiguration& config)
{
    const Timeline& timeline = project.timeline;
    const TimeMap map = timeMap(timeline);
    ExportPath::MultiClip split;
    for (const TimeMapPiece& piece : map.pieces)
        split.clips.push_back(pieceClip(timeline.clips[piece.clipIndex], piece));
    if (config.container == ExportConfiguration::Container::gif)
        return ExportPath{ExportPath::Gif{std::move(split.clips)}};
    if (split.clips.empty())
        return fail(ExporterError::noClips());
    // The sound: every clip where it lies, whether its picture is seen or covered.
    const TimelineSoundRequest sound = timelineSoundRequest(timeline, {});
    split.clipSounds = sound.videoClips;
    split.audioOnlyClips = sound.soundClips;
    split.length = map.length;
    const Clip& first = split.clips.front();
    // Worked out before either move below empties split. One visible clip starting at 2 s stays a
    // multi-clip export, as does one that covers another, since the covered clip still counts in
    // clipSounds.
    const bool wholeFile = split.clips.size() == 1 && split.clipSounds.size() == 1 && split.audioOnlyClips.empty()
                           && std::abs(first.timelineStart.seconds) < 1e-6;
    ExportPath path;
    if (wholeFile)
        path.value.emplace<ExportPath::SingleClip>(ExportPath::SingleClip{std::move(split.clips.front())});
    else
        path.value.emplace<ExportPath::MultiClip>(std::move(split));
    return path;
}
