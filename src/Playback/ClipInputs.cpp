/*
 * Turns a clip into the request that ClipFrameSource renders, and renders single closing frames
 * for transitions. clipInputs gathers tracks, camera and canvas sizes; placeOnTimeline then adds
 * the hidden flag and the entry picture to that request. For the entry picture it calls
 * lastClipFrame, which builds and opens a request of its own for the earlier clip.
 */
#include "Playback/ClipInputs.h"

#include "Document/Clip.h"
#include "Document/TrackFlags.h"
#include "Playback/ClipOnTimeline.h"
#include "Tracks/ClipTracks.h"

#include <algorithm>
#include <cmath>

QSize statedCanvas(const Project& project)
{
    const double width = std::round(project.canvasSize.width);
    const double height = std::round(project.canvasSize.height);
    // Written as a negated test so that NaN, which fails every comparison, also returns the empty
    // size before the integer casts.
    if (!(width >= 1 && height >= 1 && width <= 16384 && height <= 16384))
        return {};
    return QSize(static_cast<int>(width), static_cast<int>(height));
}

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
    inputs.request.projectCanvas = statedCanvas(source.project);
    // The callback holds a bare pointer to the camera source, so ClipInputs::camera must outlive
    // every use of the request, even after the request is moved elsewhere.
    if (CameraFrameSource* frames = inputs.camera.get())
        inputs.request.cameraFrame = [frames](MediaTimestamp time) { return frames->frame(time); };
    return inputs;
}

Result<void, ExporterError> placeOnTimeline(ClipFrameRequest& request, const ExportSource& source, int framesPerSecond)
{
    const ClipOnTimeline on = clipOnTimeline(source.project.timeline, request.clip);
    request.hidden = on.hidden;
    if (!on.entry)
        return {};
    // The earlier clip is rendered without its own entry transition, so a chain of transitions
    // does not recurse.
    Result<std::optional<Image>, ExporterError> last = lastClipFrame(on.entry->from, source, request.canvas, framesPerSecond);
    // The clip before it without a recording mixes it in from black: the earlier clip's own
    // render says what is missing, and a GIF of this clip alone still goes through.
    if (!last && last.error() != ExporterError::noSource())
        return fail(last.error());
    // A missing recording and a clip with no frame both end as an empty picture, replaced by
    // opaque black below.
    std::optional<Image> picture = last ? std::move(*last) : std::nullopt;
    request.entry = ClipFrameRequest::Entry{
        on.entry->transition, picture ? std::move(*picture) : Image::filled(request.canvas, PremultipliedColor{0, 0, 0, 1})};
    return {};
}

// The floor of 1 matters because 0 would select every recorded frame, a mode that cannot follow
// the clip's speed.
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
    // Declared after inputs, so the frame source is destroyed before the camera its request calls.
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
