#include "App/AppState.h"

#include "App/AppErrors.h"
#include "App/NewProject.h"
#include "App/RecentProjectsStore.h"
#include "App/RecordingClip.h"
#include "App/RecordingHUDController.h"
#include "App/UserPreferences.h"
#include "Support/TimerWait.h"
#include "Capture/CameraCapture.h"
#include "Capture/CaptureEngine.h"
#include "Document/BundleFolder.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <QDateTime>
#include <QLocale>
#include <QPromise>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <utility>

namespace {

const Log appStateRecordingLog{"AppState"};

constexpr std::chrono::milliseconds kCountdownStep{1000};

// "Recording 2025-03-07 14-05-09": the local date and time, in these digits whatever the
// user's locale.
std::string datedProjectName(Date now)
{
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(milliseconds);
    return "Recording " + QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd HH-mm-ss")).toStdString();
}

void retryCapture(AppState& state) { (void)state.beginCapture(); }

bool recordedVideo(const CaptureResult& result)
{
    std::error_code ignored;
    return !result.videoRelativePath.empty() && std::filesystem::exists(result.videoURL, ignored);
}

} // namespace

Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> AppState::ensureBundle()
{
    if (session_.bundle())
        return session_.bundle();
    const Date now = environment_.clock.wall();
    Project project = makeNewProject(datedProjectName(now), now, Size{1920, 1080},
                                     UserPreferences::recordingFrameRate(*environment_.defaults));
    // Never an existing folder: a second recording within the same second gets "… 2".
    Result<std::filesystem::path, ProjectBundleError> folder = createNewBundleFolder(recordingsRootDirectory_, project.name);
    if (!folder)
        return fail(folder.error());
    auto bundle = std::make_shared<ProjectBundle>(*folder, std::move(project), environment_.clock);
    if (Result<void, ProjectBundleError> written = bundle->ensureOnDisk(); !written)
        return fail(written.error());
    setCurrentBundle(bundle);
    environment_.recentProjects->registerBundle(*bundle);
    appStateRecordingLog.info("Created project at {}", folder->string());
    return bundle;
}

QCoro::Task<void> AppState::beginCapture()
{
    if (!canStartRecording())
        co_return;
    const auto source = std::find_if(availableSources_.begin(), availableSources_.end(),
                                     [this](const CaptureSource& s) { return selectedSourceID_ && s.id == *selectedSourceID_; });
    if (source == availableSources_.end()) {
        setLastError(AppErrors::noSource(*this));
        co_return;
    }
    const CaptureSource chosen = *source;
    const std::uint64_t token = ++countdownToken_;
    setRecordingPhase(RecordingPhase{RecordingPhase::CountingDown{3}});
    setScreen(AppScreen::recording);

    const std::shared_ptr<CaptureEngine> engine = environment_.makeCaptureEngine();
    engine->setFramesPerSecond(UserPreferences::recordingFrameRate(*environment_.defaults));
    // Listening by the countdown's end: what the user says at "go" is kept, however long
    // the project and the writer then take. Nothing from before the end is.
    engine->openSoundAhead(includesMicrophone_, includesSystemAudio_);
    recordingBundle_ = session_.bundle();
    failedBeforeRecording_ = nullptr;
    setCaptureEngine(engine);
    watchForFailure(engine);
    // While the countdown runs: the recording's first frames are not the encoder's first.
    engine->warmUp(chosen);
    const std::shared_ptr<CameraCapture> camera =
        includesCamera_ ? std::shared_ptr<CameraCapture>(environment_.makeCameraCapture()) : nullptr;
    setCameraCapture(camera);

    const QPointer<AppState> alive(this);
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
    Result<std::shared_ptr<ProjectBundle>, ProjectBundleError> bundle = ensureBundle();
    if (!bundle) {
        failStart(bundle.error().description());
        co_return;
    }
    recordingBundle_ = *bundle;
    // The engine starts (sound from the zero on) while the main window, with the
    // countdown's "1", leaves the screen; its first picture is taken once it is gone.
    environment_.playRecordStart();
    captureStart_ = engine->start(chosen, (*bundle)->newClipMediaPaths(Uuid::random()), includesMicrophone_,
                                  includesSystemAudio_, camera.get());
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
                appStateRecordingLog.info("Stopping a capture whose recording was cancelled while it started");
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
    setRecordingPhase(RecordingPhase{RecordingPhase::Recording{zeroWall}});
    screenCleared_ = false;   // the panel stands in for the main window until the stop
    environment_.recordingHUD->show(*this);
    if (std::exchange(failedBeforeRecording_, nullptr) == engine.get())
        (void)stopCapture(StopReason::recordingFailed);
}

QCoro::Task<AppState::Countdown> AppState::runCountdown(std::uint64_t token)
{
    const QPointer<AppState> alive(this);
    for (int remaining = 3; remaining >= 1; --remaining) {
        setRecordingPhase(RecordingPhase{RecordingPhase::CountingDown{remaining}});
        TimerWait second(*environment_.timers, kCountdownStep);
        co_await second;
        // A cancel or a stop changed the phase, or a newer countdown has taken over.
        if (!alive || token != countdownToken_ || !recordingPhase_.is<RecordingPhase::CountingDown>())
            co_return Countdown::cancelled;
    }
    co_return Countdown::finished;
}

