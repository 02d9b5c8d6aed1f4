/*
 * Holds the application's shared state and turns events into changes of it. The constructor wires
 * the recording session, undo stack, preferences and export queue to setters that store a value
 * and announce it. A project becomes current through setCurrentBundle(), whether ensureBundle()
 * made it for a recording or finishOpening() received it from disk; the old project's pending
 * change is written before the switch. Failures the user must see end in setLastError(), lesser
 * ones in the log. Slow reads run on a worker, and their continuations return to this object's
 * thread before they touch members.
 */
#include "App/AppState.h"

#include "App/AppErrors.h"
#include "App/AppStateAPI.h"
#include "App/ExportQueueController.h"
#include "App/RecentProjectsStore.h"
#include "App/LaunchAtLogin.h"
#include "App/NewProject.h"
#include "App/UserFolders.h"
#include "App/UserPreferences.h"
#include "Document/BundleFolder.h"
#include "Document/ProjectBundle.h"
#include "Ecosystem/UpdateChecker.h"
#include "Export/ExportQueue.h"
#include "Live/LiveCursorAutoSwitch.h"
#include "Live/LiveState.h"
#include "Live/ObsLiveClient.h"
#include "Support/ObservedValue.h"
#include "Platform/Settings/UserSettings.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QtConcurrent/QtConcurrent>
#include <QStandardPaths>

namespace {

const Log appStateLog{"AppState"};

// Not owning: the constructor sets it as one of its last steps and the destructor clears it.
AppState* sharedState = nullptr;

QString folderString(const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); }

// "Recording 2025-03-07 14-05-09": the local date and time, in these digits whatever the
// user's locale.
std::string datedProjectName(Date now)
{
    // QDateTime takes whole milliseconds, while the name stops at seconds. Two calls at
    // 14:05:09.100 and 14:05:09.900 therefore give the same name, and createNewBundleFolder() has
    // to tell the folders apart.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds);
    return "Recording " + QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
}

} // namespace

AppState::AppState(AppEnvironment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), session_(undoLevels),
      recording_(*this, environment_, session_)
{
    // The session never sets the screen or the alert itself; it asks through these two signals.
    connect(&recording_, &RecordingSession::wantsScreen, this, &AppState::setScreen);
    connect(&recording_, &RecordingSession::failed, this, &AppState::showRecordingFailure);

    QUndoStack& undoStack_ = session_.undoStack();
    // Any change of the stack may change what the Undo and Redo menu items say.
    connect(&undoStack_, &QUndoStack::indexChanged, this, &AppState::bumpUndoStackVersion);
    // One undo can raise several of these signals and so bump the version more than once. Readers
    // should treat a new number as "read the stack again", not as a count of steps.
    connect(&undoStack_, &QUndoStack::cleanChanged, this, &AppState::bumpUndoStackVersion);
    connect(&undoStack_, &QUndoStack::canUndoChanged, this, &AppState::bumpUndoStackVersion);
    connect(&undoStack_, &QUndoStack::canRedoChanged, this, &AppState::bumpUndoStackVersion);
    connect(&undoStack_, &QUndoStack::undoTextChanged, this, &AppState::bumpUndoStackVersion);
    connect(&undoStack_, &QUndoStack::redoTextChanged, this, &AppState::bumpUndoStackVersion);

    updateChecker_ = std::make_unique<UpdateChecker>(*environment_.defaults, environment_.updateChecker);
    liveState_ = environment_.makeLiveState();
    // Assigned directly rather than through the setter, which would write the folder back into the
    // user defaults.
    recordingsRootDirectory_ = loadRecordingsRootDirectory(*environment_.defaults);
    // The recording switches start as the preferences say, and follow a change of them.
    includesMicrophone_ = UserPreferences::includeMicrophone(*environment_.defaults);
    includesSystemAudio_ = UserPreferences::includeSystemAudio(*environment_.defaults);
    // Changes of a preference go through the setters, so views hear of them. The setters do not
    // write the preference back, so this cannot loop. Keys not named here are ignored, including
    // the recordings folder's, which setRecordingsRootDirectory() writes after updating the
    // member.
    connect(environment_.defaults, &UserSettings::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(UserPreferences::includeMicrophoneKey))
            setIncludesMicrophone(UserPreferences::includeMicrophone(*environment_.defaults));
        else if (key == QLatin1String(UserPreferences::includeSystemAudioKey))
            setIncludesSystemAudio(UserPreferences::includeSystemAudio(*environment_.defaults));
        else if (key == QLatin1String(UserPreferences::launchAtLoginKey))
            applyLaunchAtLogin();
    });
    exportQueue_ = std::make_unique<ExportQueue>(environment_.makeExporter);
    // No recording starts while the queue exports.
    connect(exportQueue_.get(), &ExportQueue::isProcessingChanged, this,
            [this] { setIsExporting(exportQueue_->isProcessing()); });
    api_ = std::make_unique<AppStateAPI>(*this);

    // Published only now, so that whoever calls shared() finds the queue, the live state and the
    // API already made.
    sharedState = this;
    environment_.exportQueueController->setQueue(exportQueue_.get());
}

