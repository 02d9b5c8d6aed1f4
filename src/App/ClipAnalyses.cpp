/*
 * Starts an engine for one clip, waits for its answer and writes it into the clip if the project
 * and the clip are still there. The public entry points check first and answer a refusal at once;
 * the coroutines behind them own copies of what they need, hold the bundle weakly and repeat the
 * check after the await. Captions runs also stand in a shared list of weak references, where
 * another door can find them until finish() takes them out. The list has no lock, so it belongs to
 * the main thread.
 */
#include "App/ClipAnalyses.h"

#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "Strings/StringCatalog.h"
#include "Support/Log.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

const Log clipAnalysesLog("ClipAnalyses");

// Wraps an answer known before any engine starts, so autoZoom() and captions() can be plain
// functions that read their reference parameters before returning.
QCoro::Task<ClipAnalysis> clipAnalysisAtOnce(ClipAnalysis result)
{
    co_return result;
}

// The runs under way, for a door that shows one it did not start.
std::vector<std::weak_ptr<CaptionsRun>>& captionsRunsUnderWay()
{
    // Weak entries: the list never prolongs a run, whose strong reference sits in its coroutine.
    static std::vector<std::weak_ptr<CaptionsRun>> runs;
    return runs;
}

// Where an analysis that started in `bundle` for `clipID` may write now: the bundle while
// it is the open project and has the clip; otherwise why not.
struct ClipAnalysisTarget {
    // Null whenever `refusal` says something other than `edited`; callers test this pointer.
    std::shared_ptr<ProjectBundle> bundle;
    ClipAnalysis::Outcome refusal = ClipAnalysis::Outcome::edited;
};

// A destroyed AppState or an expired bundle arrives at mayWriteClip() as null and becomes
// otherProject. On success the returned pointer keeps the bundle alive through the write that
// follows.
ClipAnalysisTarget clipAnalysisTarget(const QPointer<AppState>& state, const std::weak_ptr<ProjectBundle>& weakBundle,
                                      const Uuid& clipID)
{
    std::shared_ptr<ProjectBundle> bundle = weakBundle.lock();
    const ClipAnalysis::Outcome refusal =
        ClipAnalyses::mayWriteClip(state ? &state->session() : nullptr, bundle.get(), clipID);
    if (refusal != ClipAnalysis::Outcome::edited)
        return {nullptr, refusal};
    return {std::move(bundle)};
}

ClipAnalysis writeClipAnalysis(AppState& state, const std::string& stepName, const Uuid& clipID,
                               const std::function<void(Clip&)>& change, std::size_t found)
{
    return ClipAnalyses::writeClip(state.session(), stepName, 0, clipID, change, found);
}

// Parameters are taken by value because they must live in the coroutine's frame across the await.
QCoro::Task<ClipAnalysis> awaitAutoZoom(QPointer<AppState> state, std::weak_ptr<ProjectBundle> bundle, Uuid clipID,
                                        QFuture<Result<ZoomTrack, AutoZoomError>> generating)
{
    const Result<ZoomTrack, AutoZoomError> track = co_await generating;
    // An unreadable event track or an unusable zoom level keeps the zoom track the clip has.
    if (!track)
        co_return ClipAnalysis{ClipAnalysis::Outcome::failed, 0, track.error().message()};
    // Counted before the target check, so a refusal still reports it: 5 keyframes for a clip
    // deleted meanwhile give noClip with `found` 5.
    const std::size_t found = track->count();
    const ClipAnalysisTarget target = clipAnalysisTarget(state, bundle, clipID);
    if (!target.bundle)
        co_return ClipAnalysis{target.refusal, found, {}};
    // Comes after the target check, so an empty answer for a closed project is reported as
    // otherProject, not nothingFound.
    if (found == 0)
        co_return ClipAnalysis{ClipAnalysis::Outcome::nothingFound, 0, {}};
    // `state` cannot be null here, since a null state would have left the target without a bundle.
    co_return writeClipAnalysis(*state, std::string(localizedString("undo.autoZoom", "Auto-Zoom")), clipID,
                                [&](Clip& clip) { clip.zoomTrack = *track; }, found);
}

