#include "App/AppState.h"

#include "App/AppStateAPI.h"
#include "App/UserPreferences.h"

#include "Ecosystem/UpdateChecker.h"

#include <utility>

void AppState::runStartupServices()
{
    // The test and the store follow each other on the main thread, so however the first
    // show and the activations interleave, one server is made and started once.
    if (!apiServer_ && environment_.makeAutomationServer) {
        apiServer_ = environment_.makeAutomationServer(automationPort());
        if (apiServer_)
            apiServer_->start();
    }
    // An entry left from a run of an executable elsewhere starts this one from now on.
    if (!std::exchange(launchEntryChecked_, true) && UserPreferences::launchAtLogin(*environment_.defaults))
        applyLaunchAtLogin();
    updateChecker_->checkForUpdatesIfNeeded();
    checkPermissionsOnLaunch();
}

WeakAutomationPort AppState::automationPort() const
{
    return WeakAutomationPort(api_.get());
}
