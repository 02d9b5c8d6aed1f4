#include "App/RecordingClip.h"

#include "App/NewProject.h"

#include <fmt/format.h>

Clip recordingClip(const Project& project, const CaptureResult& result, Uuid id)
{
    Clip clip = makeNewClip(project, id, fmt::format("Recording {}", project.timeline.clips.size() + 1));
    clip.trackIndex = 0;
    clip.sourceVideoPath = result.videoRelativePath;
    clip.sourceAudioPath = result.audioRelativePath;
    if (!result.cursorRelativePath.empty())
        clip.sourceCursorPath = result.cursorRelativePath;
    if (!result.eventsRelativePath.empty())
        clip.sourceEventsPath = result.eventsRelativePath;
    clip.sourceCameraPath = result.cameraRelativePath;
    clip.sourceIn = ProjectTime{0};
    clip.sourceOut = result.duration;
    clip.timelineStart = project.timeline.duration();
    clip.sourceSize = result.frameSize;
    clip.speed = 1;
    clip.camera.isEnabled = result.cameraRelativePath.has_value();
    if (result.cursorInFrames)
        clip.cursor.isVisible = false;
    clip.cursorInPicture = result.cursorInFrames;
    clip.zoomTrack = zoomTrackFromMarks(result.manualZoomEvents, result.frameSize, project.defaultAutoZoom, result.duration);
    return clip;
}
