#include "App/ClipAnalyses.h"

#include "App/AppState.h"
#include "App/ProjectSession.h"
#include "App/UndoStep.h"
#include "Document/ClipMediaPaths.h"
#include "Document/ProjectBundle.h"
#include "Strings/StringCatalog.h"
#include "Support/Log.h"
#include "Tracks/RecordingTrackBound.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>

namespace {

const Log reframingLog("ClipAnalyses");

// The clip's cursor track as a reframing reads it: none when it has no file, the file lies
// outside the bundle, cannot be read, does not decode or is more than the recording can
// explain. Opens the clip's movie for that bound, so it runs on a worker.
QFuture<std::optional<CursorTrack>> reframingCursorOf(std::filesystem::path bundleFolder, Clip clip)
{
    return QtConcurrent::run([bundleFolder = std::move(bundleFolder), clip = std::move(clip)]() -> std::optional<CursorTrack> {
        if (!clip.sourceCursorPath)
            return std::nullopt;
        const std::optional<std::filesystem::path> file = resolveBundleMediaPath(bundleFolder, *clip.sourceCursorPath);
        if (!file)
            return std::nullopt;
        Result<CursorTrack, TrackError> track = CursorTrack::read(*file, recordingTrackBound(clip, bundleFolder));
        if (!track)
            return std::nullopt;
        return std::move(*track);
    });
}

// What a reframing of one clip reads, taken while its project is open.
struct ReframingStart {
    std::optional<ClipAnalysis> refusal;
    Clip clip;
    std::filesystem::path folder;
    std::filesystem::path movie;
};

ReframingStart reframingStart(const ProjectSession& session, const std::shared_ptr<ProjectBundle>& bundle,
                              const Uuid& clipID)
{
    const ClipAnalysis::Outcome refusal = ClipAnalyses::mayWriteClip(&session, bundle.get(), clipID);
    if (refusal != ClipAnalysis::Outcome::edited)
        return {ClipAnalysis{refusal}};
    const Clip& clip = *bundle->project().timeline.clip(clipID);
    const std::optional<std::filesystem::path> movie =
        clip.sourceVideoPath.empty() ? std::nullopt : bundle->mediaPath(clip.sourceVideoPath);
    if (!movie)
        return {ClipAnalysis{ClipAnalysis::Outcome::noMovie}};
    return {std::nullopt, clip, bundle->folder(), *movie};
}

QCoro::Task<ClipAnalysis> reframingAtOnce(ClipAnalysis result)
{
    co_return result;
}

// Runs the engine on one clip and writes its track while the bundle is the session's open
// project and has the clip; the bundle is held weakly meanwhile.
QCoro::Task<ClipAnalysis> reframe(QPointer<ProjectSession> session, AnalysisEngines::Recompose recompose,
                                  std::weak_ptr<ProjectBundle> bundle, ReframingStart start, double targetAspect,
                                  AutoRecompose::Strategy strategy, std::uint64_t group)
{
    // Futures are awaited from named variables: GCC 12 mishandles temporaries in a co_await.
    QFuture<std::optional<CursorTrack>> reading = reframingCursorOf(start.folder, start.clip);
    std::optional<CursorTrack> cursor = co_await reading;
    QFuture<Result<ZoomTrack, VideoAnalysisError>> recomposing =
        recompose(start.movie, targetAspect, std::move(cursor), start.clip.sourceSize, strategy);
    const Result<ZoomTrack, VideoAnalysisError> track = co_await recomposing;
    if (!track)
        co_return ClipAnalysis{ClipAnalysis::Outcome::failed, 0, track.error().message()};
    const std::size_t found = track->count();
    const std::shared_ptr<ProjectBundle> still = bundle.lock();
    const ClipAnalysis::Outcome refusal = ClipAnalyses::mayWriteClip(session.data(), still.get(), start.clip.id);
    if (refusal != ClipAnalysis::Outcome::edited)
        co_return ClipAnalysis{refusal, found, {}};
    if (found == 0)
        co_return ClipAnalysis{ClipAnalysis::Outcome::nothingFound, 0, {}};
    co_return ClipAnalyses::writeClip(*session, std::string(localizedString("undo.autoRecompose", "Auto-Recompose")),
                                      group, start.clip.id, [&](Clip& clip) { clip.zoomTrack = *track; }, found);
}

QCoro::Task<bool> reframeEveryClip(QPointer<ProjectSession> session, AnalysisEngines::Recompose recompose,
                                   std::weak_ptr<ProjectBundle> bundle, std::vector<ReframingStart> starts,
                                   double targetAspect, AutoRecompose::Strategy strategy)
{
    const std::uint64_t group = UndoStep::newGroup();
    for (ReframingStart& start : starts) {
        const ClipAnalysis reframed =
            co_await reframe(session, recompose, bundle, std::move(start), targetAspect, strategy, group);
        if (reframed.outcome == ClipAnalysis::Outcome::otherProject) {
            reframingLog.info("Reframing stopped: the project was closed");
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> reframedAtOnce(bool done)
{
    co_return done;
}

}   // namespace

// Not coroutines: the bundle is held by the verb alone while its engine runs.
QCoro::Task<ClipAnalysis> ClipAnalyses::autoRecompose(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                      const Uuid& clipID, double targetAspect,
                                                      AutoRecompose::Strategy strategy)
{
    ReframingStart start = reframingStart(state.session(), bundle, clipID);
    if (start.refusal)
        return reframingAtOnce(*start.refusal);
    return reframe(&state.session(), state.environment().analyses.recompose, bundle, std::move(start), targetAspect,
                   strategy, 0);
}

QCoro::Task<bool> ClipAnalyses::autoRecomposeAll(ProjectSession& session, AnalysisEngines::Recompose recompose,
                                                 const std::shared_ptr<ProjectBundle>& bundle, double targetAspect,
                                                 AutoRecompose::Strategy strategy)
{
    if (!bundle || session.bundle() != bundle)
        return reframedAtOnce(false);
    std::vector<ReframingStart> starts;
    for (const Clip& clip : bundle->project().timeline.clips) {
        ReframingStart start = reframingStart(session, bundle, clip.id);
        if (!start.refusal)
            starts.push_back(std::move(start));
    }
    return reframeEveryClip(&session, std::move(recompose), bundle, std::move(starts), targetAspect, strategy);
}
