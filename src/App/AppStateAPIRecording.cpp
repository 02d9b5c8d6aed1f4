/*
 * Reaches the window, source discovery and capture start through the root state's environment and
 * recording. Discovery runs within the call, so its future is already finished on return.
 */
#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "App/UserPreferences.h"
#include "Capture/CaptureEngine.h"
#include "Support/Log.h"

#include <QFuture>

namespace {

const Log appStateAPIRecordingLog{"AppState"};

} // namespace

void AppStateAPI::showWindow()
{
    // The hook may be unset, in which case the call does nothing.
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
        // The list is emptied so that sources from an earlier search are not offered. The future
        // carries no error, so only the log tells this from finding none.
        state_.setAvailableSources({});
    }
    return QtFuture::makeReadyFuture();
}

void AppStateAPI::apiBeginCaptureNoCountdown()
{
    // Into the open project, else a new "Recording" one.
    state_.recording().beginCaptureNoCountdown(
        state_.recordingRequest(), [this]() -> Result<std::shared_ptr<ProjectBundle>, std::string> {
            if (!state_.currentBundle()) {
                // createProject makes the new bundle current, so its raw pointer is dropped and
                // the shared one is returned below.
                const Result<ProjectBundle*, ApiError> made = createProject(
                    "Recording", 1920, 1080, UserPreferences::recordingFrameRate(*state_.environment().defaults));
                if (!made)
                    return fail(made.error().message);
            }
            return state_.currentBundle();
        });
}
