#pragma once

#include "Document/AnimationBag.h"
#include "Document/BackgroundStyle.h"
#include "Document/CinematicEffectConfigs.h"
#include "Document/ColorGrade.h"
#include "Document/FrameStyle.h"
#include "Document/MotionBlurConfig.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Everything the frame pipeline reads for one frame of one clip, already evaluated at
// the frame's time where it comes from a track.
struct FrameLook {
    bool hasRecording = true;                 // false: the frame is the background alone
    QSizeF sourceSize;                        // the recording's size in pixels
    QRectF zoom{0, 0, 1, 1};                  // the zoom window, fractions of the source, top-left
    // The zoom window a frame (1/60 s) earlier, which the motion blur and the fringes compare
    // with: none for the clip's first frame. Taken from the track, so a frame never depends
    // on which frames were composed before it.
    std::optional<QRectF> previousZoom;
    double seconds = 0;                       // the frame's source time
    std::optional<QPointF> cursor;            // smoothed cursor position, source pixels, top-left
    BackgroundStyle background;
    FrameStyle frame;
    ColorGrade grade;
    AnimationBag animations;
    MotionBlurConfig motionBlur;
    SpotlightConfig spotlight;
    DepthOfFieldConfig depthOfField;
    DynamicVignetteConfig dynamicVignette;
    FilmLookConfig filmLook;
    ChromaticAberrationConfig chromaticAberration;
};
