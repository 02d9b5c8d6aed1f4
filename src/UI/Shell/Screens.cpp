/*
 * Builds the concrete views behind the shell's screens and sheets, so that callers name only
 * QWidget or QDialog and need none of the view headers. Each function gathers what its view needs
 * and hands it to the constructor. Nothing is kept here between calls.
 */
#include "UI/Shell/Screens.h"

#include "App/AppState.h"
#include "Capture/SourceThumbnailCache.h"
#include "Platform/Settings/UserSettings.h"
#include "UI/Agent/AgentChatView.h"
#include "UI/Shell/ContentView.h"
#include "UI/Editor/EditorWidget.h"
#include "UI/Sheets/ExportSheetView.h"
#include "UI/Sheets/HelpView.h"
#include "UI/Live/LiveView.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Onboarding/OnboardingModel.h"
#include "UI/Onboarding/OnboardingView.h"
#include "UI/Preferences/PreferencesView.h"
#include "UI/Recording/RecordingView.h"
#include "UI/Sheets/ShortcutsSheet.h"
#include "UI/Sheets/SilenceRemovalSheet.h"
#include "UI/Recording/SourcePickerView.h"
#include "UI/Sheets/VersionHistoryView.h"
#include "UI/Welcome/WelcomeView.h"

#include <QPushButton>

namespace Screens {

QWidget* onboarding(AppState& state, QWidget* parent)
{
    return new OnboardingView(OnboardingModel::of(state), parent);
}

QWidget* welcome(AppState& state, QWidget* parent)
{
    // The environment may come without a store of its own; the shared one is then used.
    RecentProjectsStore* recents = state.environment().recentProjects;
    return new WelcomeView(state, recents != nullptr ? *recents : RecentProjectsStore::shared(), {}, parent);
}

QWidget* sourcePicker(AppState& state, QWidget* parent)
{
    return new SourcePickerView(state, SourcePickerView::workerDiscovery(state), SourceThumbnailCache::shared(), parent);
}

QWidget* recording(AppState& state, QWidget* parent)
{
    return new RecordingView(state, nullptr, parent);
}

QWidget* editor(AppState& state, ViewRequests& requests, QWidget* parent)
{
    return new EditorWidget(state, requests, parent);
}

QWidget* live(AppState& state, AppClock& clock, QWidget* parent)
{
    auto* view = new LiveView(state, clock, parent);
    // The object name lets the view be found by name, as with findChild or a style sheet selector.
    view->setObjectName(QStringLiteral("LiveView"));
    return view;
}

QWidget* preferences(AppState& state, QWidget* parent)
{
    return new PreferencesView(state, parent);
}

// The state goes unnamed because this sheet needs none of it; the parameter keeps the signature in
// line with the other sheets.
QDialog* shortcutsSheet(AppState&, QWidget* parent)
{
    return new ShortcutsSheet(parent);
}

QDialog* helpSheet(AppState&, QWidget* parent)
{
    return new HelpView(parent);
}

QDialog* versionHistorySheet(AppState& state, QWidget* parent)
{
    return new VersionHistoryView(state, parent);
}

QDialog* exportSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, QWidget* parent)
{
    // Nothing here uses the bundle after this, so the function's own share is moved on rather than
    // copied. The session and queue come from the state itself, recompose and defaults from its
    // environment.
    auto* sheet = new ExportSheetView(state.session(), std::move(bundle), state.exportQueue(), parent,
                                      state.environment().analyses.recompose, state.environment().defaults);
    sheet->setObjectName(QStringLiteral("ExportSheetView"));
    return sheet;
}

QDialog* silenceRemovalSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, const Uuid& clipID,
                             QWidget* parent)
{
    return new SilenceRemovalSheet(state, std::move(bundle), clipID, parent);
}

QDialog* agentChatSheet(AppState& state, QWidget* parent)
{
    return new AgentChatView(state, parent);
}

} // namespace Screens
