#pragma once

#include "Capture/CapturePath.h"
#include "App/AnalysisEngines.h"
#include "App/AutomationServer.h"
#include "App/MediaImport.h"
#include "Capture/CaptureEngineError.h"
#include "Capture/CaptureSource.h"
#include "Capture/PermissionsManager.h"
#include "Capture/PermissionsState.h"
#include "App/SettingsProgram.h"
#include "Document/CaptionsTrack.h"
#include "Document/ProjectBundle.h"
#include "Ecosystem/UpdateChecker.h"
#include "Export/ExportQueue.h"
#include "Support/AppClock.h"
#include "Support/Result.h"

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QList>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <stop_token>
#include <memory>
#include <optional>
#include <vector>

class CameraCapture;
class CaptureEngine;
class ExportQueueController;
class LiveState;
class RecentProjectsStore;
class RecordingHUDController;
class UserSettings;

// Everything the root state works with that is not its own: the application entry passes
// desktop(), tests pass fakes, so that a root state runs without a display, a camera, a
// sound server or a file manager. Pointers name objects that outlive the root state.
struct AppEnvironment {
    // The recordings folder ("recordingSaveDirectory") and whatever later settings the
    // root state keeps.
    UserSettings* defaults = nullptr;
    // Every bundle that becomes current is registered here.
    RecentProjectsStore* recentProjects = nullptr;
    // The clocks of the bundles the root state opens or creates, and its own dates.
    BundleClock clock = BundleClock::system();

    // The engines the analyses of a clip run.
    AnalysisEngines analyses = AnalysisEngines::real();

    // The export queue's panel, and the exporter each of its jobs runs.
    ExportQueueController* exportQueueController = nullptr;
    ExportQueue::ExporterFactory makeExporter = ExportQueue::defaultExporterFactory();

    // Where the update checker looks, and its clock; it keeps its state in `defaults`.
    UpdateCheckerOptions updateChecker;
    // Makes the automation server; the composition root gives the local API server on the
    // product's port (tests choose another). Empty: no server.
    AutomationServerFactory makeAutomationServer;
    // Made once, when the root state is made.
    std::function<std::unique_ptr<LiveState>()> makeLiveState;

    // A new engine and a new camera recorder for each recording; dropped when it ends.
    std::function<std::unique_ptr<CaptureEngine>()> makeCaptureEngine;
    std::function<std::unique_ptr<CameraCapture>()> makeCameraCapture;
    // The four permissions, read off the main thread; the future completes on any thread.
    std::function<QFuture<PermissionsState>()> refreshPermissions;
    // Ask the desktop for the microphone and the camera; true when granted.
    std::function<QFuture<bool>()> requestMicrophone = &PermissionsManager::requestMicrophone;
    std::function<QFuture<bool>()> requestCamera = &PermissionsManager::requestCamera;
    // How the screen is recorded here: the X server, or a Wayland desktop's screen-sharing
    // portal (the desktop picks the source at start; no clicks or keys can be followed).
    CapturePath capturePath = CapturePath::x11Grab;
    // Whether a display recording keeps our own windows (the recording panel) out of its
    // picture: not on a Wayland desktop, nor on an X server without Composite.
    bool keepsOwnWindowsOutOfDisplays = true;
    // Whether a recording of a source of `kind` has our own windows in its picture.
    bool picturesOwnWindows(CaptureSource::Kind kind) const
    {
        return kind == CaptureSource::Kind::display && !keepsOwnWindowsOutOfDisplays;
    }
    // The sources that can be recorded now; called on the main thread.
    std::function<Result<std::vector<CaptureSource>, CaptureEngineError>()> discoverSources;

    // The countdown's seconds, the onboarding sample's stop and the editor's delays run on
    // these timers.
    AppClock* timers = &AppClock::system();

    // The start and stop cues of a recording; both return at once and never fail. The
    // start cue's future completes once it has been heard (at once when none plays).
    std::function<QFuture<void>()> playRecordStart;
    std::function<void()> playRecordStop;
    // The floating recording panel.
    RecordingHUDController* recordingHUD = nullptr;
    // Brings the application's window to the front, for the automation interface.
    std::function<void()> showWindow;

    // The open dialog for a project bundle, opened in `startFolder`: the chosen bundle
    // folder, none when cancelled.
    std::function<std::optional<std::filesystem::path>(const QString& startFolder)> chooseProject;
    // The desktop's settings program, offered when recording lacks a permission.
    std::function<std::optional<SettingsProgram>()> findSettingsProgram;
    // The import dialog of a kind, opened in `startFolder`: the chosen files, none when
    // cancelled.
    std::function<QList<QUrl>(MediaKind, const QString& startFolder)> chooseImportFiles;
    // Renders the sample project's movie into the given file; called on a worker. An
    // error is the text the user sees.
    std::function<Result<void, std::string>(const std::filesystem::path&)> renderSampleMovie;

    // Where the built-in look-up tables are listed from; resourceFolder() when empty.
    std::filesystem::path resources;
    // Captions for the speech of a media file, for the captions verb (ClipAnalyses) of every
    // door: told on the main thread how far it has come (0 to 1); a stop requested through
    // the token ends it soon after, with no captions. A failure is thrown.
    using CaptionsGenerator = std::function<QCoro::Task<CaptionsTrack>(
        std::filesystem::path media, std::stop_token stop, std::function<void(double fraction)> progress)>;
    // The sibling-app bridge (VelnorBridge::shared()) when unset.
    CaptionsGenerator generateCaptions;
    // generateCaptions, or the sibling-app bridge when it is unset.
    CaptionsGenerator captionsGenerator() const;

    // The user's settings and recent projects, the system clocks and timers, the maker's
    // update manifest, the real exporter, capture engine, camera and permissions, the
    // interface sounds, the desktop's settings program and the sample's gradient movie.
    // The two panels are stand-ins that do nothing, and there are no dialogs and no window
    // to show: the application entry gives the real ones, which live above this layer.
    static AppEnvironment desktop();
};
