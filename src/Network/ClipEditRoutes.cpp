/*
 * Turns JSON bodies into changes of one clip. Each handler reads its keys, packs the change into a
 * function and hands it to apiUpdateClip, whose result decides between the prepared reply and an
 * error. Handlers given just the call go through updateOnMainThread, so their changes capture
 * values by copy. Those given the AutomationPort call updateClip directly and capture locals by
 * reference, which requires the change to run before apiUpdateClip returns; they also rely on the
 * caller having established the clip id.
 */
#include "Network/ClipEditRoutes.h"

#include "Document/CameraLayout.h"
#include "Document/Clip.h"
#include "Document/MotionBlurConfig.h"
#include "Document/SettingLimits.h"
#include "Document/TextLimits.h"
#include "Document/ClipLooks.h"
#include "Document/TextOverlay.h"
#include "Document/TimeMap.h"
#include "Document/Transition.h"
#include "Network/BodyKeys.h"
#include "App/AutomationPort.h"

#include <functional>

namespace {

using Change = std::function<void(Clip&)>;

// The main-thread step every clip route ends with.
void updateClip(AutomationPort& app, const RouteCall& call, const Uuid& id, const Change& change,
                const Json& success)
{
    const Result<void, ApiError> updated = app.apiUpdateClip(id, {call.input().undoName}, change);
    // A conflict becomes 409 and any other refusal 400; the prepared success body goes out only
    // once the update has been accepted.
    if (!updated) {
        call.respondError(updated.error().isConflict() ? 409 : 400, updated.error().message);
        return;
    }
    call.respond(200, success);
}

void updateOnMainThread(const RouteCall& call, const Uuid& id, Change change, Json success)
{
    // The call, id, change and reply all travel inside the task, because the handler's own locals
    // may be gone by the time the main thread runs it.
    call.onMainThread([call, id, change = std::move(change), success = std::move(success)](AutomationPort& app) {
        updateClip(app, call, id, change, success);
    });
}

// Stores `key` of the body, within its limits, into `field`; an absent key leaves it.
void clampInto(double& field, const std::optional<Json>& body, std::string_view key, const SettingLimit& limit)
{
    if (const std::optional<double> value = numberKey(body, key))
        field = limit.clamped(*value);
}

// The body's parts of a background, with the route's own defaults.
std::optional<BackgroundStyle> backgroundFor(const std::string& style, const std::optional<Json>& body)
{
    // Colour, preset and blur radius are passed along whatever the style is, and the radius falls
    // back to 30 when the body gives none.
    return backgroundNamed(style, stringKey(body, "color"), stringKey(body, "preset"),
                           numberKey(body, "blurRadius").value_or(30));
}

std::optional<ChromeStyle> chromeFor(const std::string& name, const std::optional<Json>& body)
{
    // Only the exact text "light" selects the light theme; an absent or differently spelled
    // chromeTheme compares unequal. A missing title becomes an empty text, while a missing URL is
    // passed on as absent.
    return chromeNamed(name, stringKey(body, "chromeTheme") == "light", stringKey(body, "chromeTitle").value_or(""),
                       stringKey(body, "chromeUrl"));
}

std::string transitionKindList()
{
    // Built from the enum's own name table, so the error text follows the table when a kind is
    // added. The separator goes in front of each name but the first, which leaves no trailing
    // comma.
    std::string list;
    for (const std::string_view name : RawValueNames<TransitionKind>::names) {
        if (!list.empty())
            list += ", ";
        list += name;
    }
    return list;
}

// The reply shared by the routes that echo none of the stored values.
const Json ok{{"ok", true}};

// The {id} of a route that needs a body, checked in that order; none once answered.
std::optional<Uuid> clipWithBodyOrAnswer(const RouteCall& call)
{
    // Without an id the call has already been answered, so the body check is skipped; otherwise
    // the client would be sent two replies.
    std::optional<Uuid> id = call.clipIdOrAnswer();
    if (id && !call.input().body) {
        call.respondError(400, "Missing JSON body");
        return std::nullopt;
    }
    return id;
}

} // namespace

// ---- looks

void handleSetBackground(const RouteCall& call)
{
    const std::optional<Uuid> id = clipWithBodyOrAnswer(call);
    if (!id)
        return;
    const std::optional<Json>& body = call.input().body;
    // The reply echoes this text as it was asked for, with "gradient" filled in when the body
    // names no style.
    const std::string style = stringKey(body, "style").value_or("gradient");
    const std::optional<BackgroundStyle> background = backgroundFor(style, body);
    // A style or preset that names nothing known leaves the background and still succeeds.
    updateOnMainThread(call, *id, [background](Clip& clip) {
        if (background)
            clip.background = *background;
    }, Json{{"ok", true}, {"style", style}});
}

