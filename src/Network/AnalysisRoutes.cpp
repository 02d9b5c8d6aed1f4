/*
 * Turns requests about one clip into calls on the application port, and the outcomes into JSON
 * answers. Handlers that take only a RouteCall check the id and the body's numbers first, then
 * carry the results by value to the main thread; those handed the port call it directly. Zoom
 * edits answer from the result of apiUpdateClip(), while the analyses return futures that
 * answerWhenDone() answers later. Application errors become 400, except that a conflict while
 * removing silences becomes 409.
 */
#include "Network/AnalysisRoutes.h"

#include "Document/ProjectBundle.h"
#include "Document/TimeMap.h"
#include "Network/AwaitAnswer.h"
#include "App/AutomationPort.h"
#include "Network/BodyKeys.h"
#include "Network/ClipReplies.h"

#include <algorithm>

namespace {

using Count = Result<std::int64_t, ApiError>;

// Answers an analysis's count under `key`, or its error as 400.
void answerCount(QFuture<Count> future, const RouteCall& call, const char* key)
{
    // `key` is kept as a bare pointer until the future finishes, so it must outlive this call; the
    // callers here pass string literals.
    answerWhenDone(std::move(future), call, [call, key](Count count) {
        if (count)
            call.respond(200, Json{{"ok", true}, {key, *count}});
        else
            call.respondError(400, count.error().message);
    });
}

double clamped(double value, double low)
{
    // The lower bound is applied last: 1.4 gives 1, and 0.01 with a low of 0.05 gives 0.05.
    return std::max(low, std::min(value, 1.0));
}

} // namespace

void handleAddZoomKeyframe(const RouteCall& call)
{
    // Nothing is answered here when the id is absent, so clipIdOrAnswer() has to have done it;
    // refuseNumberOutside() below is relied on in the same way.
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    if (!id)
        return;
    const std::optional<Json>& body = call.input().body;
    if (!body) {
        call.respondError(400, "Missing JSON body");
        return;
    }
    if (refuseNumberOutside(call, "time", -maxRouteSeconds, maxRouteSeconds))
        return;
    const double time = numberKey(body, "time").value_or(0);
    // Missing keys give the whole frame. Each value is clamped on its own, so x 0.8 with width 0.5
    // is kept although it reaches 1.3. The 0.05 minimum keeps the window from shrinking to
    // nothing.
    const NormalizedRect rect{clamped(numberKey(body, "x").value_or(0), 0),
                              clamped(numberKey(body, "y").value_or(0), 0),
                              clamped(numberKey(body, "width").value_or(1), 0.05),
                              clamped(numberKey(body, "height").value_or(1), 0.05)};
    call.onMainThread([call, id = *id, time, rect](AutomationPort& app) {
        // `time` counts from the clip's first shown frame, as a text overlay's start does;
        // the track keeps the recording's time.
        const Result<void, ApiError> updated = app.apiUpdateClip(id, {call.input().undoName}, [&](Clip& clip) {
            // The edit borrows `time` and `rect` by reference, so it must not be kept beyond this
            // main-thread task.
            clip.zoomTrack.insert({ProjectTime{recordingSeconds(clip, time)}, rect, EasingCurve::spring});
        });
        if (!updated) {
            call.respondError(400, updated.error().message);
            return;
        }
        // Read back from the project after the edit rather than worked out here; it stays 0 when
        // no bundle is open or the clip is not found.
        std::int64_t count = 0;
        if (const ProjectBundle* bundle = app.currentBundle())
            if (const Clip* clip = bundle->project().timeline.clip(id))
                count = static_cast<std::int64_t>(clip->zoomTrack.count());
        call.respond(200, Json{{"ok", true},
                               {"time", time},
                               {"rect", {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}}},
                               {"keyframeCount", count}});
    });
}

void handleClearZoom(AutomationPort& app, const RouteCall& call)
{
    // The id is dereferenced without a test: the caller must have put one in the input, as for the
    // other handlers that receive the port.
    const Result<void, ApiError> updated =
        app.apiUpdateClip(*call.input().clipId, {call.input().undoName}, [](Clip& clip) { clip.zoomTrack.removeAll(); });
    if (updated)
        call.respond(200, Json{{"ok", true}});
    else
        call.respondError(400, updated.error().message);
}

void handleAutoZoom(AutomationPort& app, const RouteCall& call)
{
    answerCount(app.apiGenerateAutoZoom(*call.input().clipId), call, "keyframeCount");
}

void handleCaptions(AutomationPort& app, const RouteCall& call)
{
    answerCount(app.apiGenerateCaptions(*call.input().clipId), call, "captionCount");
}

void handleRemoveSilences(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    // The checks stop at the first that fails, so a request with several bad values is answered
    // only once.
    if (!id || refuseNumberOutside(call, "threshold", -120, 0) || refuseNumberOutside(call, "margin", 0, 1))
        return;
    const double threshold = numberKey(call.input().body, "threshold").value_or(-40);
    // Left optional so that an absent margin reaches the application as absent instead of as a
    // number chosen here.
    const std::optional<double> margin = numberKey(call.input().body, "margin");
    // A dry run goes to the counting call and reports only "regionsRemoved", the same key the full
    // answer uses.
    if (boolKey(call.input().body, "dryRun").value_or(false)) {
        call.onMainThread([call, id = *id, threshold, margin](AutomationPort& app) {
            answerCount(app.apiCountSilences(id, threshold, margin), call, "regionsRemoved");
        });
        return;
    }
    call.onMainThread([call, id = *id, threshold, margin](AutomationPort& app) {
        // `call` is copied into the inner lambda as well, because this main-thread task can return
        // before the future finishes.
        answerWhenDone(app.apiRemoveSilences(id, threshold, margin), call,
                       [call](Result<SilenceRemovalReport, ApiError> removed) {
                           if (!removed) {
                               call.respondError(removed.error().isConflict() ? 409 : 400, removed.error().message);
                               return;
                           }
                           // Starting from an explicit array keeps "clipIds" a list even when
                           // there are no ids.
                           Json clipIDs = Json::array();
                           for (const Uuid& clipID : removed->clipIDs)
                               clipIDs.push_back(clipID.uuidString());
                           call.respond(200, Json{{"ok", true},
                                                  {"regionsRemoved", removed->regionsRemoved},
                                                  {"secondsRemoved", roundedToHundredths(removed->secondsRemoved)},
                                                  {"duration", roundedToHundredths(removed->duration)},
                                                  {"clipIds", std::move(clipIDs)}});
                       });
    });
}

void handleAutoRecompose(const RouteCall& call)
{
    const std::optional<Uuid> id = call.clipIdOrAnswer();
    // A flat or negative aspect would make zoom rectangles of width 0.
    if (!id || refuseNumberOutside(call, "targetAspect", 0.1, 10))
        return;
    const double targetAspect = numberKey(call.input().body, "targetAspect").value_or(0.5625);
    // The text is passed on unchecked; an unknown strategy is for the application to judge.
    const std::string strategy = stringKey(call.input().body, "strategy").value_or("followCursor");
    call.onMainThread([call, id = *id, targetAspect, strategy](AutomationPort& app) {
        answerCount(app.apiAutoRecompose(id, targetAspect, strategy), call, "keyframeCount");
    });
}