AppState::~AppState()
{
    // A state made later has put itself here; its pointer must survive the end of this one.
    if (sharedState == this)
        sharedState = nullptr;
    // The client refers to the live state, which goes before this object's children do.
    delete liveClient_.data();
    // The members are destroyed while the QObject base still stands, so the connection would still
    // be live. A bundle shared with an export job can also outlast this object. A saveFailed
    // arriving in that time would run reportSaveFailure() on members already gone.
    if (session_.bundle())
        disconnect(bundleSaveFailed_);
}

AppState* AppState::shared() { return sharedState; }

void AppState::bumpUndoStackVersion()
{
    ++undoStackVersion_;
    emit undoStackVersionChanged();
}

// ---- live companion

ObsLiveClient* AppState::liveClient() const { return liveClient_.data(); }

ObsLiveClient& AppState::ensureLiveClient()
{
    // Remembered before the client is made, because the signal at the end is due only for a new
    // one.
    const bool made = liveClient_.isNull();
    if (made) {
        auto* client = new ObsLiveClient(*liveState_);
        client->setParent(this);
        // QPointer is already null when destroyed() is emitted, so a listener that asks
        // liveClient() in response gets none rather than a dying object.
        connect(client, &QObject::destroyed, this, &AppState::liveClientChanged);
        liveClient_ = client;
    }
    // Installed on each call, also for an existing client. The weak pointer matters because the
    // tracker belongs to the live state, which can outlive the client.
    liveState_->cursorTracker().setCurrentSceneSwitcher(
        [client = QPointer<ObsLiveClient>(liveClient_)](const std::string& sceneName) {
            if (client)
                client->setCurrentScene(sceneName);
        });
    // Announced after the scene switcher is in place, so a listener meets a client that is ready
    // for use.
    if (made)
        emit liveClientChanged();
    return *liveClient_;
}

// ---- the open project

void AppState::setCurrentBundle(std::shared_ptr<ProjectBundle> bundle)
{
    // Setting the same bundle again skips the write and the reconnection but is still announced.
    // Null closes the project: the old one is written and no new connection is made.
    if (session_.bundle() != bundle) {
        if (const std::shared_ptr<ProjectBundle>& old = session_.bundle()) {
            // Disconnected before the write, so that a failure is reported from the result below
            // and not a second time through the signal. The reference `old` stays valid because
            // the session changes its bundle only after this block.
            disconnect(bundleSaveFailed_);
            if (Result<void, ProjectBundleError> flushed = old->flushPendingSave(); !flushed)
                reportSaveFailure(flushed.error().description());
        }
        if (bundle) {
            bundleSaveFailed_ = connect(bundle.get(), &ProjectBundle::saveFailed, this,
                                        [this](const ProjectBundleError& error) { reportSaveFailure(error.description()); });
        }
    }
    session_.setBundle(std::move(bundle));   // empties the history when it is another one
    emit currentBundleChanged();
}