// Why captions cannot start for the clip, or the file they listen to.
struct CaptionsStart {
    std::optional<ClipAnalysis> refusal;
    std::filesystem::path sound;
};

// Checks run from the project to the clip to its file, each relying on the one before; the first
// that fails decides the outcome.
CaptionsStart captionsStart(const AppState& state, const std::shared_ptr<ProjectBundle>& bundle, const Uuid& clipID)
{
    if (!bundle || state.currentBundle() != bundle)
        return {ClipAnalysis{ClipAnalysis::Outcome::otherProject}};
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return {ClipAnalysis{ClipAnalysis::Outcome::noClip}};
    std::optional<std::filesystem::path> sound = ClipAnalyses::soundOf(*bundle, *clip);
    if (!sound)
        return {ClipAnalysis{ClipAnalysis::Outcome::noSound}};
    // A FIFO or a device would hold the recogniser for ever, and the engines that fall back
    // to another answer would hide why: it is refused here, with its reason.
    std::error_code error;
    // The overload with an error code does not throw. A missing file does not count as existing,
    // so it passes here and is left to the engine; a directory is refused like a device.
    const std::filesystem::file_status status = std::filesystem::status(*sound, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return {ClipAnalysis{ClipAnalysis::Outcome::failed, 0, sound->string() + ": Not a regular file"}};
    return {std::nullopt, std::move(*sound)};
}

} // namespace

CaptionsRun::CaptionsRun(const ProjectBundle* bundle, Uuid clipID) : bundle_(bundle), clipID_(clipID) {}

ClipAnalysis::Outcome ClipAnalyses::mayWriteClip(const ProjectSession* session, const ProjectBundle* bundle,
                                                 const Uuid& clipID)
{
    // Compared by address: a second bundle object for the same folder counts as another project.
    if (!session || !bundle || session->bundle().get() != bundle)
        return ClipAnalysis::Outcome::otherProject;
    if (!bundle->project().timeline.clip(clipID))
        return ClipAnalysis::Outcome::noClip;
    return ClipAnalysis::Outcome::edited;
}

ClipAnalysis ClipAnalyses::writeClip(ProjectSession& session, const std::string& stepName, std::uint64_t group,
                                     const Uuid& clipID, const std::function<void(Clip&)>& change, std::size_t found)
{
    // An id that matches no clip changes nothing and is not reported from here, so callers ask
    // mayWriteClip() first.
    const Result<void, EditError> edited = session.edit(stepName, group, plainEdit([&](Project& project) {
        for (Clip& clip : project.timeline.clips)
            if (clip.id == clipID)
                change(clip);
    }));
    // `found` is only passed through, so a failed write still tells how much the engine had found.
    if (!edited)
        return {ClipAnalysis::Outcome::failed, found, edited.error().message};
    return {ClipAnalysis::Outcome::edited, found, {}};
}

QCoro::Task<ClipAnalysis> ClipAnalyses::autoZoom(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                 const Uuid& clipID)
{
    if (!bundle || state.currentBundle() != bundle)
        return clipAnalysisAtOnce({ClipAnalysis::Outcome::otherProject});
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return clipAnalysisAtOnce({ClipAnalysis::Outcome::noClip});
    // The clip pointer leads into the timeline and is used only up to this call, before anything
    // suspends; the coroutine gets the id instead.
    QFuture<Result<ZoomTrack, AutoZoomError>> generating =
        state.environment().analyses.generateAutoZoom(*clip, bundle->folder());
    return awaitAutoZoom(&state, bundle, clipID, std::move(generating));
}

std::optional<std::filesystem::path> ClipAnalyses::soundOf(const ProjectBundle& bundle, const Clip& clip)
{
    // An empty audio path counts as none: "" with the movie "a.mov" gives "a.mov". A path that is
    // set but does not resolve gives none, without a second try at the movie.
    const std::string& path =
        clip.sourceAudioPath && !clip.sourceAudioPath->empty() ? *clip.sourceAudioPath : clip.sourceVideoPath;
    if (path.empty())
        return std::nullopt;
    return bundle.mediaPath(path);
}

