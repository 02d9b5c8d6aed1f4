#include "App/AppState.h"

#include "App/AppStateAPI.h"

#include "Ecosystem/UpdateChecker.h"

void AppState::runStartupServices()
{
    // The test and the store follow each other on the main thread, so however the first
    // show and the activations interleave, one server is made and started once.
    if (!apiServer_ && environment_.makeAutomationServer) {
        apiServer_ = environment_.makeAutomationServer(automationPort());
        if (apiServer_)
            apiServer_->start();
    }
    updateChecker_->checkForUpdatesIfNeeded();
    checkPermissionsOnLaunch();
}

WeakAutomationPort AppState::automationPort() const
{
    return WeakAutomationPort(api_.get());
}
