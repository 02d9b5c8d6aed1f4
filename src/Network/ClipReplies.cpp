/*
 * Builds the JSON that describes a clip in replies, reading the clip and changing nothing.
 * clipDetail starts from the object of clipSummary and adds keys to it, so both agree on the
 * shared ones. The helpers reduce style variants to short words or small objects. Only the
 * summary's two times are rounded; source, transition and overlay times go out as they are
 * computed.
 */
#include "Network/ClipReplies.h"

#include "Document/Clip.h"
#include "Document/TimeMap.h"

#include <cmath>
#include <variant>

namespace {

// "none" without opacity, then by radius: up to 20 "subtle", above 60 "dramatic".
std::string_view shadowWord(const ShadowStyle& shadow)
{
    // Opacity is tested first, so an invisible shadow is "none" whatever its radius. Among visible
    // ones a radius of 20 is still "subtle", 21 and 60 are "premium", and 61 is "dramatic".
    if (shadow.opacity == 0)
        return "none";
    if (shadow.radius <= 20)
        return "subtle";
    if (shadow.radius > 60)
        return "dramatic";
    return "premium";
}

// Themes and devices are folded into a family word, so light and dark Safari both read "safari".
// The switches have no default, which lets a compiler warn when an enum value is added; a value
// without a case falls through to "none" at the end.
std::string_view chromeWord(const ChromeStyle& chrome)
{
    using Chrome = ChromeStyle;
    if (std::holds_alternative<Chrome::MacOSWindow>(chrome.value))
        return "macOS";
    if (const auto* browser = std::get_if<Chrome::Browser>(&chrome.value)) {
        switch (browser->theme) {
        case Chrome::BrowserTheme::safariLight:
        case Chrome::BrowserTheme::safariDark: return "safari";
        case Chrome::BrowserTheme::chromeLight:
        case Chrome::BrowserTheme::chromeDark: return "chrome";
        case Chrome::BrowserTheme::arc: return "arc";
        }
    }
    if (const auto* mobile = std::get_if<Chrome::Mobile>(&chrome.value)) {
        switch (mobile->device) {
        case Chrome::MobileDevice::iPhone15Pro:
        case Chrome::MobileDevice::iPhone15: return "iphone";
        case Chrome::MobileDevice::iPadPro: return "ipad";
        case Chrome::MobileDevice::pixel8: return "pixel";
        }
    }
    return "none";
}

Json backgroundObject(const BackgroundStyle& background)
{
    using Background = BackgroundStyle;
    if (const auto* solid = std::get_if<Background::Solid>(&background.value))
        return {{"style", "solid"}, {"r", solid->color.r}, {"g", solid->color.g}, {"b", solid->color.b},
                {"a", solid->color.a}};
    if (const auto* wallpaper = std::get_if<Background::Wallpaper>(&background.value))
        return {{"style", "wallpaper"}, {"name", wallpaper->name}};
    // Only the kind is reported: the reply says that an image is used, not which one.
    if (std::holds_alternative<Background::CustomImage>(background.value))
        return {{"style", "customImage"}};
    if (const auto* blurred = std::get_if<Background::BlurredExtension>(&background.value))
        return {{"style", "blur"}, {"blurRadius", blurred->blurRadius}};
    // Alternatives not tested above end here, so a newly added kind would be reported as a
    // gradient until it has a branch of its own.
    return {{"style", "gradient"}};
}

Json frameObject(const FrameStyle& frame)
{
    return {{"padding", frame.paddingFraction},
            {"cornerRadius", frame.cornerRadius},
            {"shadowPreset", std::string(shadowWord(frame.shadow))},
            {"chrome", std::string(chromeWord(frame.chrome))}};
}

Json colorGradeObject(const ColorGrade& grade)
{
    Json object = {{"exposure", grade.exposure},     {"contrast", grade.contrast}, {"saturation", grade.saturation},
                   {"vibrance", grade.vibrance},     {"temperature", grade.temperature}, {"tint", grade.tint},
                   {"highlights", grade.highlights}, {"shadows", grade.shadows}};
    if (grade.lutName)
        object["lut"] = *grade.lutName;
    return object;
}

// Times in the clip's own time, as the text-overlay route takes them.
Json textOverlayObject(const Clip& clip, const TextOverlay& overlay)
{
    // The overlay is stored on the recording's axis, so both ends are converted and the duration
    // is taken as their difference. Copying the stored length would be right only where
    // clipSeconds is a plain shift.
    const double start = clipSeconds(clip, overlay.timeRange.start.seconds);
    const double end = clipSeconds(clip, overlay.timeRange.end().seconds);
    return {{"id", overlay.id.uuidString()},
            {"text", overlay.text},
            {"position", std::string(rawValue(overlay.position))},
            {"startTime", start},
            {"duration", end - start},
            {"animation", std::string(rawValue(overlay.animation))}};
}

} // namespace

