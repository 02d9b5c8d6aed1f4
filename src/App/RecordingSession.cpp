#include "App/RecordingSession.h"

#include "App/AppState.h"
#include "App/ClipAnalyses.h"
#include "App/ProjectEdit.h"
#include "App/ProjectSession.h"
#include "App/RecordingClip.h"
#include "App/RecordingHUDController.h"
#include "App/UserPreferences.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"
#include "Support/ObservedValue.h"
#include "Strings/StringCatalog.h"
#include "Support/TimerWait.h"

#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace {

const Log recordingLog{"AppState"};

constexpr std::chrono::milliseconds kCountdownStep{1000};
// The start cue sounds this long before the countdown's end, so that it is over by the
// recording's zero: our own sound is never in a recording.
constexpr std::chrono::milliseconds kStartCueLead{400};

bool recordedVideo(const CaptureResult& result)
{
    std::error_code ignored;
    return !result.videoRelativePath.empty() && std::filesystem::exists(result.videoPath, ignored);
}

} // namespace

RecordingSession::RecordingSession(AppState& state, AppEnvironment& environment, ProjectSession& session)
    : state_(state), environment_(environment), session_(session)
{
}

RecordingSession::~RecordingSession() = default;

void RecordingSession::setPhase(RecordingPhase phase)
{
    assignAndAnnounce(*this, phase_, std::move(phase), &RecordingSession::phaseChanged);
}

void RecordingSession::setCaptureEngine(std::shared_ptr<CaptureEngine> engine)
{
    if (engine == captureEngine_)
        return;
    if (engine)
        lastDiskFull_.reset();   // a new recording
    captureEngine_ = std::move(engine);
    emit captureEngineChanged();
}

void RecordingSession::setCameraCapture(std::shared_ptr<CameraCapture> camera)
{
    if (camera == cameraCapture_)
        return;
    cameraCapture_ = std::move(camera);
    emit cameraCaptureChanged();
}

void RecordingSession::setNewTakeClipID(std::optional<Uuid> id)
{
    assignAndAnnounce(*this, newTakeClipID_, std::move(id), &RecordingSession::newTakeClipIDChanged);
}

bool RecordingSession::isRecording() const
{
    return phase_.is<RecordingPhase::CountingDown>() || phase_.is<RecordingPhase::Recording>();
}

bool RecordingSession::canStart(const RecordingRequest& request) const
{
    return !isRecording() && !request.exporting &&
           request.permissions.screenRecording == PermissionsState::Status::granted;
}

QCoro::Task<void> RecordingSession::beginCapture(RecordingRequest request, BundleSource bundleSource)
{
    if (!canStart(request))
        co_return;
    if (!request.source) {
        emit failed(RecordingFailure{RecordingFailure::Kind::noSource, {}, std::nullopt});
        co_return;
    }
    const CaptureSource chosen = *request.source;
    const std::uint64_t token = ++countdownToken_;
    setPhase(RecordingPhase{RecordingPhase::CountingDown{3}});
    emit wantsScreen(AppScreen::recording);

    const std::shared_ptr<CaptureEngine> engine = environment_.makeCaptureEngine();
    engine->setFramesPerSecond(UserPreferences::recordingFrameRate(*environment_.defaults));
    // Listening by the countdown's end: what the user says at "go" is kept, however long
    // the project and the writer then take. Nothing from before the end is.
    engine->openSoundAhead(request.switches);
    recordingBundle_ = session_.bundle();
    failedBeforeRecording_ = nullptr;
    setCaptureEngine(engine);
    watchForFailure(engine);
    // While the countdown runs: the recording's first frames are not the encoder's first.
    engine->warmUp(chosen);
    const std::shared_ptr<CameraCapture> camera =
        request.includesCamera ? std::shared_ptr<CameraCapture>(environment_.makeCameraCapture()) : nullptr;
    setCameraCapture(camera);

    const QPointer<RecordingSession> alive(this);
    // Everything awaited is a named variable: GCC 12 mishandles temporaries inside a
    // co_await expression.
    QCoro::Task<Countdown> counting = runCountdown(token);
    const Countdown countdown = co_await counting;
    if (!alive)
        co_return;
    if (countdown == Countdown::cancelled) {
        // Whoever cancelled has set the phase; a newer recording may own the camera slot.
        if (camera && cameraCapture_ == camera)
            setCameraCapture(nullptr);
        co_return;
    }

    // The recording's zero is the countdown's end: what the user says at "go" is kept.
    const Date zeroWall = environment_.clock.wall();
    engine->startsNow(true);

    // Made only now, so a cancelled countdown leaves no empty project behind.
    Result<std::shared_ptr<ProjectBundle>, std::string> bundle = bundleSource();
    if (!bundle) {
        failStart(bundle.error());
        co_return;
    }
    recordingBundle_ = *bundle;
    // The engine starts (sound from the zero on) while the main window, with the
    // countdown's "1", leaves the screen; its first picture is taken once it is gone.
    captureStart_ = engine->start(chosen, (*bundle)->newClipMediaPaths(Uuid::random()), request.switches, camera.get());
    screenCleared_ = true;
    QFuture<void> clearing = environment_.recordingHUD->clearScreen();
    co_await clearing;
    if (!alive)
        co_return;
    engine->pictureMayBegin();
    QFuture<Result<void, CaptureEngineError>> starting = captureStart_;
    const Result<void, CaptureEngineError> started = co_await starting;
    if (!alive)
        co_return;
    if (!expectsCapture(engine.get(), token)) {
        // A stop that came during the start finishes this recording itself. After a cancel
        // nobody owns the capture any more: it is stopped at once and its result dropped.
        if (captureEngine_ != engine) {
            if (started) {
                recordingLog.info("Stopping a capture whose recording was cancelled while it started");
                QFuture<Result<CaptureResult, CaptureEngineError>> stopping = engine->stop();
                (void)co_await stopping;
            } else if (camera) {
                stopCameraLater(camera);
            }
            if (alive && camera && cameraCapture_ == camera)
                setCameraCapture(nullptr);
        }
        co_return;
    }
    if (!started) {
        failStart(started.error().message());
        co_return;
    }
    setPhase(RecordingPhase{RecordingPhase::Recording{zeroWall}});
    screenCleared_ = false;   // the panel stands in for the main window until the stop
    environment_.recordingHUD->show(state_);
    if (std::exchange(failedBeforeRecording_, nullptr) == engine.get())
        (void)stopCapture(StopReason::recordingFailed);
}

