#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/AutoRecomposeRun.h"
#include "App/ClipAnalyses.h"
#include "App/SilenceRemovalEdit.h"
#include "App/TaskFuture.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>

// The analyses of the automation interface. Each finds the clip in the open project and
// runs its engine off the main thread. Auto-zoom and captions are the user's own verbs
// (ClipAnalyses); the silence removal is an edit of the open project, made as the editor
// makes it. The reframing finds the clip again by id in the bundle it started on: a clip
// removed meanwhile gets nothing, and the count is answered all the same.

namespace {

const Log appStateAPIAnalysisLog{"AppState"};

using Count = Result<std::int64_t, ApiError>;

struct Target {
    std::shared_ptr<ProjectBundle> bundle;
    Clip clip;
};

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

// Changes the clip in the bundle the analysis started on, as the undo step `stepName` while
// it is the open project. When another project has become current meanwhile, nothing
// else will write that bundle again: it is saved now.
void writeBack(const QPointer<AppState>& state, const std::shared_ptr<ProjectBundle>& bundle, const Uuid& id,
               const std::string& stepName, const std::function<void(Clip&)>& change)
{
    const auto changeClip = [&](Project& project) {
        for (Clip& clip : project.timeline.clips)
            if (clip.id == id)
                change(clip);
    };
    if (state)
        (void)state->session().edit(*bundle, stepName, plainEdit(changeClip));
    else
        bundle->update(changeClip);
    if (!state || state->currentBundle() != bundle) {
        if (const Result<void, ProjectBundleError> saved = bundle->save(); !saved)
            appStateAPIAnalysisLog.error("[API] Saving {} failed: {}", bundle->folder().string(), saved.error().description());
    }
}

// A clip removed or a project closed meanwhile gets nothing, and the count the engine found
// is answered all the same.
Count analysisCount(const ClipAnalysis& analysis)
{
    switch (analysis.outcome) {
    case ClipAnalysis::Outcome::failed: return fail(ApiError::api(analysis.error));
    case ClipAnalysis::Outcome::noSound: return fail(ApiError::clipHasNoAudioSource());
    default: return static_cast<std::int64_t>(analysis.found);
    }
}

QCoro::Task<Count> countAtOnce(Count count)
{
    co_return count;
}

QCoro::Task<Count> countOf(QCoro::Task<ClipAnalysis> running)
{
    co_return analysisCount(co_await std::move(running));
}

// Not coroutines: the bundle is held by the verb alone while its engine runs.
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

using Regions = std::vector<SilenceDetector::SilentRegion>;

// The silences under `threshold` decibels for 0.3 s or more, and the filler words, within
// the clip's in and out points as the user hears it.
QCoro::Task<Result<Regions, ApiError>> detectSilences(QPointer<AppState> state, Target target, double threshold)
{
    const std::optional<SilenceDetector::HeardSound> sound = SilenceRemovalEdit::heardSound(*target.bundle, target.clip);
    if (!sound)
        co_return fail(ApiError::clipHasNoAudioSource());
    QFuture<Result<Regions, AudioAnalysisError>> detecting =
        state->environment().analyses.detectSilences(*sound, std::pow(10.0, threshold / 20.0), 0.3, true);
    Result<Regions, AudioAnalysisError> regions = co_await detecting;
    if (!regions)
        co_return fail(ApiError::api(regions.error().message()));
    co_return std::move(*regions);
}

// Whether some of the region lies between the clip's in and out points.
bool overlaps(const SilenceDetector::SilentRegion& region, const Clip& clip)
{
    return std::min(region.end.seconds, clip.sourceOut.seconds) > std::max(region.start.seconds, clip.sourceIn.seconds);
}

QCoro::Task<Count> countSilences(QPointer<AppState> state, Uuid id, double threshold)
{
    Result<Target, ApiError> target = targetClip(*state, id);
    if (!target)
        co_return fail(target.error());
    const Result<Regions, ApiError> regions = co_await detectSilences(state, *target, threshold);
    if (!regions)
        co_return fail(regions.error());
    co_return static_cast<std::int64_t>(std::count_if(regions->begin(), regions->end(), [&](const auto& region) {
        return overlaps(region, target->clip);
    }));
}

QCoro::Task<Result<SilenceRemovalReport, ApiError>> removeSilences(QPointer<AppState> state, Uuid id,
                                                                   double threshold)
{
    Result<Target, ApiError> target = targetClip(*state, id);
    if (!target)
        co_return fail(target.error());
    const Result<Regions, ApiError> regions = co_await detectSilences(state, *target, threshold);
    if (!regions)
        co_return fail(regions.error());
    // The clip as it is now: the project may have changed during the analysis.
    const Clip* clip = state && state->currentBundle() == target->bundle ? target->bundle->project().timeline.clip(id)
                                                                          : nullptr;
    if (!clip)
        co_return fail(ApiError::clipNotFound(id));
    const double before = clip->timelineDuration().seconds;
    const auto within = std::count_if(regions->begin(), regions->end(),
                                      [&](const SilenceDetector::SilentRegion& region) { return overlaps(region, *clip); });
    std::set<Uuid> all;
    for (const SilenceDetector::SilentRegion& region : *regions)
        all.insert(region.id);
    const SilenceRemovalEdit edit = SilenceRemovalEdit::apply(
        *state, target->bundle, id, *regions, all, SilenceRemovalEdit::rippleEdit(state->environment().defaults));
    if (edit.outcome == SilenceRemovalEdit::Outcome::refused)
        co_return fail(ApiError::conflict(edit.refusal));
    if (edit.outcome != SilenceRemovalEdit::Outcome::edited)
        co_return SilenceRemovalReport{0, 0, before, {id}};
    SilenceRemovalReport report{static_cast<std::int64_t>(within), 0, 0, {}};
    for (const Clip& piece : edit.removal->pieces) {
        report.duration += piece.timelineDuration().seconds;
        report.clipIDs.push_back(piece.id);
    }
    report.secondsRemoved = std::max(before - report.duration, 0.0);
    co_return report;
}

QCoro::Task<Count> autoRecompose(QPointer<AppState> state, Uuid id, double targetAspect, std::string strategyName)
{
    Result<Target, ApiError> target = targetClip(*state, id);
    if (!target)
        co_return fail(target.error());
    const Clip& clip = target->clip;
    if (clip.sourceVideoPath.empty())
        co_return fail(ApiError::clipHasNoVideoSource());
    const std::optional<std::filesystem::path> movie = target->bundle->mediaPath(clip.sourceVideoPath);
    if (!movie)
        co_return fail(ApiError::clipHasNoVideoSource());
    const AutoRecompose::Strategy strategy =
        fromRawValue<AutoRecompose::Strategy>(strategyName).value_or(AutoRecompose::Strategy::followCursor);
    // The cursor track is bounded by the movie's length: read on a worker, as the movie is.
    const AnalysisEngines::Recompose recompose = state->environment().analyses.recompose;
    QFuture<std::optional<CursorTrack>> reading = reframingCursorOf(target->bundle->folder(), clip);
    std::optional<CursorTrack> cursor = co_await reading;
    QFuture<Result<ZoomTrack, VideoAnalysisError>> recomposing =
        recompose(*movie, targetAspect, std::move(cursor), clip.sourceSize, strategy);
    const Result<ZoomTrack, VideoAnalysisError> track = co_await recomposing;
    if (!track)
        co_return fail(ApiError::api(track.error().message()));
    writeBack(state, target->bundle, id, "Auto-Recompose", [&](Clip& changed) { changed.zoomTrack = *track; });
    co_return static_cast<std::int64_t>(track->count());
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

QFuture<Count> AppStateAPI::apiCountSilences(const Uuid& clipID, double threshold)
{
    return futureOfTask(countSilences(&state_, clipID, threshold));
}

QFuture<Result<SilenceRemovalReport, ApiError>> AppStateAPI::apiRemoveSilences(const Uuid& clipID, double threshold)
{
    return futureOfTask(removeSilences(&state_, clipID, threshold));
}

QFuture<Count> AppStateAPI::apiAutoRecompose(const Uuid& clipID, double targetAspect, const std::string& strategy)
{
    return futureOfTask(autoRecompose(&state_, clipID, targetAspect, strategy));
}
