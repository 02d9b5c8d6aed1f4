#pragma once

#include "Document/Uuid.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

class AppState;
class ProjectBundle;
struct Clip;

// How an analysis of one clip ended.
struct ClipAnalysis {
    enum class Outcome {
        edited,         // written into the clip as one undo step
        nothingFound,   // the engine answered nothing: the clip keeps what it had
        otherProject,   // the bundle is not (or no longer) the open project: nothing written
        noClip,         // the clip is not (or no longer) in the bundle: nothing written
        noSound,        // captions: the clip has no media inside the bundle to listen to
        cancelled,      // captions: stopped by the caller; nothing written
        failed,         // the engine failed; `error` says why
    };

    Outcome outcome = Outcome::nothingFound;
    // What the engine answered: zoom keyframes or captions; 0 when it never answered.
    std::size_t found = 0;
    std::string error;
};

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
    // Ends the run soon after; whatever comes back then is dropped.
    void cancel() { stop_.request_stop(); }

signals:
    void progressed(double fraction);
    void ended();

private:
    friend struct ClipAnalyses;

    const ProjectBundle* bundle_;
    Uuid clipID_;
    double fraction_ = 0;
    std::stop_source stop_;
    std::optional<ClipAnalysis> result_;
};

// The analyses a user runs on one clip, whichever door asks (the editor, the Captions tab,
// a new recording, the automation interface and so the agent): each runs its engine off
// the main thread and writes its answer through the project session, by one set of rules.
// - Lifetime: the bundle is held weakly while the engine runs, so that it always ends on
//   the main thread, where its save timer lives.
// - A bundle that is no longer the open project when the answer comes is not written (its
//   undo history is gone); a captions run is stopped as soon as its project is closed.
// - An empty answer changes nothing: it never wipes the clip's zoom keyframes or captions.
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

    // The file captions listen to: the clip's audio track, else its movie; none when the
    // clip has neither or its path would leave the bundle.
    static std::optional<std::filesystem::path> soundOf(const ProjectBundle& bundle, const Clip& clip);

private:
    static QCoro::Task<ClipAnalysis> runCaptions(AppState& state, std::shared_ptr<CaptionsRun> run,
                                                 std::weak_ptr<ProjectBundle> bundle, std::filesystem::path sound,
                                                 std::function<void(double fraction)> progress, std::stop_token stop);
    static std::shared_ptr<CaptionsRun> makeCaptionsRun(const ProjectBundle& bundle, const Uuid& clipID);
    static void finish(CaptionsRun& run, ClipAnalysis result);
};