QCoro::Task<RecordingSession::Countdown> RecordingSession::runCountdown(std::uint64_t token)
{
    const QPointer<RecordingSession> alive(this);
    // A cancel or a stop changed the phase, or a newer countdown has taken over.
    const auto cancelled = [&] { return !alive || token != countdownToken_ || !phase_.is<RecordingPhase::CountingDown>(); };
    for (int remaining = 3; remaining >= 1; --remaining) {
        setPhase(RecordingPhase{RecordingPhase::CountingDown{remaining}});
        const bool last = remaining == 1;
        TimerWait second(*environment_.timers, last ? kCountdownStep - kStartCueLead : kCountdownStep);
        co_await second;
        if (cancelled())
            co_return Countdown::cancelled;
        if (last) {
            QFuture<void> cue = environment_.playRecordStart();
            TimerWait rest(*environment_.timers, kStartCueLead);
            co_await rest;
            if (cancelled())
                co_return Countdown::cancelled;
            // The zero comes after the cue, however late the sound server plays it.
            co_await cue;
            if (cancelled())
                co_return Countdown::cancelled;
        }
    }
    co_return Countdown::finished;
}

bool RecordingSession::expectsCapture(const CaptureEngine* engine, std::uint64_t token) const
{
    return captureEngine_.get() == engine && token == countdownToken_ && phase_.is<RecordingPhase::CountingDown>();
}

void RecordingSession::failStart(const std::string& description)
{
    recordingLog.error("Recording start failed: {}", description);
    setPhase(RecordingPhase{RecordingPhase::Idle{}});
    emit wantsScreen(AppScreen::sourcePicker);
    setCaptureEngine(nullptr);
    restoreClearedScreen();
    if (cameraCapture_) {
        stopCameraLater(cameraCapture_);
        setCameraCapture(nullptr);
    }
    emit failed(RecordingFailure{RecordingFailure::Kind::start, description, std::nullopt});
}

void RecordingSession::stopCameraLater(std::shared_ptr<CameraCapture> camera)
{
    (void)QtConcurrent::run([camera = std::move(camera)] { (void)camera->stop(); });
}

void RecordingSession::restoreClearedScreen()
{
    if (std::exchange(screenCleared_, false))
        environment_.recordingHUD->hide();
}

void RecordingSession::cancelCountdown()
{
    if (!phase_.is<RecordingPhase::CountingDown>())
        return;
    setPhase(RecordingPhase{RecordingPhase::Idle{}});
    setCaptureEngine(nullptr);
    restoreClearedScreen();
    emit wantsScreen(AppScreen::sourcePicker);
}

