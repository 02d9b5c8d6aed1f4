#include "App/AppState.h"

#include "App/AppErrors.h"
#include "App/SampleProject.h"
#include "Support/TimerWait.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>

namespace {

const Log appStateSampleLog{"AppState"};

// The onboarding recording's own end, counted from before its countdown.
constexpr std::chrono::milliseconds kOnboardingStop{8500};

QCoro::Task<void> stopOnboardingRecordingLater(QPointer<AppState> state, AppClock* timers)
{
    // Awaited from named variables: GCC 12 mishandles temporaries inside co_await.
    TimerWait wait(*timers, kOnboardingStop);
    co_await wait;
    // Stopped early by the user, or never started: nothing to do. Whatever recording runs
    // by then is the one stopped.
    if (state && state->recording().isRecording()) {
        QCoro::Task<void> stopping = state->recording().stopCapture();
        co_await stopping;
    }
}

} // namespace

std::filesystem::path AppState::sampleProjectFolder() { return defaultRecordingsRootDirectory() / "Sample.velnorscreen"; }

QCoro::Task<void> AppState::openSampleProject()
{
    const std::filesystem::path folder = sampleProjectFolder();
    std::error_code ignored;
    if (!std::filesystem::exists(folder / "project.json", ignored)) {
        if (makingSample_)
            co_return;   // the making under way opens it
        makingSample_ = true;
        const QPointer<AppState> alive(this);
        const auto made = qScopeGuard([this, alive] {
            if (alive)
                makingSample_ = false;
        });
        const Uuid clipId = Uuid::random();
        const std::string moviePath = "media/sample-" + clipId.uuidString() + ".mov";
        // The project file is written only after the movie, so a movie that fails leaves
        // nothing that counts as a sample.
        QFuture<Result<void, std::string>> rendering = QtConcurrent::run(
            [render = environment_.renderSampleMovie, movie = folder / moviePath] { return render(movie); });
        const Result<void, std::string> rendered = co_await rendering;
        if (!alive)
            co_return;
        if (!rendered) {
            appStateSampleLog.error("Sample movie failed: {}", rendered.error());
            setLastError(AppErrors::openSample(rendered.error(), *this));
            co_return;
        }
        ProjectBundle bundle(folder, SampleProject::makeProject(environment_.clock.wall(), clipId, moviePath),
                             environment_.clock);
        if (Result<void, ProjectBundleError> written = bundle.ensureOnDisk(); !written) {
            setLastError(AppErrors::openSample(written.error().description(), *this));
            co_return;
        }
    }
    co_await openProjectInBackground(folder);
}

QCoro::Task<void> AppState::recordOnboardingSample()
{
    const QPointer<AppState> alive(this);
    QFuture<PermissionsState> refreshing = environment_.refreshPermissions();
    const PermissionsState permissions = co_await refreshing;
    if (!alive)
        co_return;
    setPermissions(permissions);
    Result<std::vector<CaptureSource>, CaptureEngineError> sources = environment_.discoverSources();
    setAvailableSources(sources ? std::move(*sources) : std::vector<CaptureSource>{});
    const auto display = std::find_if(availableSources_.begin(), availableSources_.end(),
                                      [](const CaptureSource& s) { return s.kind == CaptureSource::Kind::display; });
    if (permissions_.screenRecording != PermissionsState::Status::granted || availableSources_.empty()) {
        QCoro::Task<void> opening = openSampleProject();
        co_await opening;
        co_return;
    }
    setSelectedSourceID(display != availableSources_.end() ? display->id : availableSources_.front().id);
    // The sample records no sound and no camera; the user's own switches stay as they are
    // for the next recording.
    RecordingRequest request = recordingRequest();
    request.switches = {};
    request.includesCamera = false;
    (void)stopOnboardingRecordingLater(this, environment_.timers);
    QCoro::Task<void> beginning = recording_.beginCapture(std::move(request), recordingBundle());
    co_await beginning;
}
