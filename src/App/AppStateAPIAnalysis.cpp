#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/AutoRecomposeRun.h"
#include "App/SilenceRemovalEdit.h"
#include "App/TaskFuture.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>

// The analyses of the automation interface. Each finds the clip in the open project,
// runs its engine off the main thread, then finds the clip again by id in the bundle it
// started on: a clip removed meanwhile gets nothing, and the count is answered all the same.
// The silence removal alone is an edit of the open project, made as the editor makes it.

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

// The file to listen to: the audio track, else the movie; none when the clip has neither.
std::optional<std::filesystem::path> soundFile(const Target& target)
{
    const Clip& clip = target.clip;
    const std::string& path = clip.sourceAudioPath && !clip.sourceAudioPath->empty() ? *clip.sourceAudioPath
                                                                                       : clip.sourceVideoPath;
    if (path.empty())
        return std::nullopt;
    return target.bundle->mediaPath(path);
}

QCoro::Task<Count> generateAutoZoom(QPointer<AppState> state, Uuid id)
{
    Result<Target, ApiError> target = targetClip(*state, id);
    if (!target)
        co_return fail(target.error());
    QFuture<Result<ZoomTrack, AutoZoomError>> generating =
        state->environment().analyses.generateAutoZoom(target->clip, target->bundle->folder());
    const Result<ZoomTrack, AutoZoomError> track = co_await generating;
    // An unreadable event track or an unusable zoom level keeps the zoom track the clip has.
    if (!track)
        co_return fail(ApiError::api(track.error().message()));
    writeBack(state, target->bundle, id, "Auto-Zoom", [&](Clip& clip) { clip.zoomTrack = *track; });
    co_return static_cast<std::int64_t>(track->count());
}

QCoro::Task<Count> generateCaptions(QPointer<AppState> state, Uuid id)
{
    Result<Target, ApiError> target = targetClip(*state, id);
    if (!target)
        co_return fail(target.error());
    const std::optional<std::filesystem::path> file = soundFile(*target);
    if (!file)
        co_return fail(ApiError::clipHasNoAudioSource());
    QFuture<Result<CaptionsTrack, LocalWhisperError>> transcribing = state->environment().analyses.transcribe(*file);
    const Result<CaptionsTrack, LocalWhisperError> captions = co_await transcribing;
    if (!captions)
        co_return fail(ApiError::api(captions.error().message()));
    writeBack(state, target->bundle, id, "Generate Captions", [&](Clip& clip) { clip.captions = *captions; });
    co_return static_cast<std::int64_t>(captions->captions.size());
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
    return futureOfTask(generateAutoZoom(&state_, clipID));
}

QFuture<Count> AppStateAPI::apiGenerateCaptions(const Uuid& clipID)
{
    return futureOfTask(generateCaptions(&state_, clipID));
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
