#include "Compositor/Compositor.h"

#include "Document/Clip.h"
#include "Tracks/CursorSmoothing.h"

FrameLook Compositor::lookOf(const Clip& clip, ProjectTime time, const CursorTrack& cursor)
{
    FrameLook look;
    look.hasRecording = !clip.sourceVideoPath.empty();
    look.sourceSize = QSizeF(clip.sourceSize.width, clip.sourceSize.height);
    const NormalizedRect zoom = clip.zoomTrack.value(time, NormalizedRect::unit);
    look.zoom = QRectF(zoom.x, zoom.y, zoom.width, zoom.height);
    look.seconds = time.seconds;
    if (const auto point = CursorSmoothing::sample(cursor, time)) {
        look.cursor = QPointF(point->x, point->y);
    }
    look.background = clip.background;
    look.frame = clip.frame;
    look.grade = clip.colorGrade;
    look.animations = clip.animations;
    look.motionBlur = clip.motionBlur;
    look.spotlight = clip.spotlight;
    look.depthOfField = clip.depthOfField;
    look.dynamicVignette = clip.dynamicVignette;
    look.filmLook = clip.filmLook;
    look.chromaticAberration = clip.chromaticAberration;
    return look;
}

Image Compositor::composeFrame(const Image& sourceImage, const Clip& clip, ProjectTime time, const CursorTrack& cursor,
                               const EventTrack& events, const std::optional<Image>& cameraFrame)
{
    const FrameLook look = lookOf(clip, time, cursor);
    return finishFrame(placeRecording(sourceImage, look), clip, look, cursor, events, cameraFrame);
}

Image Compositor::finishFrame(Placed placed, const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                              const EventTrack& events, const std::optional<Image>& cameraFrame)
{
    return finishLook(std::move(placed), look, [&](Image& canvas, const FrameGeometry& geometry) {
        overlays_.draw(canvas, clip, cursor, events, look.seconds,
                       OverlayGeometry{canvasSize_, geometry.source, geometry.content, geometry.perspective},
                       cameraFrame);
    });
}
