/*
 * Maps between a clip's place on the timeline and its source recording, and hashes, writes and
 * reads the clip. A speed ramp of two or more keyframes takes over from the constant speed: the
 * time and playback speed methods ask speedRampPlan first and use the constant only when there is
 * no plan. The plan is made anew on each call, so edits to the ramp or the source limits count at
 * once. Hashing and writing share one field list; reading has its own and ends by limiting the
 * values.
 */
#include "Document/Clip.h"

#include "Document/Codec/JsonCodec.h"
#include "Document/Codec/MathJson.h"
#include "Document/SettingLimits.h"
#include "Math/Hashing.h"

#include <fmt/format.h>

#include <cmath>

namespace {

// The least speed a clip's length is computed with, so that 0, negative and NaN
// speeds still give a finite length.
constexpr double kMinimumSpeed = 0.01;


// Every field in declaration order: the one list that writing and hashing share.
template <class ClipRef, class Visit>
void visitFields(ClipRef& clip, Visit&& field)
{
    // fromJson does not use this list, since its keys differ in strictness and fallback. A new
    // field therefore needs a line here and another there, or it would be saved but never read
    // back.
    field("id", clip.id);
    field("name", clip.name);
    field("trackIndex", clip.trackIndex);
    field("sourceVideoPath", clip.sourceVideoPath);
    field("sourceAudioPath", clip.sourceAudioPath);
    field("sourceCursorPath", clip.sourceCursorPath);
    field("sourceEventsPath", clip.sourceEventsPath);
    field("sourceCameraPath", clip.sourceCameraPath);
    field("sourceIn", clip.sourceIn);
    field("sourceOut", clip.sourceOut);
    field("timelineStart", clip.timelineStart);
    field("sourceSize", clip.sourceSize);
    field("speed", clip.speed);
    field("background", clip.background);
    field("frame", clip.frame);
    field("cursor", clip.cursor);
    field("camera", clip.camera);
    field("cameraEnabledTrack", clip.cameraEnabledTrack);
    field("zoomTrack", clip.zoomTrack);
    field("autoZoom", clip.autoZoom);
    field("audio", clip.audio);
    field("textOverlays", clip.textOverlays);
    field("captions", clip.captions);
    field("speedRamp", clip.speedRamp);
    field("transitionIn", clip.transitionIn);
    field("colorGrade", clip.colorGrade);
    field("animations", clip.animations);
    field("imageOverlays", clip.imageOverlays);
    field("motionBlur", clip.motionBlur);
    field("showKeystrokes", clip.showKeystrokes);
    field("cameraLayout", clip.cameraLayout);
    field("depthOfField", clip.depthOfField);
    field("chromaticAberration", clip.chromaticAberration);
    field("dynamicVignette", clip.dynamicVignette);
    field("filmLook", clip.filmLook);
    field("cursorTrail", clip.cursorTrail);
    field("spotlight", clip.spotlight);
    field("annotations", clip.annotations);
}

} // namespace

std::optional<SpeedRampPlan> Clip::speedRampPlan() const
{
    // A single keyframe describes no change of speed, so the clip then runs at its constant speed.
    if (speedRamp.count() < 2)
        return std::nullopt;
    return planSpeedRamp(speedRamp, sourceIn.seconds, sourceOut.seconds);
}

double Clip::effectiveSpeed() const
{
    // The NaN test is needed because std::max(speed, kMinimumSpeed) would return the NaN: every
    // comparison with it is false, which makes max keep its first argument.
    return std::isnan(speed) ? kMinimumSpeed : std::max(speed, kMinimumSpeed);
}

ProjectTime Clip::timelineDuration() const
{
    if (const std::optional<SpeedRampPlan> plan = speedRampPlan())
        return ProjectTime{plan->outputDuration};
    // Source 10 s to 30 s at speed 2 lasts 10 s on the timeline; at speed 0 the minimum applies
    // and it lasts 20 / 0.01 = 2000 s.
    return ProjectTime{(sourceOut.seconds - sourceIn.seconds) / effectiveSpeed()};
}

TimeRange Clip::timelineRange() const
{
    return TimeRange{timelineStart, timelineDuration()};
}

ProjectTime Clip::sourceTime(ProjectTime timeline) const
{
    double offset = timeline.seconds - timelineStart.seconds;
    // Written as a negation so that NaN, as well as a time before the clip, counts as the clip's
    // start.
    if (!(offset >= 0))
        offset = 0;
    if (const std::optional<SpeedRampPlan> plan = speedRampPlan()) {
        if (offset <= plan->outputDuration)
            return ProjectTime{plan->sourceTime(offset)};
        // Past the end of the ramp the source runs on at the last span's speed. If the plan lasts
        // 8 s and ends at source 20 s with speed 2, an offset of 9 s gives 20 + 1 * 2 = 22 s. The
        // plan must hold at least one span for back() to be valid.
        const SpeedRampSpan& last = plan->spans.back();
        return ProjectTime{last.sourceEnd + (offset - plan->outputDuration) * last.speed};
    }
    return ProjectTime{sourceIn.seconds + offset * speed};
}

