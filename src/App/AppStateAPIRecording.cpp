#include "App/AppStateAPI.h"

#include "App/AppState.h"
#include "Capture/CaptureEngine.h"
#include "Support/Log.h"

#include <QFuture>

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
    state_.recording().beginCaptureNoCountdown();
}
