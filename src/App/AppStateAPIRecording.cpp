#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/UserPreferences.h"
#include "Document/ProjectBundle.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Support/Log.h"

#include <QFuture>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

const Log appStateAPIRecordingLog{"AppState"};

} // namespace

void AppStateAPI::showWindow()
{
    if (state_.environment().showWindow)
        state_.environment().showWindow();
}

QFuture<void> AppStateAPI::apiRefreshSources()
{
    Result<std::vector<CaptureSource>, CaptureEngineError> sources = state_.environment().discoverSources();
    if (sources) {
        state_.setAvailableSources(std::move(*sources));
    } else {
        appStateAPIRecordingLog.error("[API] discoverSources failed: {}", sources.error().message());
        state_.setAvailableSources({});
    }
    return QtFuture::makeReadyFuture();
}

void AppStateAPI::apiBeginCaptureNoCountdown()
{
    state_.beginCaptureNoCountdown();
}

void AppState::beginCaptureNoCountdown()
{
    if (isRecording() || isExporting_ || isCaptureStartingOrStopping())
        return;
    if (permissions_.screenRecording != PermissionsState::Status::granted || !selectedSourceID_)
        return;
    const auto source = std::find_if(availableSources_.begin(), availableSources_.end(),
                                     [this](const CaptureSource& s) { return s.id == *selectedSourceID_; });
    if (source == availableSources_.end())
        return;
    apiStartPending_ = true;
    (void)startWithoutCountdown(*source);
}

void AppState::failAPIStart(const std::string& description)
{
    setRecordingPhase(RecordingPhase{RecordingPhase::Idle{}});
    if (cameraCapture_) {
        stopCameraLater(cameraCapture_);
        setCameraCapture(nullptr);
    }
    if (screen_ != AppScreen::editor)
        setScreen(AppScreen::editor);
    if (captureEngine_)
        setCaptureEngine(nullptr);
    appStateAPIRecordingLog.error("[API] Recording start failed: {}", description);
}

QCoro::Task<void> AppState::startWithoutCountdown(CaptureSource source)
{
    const QPointer<AppState> alive(this);
    // Runs at once up to the engine's start, so nothing else comes between the check
    // above and the recording phase.
    if (!session_.bundle()) {
        const Result<ProjectBundle*, ApiError> made =
            api_->createProject("Recording", 1920, 1080, UserPreferences::recordingFrameRate(*environment_.defaults));
        if (!made) {
            apiStartPending_ = false;
            failAPIStart(made.error().message);
            co_return;
        }
    }
    const std::shared_ptr<CaptureEngine> engine = environment_.makeCaptureEngine();
    engine->setFramesPerSecond(UserPreferences::recordingFrameRate(*environment_.defaults));
    const std::shared_ptr<ProjectBundle> bundle = session_.bundle();
    recordingBundle_ = bundle;
    failedBeforeRecording_ = nullptr;
    setCaptureEngine(engine);
    watchForFailure(engine);
    const std::shared_ptr<CameraCapture> camera =
        includesCamera_ ? std::shared_ptr<CameraCapture>(environment_.makeCameraCapture()) : nullptr;
    setCameraCapture(camera);
    setRecordingPhase(RecordingPhase{RecordingPhase::Recording{environment_.clock.wall()}});
    if (screen_ != AppScreen::recording)
        setScreen(AppScreen::recording);
    apiStartPending_ = false;   // isRecording() says it from here
    // A stop that comes while the engine starts waits for this start (stopCapture), so the
    // capture is never left running without an owner.
    captureStart_ = engine->start(source, bundle->newClipMediaPaths(Uuid::random()), includesMicrophone_,
                                  includesSystemAudio_, camera.get());
    QFuture<Result<void, CaptureEngineError>> starting = captureStart_;
    const Result<void, CaptureEngineError> started = co_await starting;
    if (!alive)
        co_return;
    if (!started) {
        // A stop under way handles its own failed start.
        if (captureEngine_ == engine && recordingPhase_.is<RecordingPhase::Recording>())
            failAPIStart(started.error().message());
        co_return;
    }
    appStateAPIRecordingLog.info("[API] Recording started on source: {}", source.title);
}