ProjectTime Clip::timelineTime(ProjectTime source) const
{
    if (const std::optional<SpeedRampPlan> plan = speedRampPlan())
        return ProjectTime{timelineStart.seconds + plan->outputTime(source.seconds)};
    // Not clamped: a source time before sourceIn lands before timelineStart. With sourceIn 10,
    // timelineStart 5 and speed 2, source 14 lands at 5 + 4 / 2 = 7.
    return ProjectTime{timelineStart.seconds + (source.seconds - sourceIn.seconds) / effectiveSpeed()};
}

double Clip::playbackSpeed(ProjectTime source) const
{
    if (const std::optional<SpeedRampPlan> plan = speedRampPlan())
        return plan->speedAt(source.seconds);
    return speed;
}

std::string Clip::speedDisplayName() const
{
    if (!speedRamp.isEmpty())
        return "Variable";
    if (speed == 1.0)
        return "Normal";
    // Two significant digits, not two decimals: 0.25 gives "0.25x" and 1.5 gives "1.5x". The test
    // above is exact, so 1.001 is shown as "1x" and not as "Normal".
    return fmt::format("{:.2g}x", speed);
}

// Left out when false (and out of the hash), so that the files of clips with a cursor of
// their own stay as they were.
std::optional<bool> cursorInPictureKey(const Clip& clip)
{
    return clip.cursorInPicture ? std::optional(true) : std::nullopt;
}

std::size_t hashValue(const Clip& clip)
{
    std::size_t seed = 0;
    visitFields(clip, [&](std::string_view, const auto& value) { hashCombine(seed, hashValue(value)); });
    // Mixed in only when true, so a clip without it hashes exactly as its listed fields do.
    if (clip.cursorInPicture)
        hashCombine(seed, hashValue(true));
    return seed;
}

Json toJson(const Clip& clip)
{
    JsonObjectWriter out;
    visitFields(clip, [&](std::string_view key, const auto& value) { out.write(key, value); });
    // Kept out of visitFields, which would write the plain bool even when it is false.
    out.write("cursorInPicture", cursorInPictureKey(clip));
    return out.take();
}

DecodeResult fromJson(const Json& json, Clip& clip)
{
    // The fields are read straight into `clip`, not into a local, so a caller must not rely on its
    // contents after a failure.
    JsonObjectReader in(json);
    in.required("id", clip.id);
    in.required("name", clip.name);
    in.lenient("trackIndex", clip.trackIndex, 0);
    in.required("sourceVideoPath", clip.sourceVideoPath);
    in.optional("sourceAudioPath", clip.sourceAudioPath);
    in.optional("sourceCursorPath", clip.sourceCursorPath);
    in.optional("sourceEventsPath", clip.sourceEventsPath);
    in.optional("sourceCameraPath", clip.sourceCameraPath);
    in.required("sourceIn", clip.sourceIn);
    in.required("sourceOut", clip.sourceOut);
    in.required("timelineStart", clip.timelineStart);
    in.required("sourceSize", clip.sourceSize);
    // The fallback is 1.0 because a speed of 0 would be raised to 0.01 by effectiveSpeed and
    // stretch the clip a hundredfold.
    in.lenient("speed", clip.speed, 1.0);
    in.required("background", clip.background);
    in.required("frame", clip.frame);
    in.required("cursor", clip.cursor);
    // The fallbacks for the look settings are the named standard or neutral values, not
    // default-constructed ones, whose sizes and strengths may be 0.
    in.lenient("camera", clip.camera, CameraOverlay::standard());
    in.lenient("cameraEnabledTrack", clip.cameraEnabledTrack, {});
    in.lenient("zoomTrack", clip.zoomTrack, {});
    in.lenient("autoZoom", clip.autoZoom, AutoZoomConfig::standard());
    in.lenient("audio", clip.audio, AudioConfig::standard());
    in.lenient("textOverlays", clip.textOverlays, {});
    in.optional("captions", clip.captions);
    in.lenient("speedRamp", clip.speedRamp, {});
    in.optional("transitionIn", clip.transitionIn);
    in.lenient("colorGrade", clip.colorGrade, ColorGrade::neutral());
    in.lenient("animations", clip.animations, AnimationBag::empty());
    in.lenient("imageOverlays", clip.imageOverlays, {});
    in.lenient("motionBlur", clip.motionBlur, MotionBlurConfig::standard());
    in.lenient("showKeystrokes", clip.showKeystrokes, false);
    in.lenient("cameraLayout", clip.cameraLayout, CameraLayout::pip);
    in.lenient("depthOfField", clip.depthOfField, DepthOfFieldConfig::standard());
    in.lenient("chromaticAberration", clip.chromaticAberration, ChromaticAberrationConfig::standard());
    in.lenient("dynamicVignette", clip.dynamicVignette, DynamicVignetteConfig::standard());
    in.lenient("filmLook", clip.filmLook, FilmLookConfig::standard());
    in.lenient("cursorTrail", clip.cursorTrail, CursorTrailConfig::standard());
    in.lenient("spotlight", clip.spotlight, SpotlightConfig::standard());
    in.lenient("annotations", clip.annotations, {});
    in.lenient("cursorInPicture", clip.cursorInPicture, false);
    // Has to come after the last key, as it gives the outcome of all the reads above; the limits
    // are applied only when they succeeded.
    DecodeResult read = in.finish();
    // A hand-edited or damaged file cannot set what no door could: a gain of 1e39 would
    // turn every clip's sound into noise or silence.
    if (read)
        keepWithinLimits(clip);
    return read;
}
