#pragma once

#include "Analysis/AutoRecompose.h"
#include "Analysis/SilenceDetector.h"
#include "App/AnalysisEngines.h"
#include "Document/Clip.h"
#include "Document/Uuid.h"
#include "Support/Result.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class AppState;
class ProjectBundle;
class ProjectSession;
struct Clip;

// How an analysis of one clip ended.
struct ClipAnalysis {
    enum class Outcome {
        edited,         // written into the clip as one undo step
        nothingFound,   // the engine answered nothing: the clip keeps what it had
        otherProject,   // the bundle is not (or no longer) the open project: nothing written
        noClip,         // the clip is not (or no longer) in the bundle: nothing written
        noSound,        // captions, silences: the clip has no media inside the bundle to listen to
        noMovie,        // reframing: the clip has no movie inside the bundle to look at
        cancelled,      // captions: stopped by the caller; nothing written
        failed,         // the engine failed; `error` says why
    };

    Outcome outcome = Outcome::nothingFound;
    // What the engine answered: zoom keyframes or captions; 0 when it never answered.
    std::size_t found = 0;
    std::string error;
};

// What a search for silences looks for, and how much sound a cut keeps beside a silence.
struct SilenceSearch {
    // The detector's 50 ms windows end a silence only at the first window loud enough, which
    // lies inside a softly spoken word's start; 0.15 s keeps the edges of every word.
    static constexpr double defaultSpeechMargin = 0.15;

    double thresholdDecibels = -40;   // of full scale
    double minDuration = 0.3;         // seconds
    bool withFillers = true;
    // Seconds of sound kept on each side of a silence where it meets sound; a silence no
    // longer than both margins is not cut at all.
    double speechMargin = defaultSpeechMargin;
};

// The silences found in a clip, each as it will be cut (within the clip's range, short of
// its margins), then its filler words; or why none could be looked for.
using SilenceFinding = Result<std::vector<SilenceDetector::SilentRegion>, ClipAnalysis>;

// A captions run under way, for every door that shows one: how far it has come, its stop,
// and its end. Main thread only.
class CaptionsRun final : public QObject {
    Q_OBJECT
public:
    CaptionsRun(const ProjectBundle* bundle, Uuid clipID);

    // The project it was started in, to be compared only (never read).
    const ProjectBundle* bundle() const { return bundle_; }
    const Uuid& clipID() const { return clipID_; }
    double fraction() const { return fraction_; }
    // How it ended; none while it runs.
    const std::optional<ClipAnalysis>& result() const { return result_; }
    bool isStopRequested() const { return stop_.stop_requested(); }
    // The engine has answered and what it said is being taken (captions written, or the
    // failure kept): too late to cancel.
    bool isAnswered() const { return answered_; }
    // Ends the run soon after; whatever comes back then is dropped. Does nothing once the
    // run is answered: the captions land.
    void cancel()
    {
        if (!answered_)
            stop_.request_stop();
    }

signals:
    void progressed(double fraction);
    // The answer is in (fraction 1) and about to be taken; ended() follows in the same turn.
    void answered();
    void ended();

private:
    friend struct ClipAnalyses;

    const ProjectBundle* bundle_;
    Uuid clipID_;
    double fraction_ = 0;
    bool answered_ = false;
    std::stop_source stop_;
    std::optional<ClipAnalysis> result_;
};

// The analyses a user runs on one clip, whichever door asks (the editor, its sheets, the
// Captions tab, a new recording, the automation interface and so the agent): each runs its
// engine off the main thread and writes its answer through the project session, by one set
// of rules. No other code starts an analysis engine's run (scripts/check-layers holds it).
// - Lifetime: the bundle is held weakly while the engine runs, so that it always ends on
//   the main thread, where its save timer lives.
// - A bundle that is no longer the open project when the answer comes is not written (its
//   undo history is gone); a captions run is stopped as soon as its project is closed.
// - An empty answer changes nothing: it never wipes the clip's zoom keyframes or captions,
//   and a search that finds no silence cuts nothing.
// - Captions keep the clip's caption style (the standard one for a clip without captions).
struct ClipAnalyses {
    // The clip's zoom track from its recorded clicks (or its picture), as the undo step
    // "Auto-Zoom", replacing the keyframes it had.
    static QCoro::Task<ClipAnalysis> autoZoom(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                              const Uuid& clipID);

