/*
 * Each member passes its arguments to a free function that looks up the clip, starts the matching
 * ClipAnalyses verb and hands the running task to a small coroutine. That coroutine awaits the
 * outcome and translates it into a count, a removal report or an ApiError. Refusals known before
 * the verb starts travel the same way, as tasks that are already decided, so a caller meets every
 * answer in the future.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/ClipAnalyses.h"
#include "App/TaskFuture.h"
#include "Document/ProjectBundle.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>

// The analyses of the automation interface: each finds the clip in the open project and
// runs the user's own verb (ClipAnalyses), whose answer it words as the interface does.
// None is a coroutine: the bundle is held by the verb alone while its engine runs.

namespace {

using Count = Result<std::int64_t, ApiError>;

// The clip is a copy, because a pointer into the timeline could dangle once an edit changes the
// clips. Only the removal reads it; the other analyses just need to know that it exists.
struct Target {
    std::shared_ptr<ProjectBundle> bundle;
    Clip clip;
};

// The shared precondition of the analyses: an open project first, then a clip with this id in its
// timeline. Each failure has its own error.
Result<Target, ApiError> targetClip(const AppState& state, const Uuid& id)
{
    const std::shared_ptr<ProjectBundle>& bundle = state.currentBundle();
    if (!bundle)
        return fail(ApiError::noProjectOpen());
    const Clip* clip = bundle->project().timeline.clip(id);
    if (!clip)
        return fail(ApiError::clipNotFound(id));
    return Target{bundle, *clip};
}

// A clip removed or a project closed meanwhile gets nothing, and the count the engine found
// is answered all the same.
Count analysisCount(const ClipAnalysis& analysis)
{
    // Three outcomes are errors. The default takes the rest, so nothingFound and edited both
    // answer with the number in found.
    switch (analysis.outcome) {
    case ClipAnalysis::Outcome::failed: return fail(ApiError::api(analysis.error));
    case ClipAnalysis::Outcome::noSound: return fail(ApiError::clipHasNoAudioSource());
    case ClipAnalysis::Outcome::noMovie: return fail(ApiError::clipHasNoVideoSource());
    default: return static_cast<std::int64_t>(analysis.found);
    }
}

// Lets a function that is not itself a coroutine return a finished answer with the same type as a
// running analysis.
QCoro::Task<Count> countAtOnce(Count count)
{
    co_return count;
}

// The task is taken by value, so this coroutine's frame owns it until the answer is there.
QCoro::Task<Count> countOf(QCoro::Task<ClipAnalysis> running)
{
    co_return analysisCount(co_await std::move(running));
}

QCoro::Task<Count> generateAutoZoom(AppState& state, const Uuid& id)
{
    const Result<Target, ApiError> target = targetClip(state, id);
    if (!target)
        return countAtOnce(fail(target.error()));
    return countOf(ClipAnalyses::autoZoom(state, target->bundle, id));
}

QCoro::Task<Count> generateCaptions(AppState& state, const Uuid& id)
{
    const Result<Target, ApiError> target = targetClip(state, id);
    if (!target)
        return countAtOnce(fail(target.error()));
    return countOf(ClipAnalyses::captions(state, target->bundle, id));
}

// Counting and removing both build their search here, so equal arguments search alike. Only a
// missing margin takes the default; an explicit 0 is kept.
SilenceSearch apiSilenceSearch(double threshold, std::optional<double> speechMargin)
{
    return {threshold, 0.3, true, speechMargin.value_or(SilenceSearch::defaultSpeechMargin)};
}

// The refusals of a search or a cut as the other clip edits of the interface word them.
ApiError silenceError(const ClipAnalysis& analysis, const Uuid& id)
{
    // Unlike analysisCount, the default here is an error, so outcomes that mean success must be
    // sorted out before calling this.
    switch (analysis.outcome) {
    case ClipAnalysis::Outcome::noSound: return ApiError::clipHasNoAudioSource();
    case ClipAnalysis::Outcome::failed: return ApiError::api(analysis.error);
    default: return ApiError::clipNotFound(id);
    }
}

// The id is taken by value: a reference parameter could dangle once the coroutine is suspended and
// the caller has returned.
QCoro::Task<Count> silencesCounted(Uuid id, QCoro::Task<SilenceFinding> finding)
{
    const SilenceFinding found = co_await std::move(finding);
    if (!found)
        co_return fail(silenceError(found.error(), id));
    // A search that finds no silence is a success and answers 0.
    co_return static_cast<std::int64_t>(found->size());
}

QCoro::Task<Count> countSilences(AppState& state, const Uuid& id, double threshold, std::optional<double> speechMargin)
{
    const Result<Target, ApiError> target = targetClip(state, id);
    if (!target)
        return countAtOnce(fail(target.error()));
    return silencesCounted(id, ClipAnalyses::findSilences(state, target->bundle, id, apiSilenceSearch(threshold, speechMargin)));
}

using Removal = Result<SilenceRemovalReport, ApiError>;

QCoro::Task<Removal> removalAtOnce(Removal removal)
{
    co_return removal;
}

// Here too the id is a copy that survives suspension. The parameter before is the clip's length in
// seconds ahead of the cut, which can't be read from the pieces afterwards.
QCoro::Task<Removal> silencesRemoved(Uuid id, double before, QCoro::Task<ClipAnalyses::SilenceCut> cutting)
{
    const ClipAnalyses::SilenceCut cut = co_await std::move(cutting);
    // A refusal text is tested ahead of the outcome and becomes a conflict, whatever the outcome
    // says.
    if (!cut.refusal.empty())
        co_return fail(ApiError::conflict(cut.refusal));
    // With nothing to cut the clip stands as it was, so the report gives its former length and its
    // own id as the only piece.
    if (cut.analysis.outcome == ClipAnalysis::Outcome::nothingFound)
        co_return SilenceRemovalReport{0, 0, before, {id}};
    if (cut.analysis.outcome != ClipAnalysis::Outcome::edited)
        co_return fail(silenceError(cut.analysis, id));
    SilenceRemovalReport report{static_cast<std::int64_t>(cut.analysis.found), 0, 0, {}};
    for (const Clip& piece : cut.pieces) {
        report.duration += piece.timelineDuration().seconds;
        report.clipIDs.push_back(piece.id);
    }
    // With 10 seconds before and pieces of 3 and 4.5, the duration is 7.5 and 2.5 seconds were
    // removed. The lower bound keeps a sum slightly above the old length from giving a negative
    // figure.
    report.secondsRemoved = std::max(before - report.duration, 0.0);
    co_return report;
}

QCoro::Task<Removal> removeSilences(AppState& state, const Uuid& id, double threshold, std::optional<double> speechMargin)
{
    const Result<Target, ApiError> target = targetClip(state, id);
    if (!target)
        return removalAtOnce(fail(target.error()));
    // The length comes from the copy in target, so it is the one before the cut however soon the
    // verb edits the timeline.
    return silencesRemoved(id, target->clip.timelineDuration().seconds,
                           ClipAnalyses::removeSilences(state, target->bundle, id, apiSilenceSearch(threshold, speechMargin)));
}

QCoro::Task<Count> autoRecompose(AppState& state, const Uuid& id, double targetAspect, const std::string& strategyName)
{
    const Result<Target, ApiError> target = targetClip(state, id);
    if (!target)
        return countAtOnce(fail(target.error()));
    // An unknown strategy name is not an error; it falls back to followCursor.
    const AutoRecompose::Strategy strategy =
        fromRawValue<AutoRecompose::Strategy>(strategyName).value_or(AutoRecompose::Strategy::followCursor);
    return countOf(ClipAnalyses::autoRecompose(state, target->bundle, id, targetAspect, strategy));
}

} // namespace

QFuture<Count> AppStateAPI::apiGenerateAutoZoom(const Uuid& clipID)
{
    return futureOfTask(generateAutoZoom(state_, clipID));
}

QFuture<Count> AppStateAPI::apiGenerateCaptions(const Uuid& clipID)
{
    return futureOfTask(generateCaptions(state_, clipID));
}

QFuture<Count> AppStateAPI::apiCountSilences(const Uuid& clipID, double threshold, std::optional<double> speechMargin)
{
    return futureOfTask(countSilences(state_, clipID, threshold, speechMargin));
}

QFuture<Result<SilenceRemovalReport, ApiError>> AppStateAPI::apiRemoveSilences(const Uuid& clipID, double threshold,
                                                                               std::optional<double> speechMargin)
{
    return futureOfTask(removeSilences(state_, clipID, threshold, speechMargin));
}

QFuture<Count> AppStateAPI::apiAutoRecompose(const Uuid& clipID, double targetAspect, const std::string& strategy)
{
    return futureOfTask(autoRecompose(state_, clipID, targetAspect, strategy));
}
