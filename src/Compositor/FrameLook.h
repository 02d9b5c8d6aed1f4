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
