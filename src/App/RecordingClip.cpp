/*
 * Fills a clip from makeNewClip() with a capture's paths, length and size; the project is only
 * read, so adding the clip is left to the caller.
 */
#include "App/RecordingClip.h"

#include "App/NewProject.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

Clip recordingClip(const Project& project, const CaptureResult& result, Uuid id)
{
    Clip clip = makeNewClip(project, id, fmt::format("Recording {}", project.timeline.clips.size() + 1));
    clip.trackIndex = 0;
    clip.sourceVideoPath = result.videoRelativePath;
    clip.sourceAudioPath = result.audioRelativePath;
    // An empty path means nothing was captured, so the clip's field is left as makeNewClip() set
    // it.
    if (!result.cursorRelativePath.empty())
        clip.sourceCursorPath = result.cursorRelativePath;
    if (!result.eventsRelativePath.empty())
        clip.sourceEventsPath = result.eventsRelativePath;
    clip.sourceCameraPath = result.cameraRelativePath;
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = result.duration;
    // After the last clip of its own row: a longer music clip below does not leave a gap.
    std::optional<double> rowEnd;
    // With track 0 ending at 8 s and music on track 1 at 30 s, the clip starts at 8 s; an empty
    // row gives 0.
    for (const Clip& other : project.timeline.clips) {
        if (other.trackIndex == clip.trackIndex)
            rowEnd = std::max(rowEnd.value_or(other.timelineRange().end().seconds), other.timelineRange().end().seconds);
    }
    clip.timelineStart = ProjectTime{rowEnd.value_or(0)};
    clip.sourceSize = result.frameSize;
    clip.speed = 1;
    clip.camera.isEnabled = result.cameraRelativePath.has_value();
    // Drawing a cursor over one already in the frames would show two.
    if (result.cursorInFrames)
        clip.cursor.isVisible = false;
    clip.cursorInPicture = result.cursorInFrames;
    clip.zoomTrack = zoomTrackFromMarks(result.manualZoomEvents, result.frameSize, project.defaultAutoZoom, result.duration);
    return clip;
}
