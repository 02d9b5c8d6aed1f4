#include "Playback/ClipInputs.h"

#include "Document/Clip.h"
#include "Document/TrackFlags.h"
#include "Tracks/ClipTracks.h"

#include <algorithm>

Result<ClipInputs, ExporterError> clipInputs(const Clip& clip, const ExportSource& source,
                                             const std::filesystem::path& recording, QSize canvas)
{
    Result<std::unique_ptr<CameraFrameSource>, ExporterError> camera = CameraFrameSource::load(clip, source);
    if (!camera)
        return fail(camera.error());
    ClipTracks tracks = loadClipTracks(clip, source.bundlePath);
    ClipInputs inputs{
        ClipFrameRequest{recording, clip, std::move(tracks.cursor), std::move(tracks.events), {}, canvas},
        std::move(*camera)};
    if (CameraFrameSource* frames = inputs.camera.get())
        inputs.request.cameraFrame = [frames](MediaTimestamp time) { return frames->frame(time); };
    return inputs;
}

FrameTiming renderTiming(int framesPerSecond) { return FrameTiming{std::max(framesPerSecond, 1), true}; }

Result<std::optional<Image>, ExporterError> lastClipFrame(const Clip& clip, const ExportSource& source, QSize canvas,
                                                          int framesPerSecond)
{
    const std::optional<std::filesystem::path> recording = source.mediaPath(std::string_view(clip.sourceVideoPath));
    if (clip.sourceVideoPath.empty() || !recording)
        return fail(ExporterError::noSource());
    Result<ClipInputs, ExporterError> inputs = clipInputs(clip, source, *recording, canvas);
    if (!inputs)
        return fail(inputs.error());
    inputs->request.hidden = isOnHiddenTrack(source.project.timeline, clip);
    Result<std::unique_ptr<ClipFrameSource>, ExporterError> opened =
        ClipFrameSource::open(std::move(inputs->request), renderTiming(framesPerSecond));
    if (!opened)
        return fail(opened.error());
    Result<std::optional<ClipFrame>, ExporterError> last = (*opened)->lastFrame();
    if (!last)
        return fail(last.error());
    if (!*last)
        return std::optional<Image>{};
    return std::optional<Image>{std::move((*last)->image)};
}
