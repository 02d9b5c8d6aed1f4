#pragma once

#include "Document/AnimationBag.h"
#include "Document/BackgroundStyle.h"
#include "Document/CinematicEffectConfigs.h"
#include "Document/FrameStyle.h"
#include "Document/Codec/Json.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <string>

// A clip's colour correction (neutral: every number 0 except contrast and saturation 1,
// no table). customLUTBookmark takes precedence over lutName.
struct GradeSettings {
    double exposure = 0;
    double contrast = 1;
    double saturation = 1;
    double vibrance = 0;
    double temperature = 0;
    double tint = 0;
    double highlights = 0;
    double shadows = 0;
    std::optional<std::string> lutName;
    std::optional<Bytes> customLUTBookmark;

    bool operator==(const GradeSettings&) const = default;
};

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
    GradeSettings grade;
    AnimationBag animations;
    double cursorBlurStrength = 0;
    double zoomBlurStrength = 0;
    double panBlurStrength = 0;
    SpotlightConfig spotlight;
    DepthOfFieldConfig depthOfField;
    DynamicVignetteConfig dynamicVignette;
    FilmLookConfig filmLook;
    ChromaticAberrationConfig chromaticAberration;
};
