#pragma once

#include "App/AppEnvironment.h"
#include "App/AppError.h"
#include "App/ImportError.h"
#include "App/MediaImport.h"
#include "App/AppScreen.h"
#include "App/AutomationPort.h"
#include "App/ProjectEdit.h"
#include "App/ProjectSession.h"
#include "App/RecordingSession.h"
#include "Capture/CaptureSource.h"
#include "Capture/PermissionsState.h"
#include "Math/ProjectTime.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUndoStack>
#include <QUrl>

#include <qcoro/qcorotask.h>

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
class LiveState;
class AppStateAPI;
class ObsLiveClient;
class ProjectBundle;
class UpdateChecker;
struct Project;

// The root of the running application, on the main thread: which screen the main window
// shows, the open project bundle, the recording session, the capture sources and
// switches, the recordings folder, the last error the user is shown, the export queue,
// the live companion, the undo history and the counters through which menu commands talk
// to views.
//
// Every property has its own change signal, emitted only when an assignment changes the
// value; currentBundle and liveClient are announced on every assignment.
//
// Ownership: the root state owns the undo stack, the update checker, the live state and
// the export queue for its whole life, the live client from the first ensureLiveClient()
// on, the recording session (the capture objects of one recording at a time), and shares
// the current bundle with the export jobs that read it. Everything else comes from its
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
    // An export of the queue runs; the queue sets it.
    bool isExporting() const { return isExporting_; }
    void setIsExporting(bool exporting);
    bool isImporting() const { return isImporting_; }
    void setIsImporting(bool importing);

    ExportQueue& exportQueue() const { return *exportQueue_; }


    // Not recording, not exporting, and screen recording granted.
    bool canStartRecording() const;

    // Returns at once; later stores the refreshed permissions, then the capture sources
    // (none when discovery fails, which is not reported).
    void checkPermissionsOnLaunch();

    // Asks for a bundle in the open dialog and opens it as openProjectInBackground() does;
    // a cancel changes nothing. The future ends once the project is open or has failed.
    QFuture<void> openProject();
    // Loads the bundle at `folder`, makes it current, puts it at the front of the recent
    // projects and shows the editor. A failure leaves everything as it was and becomes
    // lastError, offering "Browse…" and "Open in File Manager".
    void openProject(const std::filesystem::path& folder);
    // The same, with the file read and decoded on a worker thread: the window goes on
    // while a large project opens. The future ends once the project is open or has failed.
    QFuture<void> openProjectInBackground(const std::filesystem::path& folder);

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

    // ---- recording: the lifecycle is the recording session's; its wanted screens and
    // failures become this state's screen and lastError

    RecordingSession& recording() { return recording_; }
    const RecordingSession& recording() const { return recording_; }
    // What the source picker asks for now: the selected source if it is listed, the
    // switches, the permissions, whether an export runs.
    RecordingRequest recordingRequest() const;
    // The open project, else a new dated one in the recordings folder, made, written, made
    // current and registered with the recent projects.
    RecordingSession::BundleSource recordingBundle();

    // "New Recording": the source picker. From the projects screen the recording starts a
    // project of its own, so the open project is saved and closed first; anywhere else
    // (the editor) the recording joins the open project.
    void newRecording();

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
    // A sound starts at `at` (the playhead of the door that asked, 0 for a door without
    // one) on the music row, or right after the sounds already there.
    QCoro::Task<Result<void, ImportFailure>> importVideo(QUrl url);
    QCoro::Task<Result<void, ImportFailure>> importAudio(QUrl url, ProjectTime at);
    // Imports the files in order until one fails; that failure becomes the "Couldn't import
    // file" alert, the files after it are not tried and those before it stay imported.
    QCoro::Task<void> importVideos(QList<QUrl> urls);
    QCoro::Task<void> importAudios(QList<QUrl> urls, ProjectTime at);
    // The "Import Video" / "Import Audio" dialogs, then the batch import of what was chosen.
    void presentImportVideoPanel();
    void presentImportAudioPanel(ProjectTime at);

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

private:
    // The end of every way of opening: the bundle made current, or the failure shown.
    // When `folder` is the open project's: writes its pending change, and says so.
    bool writePendingChangeOf(const std::filesystem::path& folder);
    void finishOpening(const std::filesystem::path& folder,
                       Result<std::unique_ptr<ProjectBundle>, ProjectBundleError> loaded);

    static std::filesystem::path loadRecordingsRootDirectory(const UserSettings& defaults);
    void reportSaveFailure(const std::string& description);
    void bumpUndoStackVersion();

    // The open project, else a new dated project made, written, made current and registered.
    Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> ensureBundle();
    // The user told of a recording that did not start or did not end well.
    void showRecordingFailure(const RecordingFailure& failure);

    // `soundStart`: where a sound goes (see importAudio); a movie follows the last clip.
    QCoro::Task<Result<void, ImportFailure>> importMedia(QUrl url, MediaKind kind, ProjectTime soundStart);
    QCoro::Task<void> importAll(QList<QUrl> urls, MediaKind kind, ProjectTime soundStart);
    void presentImportPanel(MediaKind kind, ProjectTime soundStart);

    AppEnvironment environment_;
    ProjectSession session_;
    int undoStackVersion_ = 0;
    std::unique_ptr<UpdateChecker> updateChecker_;
    std::unique_ptr<LiveState> liveState_;
    QPointer<ObsLiveClient> liveClient_;   // a child of this object
    QMetaObject::Connection bundleSaveFailed_;
    PermissionsState permissions_;
    RecordingSession recording_;
    bool launchEntryChecked_ = false;   // the autostart entry renewed once per run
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
    std::unique_ptr<AppStateAPI> api_;   // made with the root state
    // Last, so that it goes first: its queued work refers to this object.
    std::unique_ptr<AutomationServer> apiServer_;
};

