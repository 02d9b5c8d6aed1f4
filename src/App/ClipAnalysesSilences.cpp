/*
 * Finds the silent stretches of a clip's sound and, where asked, cuts them out of the clip. The
 * finding checks the project and clip and starts the detector in a plain function, then leaves the
 * waiting to a coroutine that checks again before it fits the regions to the clip. The cutting
 * awaits that same finding and hands its regions to the edit. Across the waits the bundle is held
 * weakly and the clip is known by its id alone, so both are looked up anew afterwards.
 */
#include "App/ClipAnalyses.h"

#include "Analysis/SilenceRemoval.h"
#include "App/AppState.h"
#include "App/SilenceRemovalEdit.h"
#include "Document/ProjectBundle.h"

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <set>

namespace {

using Regions = std::vector<SilenceDetector::SilentRegion>;

// Wraps a finding known at once in a task, so that a plain function can answer a refusal in the
// same form as a real search.
QCoro::Task<SilenceFinding> silenceFindingAtOnce(SilenceFinding finding)
{
    co_return finding;
}

// Takes its parameters by value: they must live in the coroutine's frame, since the caller's
// variables may be gone when the detector finishes.
QCoro::Task<SilenceFinding> awaitSilences(QPointer<AppState> state, std::weak_ptr<ProjectBundle> weakBundle, Uuid clipID,
                                          double speechMargin, QFuture<Result<Regions, AudioAnalysisError>> detecting)
{
    Result<Regions, AudioAnalysisError> found = co_await detecting;
    if (!found)
        co_return fail(ClipAnalysis{ClipAnalysis::Outcome::failed, 0, found.error().message()});
    // Locked only after the wait, then kept to the end, because the clip reference below points
    // into this bundle's project.
    const std::shared_ptr<ProjectBundle> bundle = weakBundle.lock();
    // A state or bundle that went away meanwhile is passed on as null. Here `edited` means that
    // nothing stands against the change; any other outcome is the answer itself.
    const ClipAnalysis::Outcome refusal =
        ClipAnalyses::mayWriteClip(state ? &state->session() : nullptr, bundle.get(), clipID);
    if (refusal != ClipAnalysis::Outcome::edited)
        co_return fail(ClipAnalysis{refusal, found->size(), {}});
    // The clip's range as it is now: it may have been trimmed during the search.
    const Clip& clip = *bundle->project().timeline.clip(clipID);
    co_return SilenceRemoval::keepingSpeech(std::move(*found), speechMargin, clip.sourceIn.seconds,
                                            clip.sourceOut.seconds);
}

QCoro::Task<ClipAnalyses::SilenceCut> cutWhatIsFound(QPointer<AppState> state, std::weak_ptr<ProjectBundle> weakBundle,
                                                     Uuid clipID, QCoro::Task<SilenceFinding> finding)
{
    const SilenceFinding found = co_await std::move(finding);
    if (!found)
        co_return ClipAnalyses::SilenceCut{found.error()};
    // An empty finding is a success of the search, so it is told apart from an error before any
    // edit is tried.
    if (found->empty())
        co_return ClipAnalyses::SilenceCut{{ClipAnalysis::Outcome::nothingFound}};
    // Found in the open project on this same turn of the main thread: both are still there.
    const std::shared_ptr<ProjectBundle> bundle = weakBundle.lock();
    // The edit takes the regions and the ids chosen among them; here every region found is chosen.
    std::set<Uuid> all;
    for (const SilenceDetector::SilentRegion& region : *found)
        all.insert(region.id);
    // The ripple switch is read here, after the search, so a change made while the detector ran
    // counts.
    SilenceRemovalEdit edit = SilenceRemovalEdit::apply(*state, bundle, clipID, *found, all,
                                                        SilenceRemovalEdit::rippleEdit(state->environment().defaults));
    switch (edit.outcome) {
    case SilenceRemovalEdit::Outcome::edited:
        co_return ClipAnalyses::SilenceCut{{ClipAnalysis::Outcome::edited, found->size()},
                                           std::move(edit.removal->pieces)};
    case SilenceRemovalEdit::Outcome::refused:
        // The refusal text goes out twice, as the analysis's message and as a member of its own
        // beside the empty list of pieces.
        co_return ClipAnalyses::SilenceCut{{ClipAnalysis::Outcome::failed, found->size(), edit.refusal}, {},
                                           edit.refusal};
    case SilenceRemovalEdit::Outcome::otherProject:
        co_return ClipAnalyses::SilenceCut{{ClipAnalysis::Outcome::otherProject, found->size()}};
    case SilenceRemovalEdit::Outcome::nothingToDo:
        break;
    }
    // Reached when the edit had nothing to do: the count still tells how many regions the search
    // had found.
    co_return ClipAnalyses::SilenceCut{{ClipAnalysis::Outcome::nothingFound, found->size()}};
}

}   // namespace

// Not coroutines: the bundle is held by the verb alone while its engine runs.
QCoro::Task<SilenceFinding> ClipAnalyses::findSilences(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                       const Uuid& clipID, SilenceSearch search)
{
    if (!bundle || state.currentBundle() != bundle)
        return silenceFindingAtOnce(fail(ClipAnalysis{ClipAnalysis::Outcome::otherProject}));
    // This pointer serves only until the function returns; the coroutine gets the id instead.
    const Clip* clip = bundle->project().timeline.clip(clipID);
    if (!clip)
        return silenceFindingAtOnce(fail(ClipAnalysis{ClipAnalysis::Outcome::noClip}));
    // The clip as the user hears it: its tracks at their volumes, within its in and out points.
    const std::optional<SilenceDetector::HeardSound> sound = SilenceRemovalEdit::heardSound(*bundle, *clip);
    if (!sound) {
        // The message names the clip's separate audio file when it has a path that is not empty,
        // otherwise its movie.
        const std::string& named =
            clip->sourceAudioPath && !clip->sourceAudioPath->empty() ? *clip->sourceAudioPath : clip->sourceVideoPath;
        return silenceFindingAtOnce(fail(ClipAnalysis{
            ClipAnalysis::Outcome::noSound, 0, AudioAnalysisError{AudioAnalysisError::Code::missingFile, named}.message()}));
    }
    // The threshold goes from decibels to a linear amplitude: -40 dB gives 10^(-40/20) = 0.01, and
    // 0 dB gives 1.
    QFuture<Result<Regions, AudioAnalysisError>> detecting = state.environment().analyses.detectSilences(
        *sound, std::pow(10.0, search.thresholdDecibels / 20.0), search.minDuration, search.withFillers);
    return awaitSilences(&state, bundle, clipID, search.speechMargin, std::move(detecting));
}

QCoro::Task<ClipAnalyses::SilenceCut> ClipAnalyses::removeSilences(AppState& state,
                                                                   const std::shared_ptr<ProjectBundle>& bundle,
                                                                   const Uuid& clipID, SilenceSearch search)
{
    return cutWhatIsFound(&state, bundle, clipID, findSilences(state, bundle, clipID, search));
}
