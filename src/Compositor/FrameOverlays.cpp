/*
 * Paints the layers over one placed recording straight onto the canvas, later ones covering
 * earlier ones. draw chooses between a fullscreen camera and the pointer with an optional bubble,
 * then adds texts, pictures, and last the captions and marks. drawSprites runs only the pointer
 * and that last step, so it stands in for draw only when there is no camera picture and
 * drawsSpritesOnly returns true. The renderers are members and live across frames.
 */
#include "Compositor/FrameOverlays.h"

#include "Compositor/LookScale.h"
#include "Document/CameraSwitch.h"
#include "Document/Clip.h"

#include <algorithm>

// Canvas size and scale are handed to the renderers here, and the segmenter's ownership passes to
// the camera layer.
FrameOverlays::FrameOverlays(QSizeF canvasSize, std::unique_ptr<PersonSegmenter> segmenter, double canvasScale)
    : canvasSize_(canvasSize), canvasScale_(canvasScale), camera_(canvasSize, std::move(segmenter)),
      texts_(canvasSize, canvasScale), images_(canvasSize), captions_(canvasSize, canvasScale)
{
}

void FrameOverlays::draw(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events,
                         double seconds, const OverlayGeometry& geometry, const std::optional<Image>& cameraFrame)
{
    const ProjectTime at{seconds};
    // The camera filling the frame hides the recording and its pointer.
    const bool cameraShown = showsCamera(clip, at) && cameraFrame && clip.cameraLayout != CameraLayout::hidden;
    // A fullscreen layout without a camera picture for this frame takes the other branch, so the
    // pointer is still drawn.
    if (cameraShown && clip.cameraLayout == CameraLayout::fullscreen) {
        camera_.drawFullscreen(canvas, *cameraFrame, clip.camera);
    } else {
        drawPointer(canvas, clip, cursor, events, seconds, geometry);
        if (cameraShown) {
            // A share of the recording's shorter side as it fits the canvas, so a frame of
            // another shape than the recording keeps the bubble's size beside the recording.
            const QSizeF source(clip.sourceSize.width, clip.sourceSize.height);
            const double recording = std::min(source.width(), source.height()) * lookScaleFor(canvasSize_, source);
            // The comparison is false for NaN as well, so the camera layer gets 0 instead.
            camera_.draw(canvas, *cameraFrame, clip.camera, recording > 0 ? recording : 0);
        }
    }
    // Overlays are painted in list order: where two overlap, the later one lies on top.
    for (const TextOverlay& text : clip.textOverlays) {
        if (text.timeRange.contains(at)) {
            texts_.draw(canvas, text, seconds);
        }
    }
    for (const ImageOverlay& image : clip.imageOverlays) {
        if (image.timeRange.contains(at)) {
            images_.draw(canvas, image);
        }
    }
    drawCaptionsAndMarks(canvas, clip, events, seconds);
}

void FrameOverlays::drawCaptionsAndMarks(Image& canvas, const Clip& clip, const EventTrack& events, double seconds)
{
    if (clip.captions) {
        captions_.draw(canvas, *clip.captions, seconds);
    }
    if (!clip.annotations.empty()) {
        marks_.draw(canvas, canvasSize_, clip.annotations, seconds, canvasScale_);
    }
    if (clip.showKeystrokes) {
        badges_.draw(canvas, canvasSize_, events, seconds, canvasScale_);
    }
}

void FrameOverlays::drawPointer(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events,
                                double seconds, const OverlayGeometry& geometry)
{
    // The order puts the spotlight beneath the pointer and the click rings above both.
    CursorLayer::drawSpotlight(canvas, cursor, seconds, clip.cursor, geometry);
    cursor_.draw(canvas, cursor, seconds, clip.cursor, geometry, clip.motionBlur.cursorStrength);
    rings_.draw(canvas, events, seconds, clip.cursor.clickRipple, geometry);
}

void FrameOverlays::drawSprites(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events,
                                double seconds, const OverlayGeometry& geometry)
{
    drawPointer(canvas, clip, cursor, events, seconds, geometry);
    drawCaptionsAndMarks(canvas, clip, events, seconds);
}

bool FrameOverlays::drawsSpritesOnly(const Clip& clip, double seconds)
{
    // Applies the same time range test as draw, so both agree on what is visible. The camera is
    // not considered; the caller has to rule it out separately.
    const ProjectTime at{seconds};
    const auto shown = [&](const auto& overlay) { return overlay.timeRange.contains(at); };
    return std::none_of(clip.textOverlays.begin(), clip.textOverlays.end(), shown)
           && std::none_of(clip.imageOverlays.begin(), clip.imageOverlays.end(), shown);
}
