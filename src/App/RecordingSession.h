#pragma once

#include "App/AppScreen.h"
#include "App/RecordingPhase.h"
#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureSource.h"
#include "Capture/CaptureSwitches.h"
#include "Capture/PermissionsState.h"
#include "Document/Uuid.h"
#include "Support/Result.h"

#include <QFuture>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct AppEnvironment;
class AppState;
class CameraCapture;
class CaptureEngine;
class ProjectBundle;
class ProjectSession;
struct CaptureResult;
template <class T>
class QPromise;

// What one recording records, as the source picker stands when it starts.
struct RecordingRequest {
    // None when the selected source is not (or no longer) listed.
    std::optional<CaptureSource> source;
    CaptureSwitches switches{.includesMicrophone = true, .includesSystemAudio = true};
    bool includesCamera = false;
    PermissionsState permissions;
    // An export is running: no recording starts meanwhile.
    bool exporting = false;
};

// Why a recording did not start or did not end well, for the owner to tell the user.
struct RecordingFailure {
    enum class Kind {
        noSource,          // no source chosen, or the chosen one is gone
        start,             // the recording could not start
        recordingFailed,   // it ended without a video file, or failed while recording
        stop,              // the capture engine failed to stop
        diskFull,          // the disk filled; the recording was kept up to there
    };
    Kind kind;
    std::string description;
    // The recording's "media" folder, where its files stay (stop and diskFull).
    std::optional<std::filesystem::path> mediaFolder;
};

// The lifecycle of one recording at a time, beside the project session: the countdown,
// the capture engine and camera recorder of the recording in progress, its start and its
// stop, and the new take joining its project. What to record comes with each start (a
// RecordingRequest, and where to get the project it records into); what the user should
// see and be told goes out through its own signals (wantsScreen, failed), which the root
// state turns into its screen and its last error. Callers reach it as
// AppState::recording(). Every operation runs on the main thread.
//
// Every property has its own change signal, emitted only when an assignment changes it.
class RecordingSession : public QObject {
    Q_OBJECT
public:
    // The project a recording records into, made when none is open; else why not.
    using BundleSource = std::function<Result<std::shared_ptr<ProjectBundle>, std::string>()>;

    // `state` is only handed on: to the recording panel when it shows, and to the auto-zoom
    // verb over a new take.
    RecordingSession(AppState& state, AppEnvironment& environment, ProjectSession& session);
    ~RecordingSession() override;
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    const RecordingPhase& phase() const { return phase_; }
    void setPhase(RecordingPhase phase);
    // The engine and camera recorder of the recording in progress. The lifecycle keeps its
    // own references across its waits, so dropping them here never pulls an engine from
    // under a start or a stop.
    CaptureEngine* captureEngine() const { return captureEngine_.get(); }
    void setCaptureEngine(std::shared_ptr<CaptureEngine> engine);
    CameraCapture* cameraCapture() const { return cameraCapture_.get(); }
    void setCameraCapture(std::shared_ptr<CameraCapture> camera);
    // The clip of the take just recorded into the open project, for the editor to show and
    // select; the editor clears it once it has.
    const std::optional<Uuid>& newTakeClipID() const { return newTakeClipID_; }
    void setNewTakeClipID(std::optional<Uuid> id);

    // Counting down or recording; a recording that is stopping no longer counts.
    bool isRecording() const;
    // A start without countdown is being set up, or a stop is under way: a start now
    // would collide with it.
    bool isStartingOrStopping() const;
    // What the user was told when the last recording ended because the disk filled; none
    // when it ended otherwise, and from the next recording's engine on.
    const std::optional<std::string>& lastDiskFull() const { return lastDiskFull_; }

