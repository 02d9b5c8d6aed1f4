/*
 * Turns a tool call of the model into a ClipEdit: a function that changes a clip, paired with the
 * sentence that reports it. clipEditFor looks the tool up by name and calls its builder, which
 * reads the input at once and captures the results by value; no clip is touched until the caller
 * runs the function. Values the model left out either take a default or leave the clip's own
 * setting alone, depending on the tool. Times are converted to recording time inside the function,
 * since that needs the clip.
 */
#include "Agent/ClipEditTools.h"

#include "Agent/SummaryNumbers.h"
#include "Agent/ToolInput.h"
#include "Document/Clip.h"
#include "Document/ClipLooks.h"
#include "Document/SettingLimits.h"
#include "Document/TimeMap.h"

#include <nlohmann/json.hpp>

#include <map>

namespace {

using Edit = Result<ClipEdit, std::string>;

// A number the model sent, within the limits every door keeps; none stays none.
std::optional<double> limited(std::optional<double> value, const SettingLimit& limit)
{
    // An absent value has to stay absent, because several builders take it to mean that the clip
    // keeps its setting.
    if (value)
        value = limit.clamped(*value);
    return value;
}

Edit setBackground(const ToolInput& input)
{
    const std::string style = input.text("style").value_or("gradient");
    // Any style but these two is the tool's gradient, Tarnwick without a preset.
    const std::string look = style == "solid" || style == "blur" ? style : "gradient";
    const std::optional<BackgroundStyle> background =
        backgroundNamed(look, input.text("color"), input.text("preset").value_or("Tarnwick"),
                        input.number("blurRadius").value_or(30));
    return ClipEdit{[background](Clip& clip) {
                        if (background)
                            clip.background = *background;
                    },
                    "Background set to " + style};
}

Edit setFrame(const ToolInput& input)
{
    const std::optional<double> padding = limited(input.number("padding"), SettingLimits::padding);
    const std::optional<double> cornerRadius = limited(input.number("cornerRadius"), SettingLimits::cornerRadius);
    const std::optional<std::string> shadowName = input.text("shadow");
    const std::optional<std::string> chromeName = input.text("chrome");
    // A name left out and a name without a matching style both end as no value, and the clip then
    // keeps its shadow. The chrome below works the same way.
    const std::optional<ShadowStyle> shadow = shadowName ? shadowNamed(*shadowName) : std::nullopt;
    // The tool asks for no theme, title or address: dark, untitled, none.
    const std::optional<ChromeStyle> chrome = chromeName ? chromeNamed(*chromeName, false, "", std::nullopt) : std::nullopt;
    return ClipEdit{[=](Clip& clip) {
                        if (padding)
                            clip.frame.paddingFraction = *padding;
                        if (cornerRadius)
                            clip.frame.cornerRadius = *cornerRadius;
                        if (shadow)
                            clip.frame.shadow = *shadow;
                        if (chrome)
                            clip.frame.chrome = *chrome;
                    },
                    "Frame updated"};
}

Edit setColorGrade(const ToolInput& input)
{
    // Ties a JSON key to the grade member it sets and the limit it keeps, so a further setting
    // needs one more row and nothing else in this builder.
    struct Field { const char* key; double ColorGrade::*field; const SettingLimit& limit; };
    const Field fields[] = {
        {"exposure", &ColorGrade::exposure, SettingLimits::exposure},
        {"contrast", &ColorGrade::contrast, SettingLimits::contrast},
        {"saturation", &ColorGrade::saturation, SettingLimits::saturation},
        {"vibrance", &ColorGrade::vibrance, SettingLimits::gradeBalance},
        {"temperature", &ColorGrade::temperature, SettingLimits::gradeBalance},
        {"tint", &ColorGrade::tint, SettingLimits::gradeBalance},
        {"highlights", &ColorGrade::highlights, SettingLimits::gradeBalance},
        {"shadows", &ColorGrade::shadows, SettingLimits::gradeBalance},
    };
    std::vector<std::pair<double ColorGrade::*, double>> values;
    // The test is for presence, not for a nonzero number, so an exposure of 0 is still applied.
    // With just contrast and shadows sent, values holds two pairs and the other six members stay
    // untouched.
    for (const Field& f : fields)
        if (const std::optional<double> value = limited(input.number(f.key), f.limit))
            values.emplace_back(f.field, *value);
    return ClipEdit{[values](Clip& clip) {
                        for (const auto& [field, value] : values)
                            clip.colorGrade.*field = value;
                    },
                    "Color grade applied"};
}

Edit addTextOverlay(const ToolInput& input)
{
    const std::optional<std::string> text = input.text("text");
    // No default can stand in for the text, so this is the one builder here that can fail.
    if (!text)
        return fail(std::string("Missing 'text' parameter"));
    const double start = input.number("startTime").value_or(0);
    const double duration = input.number("duration").value_or(3);
    const std::string position = input.text("position").value_or("lowerThird");
    const std::string animation = input.text("animation").value_or("fadeIn");
    TextOverlay overlay;
    // Drawn when the edit is built, not when it runs, so running one edit on two clips gives both
    // overlays the same id.
    overlay.id = Uuid::random();
    overlay.text = *text;
    overlay.style = textStyleNamed(input.text("style").value_or("default"));
    // A name the enum does not know gets the same default as a missing one; the call does not
    // fail.
    overlay.position = fromRawValue<TextOverlay::Position>(position).value_or(TextOverlay::Position::lowerThird);
    overlay.animation = fromRawValue<TextOverlay::Animation>(animation).value_or(TextOverlay::Animation::fadeIn);
    // The times count from the clip's first shown frame, as the summary says them.
    return ClipEdit{[overlay, start, duration](Clip& clip) mutable {
                        // mutable lets the function fill in the time range of its own copy; start
                        // and duration cannot be converted before the clip is known.
                        overlay.timeRange = recordingRange(clip, start, duration);
                        clip.textOverlays.push_back(overlay);
                    },
                    "Added text '" + *text + "' at " + decimalText(start) + "s for " + decimalText(duration) + "s (" +
                        position + ", " + animation + ")"};
}

Edit addZoomKeyframe(const ToolInput& input)
{
    const double time = input.number("time").value_or(0);
    const NormalizedRect region{input.number("x").value_or(0), input.number("y").value_or(0),
                                input.number("width").value_or(1), input.number("height").value_or(1)};
    // The time counts from the clip's first shown frame, as a text overlay's start does.
    return ClipEdit{[=](Clip& clip) {
                        clip.zoomTrack.insert({ProjectTime{recordingSeconds(clip, time)}, region, EasingCurve::spring});
                    },
                    "Zoom keyframe at " + decimalText(time) + "s \u2014 region (" + decimalText(region.x) + ", " +
                        decimalText(region.y) + ", " + decimalText(region.width) + "x" + decimalText(region.height) +
                        ")"};
}

Edit setMotionBlur(const ToolInput& input)
{
    const MotionBlurConfig& corvane = MotionBlurConfig::corvane();
    MotionBlurConfig blur = corvane;
    // A missing preset also differs from "corvane", so the strengths are read then too; with that
    // preset named, strengths sent beside it are ignored. A call with just zoomStrength takes the
    // cursor and pan strengths from the corvane look, not from the clip.
    if (input.text("preset") != "corvane") {
        const SettingLimit& strength = SettingLimits::motionBlurStrength;
        blur.cursorStrength = limited(input.number("cursorStrength"), strength).value_or(corvane.cursorStrength);
        blur.zoomStrength = limited(input.number("zoomStrength"), strength).value_or(corvane.zoomStrength);
        blur.panStrength = limited(input.number("panStrength"), strength).value_or(corvane.panStrength);
    }
    return ClipEdit{[blur](Clip& clip) { clip.motionBlur = blur; }, "Motion blur applied"};
}

// What the model sent, as text: a string as it is, anything else in its JSON form.
std::string echoed(const ToolInput& input, std::string_view key)
{
    const Json* value = input.value(key);
    if (!value)
        return "default";
    // get drops the quotes that dump would put around a string: "0.1" is echoed as 0.1, and the
    // number 0.06 as its JSON text.
    return value->is_string() ? value->get<std::string>() : value->dump();
}

Edit setPerspective(const ToolInput& input)
{
    const std::optional<double> tiltX = limited(input.number("tiltX"), SettingLimits::tilt);
    const std::optional<double> tiltY = limited(input.number("tiltY"), SettingLimits::tilt);
    const std::optional<double> depth = limited(input.number("depth"), SettingLimits::depth);
    return ClipEdit{[=](Clip& clip) {
                        PerspectiveStyle& perspective = clip.frame.perspective;
                        // The tilt is turned on even by a call without numbers. If only tiltX is
                        // sent, tiltY and depth keep the clip's values.
                        perspective.isEnabled = true;
                        perspective.tiltX = tiltX.value_or(perspective.tiltX);
                        perspective.tiltY = tiltY.value_or(perspective.tiltY);
                        perspective.depth = depth.value_or(perspective.depth);
                    },
                    "Perspective tilt applied (tiltX=" + echoed(input, "tiltX") + ", tiltY=" + echoed(input, "tiltY") +
                        ")"};
}

} // namespace

std::optional<Result<ClipEdit, std::string>> clipEditFor(std::string_view toolName, const ToolInput& input)
{
    using Tool = Edit (*)(const ToolInput&);
    // Built once, on the first call. std::less<> lets find take the string_view without making a
    // std::string of it.
    static const std::map<std::string, Tool, std::less<>> tools{
        {"set_background", setBackground},     {"set_frame", setFrame},
        {"set_color_grade", setColorGrade},    {"add_text_overlay", addTextOverlay},
        {"add_zoom_keyframe", addZoomKeyframe}, {"set_motion_blur", setMotionBlur},
        {"set_perspective", setPerspective},
    };
    const auto found = tools.find(toolName);
    // No value means the name is not a clip edit. That differs from a failure inside the result,
    // where the tool was found but its input could not be used.
    if (found == tools.end())
        return std::nullopt;
    return found->second(input);
}
