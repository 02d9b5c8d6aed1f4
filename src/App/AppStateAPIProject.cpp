/*
 * Creates projects and imports media for the interface, translating the document layer's errors
 * into ApiError. A new project is first given a folder and written to disk, and only then becomes
 * the current bundle, enters the recent projects and brings up the editor. A failure on disk
 * therefore returns before the open project is touched.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/NewProject.h"
#include "App/RecentProjectsStore.h"
#include "App/TaskFuture.h"
#include "Document/BundleFolder.h"
#include "Document/ProjectBundle.h"
#include "Support/Log.h"

#include <algorithm>

namespace {

const Log appStateAPIProjectLog{"AppState"};

ApiError bundleApiError(const ProjectBundleError& error)
{
    return ApiError{std::string(ProjectBundleError::domain), static_cast<int>(error.code), error.description()};
}

ApiError importApiError(const ImportFailure& failure)
{
    const ImportError* error = failure.importError();
    // The enum value is shifted by one so that 0 stays free for failures that carry no
    // ImportError: an error whose value is 0 is reported as 1.
    return ApiError{"VelnorScreen.Import", error ? static_cast<int>(error->code) + 1 : 0, failure.description()};
}

// Owns the import task while it runs and changes only the error type; success has no value to
// carry.
QCoro::Task<Result<void, ApiError>> apiResultOf(QCoro::Task<Result<void, ImportFailure>> importing)
{
    const Result<void, ImportFailure> imported = co_await importing;
    if (!imported)
        co_return fail(importApiError(imported.error()));
    co_return Result<void, ApiError>{};
}

} // namespace

Result<ProjectBundle*, ApiError> AppStateAPI::createProject(const std::string& name, std::int64_t width,
                                                            std::int64_t height, std::int64_t frameRate)
{
    const Date now = state_.environment().clock.wall();
    // Values out of range are corrected, not refused: 100 by 5000 becomes 320 by 5000, and a frame
    // rate of 0 becomes 1, one of 240 becomes 120.
    const Size canvas{static_cast<double>(std::max<std::int64_t>(width, 320)),
                      static_cast<double>(std::max<std::int64_t>(height, 240))};
    Project project = makeNewProject(name, now, canvas, std::clamp<std::int64_t>(frameRate, 1, 120));
    // A folder of that name already there is never written into: the next free name is taken.
    const Result<std::filesystem::path, ProjectBundleError> folder =
        createNewBundleFolder(state_.recordingsRootDirectory(), projectFolderName(name));
    if (!folder)
        return fail(bundleApiError(folder.error()));
    auto bundle = std::make_shared<ProjectBundle>(*folder, std::move(project), state_.environment().clock);
    if (const Result<void, ProjectBundleError> written = bundle->ensureOnDisk(); !written)
        return fail(bundleApiError(written.error()));
    // The open project's pending change is written and its undo history ends here.
    state_.setCurrentBundle(bundle);
    state_.environment().recentProjects->registerBundle(*bundle);
    if (state_.screen() != AppScreen::editor)
        state_.setScreen(AppScreen::editor);
    appStateAPIProjectLog.info("Created project at {}", folder->string());
    // The local shared pointer ends here; the bundle lives on as the root state's current one.
    return bundle.get();
}

QFuture<Result<void, ApiError>> AppStateAPI::importVideo(const QUrl& url)
{
    return futureOfTask(apiResultOf(state_.importVideo(url)));
}

QFuture<Result<void, ApiError>> AppStateAPI::importAudio(const QUrl& url)
{
    // The API has no playhead: the sound goes to the first free place from the start.
    return futureOfTask(apiResultOf(state_.importAudio(url, ProjectTime{0})));
}