void AppState::reportSaveFailure(const std::string& description)
{
    // Compares ids, not texts: several failed saves under one open alert show one alert. Once that
    // alert is cleared or replaced by another error, the ids no longer match and the next failure
    // is shown again.
    if (lastError_ && saveFailureAlert_ == lastError_->id)
        return;   // the user is being told already
    AppError error = AppErrors::saveProject(description);
    // The id is taken before the error is moved away.
    saveFailureAlert_ = error.id;
    setLastError(std::move(error));
}

RecordingRequest AppState::recordingRequest() const
{
    // Without a camera the switch says so and the recording asks for none.
    RecordingRequest request{std::nullopt, {includesMicrophone_, includesSystemAudio_},
                             includesCamera_ && !permissions_.noCameraFound, permissions_, isExporting_};
    // Looks the id up in the current list, so a selected source that has since disappeared leaves
    // `request.source` empty instead of naming something that cannot be captured.
    const auto listed = std::find_if(availableSources_.begin(), availableSources_.end(), [&](const CaptureSource& s) {
        return selectedSourceID_ && s.id == *selectedSourceID_;
    });
    if (listed != availableSources_.end())
        request.source = *listed;
    return request;
}

RecordingSession::BundleSource AppState::recordingBundle()
{
    // Nothing is created here: the project folder is made only when the session calls the
    // function. It may do so later, hence the weak pointer and the failure text for a state that
    // is gone.
    return [state = QPointer<AppState>(this)]() -> Result<std::shared_ptr<ProjectBundle>, std::string> {
        if (!state)
            return fail(std::string("The application is closing."));
        Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> bundle = state->ensureBundle();
        if (!bundle)
            return fail(bundle.error().description());
        return std::move(*bundle);
    };
}

void AppState::showRecordingFailure(const RecordingFailure& failure)
{
    // Captures nothing and builds the request when the button is pressed, so a source, switch or
    // permission changed after the failure counts in the new attempt.
    const auto retry = [](AppState& state) {
        (void)state.recording().beginCapture(state.recordingRequest(), state.recordingBundle());
    };
    switch (failure.kind) {
    case RecordingFailure::Kind::noSource: setLastError(AppErrors::noSource(*this)); break;
    case RecordingFailure::Kind::start:
        setLastError(AppErrors::startRecording(failure.description, *this, retry, environment_.findSettingsProgram()));
        break;
    case RecordingFailure::Kind::recordingFailed: setLastError(AppErrors::recordingFailed(*this, retry)); break;
    case RecordingFailure::Kind::stop: setLastError(AppErrors::stopRecording(failure.description, failure.mediaFolder)); break;
    case RecordingFailure::Kind::diskFull:
        setLastError(AppErrors::recordingDiskFull(failure.description, failure.mediaFolder));
        break;
    }
}

Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> AppState::ensureBundle()
{
    // An open project is reused, which is how a recording started from the editor joins it.
    if (session_.bundle())
        return session_.bundle();
    // Read once, so that the name and the date given to the project come from the same instant.
    const Date now = environment_.clock.wall();
    Project project = makeNewProject(datedProjectName(now), now, Size{1920, 1080},
                                     UserPreferences::recordingFrameRate(*environment_.defaults));
    // Never an existing folder: a second recording within the same second gets "… 2".
    Result<std::filesystem::path, ProjectBundleError> folder = createNewBundleFolder(recordingsRootDirectory_, project.name);
    if (!folder)
        return fail(folder.error());
    auto bundle = std::make_shared<ProjectBundle>(*folder, std::move(project), environment_.clock);
    // Written before it becomes current: if this fails, neither the session nor the recent
    // projects ever refer to a project without a file.
    if (Result<void, ProjectBundleError> written = bundle->ensureOnDisk(); !written)
        return fail(written.error());
    setCurrentBundle(bundle);
    environment_.recentProjects->registerBundle(*bundle);
    appStateLog.info("Created project at {}", folder->string());
    return bundle;
}

