#pragma once

#include "App/AppEnvironment.h"
#include "App/AppError.h"
#include "App/ImportError.h"
#include "App/MediaImport.h"
#include "App/AppScreen.h"
#include "App/AutomationPort.h"
#include "App/ProjectEdit.h"
#include "App/ProjectSession.h"
#include "App/RecordingPhase.h"
#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureSource.h"
#include "Capture/PermissionsState.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUndoStack>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class CameraCapture;
class CaptureEngine;
class ExportQueue;
template <class T>
class QPromise;
class LiveState;
class AppStateAPI;
class ObsLiveClient;
class ProjectBundle;
class UpdateChecker;
struct Project;

// The root of the running application, on the main thread: which screen the main window
// shows, the open project bundle, the recording phase with the capture objects of the
// running recording, the capture sources and switches, the recordings folder, the last
// error the user is shown, the export queue, the live companion, the undo history and the
// counters through which menu commands talk to views.
//
// Every property has its own change signal, emitted only when an assignment changes the
// value; currentBundle and liveClient are announced on every assignment.
//
// Ownership: the root state owns the undo stack, the update checker, the live state and
// the export queue for its whole life, the live client from the first ensureLiveClient()
// on, the capture engine and camera recorder of one recording at a time, and shares the
// current bundle with the export jobs that read it. Everything else comes from its
// AppEnvironment.
//
// Undo: the project session (session()) owns the open bundle, its history and every
// change of it; every edit goes through it. Every change is one named step holding the
// whole project as it was. The history is emptied whenever another bundle becomes
// current, so that one project's snapshot is never written into another.
//
// Replacing the current bundle first writes its pending change; a failure to write, then
// or later, becomes lastError.
//
// New clips: a finished recording and an imported file each join the project as one undo
// step ("Add Recording", "Import Media"), so that undoing an earlier edit never drops
// them; undoing the step leaves the copied media in the bundle.
class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr int undoLevels = 50;
    // The user default of the recordings folder.
    static constexpr const char* recordingsFolderKey = "recordingSaveDirectory";

    // In this order: the undo stack, the update checker (no network work yet), the live
    // state, the initial values, the recordings folder (read, not written), the export
    // queue linked to its panel; then the new state becomes shared().
    explicit AppState(AppEnvironment environment, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The root state the application made; none before and after it.
    static AppState* shared();
    const AppEnvironment& environment() const { return environment_; }

    // Undo steps are named user edits; the menus read undoText()/redoText().
    QUndoStack& undoStack() { return session_.undoStack(); }
    // The one owner of the open project's edits.
    ProjectSession& session() { return session_; }
    // Grows on every signal of the undo stack, so that whoever reads it reads the stack again.
    int undoStackVersion() const { return undoStackVersion_; }

    // Runs no check by itself: the application shell runs it when the window shows.
    UpdateChecker& updateChecker() const { return *updateChecker_; }
    LiveState& liveState() const { return *liveState_; }
    ObsLiveClient* liveClient() const;
    // The live companion's client, made on first use; the cursor-driven scene switcher
    // switches through it (and does nothing once it is gone).
    ObsLiveClient& ensureLiveClient();

    const std::shared_ptr<ProjectBundle>& currentBundle() const { return session_.bundle(); }
    // Another bundle: the old one's pending change is written (a failure becomes
    // lastError, and the new bundle becomes current all the same) and the undo history
    // is emptied.
    void setCurrentBundle(std::shared_ptr<ProjectBundle> bundle);

    const PermissionsState& permissions() const { return permissions_; }
    void setPermissions(PermissionsState permissions);
    const RecordingPhase& recordingPhase() const { return recordingPhase_; }
    void setRecordingPhase(RecordingPhase phase);
    // The engine and camera recorder of the recording in progress. The lifecycle below
    // keeps its own references across its waits, so dropping them here never pulls an
    // engine from under a start or a stop.
    CaptureEngine* captureEngine() const { return captureEngine_.get(); }
    void setCaptureEngine(std::shared_ptr<CaptureEngine> engine);
    CameraCapture* cameraCapture() const { return cameraCapture_.get(); }
    void setCameraCapture(std::shared_ptr<CameraCapture> camera);
    const std::vector<CaptureSource>& availableSources() const { return availableSources_; }
    void setAvailableSources(std::vector<CaptureSource> sources);
    const std::optional<std::string>& selectedSourceID() const { return selectedSourceID_; }
    void setSelectedSourceID(std::optional<std::string> id);
    bool includesMicrophone() const { return includesMicrophone_; }
    void setIncludesMicrophone(bool includes);
    bool includesSystemAudio() const { return includesSystemAudio_; }
    void setIncludesSystemAudio(bool includes);
    bool includesCamera() const { return includesCamera_; }
    void setIncludesCamera(bool includes);

    // Where new recordings' bundles go. Every assignment writes the user default, also of
    // the folder already set; nothing creates the folder before a bundle is written there.
    const std::filesystem::path& recordingsRootDirectory() const { return recordingsRootDirectory_; }
    void setRecordingsRootDirectory(std::filesystem::path folder);
    // The videos folder (XDG), else the home folder, plus "Velnor Screen".
    static std::filesystem::path defaultRecordingsRootDirectory();

    AppScreen screen() const { return screen_; }
    void setScreen(AppScreen screen);
    const std::optional<AppError>& lastError() const { return lastError_; }
    void setLastError(std::optional<AppError> error);
    bool isExporting() const { return isExporting_; }
    void setIsExporting(bool exporting);
    bool isImporting() const { return isImporting_; }
    void setIsImporting(bool importing);

    ExportQueue& exportQueue() const { return *exportQueue_; }

    // The editor's playhead in seconds, which the editor keeps here: an imported sound
    // starts there. 0 until an editor moved it.
    double editorPlayheadTime() const { return editorPlayheadTime_; }
    void setEditorPlayheadTime(double seconds) { editorPlayheadTime_ = seconds; }
    // The clip of the take just recorded into the open project, for the editor to show and
    // select; the editor clears it once it has.
    const std::optional<Uuid>& newTakeClipID() const { return newTakeClipID_; }
    void setNewTakeClipID(std::optional<Uuid> id);

    // Counters whose every change asks a view to act once.
    int autoZoomRetryNonce() const { return autoZoomRetryNonce_; }
    void setAutoZoomRetryNonce(int value);
    int saveAcknowledgementNonce() const { return saveAcknowledgementNonce_; }
    void setSaveAcknowledgementNonce(int value);
    int exportRequestNonce() const { return exportRequestNonce_; }
    void setExportRequestNonce(int value);
    int shortcutsSheetRequestNonce() const { return shortcutsSheetRequestNonce_; }
    void setShortcutsSheetRequestNonce(int value);
    int helpSheetRequestNonce() const { return helpSheetRequestNonce_; }
    void setHelpSheetRequestNonce(int value);

    // Counting down or recording; a recording that is stopping no longer counts.
    bool isRecording() const;
    // A start without countdown is being set up, or a stop is under way: a start now
    // would collide with it.
    bool isCaptureStartingOrStopping() const;
    // Not recording, not exporting, and screen recording granted.
    bool canStartRecording() const;
    // What the user was told when the last recording ended because the disk filled; none
    // when it ended otherwise, and from the next recording's engine on.
    const std::optional<std::string>& lastRecordingDiskFull() const { return lastRecordingDiskFull_; }

    // Returns at once; later stores the refreshed permissions, then the capture sources
    // (none when discovery fails, which is not reported).
    void checkPermissionsOnLaunch();

    // Asks for a bundle in the open dialog and opens it as openProjectInBackground() does;
    // a cancel changes nothing. The future ends once the project is open or has failed.
    QFuture<void> openProject();
    // Loads the bundle at `url`, makes it current, puts it at the front of the recent
    // projects and shows the editor. A failure leaves everything as it was and becomes
    // lastError, offering "Browse…" and "Open in File Manager".
    void openProject(const std::filesystem::path& url);
    // The same, with the file read and decoded on a worker thread: the window goes on
    // while a large project opens. The future ends once the project is open or has failed.
    QFuture<void> openProjectInBackground(const std::filesystem::path& url);

    // ---- start-up (AppStateStartup.cpp)

    // What the application shell runs when the main window is shown and whenever the
    // application becomes active: the automation server (made and started once), the update
    // check when one is due, the refresh of permissions and capture sources. Returns at once.
    void runStartupServices();
    // Writes or removes the autostart entry as "Launch at login" says.
    void applyLaunchAtLogin();
    // The automation server: none until the first runStartupServices(), then the same one
    // for the root state's life (none at all when the environment makes none).
    AutomationServer* apiServer() const { return apiServer_.get(); }
    // What the automation server and the agent's tools drive: the root state in the
    // automation port's shapes, gone when the root state goes.
    WeakAutomationPort automationPort() const;

    // ---- recording (AppStateRecording.cpp); every operation runs on the main thread

    // "New Recording": the source picker. From the projects screen the recording starts a
    // project of its own, so the open project is saved and closed first; anywhere else
    // (the editor) the recording joins the open project.
    void newRecording();
    // Records the selected source: shows the recording screen, counts down 3, 2, 1 on the
    // environment's timers, makes sure a project is open (a new dated one in the
    // recordings folder when none is, registered with the recent projects), takes the
    // main window off the screen, plays the start cue, starts the capture engine and
    // shows the recording panel. Nothing happens when a recording cannot start now; a
    // missing source or a failure becomes lastError. Each countdown has its own token, so
    // only the newest call ever starts a capture. The task ends once capture runs or the
    // attempt is over.
    QCoro::Task<void> beginCapture();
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
    // The automation interface's start: records the selected source at once, without the
    // countdown, the start cue, the recording panel or a camera. Silently nothing while
    // recording, exporting, starting or stopping, without screen recording permission, or
    // when the selected source is not listed. Opens a new "Recording" project when none is
    // open. Returns at once; the phase says recording before the engine has started, and
    // a failed start goes back to idle and the editor.
    void beginCaptureNoCountdown();

    // ---- import (AppStateImport.cpp)

    // The file-name extensions each kind accepts, lower case.
    static const std::set<std::string>& supportedVideoExtensions();
    static const std::set<std::string>& supportedAudioExtensions();
    // Copies one local file into the open project's "media" folder (a new dated project
    // when none is open) and appends its clip at the end of the timeline as the undo step
    // "Import Media". The file is read and copied on a worker; isImporting is true from
    // the first look at the file on disk to the end. Only local regular files are taken:
    // any other URL is fileMissing, and a folder, FIFO or device is not playable, without
    // being opened.
    QCoro::Task<Result<void, ImportFailure>> importVideo(QUrl url);
    QCoro::Task<Result<void, ImportFailure>> importAudio(QUrl url);
    // Imports the files in order until one fails; that failure becomes the "Couldn't import
    // file" alert, the files after it are not tried and those before it stay imported.
    QCoro::Task<void> importVideos(QList<QUrl> urls);
    QCoro::Task<void> importAudios(QList<QUrl> urls);
    // The "Import Video" / "Import Audio" dialogs, then the batch import of what was chosen.
    void presentImportVideoPanel();
    void presentImportAudioPanel();

    // ---- sample project (AppStateSample.cpp)

    // "Sample.velnorscreen" in the default recordings folder (never the chosen one).
    static std::filesystem::path sampleProjectFolder();
    // Opens the sample project, making it first (its movie rendered on a worker) when it
    // has no "project.json". The project file is written only once the movie is complete,
    // so a failed making leaves nothing that counts as a sample and "Try again" makes it
    // anew. Failures become lastError.
    QCoro::Task<void> openSampleProject();
    // Refreshes permissions and sources, then records the first display (else the first
    // source) without sound or camera and stops it 8.5 s after the call, countdown
    // included; without screen recording permission or a source, opens the sample project.
    QCoro::Task<void> recordOnboardingSample();

signals:
    void undoStackVersionChanged();
    void liveClientChanged();
    void currentBundleChanged();
    void permissionsChanged();
    void recordingPhaseChanged();
    void captureEngineChanged();
    void cameraCaptureChanged();
    void availableSourcesChanged();
    void selectedSourceIDChanged();
    void includesMicrophoneChanged();
    void includesSystemAudioChanged();
    void includesCameraChanged();
    void recordingsRootDirectoryChanged();
    void screenChanged();
    void lastErrorChanged();
    void isExportingChanged();
    void isImportingChanged();
    void autoZoomRetryNonceChanged();
    void saveAcknowledgementNonceChanged();
    void exportRequestNonceChanged();
    void shortcutsSheetRequestNonceChanged();
    void helpSheetRequestNonceChanged();
    void newTakeClipIDChanged();

private:
    // The end of every way of opening: the bundle made current, or the failure shown.
    void finishOpening(const std::filesystem::path& url,
                       Result<std::unique_ptr<ProjectBundle>, ProjectBundleError> loaded);

    static std::filesystem::path loadRecordingsRootDirectory(const UserDefaults& defaults);
    void reportSaveFailure(const std::string& description);
    void bumpUndoStackVersion();

    // The open project, else a new dated project made, written, made current and registered.
    Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> ensureBundle();
    enum class Countdown { finished, cancelled };
    QCoro::Task<Countdown> runCountdown(std::uint64_t token);
    // Whether the recording of `engine` and countdown `token` is still the one in progress.
    bool expectsCapture(const CaptureEngine* engine, std::uint64_t token) const;
    void failStart(const std::string& description);
    // The main window back, when a start took it off the screen and no panel stands in for it.
    void restoreClearedScreen();
    // Stops the camera recorder on a worker, not waited for.
    static void stopCameraLater(std::shared_ptr<CameraCapture> camera);
    enum class StopReason { requested, recordingFailed };
    QCoro::Task<void> stopCapture(StopReason reason);
    QCoro::Task<void> startWithoutCountdown(CaptureSource source);
    void failAPIStart(const std::string& description);
    // Appends the clip of `result` to `bundle`: an undo step when it is the open project.
    void appendRecording(const std::shared_ptr<ProjectBundle>& bundle, const CaptureResult& result);
    // Auto-zoom over a clip just recorded, an undo step of its own when it finds any zoom.
    void autoZoomNewRecording(const std::shared_ptr<ProjectBundle>& bundle, Uuid clipID);
    void watchForFailure(const std::shared_ptr<CaptureEngine>& engine);

    QCoro::Task<Result<void, ImportFailure>> importMedia(QUrl url, MediaKind kind);
    QCoro::Task<void> importAll(QList<QUrl> urls, MediaKind kind);
    void presentImportPanel(MediaKind kind);

    AppEnvironment environment_;
    ProjectSession session_;
    int undoStackVersion_ = 0;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<LiveState> liveState_;
    QPointer<ObsLiveClient> liveClient_;   // a child of this object
    QMetaObject::Connection bundleSaveFailed_;
    PermissionsState permissions_;
    RecordingPhase recordingPhase_;
    std::shared_ptr<CaptureEngine> captureEngine_;
    std::shared_ptr<CameraCapture> cameraCapture_;
    // The recording in progress: its countdown's token, the project it records into and
    // its engine's start while that runs.
    std::uint64_t countdownToken_ = 0;
    std::shared_ptr<ProjectBundle> recordingBundle_;
    QFuture<Result<void, CaptureEngineError>> captureStart_;
    std::shared_ptr<QPromise<void>> stopping_;   // while a stop is under way, of this engine:
    const CaptureEngine* stoppingEngine_ = nullptr;
    bool launchEntryChecked_ = false;   // the autostart entry renewed once per run
    bool apiStartPending_ = false;   // from beginCaptureNoCountdown() until the phase says recording
    const CaptureEngine* failedBeforeRecording_ = nullptr;   // failed before the phase said recording
    bool screenCleared_ = false;   // the main window is off the screen for a start
    std::optional<std::string> lastRecordingDiskFull_;
    std::vector<CaptureSource> availableSources_;
    std::optional<std::string> selectedSourceID_;
    bool includesMicrophone_ = true;
    bool includesSystemAudio_ = true;
    bool includesCamera_ = false;
    std::filesystem::path recordingsRootDirectory_;
    AppScreen screen_ = AppScreen::welcome;
    std::optional<AppError> lastError_;
    std::optional<Uuid> saveFailureAlert_;   // the id of the save alert while it may still show
    bool isExporting_ = false;
    bool isImporting_ = false;
    int importsRunning_ = 0;
    bool makingSample_ = false;
    std::unique_ptr<ExportQueue> exportQueue_;
    int autoZoomRetryNonce_ = 0;
    int saveAcknowledgementNonce_ = 0;
    int exportRequestNonce_ = 0;
    int shortcutsSheetRequestNonce_ = 0;
    int helpSheetRequestNonce_ = 0;
    double editorPlayheadTime_ = 0;
    std::optional<Uuid> newTakeClipID_;
    std::unique_ptr<AppStateAPI> api_;   // made with the root state
    // Last, so that it goes first: its queued work refers to this object.
    std::unique_ptr<AutomationServer> apiServer_;
};