void handleSetFrame(AutomationPort& app, const RouteCall& call)
{
    // Both lengths are checked before anything is changed, so a refused title or URL leaves the
    // whole frame as it was.
    if (refuseTextLongerThan(call, "chromeTitle", maxTitleCharacters)
        || refuseTextLongerThan(call, "chromeUrl", maxTitleCharacters))
        return;
    const std::optional<Json> body = call.input().body;
    const std::optional<std::string> shadow = stringKey(body, "shadow");
    const std::optional<std::string> chrome = stringKey(body, "chrome");
    // An absent name and one that cannot be resolved both end as no value, and the stored shadow
    // or chrome then stays. A chromeTitle or chromeUrl sent without "chrome" therefore changes
    // nothing.
    const std::optional<ShadowStyle> newShadow = shadow ? shadowNamed(*shadow) : std::nullopt;
    const std::optional<ChromeStyle> newChrome = chrome ? chromeFor(*chrome, body) : std::nullopt;
    updateClip(app, call, *call.input().clipId, [&](Clip& clip) {
        clampInto(clip.frame.paddingFraction, body, "padding", SettingLimits::padding);
        clampInto(clip.frame.cornerRadius, body, "cornerRadius", SettingLimits::cornerRadius);
        if (newShadow)
            clip.frame.shadow = *newShadow;
        if (newChrome)
            clip.frame.chrome = *newChrome;
    }, ok);
}

void handleSetColorGrade(AutomationPort& app, const RouteCall& call)
{
    const std::optional<Json> body = call.input().body;
    updateClip(app, call, *call.input().clipId, [&](Clip& clip) {
        // The stored grade is edited in place through this reference, so a body with only
        // "contrast" keeps the other seven numbers and the LUT.
        ColorGrade& grade = clip.colorGrade;
        clampInto(grade.exposure, body, "exposure", SettingLimits::exposure);
        clampInto(grade.contrast, body, "contrast", SettingLimits::contrast);
        clampInto(grade.saturation, body, "saturation", SettingLimits::saturation);
        clampInto(grade.vibrance, body, "vibrance", SettingLimits::gradeBalance);
        clampInto(grade.temperature, body, "temperature", SettingLimits::gradeBalance);
        clampInto(grade.tint, body, "tint", SettingLimits::gradeBalance);
        clampInto(grade.highlights, body, "highlights", SettingLimits::gradeBalance);
        clampInto(grade.shadows, body, "shadows", SettingLimits::gradeBalance);
        // An empty text removes the LUT, whereas an absent key keeps the current one.
        if (const std::optional<std::string> lut = stringKey(body, "lut"))
            grade.lutName = lut->empty() ? std::nullopt : lut;
    }, ok);
}

void handleSetMotionBlur(AutomationPort& app, const RouteCall& call)
{
    const std::optional<Json> body = call.input().body;
    updateClip(app, call, *call.input().clipId, [&](Clip& clip) {
        // The strengths must be stored before the preset is looked at. A body with "cursor" 0 and
        // the preset "corvane" ends with the cursor strength of corvane(), whatever was asked for;
        // the opposite order would let the single strengths override the look.
        clampInto(clip.motionBlur.cursorStrength, body, "cursor", SettingLimits::motionBlurStrength);
        clampInto(clip.motionBlur.zoomStrength, body, "zoom", SettingLimits::motionBlurStrength);
        clampInto(clip.motionBlur.panStrength, body, "pan", SettingLimits::motionBlurStrength);
        // The named look replaces whatever the three strengths said.
        if (stringKey(body, "preset") == "corvane")
            clip.motionBlur = MotionBlurConfig::corvane();
    }, ok);
}

void handleSetPerspective(AutomationPort& app, const RouteCall& call)
{
    const std::optional<Json> body = call.input().body;
    updateClip(app, call, *call.input().clipId, [&](Clip& clip) {
        PerspectiveStyle& perspective = clip.frame.perspective;
        // Leaving out "enabled" switches the perspective on, even when the body sets just a tilt.
        // To adjust the values while it stays off, each request has to say false. Absent tilts and
        // depth keep their stored values.
        perspective.isEnabled = boolKey(body, "enabled").value_or(true);
        clampInto(perspective.tiltX, body, "tiltX", SettingLimits::tilt);
        clampInto(perspective.tiltY, body, "tiltY", SettingLimits::tilt);
        clampInto(perspective.depth, body, "depth", SettingLimits::depth);
    }, ok);
}

// ---- timing and overlays