void AppState::newRecording()
{
    // With no bundle left, ensureBundle() makes a new project when the recording asks for one.
    // From any other screen the open bundle stays and is returned instead.
    if (screen_ == AppScreen::welcome)
        setCurrentBundle(nullptr);   // written first: a pending change is saved
    if (screen_ != AppScreen::sourcePicker)
        setScreen(AppScreen::sourcePicker);
}

// ---- recording settings

void AppState::setPermissions(PermissionsState permissions)
{
    assignAndAnnounce(*this, permissions_, permissions, &AppState::permissionsChanged);
}

void AppState::setAvailableSources(std::vector<CaptureSource> sources)
{
    assignAndAnnounce(*this, availableSources_, std::move(sources), &AppState::availableSourcesChanged);
}

void AppState::setSelectedSourceID(std::optional<std::string> id)
{
    assignAndAnnounce(*this, selectedSourceID_, std::move(id), &AppState::selectedSourceIDChanged);
}

void AppState::setIncludesMicrophone(bool includes)
{
    assignAndAnnounce(*this, includesMicrophone_, includes, &AppState::includesMicrophoneChanged);
}

void AppState::setIncludesSystemAudio(bool includes)
{
    assignAndAnnounce(*this, includesSystemAudio_, includes, &AppState::includesSystemAudioChanged);
}

void AppState::setIncludesCamera(bool includes)
{
    assignAndAnnounce(*this, includesCamera_, includes, &AppState::includesCameraChanged);
}

void AppState::applyLaunchAtLogin()
{
    const bool launches = UserPreferences::launchAtLogin(*environment_.defaults);
    // The running program's own path, so the entry starts this copy of it. A failure is only
    // logged and raises no alert.
    const auto executable = std::filesystem::path(QCoreApplication::applicationFilePath().toStdString());
    if (Result<void, std::string> applied = LaunchAtLogin::apply(launches, executable, LaunchAtLogin::autostartEntry());
        !applied)
        appStateLog.error("Launch at login: {}", applied.error());
}

// ---- recordings folder

std::filesystem::path AppState::defaultRecordingsRootDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (base.isEmpty())
        base = QDir::homePath();
    return std::filesystem::path(base.toStdString()) / "Velnor Screen";
}

std::filesystem::path AppState::loadRecordingsRootDirectory(const UserSettings& defaults)
{
    const std::optional<QString> stored = defaults.stringValue(QString::fromLatin1(recordingsFolderKey));
    // An empty stored text counts as no choice and falls back to the default folder.
    if (stored && !stored->isEmpty())
        return std::filesystem::path(stored->toStdString());
    return defaultRecordingsRootDirectory();
}

void AppState::setRecordingsRootDirectory(std::filesystem::path folder)
{
    // Taken first, because the next statement moves `folder` away.
    const QString path = folderString(folder);
    assignAndAnnounce(*this, recordingsRootDirectory_, std::move(folder), &AppState::recordingsRootDirectoryChanged);
    environment_.defaults->setValue(QString::fromLatin1(recordingsFolderKey), path);
}

// ---- screen, errors, flags

void AppState::setScreen(AppScreen screen) { assignAndAnnounce(*this, screen_, screen, &AppState::screenChanged); }

void AppState::setLastError(std::optional<AppError> error)
{
    assignAndAnnounce(*this, lastError_, std::move(error), &AppState::lastErrorChanged);
}

void AppState::setIsExporting(bool exporting) { assignAndAnnounce(*this, isExporting_, exporting, &AppState::isExportingChanged); }

void AppState::setIsImporting(bool importing) { assignAndAnnounce(*this, isImporting_, importing, &AppState::isImportingChanged); }

bool AppState::canStartRecording() const
{
    return !recording_.isRecording() && !isExporting_ && permissions_.screenRecording == PermissionsState::Status::granted;
}

// ---- launch