    // Records the request's source: wants the recording screen, counts down 3, 2, 1 on the
    // environment's timers, playing the start cue within the last second and ending once
    // it has been heard, gets the project from `bundle` (the root state's makes a new
    // dated one in the recordings folder when none is open), takes the main window off the
    // screen, starts the capture engine and shows the recording panel. Nothing happens
    // when a recording cannot start now (one is under way, an export runs, screen
    // recording is not granted); a missing source or a failure is reported through
    // failed(). Each countdown has its own token, so only the newest call ever starts a
    // capture. The task ends once capture runs or the attempt is over.
    QCoro::Task<void> beginCapture(RecordingRequest request, BundleSource bundle);
    // Abandons the recording while it counts down, also while its capture is still
    // starting (that capture is then stopped as soon as it runs, and dropped); a project
    // it made stays open, and a countdown cancelled in time has made none. The main
    // window comes back. Nothing in any other phase.
    void cancelCountdown();
    // Ends the recording: plays the stop cue, hides the panel, lets a capture that is still
    // starting finish its start, stops the camera and the engine, appends the new clip to
    // the recording's project as the undo step "Add Recording" and shows the editor.
    // Nothing without a capture engine; a call while a stop is under way waits for it.
    QCoro::Task<void> stopCapture();
    // The automation interface's start: records the request's source at once, without the
    // countdown, the start cue or the recording panel. Silently nothing while recording,
    // exporting, starting or stopping, without screen recording permission, or without a
    // source. The project comes from `bundle` (the interface's opens a new "Recording" one
    // when none is open). Returns at once; the phase says recording before the engine has
    // started, and a failed start goes back to idle and the editor.
    void beginCaptureNoCountdown(RecordingRequest request, BundleSource bundle);

signals:
    void phaseChanged();
    void captureEngineChanged();
    void cameraCaptureChanged();
    void newTakeClipIDChanged();
    // The screen the user should see now.
    void wantsScreen(AppScreen screen);
    // A recording did not start, or did not end well.
    void failed(const RecordingFailure& failure);

private:
    enum class Countdown { finished, cancelled };
    QCoro::Task<Countdown> runCountdown(std::uint64_t token);
    // Not counting down or recording (a stop under way does not hold a new recording back);
    // no export; screen recording granted.
    bool canStart(const RecordingRequest& request) const;
    // Whether the recording of `engine` and countdown `token` is still the one in progress.
    bool expectsCapture(const CaptureEngine* engine, std::uint64_t token) const;
    void failStart(const std::string& description);
    // The main window back, when a start took it off the screen and no panel stands in for it.
    void restoreClearedScreen();
    // Stops the camera recorder on a worker, not waited for.
    static void stopCameraLater(std::shared_ptr<CameraCapture> camera);
    enum class StopReason { requested, recordingFailed };
    QCoro::Task<void> stopCapture(StopReason reason);
    QCoro::Task<void> startWithoutCountdown(RecordingRequest request, BundleSource bundle);
    void failAPIStart(const std::string& description);
    // Appends the clip of `result` to `bundle`: an undo step when it is the open project.
    void appendRecording(const std::shared_ptr<ProjectBundle>& bundle, const CaptureResult& result);
    // The auto-zoom verb over a clip just recorded, an undo step of its own when it finds any zoom.
    void autoZoomNewRecording(const std::shared_ptr<ProjectBundle>& bundle, Uuid clipID);
    void watchForFailure(const std::shared_ptr<CaptureEngine>& engine);

    AppState& state_;
    AppEnvironment& environment_;
    ProjectSession& session_;
    RecordingPhase phase_;
    std::shared_ptr<CaptureEngine> captureEngine_;
    std::shared_ptr<CameraCapture> cameraCapture_;
    // The recording in progress: its countdown's token, the project it records into and
    // its engine's start while that runs.
    std::uint64_t countdownToken_ = 0;
    std::shared_ptr<ProjectBundle> recordingBundle_;
    QFuture<Result<void, CaptureEngineError>> captureStart_;
    std::shared_ptr<QPromise<void>> stopping_;   // while a stop is under way, of this engine:
    const CaptureEngine* stoppingEngine_ = nullptr;
    bool apiStartPending_ = false;   // from beginCaptureNoCountdown() until the phase says recording
    const CaptureEngine* failedBeforeRecording_ = nullptr;   // failed before the phase said recording
    bool screenCleared_ = false;   // the main window is off the screen for a start
    std::optional<std::string> lastDiskFull_;
    std::optional<Uuid> newTakeClipID_;
};