void handleSetTransition(const RouteCall& call)
{
    const std::optional<Uuid> id = clipWithBodyOrAnswer(call);
    if (!id)
        return;
    const std::optional<Json>& body = call.input().body;
    const std::string kindText = stringKey(body, "kind").value_or("crossDissolve");
    const double duration = numberKey(body, "duration").value_or(0.5);
    const std::optional<TransitionKind> kind = fromRawValue<TransitionKind>(kindText);
    // Unlike an unknown background style, an unknown kind is refused, and nothing reaches the main
    // thread.
    if (!kind) {
        call.respondError(400, "Invalid transition kind '" + kindText + "'. Valid: " + transitionKindList());
        return;
    }
    // For the kind none this stays empty, so the change removes the clip's entry transition
    // instead of storing one of kind none.
    std::optional<Transition> transition;
    if (*kind != TransitionKind::none)
        transition = Transition{*kind, ProjectTime{SettingLimits::transitionDuration.clamped(duration)}, EasingCurve::cinematic};
    // The reply repeats the duration asked for, not the clamped one.
    updateOnMainThread(call, *id, [transition](Clip& clip) { clip.transitionIn = transition; },
                       Json{{"ok", true}, {"kind", kindText}, {"duration", duration}});
}

void handleAddTextOverlay(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    const std::optional<Json>& body = call.input().body;
    const std::optional<std::string> text = stringKey(body, "text");
    if (!text || text->empty()) {
        call.respondError(400, "Missing 'text'");
        return;
    }
    // The checks stop at the first refusal, since a check that returns true has already answered.
    // A text of exactly the maximum length and times of exactly plus or minus 1'000'000 seconds
    // still pass.
    if (refuseTextLongerThan(call, "text", maxOverlayTextCharacters)
        || refuseNumberOutside(call, "startTime", -maxRouteSeconds, maxRouteSeconds)
        || refuseNumberOutside(call, "duration", -maxRouteSeconds, maxRouteSeconds))
        return;
    const std::string positionText = stringKey(body, "position").value_or("lowerThird");
    TextOverlay overlay;
    // The id is chosen here and not inside the change, so that the reply, which is built before
    // the update runs, can name the overlay that will be stored.
    overlay.id = Uuid::random();
    overlay.text = *text;
    const double startTime = numberKey(body, "startTime").value_or(0);
    const double duration = numberKey(body, "duration").value_or(3);
    overlay.style = textStyleNamed(stringKey(body, "style").value_or("default"));
    // An unknown position or animation is not refused but ends as the same value as an absent one.
    // The reply repeats the position text as it was sent.
    overlay.position = fromRawValue<TextOverlay::Position>(positionText).value_or(TextOverlay::Position::lowerThird);
    overlay.animation = fromRawValue<TextOverlay::Animation>(stringKey(body, "animation").value_or("fadeIn"))
                            .value_or(TextOverlay::Animation::fadeIn);
    // The times count from the clip's first shown frame; the overlay is stored on the
    // recording's axis. Negative times and times past the clip's end are kept.
    updateOnMainThread(call, *id,
                       [overlay, startTime, duration](Clip& clip) mutable {
                           // The range depends on the clip, so it can be worked out only once the
                           // clip is at hand. The lambda is mutable because it completes its own
                           // copy of the overlay before storing it.
                           overlay.timeRange = recordingRange(clip, startTime, duration);
                           clip.textOverlays.push_back(overlay);
                       },
                       Json{{"ok", true}, {"overlayId", overlay.id.uuidString()}, {"text", *text}, {"position", positionText}});
}

void handleSetSpeed(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    // Speed has no default: a request without a number under this key is refused, since there
    // would be nothing to change.
    const std::optional<double> asked = numberKey(call.input().body, "speed");
    if (!asked) {
        call.respondError(400, "Missing 'speed' (e.g. 0.5, 1.0, 2.0)");
        return;
    }
    // Clamped before the reply is built, so the client reads back the speed that is stored, unlike
    // the duration of the transition route.
    const double speed = SettingLimits::speed.clamped(*asked);
    updateOnMainThread(call, *id, [speed](Clip& clip) { clip.speed = speed; }, Json{{"ok", true}, {"speed", speed}});
}

void handleSetKeystrokes(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    // A body without "enabled" shows the keystrokes; hiding them takes an explicit false.
    const bool enabled = boolKey(call.input().body, "enabled").value_or(true);
    updateOnMainThread(call, *id, [enabled](Clip& clip) { clip.showKeystrokes = enabled; },
                       Json{{"ok", true}, {"showKeystrokes", enabled}});
}

void handleSetCameraLayout(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    const std::string layoutText = stringKey(call.input().body, "layout").value_or("pip");
    // An absent layout means "pip", but a name that is present and unknown is refused rather than
    // replaced by that default.
    const std::optional<CameraLayout> layout = fromRawValue<CameraLayout>(layoutText);
    if (!layout) {
        call.respondError(400, "Invalid layout. Use: pip, fullscreen, hidden");
        return;
    }
    updateOnMainThread(call, *id, [layout = *layout](Clip& clip) { clip.cameraLayout = layout; },
                       Json{{"ok", true}, {"layout", layoutText}});
}
