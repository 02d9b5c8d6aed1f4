/*
 * Calls are answered from the one AppState held by reference in state_, and no value is cached
 * here, so a read gives whatever the root state holds at that moment. Questions about capture go
 * one step further, to state_.recording(), and arguments taken by value are moved on to the root
 * state. Of the two operations that return a future, openProject hands on the one the root state
 * makes, while stopCapture has to convert a coroutine task.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/TaskFuture.h"
#include "Capture/CameraCapture.h"

// Only the reference is stored, so the state must outlive this object.
AppStateAPI::AppStateAPI(AppState& state) : state_(state) {}

AppStateAPI::~AppStateAPI() = default;

// Null when no project is open. The raw pointer carries no ownership, so it must not be kept
// across a change of project.
ProjectBundle* AppStateAPI::currentBundle() const { return state_.currentBundle().get(); }
bool AppStateAPI::isRecording() const { return state_.recording().isRecording(); }
bool AppStateAPI::isCaptureStartingOrStopping() const { return state_.recording().isStartingOrStopping(); }
bool AppStateAPI::isExporting() const { return state_.isExporting(); }
bool AppStateAPI::isImporting() const { return state_.isImporting(); }
std::optional<std::string> AppStateAPI::lastRecordingDiskFull() const { return state_.recording().lastDiskFull(); }
AppScreen AppStateAPI::screen() const { return state_.screen(); }
ExportQueue& AppStateAPI::exportQueue() { return state_.exportQueue(); }
LiveState& AppStateAPI::liveState() { return state_.liveState(); }

std::vector<CaptureSource> AppStateAPI::availableSources() const { return state_.availableSources(); }
void AppStateAPI::setAvailableSources(std::vector<CaptureSource> sources) { state_.setAvailableSources(std::move(sources)); }
std::optional<std::string> AppStateAPI::selectedSourceID() const { return state_.selectedSourceID(); }
void AppStateAPI::setSelectedSourceID(std::optional<std::string> id) { state_.setSelectedSourceID(std::move(id)); }
bool AppStateAPI::includesMicrophone() const { return state_.includesMicrophone(); }
void AppStateAPI::setIncludesMicrophone(bool included) { state_.setIncludesMicrophone(included); }
bool AppStateAPI::includesSystemAudio() const { return state_.includesSystemAudio(); }
void AppStateAPI::setIncludesSystemAudio(bool included) { state_.setIncludesSystemAudio(included); }
bool AppStateAPI::includesCamera() const { return state_.includesCamera(); }
bool AppStateAPI::isFilmingCamera() const
{
    // includesCamera is the setting; this is the fact. It needs both a camera object, which may be
    // null, and a recording path, so a camera that runs without a path gives false.
    const CameraCapture* camera = state_.recording().cameraCapture();
    return camera && camera->recordingPath().has_value();
}
void AppStateAPI::setIncludesCamera(bool included) { state_.setIncludesCamera(included); }
std::filesystem::path AppStateAPI::recordingsRootDirectory() const { return state_.recordingsRootDirectory(); }
void AppStateAPI::setRecordingsRootDirectory(std::filesystem::path folder)
{
    state_.setRecordingsRootDirectory(std::move(folder));
}
std::filesystem::path AppStateAPI::defaultRecordingsRootDirectory() const
{
    // Asked of the class, not of state_, so a folder chosen through the setter above is not what
    // comes back.
    return AppState::defaultRecordingsRootDirectory();
}

QFuture<void> AppStateAPI::openProject(const std::filesystem::path& bundleFolder)
{
    return state_.openProjectInBackground(bundleFolder);
}
ObsLiveClient& AppStateAPI::ensureLiveClient() { return state_.ensureLiveClient(); }
QFuture<void> AppStateAPI::stopCapture() { return futureOfTask(state_.recording().stopCapture()); }