bool AppState::expectsCapture(const CaptureEngine* engine, std::uint64_t token) const
{
    return captureEngine_.get() == engine && token == countdownToken_ && recordingPhase_.is<RecordingPhase::CountingDown>();
}

void AppState::failStart(const std::string& description)
{
    appStateRecordingLog.error("Recording start failed: {}", description);
    setRecordingPhase(RecordingPhase{RecordingPhase::Idle{}});
    setScreen(AppScreen::sourcePicker);
    setCaptureEngine(nullptr);
    restoreClearedScreen();
    if (cameraCapture_) {
        stopCameraLater(cameraCapture_);
        setCameraCapture(nullptr);
    }
    setLastError(AppErrors::startRecording(description, *this, retryCapture, environment_.findSettingsProgram()));
}

void AppState::stopCameraLater(std::shared_ptr<CameraCapture> camera)
{
    (void)QtConcurrent::run([camera = std::move(camera)] { (void)camera->stop(); });
}

void AppState::restoreClearedScreen()
{
    if (std::exchange(screenCleared_, false))
        environment_.recordingHUD->hide();
}

void AppState::newRecording()
{
    if (screen_ == AppScreen::welcome)
        setCurrentBundle(nullptr);   // written first: a pending change is saved
    if (screen_ != AppScreen::sourcePicker)
        setScreen(AppScreen::sourcePicker);
}

void AppState::cancelCountdown()
{
    if (!recordingPhase_.is<RecordingPhase::CountingDown>())
        return;
    setRecordingPhase(RecordingPhase{RecordingPhase::Idle{}});
    setCaptureEngine(nullptr);
    restoreClearedScreen();
    setScreen(AppScreen::sourcePicker);
}

void AppState::watchForFailure(const std::shared_ptr<CaptureEngine>& engine)
{
    connect(engine.get(), &CaptureEngine::recordingFailed, this,
            [this, engine = engine.get()](const CaptureEngineError& error) {
                appStateRecordingLog.error("Recording failed: {}", error.message());
                if (captureEngine_.get() != engine)
                    return;
                if (recordingPhase_.is<RecordingPhase::Recording>())
                    (void)stopCapture(StopReason::recordingFailed);
                else if (recordingPhase_.is<RecordingPhase::CountingDown>())
                    failedBeforeRecording_ = engine;   // between the engine's start and ours
            });
}

bool AppState::isCaptureStartingOrStopping() const
{
    return apiStartPending_ || stopping_ != nullptr || recordingPhase_.is<RecordingPhase::Stopping>();
}

QCoro::Task<void> AppState::stopCapture() { return stopCapture(StopReason::requested); }

QCoro::Task<void> AppState::stopCapture(StopReason reason)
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
    const QPointer<AppState> alive(this);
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

    setRecordingPhase(RecordingPhase{RecordingPhase::Stopping{}});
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
        setRecordingPhase(RecordingPhase{RecordingPhase::Idle{}});
    }
    if (!stopped) {
        const CaptureEngineError& error = stopped.error();
        appStateRecordingLog.error("Recording stop failed: {}", error.message());
        // A recording whose tracks were not written is whole otherwise: it is not lost.
        if (error.keptRecording && recordedVideo(*error.keptRecording))
            appendRecording(bundle, *error.keptRecording);
        if (current)
            setScreen(AppScreen::editor);
        std::optional<std::filesystem::path> media;
        if (session_.bundle())
            media = (bundle ? bundle : session_.bundle())->mediaDirectory();
        if (error.code == CaptureEngineError::Code::diskFull && error.keptRecording) {
            lastRecordingDiskFull_ = error.message();
            setLastError(AppErrors::recordingDiskFull(error.message(), media));
        } else {
            setLastError(AppErrors::stopRecording(error.message(), media));
        }
        co_return;
    }
    if (!recordedVideo(*stopped)) {
        appStateRecordingLog.error("Recording ended without a video file at {}", stopped->videoURL.string());
        setLastError(AppErrors::recordingFailed(*this, retryCapture));
        co_return;
    }
    appendRecording(bundle, *stopped);
    if (current)
        setScreen(AppScreen::editor);
    if (reason == StopReason::recordingFailed)
        setLastError(AppErrors::recordingFailed(*this, retryCapture));
}

void AppState::appendRecording(const std::shared_ptr<ProjectBundle>& bundle, const CaptureResult& result)
{
    if (!bundle) {
        appStateRecordingLog.error("A recording at {} has no project to join", result.videoURL.string());
        return;
    }
    const UserDefaults& defaults = *environment_.defaults;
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
    const bool added = bool(session_.edit(*bundle, "Add Recording", add));
    if (open && added) {
        setNewTakeClipID(id);
        // Zoom marks set while recording are the user's own zoom: auto-zoom leaves them.
        if (UserPreferences::autoZoomDefault(defaults) && result.manualZoomEvents.empty())
            autoZoomNewRecording(bundle, id);
    }
    // A new take is a state worth going back to, whatever the versions' spacing.
    bundle->keepVersion();
}