QCoro::Task<ClipAnalysis> ClipAnalyses::captions(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                 const Uuid& clipID, std::function<void(double)> progress,
                                                 std::stop_token stop)
{
    CaptionsStart start = captionsStart(state, bundle, clipID);
    if (start.refusal)
        return clipAnalysisAtOnce(*start.refusal);
    return runCaptions(state, makeCaptionsRun(*bundle, clipID), bundle, std::move(start.sound), std::move(progress),
                       std::move(stop));
}

std::shared_ptr<CaptionsRun> ClipAnalyses::startCaptions(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                         const Uuid& clipID)
{
    CaptionsStart start = captionsStart(state, bundle, clipID);
    if (start.refusal) {
        // A refused run never enters the list and never emits ended(), so the caller must look at
        // result() before waiting for the signal.
        auto refused = std::make_shared<CaptionsRun>(bundle.get(), clipID);
        refused->result_ = *start.refusal;
        return refused;
    }
    // Dropping the task below does not stop it: a QCoro task starts at once and runs on by itself.
    // Its frame shares ownership of the run, which therefore lives to its end even if the caller
    // lets go of the returned pointer.
    std::shared_ptr<CaptionsRun> run = makeCaptionsRun(*bundle, clipID);
    (void)runCaptions(state, run, bundle, std::move(start.sound), {}, {});
    return run;
}

std::shared_ptr<CaptionsRun> ClipAnalyses::captionsRun(const ProjectBundle* bundle, const Uuid& clipID)
{
    for (const std::weak_ptr<CaptionsRun>& weak : captionsRunsUnderWay()) {
        std::shared_ptr<CaptionsRun> run = weak.lock();
        // A cancelled run is passed over although its engine may still be winding down, so a new
        // run for the same clip can begin beside it.
        if (run && !run->result_ && !run->isStopRequested() && run->bundle_ == bundle && run->clipID_ == clipID)
            return run;
    }
    return nullptr;
}

std::shared_ptr<CaptionsRun> ClipAnalyses::makeCaptionsRun(const ProjectBundle& bundle, const Uuid& clipID)
{
    auto run = std::make_shared<CaptionsRun>(&bundle, clipID);
    // Sweeps out entries whose run is gone before adding the new one.
    std::erase_if(captionsRunsUnderWay(), [](const std::weak_ptr<CaptionsRun>& weak) { return weak.expired(); });
    captionsRunsUnderWay().push_back(run);
    return run;
}

void ClipAnalyses::finish(CaptionsRun& run, ClipAnalysis result)
{
    // The run leaves the list before ended() is emitted, so a slot that asks captionsRun() no
    // longer finds it. The result is set before the signal too, for slots that read it.
    std::erase_if(captionsRunsUnderWay(), [&run](const std::weak_ptr<CaptionsRun>& weak) {
        const std::shared_ptr<CaptionsRun> other = weak.lock();
        return !other || other.get() == &run;
    });
    run.result_ = std::move(result);
    emit run.ended();
}