double roundedToHundredths(double seconds)
{
    // For example, 2.718 becomes 271.8, rounds to 272 and comes back as 2.72.
    return std::round(seconds * 100) / 100;
}

std::int64_t wholeNumber(double sizeComponent)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The upper bound is exclusive because 2^63 does not fit a signed 64-bit integer, while -2^63
    // does. The range test is negated as a whole so that NaN, for which both comparisons are
    // false, also gives 0. Without this guard the cast below would be undefined for such values.
    if (!(sizeComponent >= -kLimit && sizeComponent < kLimit))
        return 0;
    // The cast drops the fraction, so 1919.9 becomes 1919.
    return static_cast<std::int64_t>(sizeComponent);
}

Json sizeObject(const Size& size)
{
    return {{"width", wholeNumber(size.width)}, {"height", wholeNumber(size.height)}};
}

Json clipSummary(const Clip& clip)
{
    return {{"id", clip.id.uuidString()},
            {"name", clip.name},
            {"trackIndex", clip.trackIndex},
            {"isAudioOnly", clip.isAudioOnly()},
            {"timelineStart", roundedToHundredths(clip.timelineStart.seconds)},
            {"duration", roundedToHundredths(clip.timelineDuration().seconds)},
            {"speed", clip.speed},
            {"hasTransition", clip.transitionIn.has_value()},
            {"textOverlayCount", static_cast<std::int64_t>(clip.textOverlays.size())},
            {"hasCaptions", clip.captions.has_value()},
            {"hasAutoZoom", !clip.zoomTrack.isEmpty()}};
}

Json clipDetail(const Clip& clip)
{
    Json detail = clipSummary(clip);
    detail["sourceVideoPath"] = clip.sourceVideoPath;
    // This key is present even without an audio path, as null, whereas the colour grade,
    // transition, overlays and caption count below are left out when the clip has none.
    detail["sourceAudioPath"] = clip.sourceAudioPath ? Json(*clip.sourceAudioPath) : Json(nullptr);
    detail["sourceSize"] = sizeObject(clip.sourceSize);
    detail["sourceIn"] = clip.sourceIn.seconds;
    detail["sourceOut"] = clip.sourceOut.seconds;
    detail["background"] = backgroundObject(clip.background);
    detail["frame"] = frameObject(clip.frame);
    // A client has to read a missing "colorGrade" as a neutral grade.
    if (!clip.colorGrade.isNeutral())
        detail["colorGrade"] = colorGradeObject(clip.colorGrade);
    if (clip.transitionIn)
        detail["transition"] = {{"kind", std::string(rawValue(clip.transitionIn->kind))},
                                {"duration", clip.transitionIn->duration.seconds}};
    if (!clip.textOverlays.empty()) {
        Json overlays = Json::array();
        for (const TextOverlay& overlay : clip.textOverlays)
            overlays.push_back(textOverlayObject(clip, overlay));
        detail["textOverlays"] = std::move(overlays);
    }
    // Captions that exist but hold no entries are reported as 0, which differs from the key being
    // absent.
    if (clip.captions)
        detail["captionCount"] = static_cast<std::int64_t>(clip.captions->captions.size());
    detail["audio"] = {{"systemVolume", clip.audio.systemAudioVolume},
                       {"micVolume", clip.audio.micVolume},
                       {"ducking", clip.audio.ducking},
                       {"noiseSuppression", clip.audio.noiseSuppression}};
    return detail;
}