void RecordingSession::watchForFailure(const std::shared_ptr<CaptureEngine>& engine)
{
    connect(engine.get(), &CaptureEngine::recordingFailed, this,
            [this, engine = engine.get()](const CaptureEngineError& error) {
                recordingLog.error("Recording failed: {}", error.message());
                if (captureEngine_.get() != engine)
                    return;
                if (phase_.is<RecordingPhase::Recording>())
                    (void)stopCapture(StopReason::recordingFailed);
                else if (phase_.is<RecordingPhase::CountingDown>())
                    failedBeforeRecording_ = engine;   // between the engine's start and ours
            });
}

bool RecordingSession::isStartingOrStopping() const
{
    return apiStartPending_ || stopping_ != nullptr || phase_.is<RecordingPhase::Stopping>();
}

QCoro::Task<void> RecordingSession::stopCapture() { return stopCapture(StopReason::requested); }

QCoro::Task<void> RecordingSession::stopCapture(StopReason reason)
{
    const std::shared_ptr<CaptureEngine> engine = captureEngine_;
    if (!engine)
        co_return;
    if (stopping_ && stoppingEngine_ == engine.get()) {
        QFuture<void> done = stopping_->future();
        co_await done;
        co_return;
    }
    // The recording ends at the user's stop, not once the camera and the panel are down.
    engine->endNow();
    // What this recording was made with, whatever the properties hold by the time it ends.
    const std::shared_ptr<ProjectBundle> bundle = recordingBundle_;
    const std::shared_ptr<CameraCapture> camera = cameraCapture_;
    QFuture<Result<void, CaptureEngineError>> start = captureStart_;
    const QPointer<RecordingSession> alive(this);
    const auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    stopping_ = promise;
    stoppingEngine_ = engine.get();
    const auto finished = qScopeGuard([this, alive, promise] {
        promise->finish();
        if (alive && stopping_ == promise) {
            stopping_.reset();
            stoppingEngine_ = nullptr;
        }
    });

    setPhase(RecordingPhase{RecordingPhase::Stopping{}});
    environment_.playRecordStop();
    screenCleared_ = false;
    environment_.recordingHUD->hide();

    if (engine->state() == CaptureEngine::State::starting) {
        // The engine refuses a stop while it starts, so the start finishes first.
        const Result<void, CaptureEngineError> started = co_await start;
        if (!alive)
            co_return;
        if (!started) {
            if (camera) {
                stopCameraLater(camera);
                if (cameraCapture_ == camera)
                    setCameraCapture(nullptr);
            }
            if (captureEngine_ == engine)
                failStart(started.error().message());
            co_return;
        }
    }
    if (camera) {
        QFuture<void> cameraStopped = QtConcurrent::run([camera] { (void)camera->stop(); });
        co_await cameraStopped;
        if (!alive)
            co_return;
        if (cameraCapture_ == camera)
            setCameraCapture(nullptr);
    }

    QFuture<Result<CaptureResult, CaptureEngineError>> stopping = engine->stop();
    const Result<CaptureResult, CaptureEngineError> stopped = co_await stopping;
    if (!alive)
        co_return;
    // A newer recording may have begun meanwhile (stopping does not block one): only this
    // recording's own state is ended here.
    const bool current = captureEngine_ == engine;
    if (current) {
        setCaptureEngine(nullptr);
        setPhase(RecordingPhase{RecordingPhase::Idle{}});
    }
    if (!stopped) {
        const CaptureEngineError& error = stopped.error();
        recordingLog.error("Recording stop failed: {}", error.message());
        // A recording whose tracks were not written is whole otherwise: it is not lost.
        if (error.keptRecording && recordedVideo(*error.keptRecording))
            appendRecording(bundle, *error.keptRecording);
        if (current)
            emit wantsScreen(AppScreen::editor);
        std::optional<std::filesystem::path> media;
        if (session_.bundle())
            media = (bundle ? bundle : session_.bundle())->mediaDirectory();
        if (error.code == CaptureEngineError::Code::diskFull && error.keptRecording) {
            lastDiskFull_ = error.message();
            emit failed(RecordingFailure{RecordingFailure::Kind::diskFull, error.message(), media});
        } else {
            emit failed(RecordingFailure{RecordingFailure::Kind::stop, error.message(), media});
        }
        co_return;
    }
    if (!recordedVideo(*stopped)) {
        recordingLog.error("Recording ended without a video file at {}", stopped->videoPath.string());
        emit failed(RecordingFailure{RecordingFailure::Kind::recordingFailed, {}, std::nullopt});
        co_return;
    }
    appendRecording(bundle, *stopped);
    if (current)
        emit wantsScreen(AppScreen::editor);
    if (reason == StopReason::recordingFailed)
        emit failed(RecordingFailure{RecordingFailure::Kind::recordingFailed, {}, std::nullopt});
}

