/*
 * Assembles the real services behind the root state. desktop() picks the capture path first,
 * because the engine factory, the source discovery and the own-windows flag all depend on it; the
 * rest is the same on either path. Most entries are callables, so their objects are made or looked
 * up when the root state calls them, not here.
 */
#include "App/AppEnvironment.h"

#include "App/ExportQueueController.h"
#include "App/SampleProject.h"
#include "App/RecentProjectsStore.h"
#include "App/RecordingHUDController.h"
#include "App/UserPreferences.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Capture/InputTrackers.h"
#include "Capture/PermissionsManager.h"
#include "Capture/CapturePath.h"
#include "Capture/PortalScreenStream.h"
#include "Capture/PortalSources.h"
#include "Capture/ScreenStream.h"
#include "Capture/SourceDiscovery.h"
#include "Capture/StreamAudio.h"
#include "Ecosystem/VelnorBridge.h"
#include "Live/LiveState.h"
#include "Platform/Settings/UserSettings.h"
#include "Sounds/SoundEffects.h"

namespace {

// Stand-ins for the two floating panels, whose views live above this layer.
class NoRecordingHUD final : public RecordingHUDController {
public:
    void show(AppState&) override {}
    void hide() override {}
};

class NoExportQueuePanel final : public ExportQueueController {
public:
    void notifyJobEnqueued(ExportQueue&) override {}
    void scheduleAutoHide() override {}
    void show(ExportQueue&, bool) override {}
    void hide(bool, bool) override {}
    // show() displays nothing, so the panel is never visible.
    bool isPanelVisible() const override { return false; }
};

} // namespace

AppEnvironment::CaptionsGenerator AppEnvironment::captionsGenerator() const
{
    // A generator set by the caller wins over the bridge.
    if (generateCaptions)
        return generateCaptions;
    // Captures the settings pointer rather than `this`, so the returned function may outlive this
    // environment, but not the settings. The preference is read at each call, so a change applies
    // to the next captions run.
    return [defaults = defaults](std::filesystem::path media, std::stop_token stop, std::function<void(double)> progress) {
        // Without settings the answer is true.
        const bool asksCarrowen = !defaults || UserPreferences::carrowenCaptions(*defaults);
        return VelnorBridge::shared().generateCaptions(std::move(media), std::nullopt, asksCarrowen, std::move(stop),
                                                       std::move(progress));
    };
}

AppEnvironment AppEnvironment::desktop()
{
    // Static because the environment holds bare pointers to them: they must outlive every copy of
    // it, and all environments made here share them.
    static NoRecordingHUD recordingHUD;
    static NoExportQueuePanel exportQueuePanel;
    AppEnvironment environment;
    environment.defaults = &UserSettings::shared();
    environment.recentProjects = &RecentProjectsStore::shared();
    environment.exportQueueController = &exportQueuePanel;
    environment.makeLiveState = [] { return std::make_unique<LiveState>(); };
    environment.capturePath = currentCapturePath();
    // The X server is asked only on the x11Grab path; on the portal path the flag is false without
    // that call.
    environment.keepsOwnWindowsOutOfDisplays =
        environment.capturePath == CapturePath::x11Grab && displayRecordingsLeaveOutOwnWindows();
    // Each branch sets the engine factory and the source discovery together. They belong as a
    // pair: the portal engine gets the resolver that comes from the same PortalSources as its
    // list.
    if (environment.capturePath == CapturePath::screenCastPortal) {
        // Wayland lets no application follow the pointer or read clicks and keys globally:
        // the recording has no event track, and a cursor track only where the portal sends
        // the pointer beside the frames.
        environment.makeCaptureEngine = [] {
            // Null in place of the input trackers that the other branch passes.
            auto engine = std::make_unique<CaptureEngine>(nullptr, portalScreenStreamFactory());
            engine->setSourceResolver(PortalSources::resolver(PortalSources::RestoreTokens(UserSettings::shared())));
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        environment.discoverSources = [] { return PortalSources::discover(); };
    } else {
        environment.makeCaptureEngine = [] {
            auto engine = std::make_unique<CaptureEngine>(inputTrackersFactory(), screenStreamFactory());
            engine->setSoundFactory(streamAudioFactory());
            return engine;
        };
        environment.discoverSources = [] { return CaptureEngine::discoverSources(); };
    }
    environment.makeCameraCapture = [] { return std::make_unique<CameraCapture>(); };
    environment.refreshPermissions = [] { return PermissionsManager::shared().refresh(); };
    environment.playRecordStart = [] { return SoundEffects::shared().playRecordStart(); };
    environment.playRecordStop = [] { SoundEffects::shared().playRecordStop(); };
    environment.recordingHUD = &recordingHUD;
    environment.findSettingsProgram = [] { return SettingsProgram::find(); };
    environment.renderSampleMovie = [](const std::filesystem::path& movie) { return SampleProject::writeMovie(movie); };
    // The window and dialog callables are still empty here, and calling an empty std::function
    // throws, so they must be set or tested before use.
    return environment;
}