void AppState::checkPermissionsOnLaunch()
{
    // Started from the event loop, so the caller never waits; continuations bound to this
    // object are dropped when it goes away.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs on this object's thread. Permissions are stored before the sources are looked
            // up, so listeners to the source list already see the refreshed permissions.
            environment_.refreshPermissions().then(this, [this](PermissionsState permissions) {
                setPermissions(permissions);
                Result<std::vector<CaptureSource>, CaptureEngineError> sources = environment_.discoverSources();
                if (!sources)
                    appStateLog.debug("Source discovery failed: {}", sources.error().message());
                // A failed discovery empties the list rather than keeping old entries. The
                // selected id is left alone, so the choice holds again once its source is listed
                // again.
                setAvailableSources(sources ? std::move(*sources) : std::vector<CaptureSource>{});
            });
        },
        Qt::QueuedConnection);
}

// ---- opening projects

QFuture<void> AppState::openProject()
{
    // Projects are made in the recordings folder; the dialog opens there, or where the user
    // last opened one.
    const QString start = rememberedFolder(environment_.defaults, DialogFolder::openProject, folderString(recordingsRootDirectory_));
    if (const std::optional<std::filesystem::path> chosen = environment_.chooseProject(start)) {
        // Remembered before the project is read, so the dialog returns to this place even when
        // opening fails.
        rememberFolder(environment_.defaults, DialogFolder::openProject, *chosen);
        return openProjectInBackground(*chosen);
    }
    return QtFuture::makeReadyFuture();
}

void AppState::openProject(const std::filesystem::path& folder)
{
    (void)writePendingChangeOf(folder);
    finishOpening(folder, ProjectBundle::load(folder, environment_.clock));
}

bool AppState::writePendingChangeOf(const std::filesystem::path& folder)
{
    // Compares the actual folders, so a symbolic link or another spelling of the path still
    // matches. With the error code a missing folder gives false instead of an exception.
    std::error_code notTheSame;
    if (!currentBundle() || !std::filesystem::equivalent(currentBundle()->folder(), folder, notTheSame))
        return false;
    // Opening the open project again reads its file: a change still waiting for its save
    // (an import a moment ago) is written first, never read over.
    if (Result<void, ProjectBundleError> saved = currentBundle()->flushPendingSave(); !saved)
        appStateLog.error("Saving the open project failed: {}", saved.error().description());
    // True means that `folder` is the open project's, even if the write failed; finishOpening()
    // relies on it to know that currentBundle() is not null.
    return true;
}

QFuture<void> AppState::openProjectInBackground(const std::filesystem::path& folder)
{
    (void)writePendingChangeOf(folder);
    // The worker gets only a copy of the path and returns plain project data. The bundle is
    // constructed in the continuation, on this object's thread, which also drops the result if
    // this object is gone.
    return QtConcurrent::run([folder] { return ProjectBundle::readFolder(folder); })
        .then(this, [this, folder](Result<Project, ProjectBundleError> read) {
            if (!read)
                return finishOpening(folder, fail(std::move(read.error())));
            finishOpening(folder, std::make_unique<ProjectBundle>(folder, std::move(*read), environment_.clock));
        });
}

// Guards against an edit made during a background read. Say the worker read state A, and the open
// project then changed to B: the pending change is written, A differs from B, and the file is
// loaded again to give B. Otherwise A would become current and the edit would vanish from view.
void AppState::finishOpening(const std::filesystem::path& folder,
                             Result<std::unique_ptr<ProjectBundle>, ProjectBundleError> loaded)
{
    // The open project changed while its file was read: what is read is its state now.
    if (loaded && writePendingChangeOf(folder) && (*loaded)->project() != currentBundle()->project())
        loaded = ProjectBundle::load(folder, environment_.clock);
    // Returns before anything is replaced, so the open project, its history and the screen stay as
    // they were.
    if (!loaded) {
        setLastError(AppErrors::openProject(loaded.error().description(), *this, folder));
        return;
    }
    std::shared_ptr<ProjectBundle> bundle = std::move(*loaded);
    // The state it was opened in stays within reach of the version history.
    bundle->keepVersion();
    // Current before the screen changes, so the editor finds its project when screenChanged
    // arrives. Reopening the same folder also brings a new bundle object, which empties the undo
    // history.
    setCurrentBundle(bundle);
    environment_.recentProjects->registerBundle(*bundle);
    setScreen(AppScreen::editor);
}
