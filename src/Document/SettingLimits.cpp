/*
 * Brings a clip's numbers within their limits. A static table pairs each limit with a function
 * that returns a reference into the clip, and keepWithinLimits walks the table, reading and
 * writing through that reference. Blur radius and transition duration are handled apart from it,
 * because only some clips have them.
 */
#include "Document/SettingLimits.h"

#include "Document/Clip.h"

#include <algorithm>
#include <cmath>

// The finite test must come first: std::clamp would turn an infinity into one of the ends and let
// NaN through. For speed, 20 becomes 16, 0.05 becomes 0.1, and NaN becomes the standard 1.
double SettingLimit::clamped(double value) const
{
    if (!std::isfinite(value))
        return standard;
    return std::clamp(value, accepted.lower, accepted.upper);
}

std::span<const ClipSetting> clipSettings()
{
    namespace L = SettingLimits;
    // Static because the returned span points into it. Each row holds its limit by reference,
    // which stays valid since the limits are namespace constants. Rows may share a limit, as the
    // five gradeBalance ones do, so changing that limit moves them all.
    static const ClipSetting settings[] = {
        {"padding", L::padding, [](Clip& c) -> double& { return c.frame.paddingFraction; }},
        {"cornerRadius", L::cornerRadius, [](Clip& c) -> double& { return c.frame.cornerRadius; }},
        {"shadowStrength", L::shadowStrength, [](Clip& c) -> double& { return c.frame.shadow.opacity; }},
        {"shadowRadius", L::shadowRadius, [](Clip& c) -> double& { return c.frame.shadow.radius; }},
        {"exposure", L::exposure, [](Clip& c) -> double& { return c.colorGrade.exposure; }},
        {"contrast", L::contrast, [](Clip& c) -> double& { return c.colorGrade.contrast; }},
        {"saturation", L::saturation, [](Clip& c) -> double& { return c.colorGrade.saturation; }},
        {"vibrance", L::gradeBalance, [](Clip& c) -> double& { return c.colorGrade.vibrance; }},
        {"temperature", L::gradeBalance, [](Clip& c) -> double& { return c.colorGrade.temperature; }},
        {"tint", L::gradeBalance, [](Clip& c) -> double& { return c.colorGrade.tint; }},
        {"highlights", L::gradeBalance, [](Clip& c) -> double& { return c.colorGrade.highlights; }},
        {"shadows", L::gradeBalance, [](Clip& c) -> double& { return c.colorGrade.shadows; }},
        {"cursorStrength", L::motionBlurStrength, [](Clip& c) -> double& { return c.motionBlur.cursorStrength; }},
        {"zoomStrength", L::motionBlurStrength, [](Clip& c) -> double& { return c.motionBlur.zoomStrength; }},
        {"panStrength", L::motionBlurStrength, [](Clip& c) -> double& { return c.motionBlur.panStrength; }},
        {"tiltX", L::tilt, [](Clip& c) -> double& { return c.frame.perspective.tiltX; }},
        {"tiltY", L::tilt, [](Clip& c) -> double& { return c.frame.perspective.tiltY; }},
        {"depth", L::depth, [](Clip& c) -> double& { return c.frame.perspective.depth; }},
        {"speed", L::speed, [](Clip& c) -> double& { return c.speed; }},
        {"systemAudioVolume", L::volume, [](Clip& c) -> double& { return c.audio.systemAudioVolume; }},
        {"micVolume", L::volume, [](Clip& c) -> double& { return c.audio.micVolume; }},
    };
    return settings;
}

void keepWithinLimits(Clip& clip)
{
    for (const ClipSetting& setting : clipSettings()) {
        // A reference into the clip itself, so the assignment below changes the clip in place.
        double& value = setting.field(clip);
        value = setting.limit.clamped(value);
    }
    // Null for any other kind of background, which has no blur radius to limit.
    if (auto* blurred = std::get_if<BackgroundStyle::BlurredExtension>(&clip.background.value))
        blurred->blurRadius = SettingLimits::blurRadius.clamped(blurred->blurRadius);
    // A cut keeps whatever duration it was stored with: nothing plays it.
    if (clip.transitionIn && clip.transitionIn->kind != TransitionKind::none)
        clip.transitionIn->duration.seconds = SettingLimits::transitionDuration.clamped(clip.transitionIn->duration.seconds);
}