void RecordingSession::appendRecording(const std::shared_ptr<ProjectBundle>& bundle, const CaptureResult& result)
{
    if (!bundle) {
        recordingLog.error("A recording at {} has no project to join", result.videoPath.string());
        return;
    }
    const UserSettings& defaults = *environment_.defaults;
    const Uuid id = Uuid::random();
    const bool clickRipples = UserPreferences::clickRipplesDefault(defaults);
    const auto add = [&result, id, clickRipples](Project& project) {
        Clip clip = recordingClip(project, result, id);
        clip.cursor.clickRipple.isEnabled = clickRipples;
        project.timeline.add(std::move(clip));
    };
    // When another project was opened meanwhile, the clip joins the project its media are
    // in, outside the open project's undo history.
    const bool open = bundle == session_.bundle();
    const bool added = bool(session_.edit(*bundle, std::string(localizedString("undo.addRecording")), add));
    if (open && added) {
        setNewTakeClipID(id);
        // Zoom marks set while recording are the user's own zoom: auto-zoom leaves them.
        if (UserPreferences::autoZoomDefault(defaults) && result.manualZoomEvents.empty())
            autoZoomNewRecording(bundle, id);
    }
    // A new take is a state worth going back to, whatever the versions' spacing.
    bundle->keepVersion();
}

void RecordingSession::beginCaptureNoCountdown(RecordingRequest request, BundleSource bundle)
{
    if (!canStart(request) || isStartingOrStopping() || !request.source)
        return;
    apiStartPending_ = true;
    (void)startWithoutCountdown(std::move(request), std::move(bundle));
}

void RecordingSession::failAPIStart(const std::string& description)
{
    setPhase(RecordingPhase{RecordingPhase::Idle{}});
    if (cameraCapture_) {
        stopCameraLater(cameraCapture_);
        setCameraCapture(nullptr);
    }
    emit wantsScreen(AppScreen::editor);
    if (captureEngine_)
        setCaptureEngine(nullptr);
    recordingLog.error("[API] Recording start failed: {}", description);
}

QCoro::Task<void> RecordingSession::startWithoutCountdown(RecordingRequest request, BundleSource bundleSource)
{
    const QPointer<RecordingSession> alive(this);
    const CaptureSource source = *request.source;
    // Runs at once up to the engine's start, so nothing else comes between the check
    // above and the recording phase.
    const Result<std::shared_ptr<ProjectBundle>, std::string> made = bundleSource();
    if (!made) {
        apiStartPending_ = false;
        failAPIStart(made.error());
        co_return;
    }
    const std::shared_ptr<CaptureEngine> engine = environment_.makeCaptureEngine();
    engine->setFramesPerSecond(UserPreferences::recordingFrameRate(*environment_.defaults));
    const std::shared_ptr<ProjectBundle> bundle = *made;
    recordingBundle_ = bundle;
    failedBeforeRecording_ = nullptr;
    setCaptureEngine(engine);
    watchForFailure(engine);
    const std::shared_ptr<CameraCapture> camera =
        request.includesCamera ? std::shared_ptr<CameraCapture>(environment_.makeCameraCapture()) : nullptr;
    setCameraCapture(camera);
    setPhase(RecordingPhase{RecordingPhase::Recording{environment_.clock.wall()}});
    emit wantsScreen(AppScreen::recording);
    apiStartPending_ = false;   // isRecording() says it from here
    // A stop that comes while the engine starts waits for this start (stopCapture), so the
    // capture is never left running without an owner.
    captureStart_ = engine->start(source, bundle->newClipMediaPaths(Uuid::random()), request.switches, camera.get());
    QFuture<Result<void, CaptureEngineError>> starting = captureStart_;
    const Result<void, CaptureEngineError> started = co_await starting;
    if (!alive)
        co_return;
    if (!started) {
        // A stop under way handles its own failed start.
        if (captureEngine_ == engine && phase_.is<RecordingPhase::Recording>())
            failAPIStart(started.error().message());
        co_return;
    }
    recordingLog.info("[API] Recording started on source: {}", source.title);
}

namespace {

QCoro::Task<> logNewRecordingAutoZoom(QCoro::Task<ClipAnalysis> running)
{
    const ClipAnalysis analysis = co_await std::move(running);
    // The clip keeps its zoom; the editor's Auto-Zoom says why when run by hand.
    if (analysis.outcome == ClipAnalysis::Outcome::failed)
        recordingLog.info("Auto-zoom of a new recording found nothing: {}", analysis.error);
}

} // namespace

void RecordingSession::autoZoomNewRecording(const std::shared_ptr<ProjectBundle>& bundle, Uuid clipID)
{
    (void)logNewRecordingAutoZoom(ClipAnalyses::autoZoom(state_, bundle, clipID));
}
