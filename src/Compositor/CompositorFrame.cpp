/*
 * Turns a clip at a given time into a finished frame, and finds the frames that need far less
 * work. composeFrame takes the settings from lookOf, places the recording, then has finishFrame
 * draw the overlays before the cinematic effects and motion blur. Where showsRecordingAsIs holds,
 * the frame is the recording with sprites on it: drawnOverRecording tells which areas they touch
 * and drawOverRecording paints them. Those two must be given the same clip, look, cursor and
 * events for the areas to match.
 */
#include "Compositor/Compositor.h"

#include "Compositor/SpritePainting.h"
#include "Document/Clip.h"
#include "Tracks/CursorSmoothing.h"

#include <algorithm>
#include <variant>

FrameLook Compositor::lookOf(const Clip& clip, ProjectTime time, const CursorTrack& cursor)
{
    FrameLook look;
    look.hasRecording = !clip.sourceVideoPath.empty();
    look.sourceSize = QSizeF(clip.sourceSize.width, clip.sourceSize.height);
    const NormalizedRect zoom = clip.zoomTrack.value(time, NormalizedRect::unit);
    look.zoom = QRectF(zoom.x, zoom.y, zoom.width, zoom.height);
    // The earlier zoom is sampled a sixtieth of a second back, whatever the output's frame rate,
    // and feeds motion blur and chromatic aberration. At 0.5 s it is read at about 0.483 s; at
    // 0.01 s there is no earlier time, and previousZoom keeps its default.
    if (const double before = time.seconds - 1.0 / 60; before >= 0) {
        const NormalizedRect previous = clip.zoomTrack.value(ProjectTime{before}, NormalizedRect::unit);
        look.previousZoom = QRectF(previous.x, previous.y, previous.width, previous.height);
    }
    look.seconds = time.seconds;
    // With no sample the cursor stays unset, and the effects that follow it use the canvas centre
    // instead.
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

// finishLook calls the lambda only when placed carries a geometry. Without a recording it has
// none, so the bare background comes back with no overlays or effects.
Image Compositor::finishFrame(Placed placed, const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                              const EventTrack& events, const std::optional<Image>& cameraFrame)
{
    return finishLook(std::move(placed), look, [&](Image& canvas, const FrameGeometry& geometry) {
        overlays_.draw(canvas, clip, cursor, events, look.seconds,
                       OverlayGeometry{canvasSize_, geometry.source, geometry.content, geometry.perspective},
                       cameraFrame);
    });
}

bool Compositor::showsRecordingAsIs(const Clip& clip, const FrameLook& look, QSize frameSize) const
{
    // The tests placeRecording makes to take the recording as the canvas, and finishLook's
    // for each effect, with the overlays limited to what drawOverRecording draws.
    if (frameSize != pixelSize_ || pixelSize_.width() % 2 != 0 || pixelSize_.height() % 2 != 0
        || look.frame.cornerRadius > 0 || !drawsSpritesOnly(clip, look)) {
        return false;
    }
    const FrameGeometry geometry = geometryOf(look);
    const QRect canvasRect(QPoint(0, 0), pixelSize_);
    // Both the place and the zoom window must round to the whole canvas. On a 1920 by 1080 canvas,
    // padding shrinks the first and a zoom to half the width makes the second 960 wide; either one
    // fails the test.
    return !geometry.perspective && FrameLayout::pixelRect(geometry.content) == canvasRect
           && FrameLayout::pixelRect(FrameLayout::sourceRect(look.zoom, QSizeF(frameSize))) == canvasRect;
}

// Padding, corners, background and shadow are not tested here, because laysStill also relies on
// this answer and its frames may have them. A new effect in finishLook needs its test here as
// well, or frames using it would skip it.
bool Compositor::drawsSpritesOnly(const Clip& clip, const FrameLook& look)
{
    const MotionBlurConfig& blur = look.motionBlur;
    // The strengths are tested as not above zero to mirror finishLook, so both agree even on a
    // NaN.
    return look.hasRecording && look.animations.isEmpty() && look.grade.isNeutral()
           && std::holds_alternative<ChromeStyle::None>(look.frame.chrome.value) && !look.spotlight.isEnabled
           && !look.depthOfField.isEnabled && !look.dynamicVignette.isEnabled && !look.filmLook.isEnabled
           && !look.chromaticAberration.isEnabled && !(blur.cursorStrength > 0) && !(blur.zoomStrength > 0)
           && !(blur.panStrength > 0) && FrameOverlays::drawsSpritesOnly(clip, look.seconds);
}

std::vector<QRect> Compositor::drawnOverRecording(const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                                                  const EventTrack& events)
{
    const FrameGeometry geometry = geometryOf(look);
    std::vector<QRect> touched;
    {
        // Gathers the rectangles in touched while drawSprites runs on an empty image. The block
        // ends its life before touched is read.
        const SpritePainting::DrawnRects drawn(touched);
        Image nothing;
        overlays_.drawSprites(nothing, clip, cursor, events, look.seconds,
                              OverlayGeometry{canvasSize_, geometry.source, geometry.content, geometry.perspective});
    }
    // Out to even corners: a 4:2:0 picture takes its pixels in blocks of two by two.
    const QRect canvasRect(QPoint(0, 0), pixelSize_);
    std::vector<QRect> rects;
    for (const QRect& rect : touched) {
        // Sprites may hang over the canvas edge or lie wholly outside it; the latter add no
        // rectangle.
        const QRect inside = rect.intersected(canvasRect);
        if (inside.isEmpty()) {
            continue;
        }
        // Clearing the lowest bit rounds down to even. QRect's right() is the last pixel inside,
        // so adding 2 before clearing rounds the exclusive edge up: pixels 5 to 10 give left 4 and
        // right 12, while a last pixel of 9 gives 10.
        const int left = inside.left() & ~1;
        const int top = inside.top() & ~1;
        // The limit matters on an odd canvas: at 1921 wide, a last pixel of 1920 would round to
        // 1922.
        const int right = std::min((inside.right() + 2) & ~1, canvasRect.width());
        const int bottom = std::min((inside.bottom() + 2) & ~1, canvasRect.height());
        rects.emplace_back(left, top, right - left, bottom - top);
    }
    return rects;
}

void Compositor::drawOverRecording(Image& canvas, const Clip& clip, const FrameLook& look, const CursorTrack& cursor,
                                   const EventTrack& events)
{
    const FrameGeometry geometry = geometryOf(look);
    overlays_.drawSprites(canvas, clip, cursor, events, look.seconds,
                          OverlayGeometry{canvasSize_, geometry.source, geometry.content, geometry.perspective});
}