QCoro::Task<ClipAnalysis> ClipAnalyses::runCaptions(AppState& appState, std::shared_ptr<CaptionsRun> run,
                                                    std::weak_ptr<ProjectBundle> bundle, std::filesystem::path sound,
                                                    std::function<void(double)> progress, std::stop_token stop)
{
    // The state may be destroyed while the engine works, so after the await only this pointer is
    // used, not `appState`.
    const QPointer<AppState> state(&appState);
    const Uuid clipID = run->clipID_;
    // The caller's stop reaches the run; the run's source may be asked from any thread.
    const std::stop_callback forwardStop(stop, [&run] { run->stop_.request_stop(); });
    // Closing the project (or opening another) and quitting stop the run.
    bool projectClosed = false;
    // Context object of both connections below: it dies with the frame and disconnects them, so
    // their lambdas never touch locals that are gone.
    QObject watcher;
    QObject::connect(state, &AppState::currentBundleChanged, &watcher, [&] {
        // The run's raw pointer is only compared, never followed, as its bundle may no longer
        // exist. The flag later tells a closed project from a cancel; quitting does not set it and
        // ends as cancelled.
        if (state->currentBundle().get() != run->bundle_) {
            projectClosed = true;
            run->stop_.request_stop();
        }
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &watcher,
                     [&] { run->stop_.request_stop(); });
    // Holds the run weakly, so an engine that keeps the callback does not keep the run alive.
    // Fractions that arrive once the run is answered or ended are dropped, so progress cannot fall
    // back from 1.
    auto told = [weak = std::weak_ptr<CaptionsRun>(run), progress = std::move(progress)](double fraction) {
        const std::shared_ptr<CaptionsRun> self = weak.lock();
        if (!self || self->result_ || self->answered_)
            return;
        // Keeps the engine's figure within range: 1.2 is told as 1.
        self->fraction_ = std::clamp(fraction, 0.0, 1.0);
        if (progress)
            progress(self->fraction_);
        emit self->progressed(self->fraction_);
    };
    // Kept in the frame: the engine's task may refer to it while it runs.
    const AppEnvironment::CaptionsGenerator generate = appState.environment().captionsGenerator();
    // Stays empty when the engine threw; `thrown` then holds the reason.
    std::optional<CaptionsTrack> answer;
    std::string thrown;
    // Covers both the call and the await. An exception that escaped would skip finish(), and doors
    // waiting for ended() would never hear it.
    try {
        QCoro::Task<CaptionsTrack> generating = generate(std::move(sound), run->stop_.get_token(), std::move(told));
        answer.emplace(co_await std::move(generating));
    } catch (const std::exception& error) {
        thrown = error.what();
    } catch (...) {
        thrown = "Unknown error.";
    }

    // From here the answer is taken or dropped in this one turn: a Cancel not yet heard is
    // too late from now on, and every door shows the run answered before its captions land.
    const bool stopped = run->isStopRequested();
    // The flag is set before the signal, so a slot that calls cancel() has no effect. The branches
    // below use the stop state read above, not a fresh one.
    if (!stopped) {
        run->answered_ = true;
        run->fraction_ = 1;
        emit run->answered();
    }
    ClipAnalysis result;
    if (stopped) {
        // Whatever came back, nothing lands.
        clipAnalysesLog.info("Caption generation cancelled");
        result.outcome = projectClosed ? ClipAnalysis::Outcome::otherProject : ClipAnalysis::Outcome::cancelled;
    } else if (!answer) {
        result = {ClipAnalysis::Outcome::failed, 0, thrown};
    } else {
        const std::size_t found = answer->captions.size();
        // The project and the clip are checked again, because either may have gone during the
        // await.
        const ClipAnalysisTarget target = clipAnalysisTarget(state, bundle, clipID);
        if (!target.bundle) {
            if (target.refusal == ClipAnalysis::Outcome::noClip)
                clipAnalysesLog.info("Generated captions dropped: clip {} was removed", clipID.uuidString());
            else
                clipAnalysesLog.info("Generated captions dropped: the project was closed");
            result = {target.refusal, found, {}};
        } else if (found == 0) {
            result = {ClipAnalysis::Outcome::nothingFound, 0, {}};
        } else {
            result = writeClipAnalysis(*state, std::string(localizedString("undo.generateCaptions", "Generate Captions")),
                                       clipID,
                                       [&](Clip& clip) {
                                           // Starts from the clip's own track and replaces only
                                           // its captions, which preserves the style the user
                                           // chose.
                                           CaptionsTrack track = clip.captions ? *clip.captions
                                                                               : CaptionsTrack{{}, CaptionsStyle::standard()};
                                           track.captions = answer->captions;
                                           clip.captions = std::move(track);
                                       },
                                       found);
        }
    }
    // ended() is emitted before the awaiting caller resumes, so `result` is copied into the run
    // and still there to return.
    finish(*run, result);
    co_return result;
}
