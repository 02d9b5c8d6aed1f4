#pragma once

#include "Document/AnimationBag.h"
#include "Document/Annotation.h"
#include "Document/AudioConfig.h"
#include "Document/AutoZoomConfig.h"
#include "Document/BackgroundStyle.h"
#include "Document/CameraLayout.h"
#include "Document/CameraOverlay.h"
#include "Document/CaptionsTrack.h"
#include "Document/CinematicEffectConfigs.h"
#include "Document/Codec/Json.h"
#include "Document/ColorGrade.h"
#include "Document/CursorStyle.h"
#include "Document/FrameStyle.h"
#include "Document/ImageOverlay.h"
#include "Document/KeyframeTrack.h"
#include "Document/MotionBlurConfig.h"
#include "Document/SpeedRampPlan.h"
#include "Document/TextOverlay.h"
#include "Document/Transition.h"
#include "Document/Uuid.h"
#include "Math/Geometry.h"
#include "Math/NormalizedGeometry.h"
#include "Math/ProjectTime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One recording or imported file placed on the timeline, with every look and effect of
// its own. A plain value: change a copy and write it back with Timeline::update().
// Read from a file, the numbers the user sets are kept within their limits
// (Document/SettingLimits.h); ranges, row positions and paths are kept as read.
struct Clip {
    Uuid id;
    std::string name;
    std::int64_t trackIndex = 0;                  // a position in Timeline::tracks; may lie outside it
    std::string sourceVideoPath;                  // relative to the bundle folder; empty for sound only
    std::optional<std::string> sourceAudioPath;   // the four paths below are relative to the bundle too
    std::optional<std::string> sourceCursorPath;
    std::optional<std::string> sourceEventsPath;
    std::optional<std::string> sourceCameraPath;
    ProjectTime sourceIn;                         // seconds of source time
    ProjectTime sourceOut;
    ProjectTime timelineStart;
    Size sourceSize;                              // pixels of the source video
    double speed = 1;
    BackgroundStyle background;
    FrameStyle frame;
    CursorStyle cursor;
    CameraOverlay camera;
    // Above 0.5 shows the camera; without keyframes camera.isEnabled decides.
    KeyframeTrack<double> cameraEnabledTrack;
    KeyframeTrack<NormalizedRect> zoomTrack;      // unit space; no keyframes means no zoom
    AutoZoomConfig autoZoom;
    AudioConfig audio;
    std::vector<TextOverlay> textOverlays;
    std::optional<CaptionsTrack> captions;
    KeyframeTrack<double> speedRamp;              // evaluated with `speed` as its default
    std::optional<Transition> transitionIn;       // none: a cut
    ColorGrade colorGrade;
    AnimationBag animations;
    std::vector<ImageOverlay> imageOverlays;
    MotionBlurConfig motionBlur;
    bool showKeystrokes = false;
    CameraLayout cameraLayout = CameraLayout::pip;
    DepthOfFieldConfig depthOfField;
    ChromaticAberrationConfig chromaticAberration;
    DynamicVignetteConfig dynamicVignette;
    FilmLookConfig filmLook;
    CursorTrailConfig cursorTrail;
    SpotlightConfig spotlight;
    std::vector<Annotation> annotations;
    // The recording's frames already show the pointer (a Wayland desktop drew it in), so
    // there is no cursor of its own to redraw. Stored only when true.
    bool cursorInPicture = false;

    // The clip's time map when its speed ramp holds two keyframes or more: the ramp's plan
    // over sourceIn … sourceOut (see planSpeedRamp). The export, the preview and the
    // timeline all go by it; without it the clip plays at `speed`.
    std::optional<SpeedRampPlan> speedRampPlan() const;
    // With a ramp, the plan's output length. Otherwise (sourceOut - sourceIn) / speed, with
    // a speed below 0.01 (or NaN) counted as 0.01; not clamped: an out point before the in
    // point gives a negative length.
    ProjectTime timelineDuration() const;
    // The constant speed the clip's length is computed with: `speed`, below 0.01 (or NaN)
    // counted as 0.01.
    double effectiveSpeed() const;
    TimeRange timelineRange() const;
    // The source time shown at a timeline time. The offset is the time since timelineStart
    // (0 before it, or when NaN); with a ramp it goes through the plan, otherwise it maps to
    // sourceIn + offset * speed with the stored speed as is. A time past the end maps
    // beyond sourceOut (with a ramp, at its last speed).
    ProjectTime sourceTime(ProjectTime timeline) const;
    // The other way: the timeline time at which a source time shows (with a ramp, limited
    // to the clip).
    ProjectTime timelineTime(ProjectTime source) const;
    // How fast the source plays around a source time: the ramp's speed there, else `speed`.
    double playbackSpeed(ProjectTime source) const;
    bool isAudioOnly() const { return sourceVideoPath.empty(); }
    // "Variable" with ramp keyframes, "Normal" at exactly 1, else "2x", "0.5x", "1.3x".
    std::string speedDisplayName() const;

    friend bool operator==(const Clip&, const Clip&) = default;
};

std::size_t hashValue(const Clip& clip);
Json toJson(const Clip& clip);
// Lenient but for ten required keys ("id", "name", "sourceVideoPath", "sourceIn",
// "sourceOut", "timelineStart", "sourceSize", "background", "frame", "cursor"); an absent
// or null optional key takes its type's preset, never a project default. A present
// value of the wrong kind fails.
DecodeResult fromJson(const Json& json, Clip& clip);
