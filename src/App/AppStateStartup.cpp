#include "App/AppState.h"

#include "Ecosystem/UpdateChecker.h"
#include "Network/LocalAPIServer.h"

void AppState::runStartupServices()
{
    // The test and the store follow each other on the main thread, so however the first
    // show and the activations interleave, one server is made and started once.
    if (!apiServer_) {
        apiServer_ = std::make_unique<LocalAPIServer>(automationDelegate(), environment_.apiServer);
        apiServer_->start();
    }
    updateChecker_->checkForUpdatesIfNeeded();
    checkPermissionsOnLaunch();
}

WeakAPIDelegate AppState::automationDelegate()
{
    // Nobody answers the automation interface yet: the server answers /health, and the
    // routes that need the application answer 503 until this names the implementation.
    return WeakAPIDelegate{};
}
