#include "App/AppState.h"

#include "App/AppStateAPI.h"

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

WeakAPIDelegate AppState::automationDelegate() const
{
    return WeakAPIDelegate(api_.get());
}