    // Captions of the speech of the clip's audio track (else its movie), as the undo step
    // "Generate Captions". `progress` hears how far the run has come (0 to 1); a stop
    // requested through `stop` ends it as cancelled.
    static QCoro::Task<ClipAnalysis> captions(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                              const Uuid& clipID, std::function<void(double fraction)> progress = {},
                                              std::stop_token stop = {});
    // As captions(), for a door that shows the run: it is under way when this returns,
    // unless it has already ended (its result() says how).
    static std::shared_ptr<CaptionsRun> startCaptions(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                      const Uuid& clipID);
    // The captions run of the clip in `bundle` still under way and not cancelled, if any.
    static std::shared_ptr<CaptionsRun> captionsRun(const ProjectBundle* bundle, const Uuid& clipID);

    // The silences and filler words of what the user hears of the clip, by `search`. The
    // answer is refused (otherProject, noClip) when the project or the clip is gone by then;
    // noSound when the clip names no sound inside the bundle (`error` says which file), failed
    // with the engine's message. Nothing is written: a door lists them or cuts them.
    static QCoro::Task<SilenceFinding> findSilences(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                    const Uuid& clipID, SilenceSearch search);
    // Finds the clip's silences and filler words and cuts them all out of it as the undo
    // step "Remove Silences" (SilenceRemovalEdit::apply, with the user's ripple switch).
    struct SilenceCut {
        ClipAnalysis analysis;      // `found`: the regions cut (or that would have been)
        std::vector<Clip> pieces;   // what took the clip's place, when edited
        std::string refusal;        // a locked row's sentence, when failed by it
    };
    static QCoro::Task<SilenceCut> removeSilences(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                  const Uuid& clipID, SilenceSearch search);

    // The clip's zoom track reframed for `targetAspect` (width over height), as the undo step
    // "Auto-Recompose" replacing its keyframes. The cursor track helps when it can be read.
    static QCoro::Task<ClipAnalysis> autoRecompose(AppState& state, const std::shared_ptr<ProjectBundle>& bundle,
                                                   const Uuid& clipID, double targetAspect,
                                                   AutoRecompose::Strategy strategy);
    // The same for every clip of the bundle that has a movie, one after another by `recompose`,
    // through `session` (whose open project the bundle must stay): one undo step for the run
    // while nothing else is done meanwhile. The clip list is read once, at the start. A clip
    // whose movie cannot be read keeps its track. False when the project was closed meanwhile.
    static QCoro::Task<bool> autoRecomposeAll(ProjectSession& session, AnalysisEngines::Recompose recompose,
                                              const std::shared_ptr<ProjectBundle>& bundle, double targetAspect,
                                              AutoRecompose::Strategy strategy);

    // The file captions listen to: the clip's audio track, else its movie; none when the
    // clip has neither or its path would leave the bundle.
    static std::optional<std::filesystem::path> soundOf(const ProjectBundle& bundle, const Clip& clip);

    // Whether an analysis that started in `bundle` may write the clip now: `edited` while the
    // bundle is the open project of `session` and holds the clip; otherwise why not.
    static ClipAnalysis::Outcome mayWriteClip(const ProjectSession* session, const ProjectBundle* bundle,
                                              const Uuid& clipID);
    // Writes `change` into the clip as the undo step `stepName` (of `group` when not 0).
    static ClipAnalysis writeClip(ProjectSession& session, const std::string& stepName, std::uint64_t group,
                                  const Uuid& clipID, const std::function<void(Clip&)>& change, std::size_t found);

private:
    static QCoro::Task<ClipAnalysis> runCaptions(AppState& state, std::shared_ptr<CaptionsRun> run,
                                                 std::weak_ptr<ProjectBundle> bundle, std::filesystem::path sound,
                                                 std::function<void(double fraction)> progress, std::stop_token stop);
    static std::shared_ptr<CaptionsRun> makeCaptionsRun(const ProjectBundle& bundle, const Uuid& clipID);
    static void finish(CaptionsRun& run, ClipAnalysis result);
};
