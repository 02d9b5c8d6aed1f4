#pragma once

#include "Document/Recording/CursorTrack.h"
#include "Document/Recording/EventTrack.h"
#include "Compositor/AnnotationRenderer.h"
#include "Compositor/CameraBubble.h"
#include "Compositor/CaptionRenderer.h"
#include "Compositor/ClickRings.h"
#include "Compositor/CursorLayer.h"
#include "Compositor/ImageOverlayRenderer.h"
#include "Compositor/KeystrokeBadges.h"
#include "Compositor/OverlayGeometry.h"
#include "Compositor/TextOverlayRenderer.h"
#include "Platform/Image/Image.h"

#include <QSizeF>

#include <memory>
#include <optional>

struct Clip;

// The layers drawn over the placed recording of one clip's frame, in their order: cursor
// and click rings, camera bubble, text overlays, image overlays, captions, annotations,
// keystroke badges. Owns their caches for the life of one compositor.
class FrameOverlays {
public:
    // canvasScale: canvas pixels per pixel of the project's canvas, for the layers whose
    // sizes are their own (texts, captions, annotations, keystroke badges).
    explicit FrameOverlays(QSizeF canvasSize, std::unique_ptr<PersonSegmenter> segmenter = nullptr,
                           double canvasScale = 1);
    double canvasScale() const { return canvasScale_; }

    // cursor: the clip's cursor track, already smoothed by the caller; cameraFrame: the
    // camera picture of this frame, or nothing.
    void draw(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events, double seconds,
              const OverlayGeometry& geometry, const std::optional<Image>& cameraFrame);
    // What draw() draws without a camera picture when no text or picture is shown: the
    // pointer's spotlight, the pointer, the rings, captions, annotations and keystrokes,
    // every one a sprite laid with SpritePainting::drawAt.
    void drawSprites(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events,
                     double seconds, const OverlayGeometry& geometry);
    // Whether no text or picture of the clip is shown at `seconds`.
    static bool drawsSpritesOnly(const Clip& clip, double seconds);

private:
    void drawPointer(Image& canvas, const Clip& clip, const CursorTrack& cursor, const EventTrack& events,
                     double seconds, const OverlayGeometry& geometry);
    void drawCaptionsAndMarks(Image& canvas, const Clip& clip, const EventTrack& events, double seconds);

    QSizeF canvasSize_;
    double canvasScale_;
    CursorLayer cursor_;
    ClickRings rings_;
    CameraBubble camera_;
    TextOverlayRenderer texts_;
    ImageOverlayRenderer images_;
    CaptionRenderer captions_;
    AnnotationRenderer::KeptMarks marks_;
    KeystrokeBadges::KeptBadges badges_;
};
