#pragma once

#include <memory>

class AppClock;
class AppState;
class ProjectBundle;
class QDialog;
class QWidget;
class ViewRequests;
struct Uuid;

// Where the shell gets its screens and sheets. Each is made by one function here, so the
// view that replaces a placeholder is wired in by changing that function's body. Every
// call makes a new widget owned by `parent`.
namespace Screens {

// ---- the main window's screens (the root view routes between them)

// Sets the user default "velnor.screen.hasCompletedOnboarding" when the user is done.
QWidget* onboarding(AppState& state, QWidget* parent);
// With the root state's recent projects.
QWidget* welcome(AppState& state, QWidget* parent);
QWidget* sourcePicker(AppState& state, QWidget* parent);
QWidget* recording(AppState& state, QWidget* parent);
// Shown while the screen is "editor" and while it is "exporting"; it answers the window's
// requests of an editor.
QWidget* editor(AppState& state, ViewRequests& requests, QWidget* parent);
// Its one- and five-second ticks run on `clock`.
QWidget* live(AppState& state, AppClock& clock, QWidget* parent);

// ---- the settings window: a window of its own over `parent`, closed by Esc

QWidget* preferences(AppState& state, QWidget* parent);

// ---- sheets: window-modal dialogs over `parent`, closed by their own controls

QDialog* shortcutsSheet(AppState& state, QWidget* parent);
QDialog* helpSheet(AppState& state, QWidget* parent);
// The open project's versions; only asked for while a project is open.
QDialog* versionHistorySheet(AppState& state, QWidget* parent);
// The editor's sheets. `bundle` may be null when no project is open.
QDialog* exportSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, QWidget* parent);
// The silence sheet acts on `bundle` only while it is the open project.
QDialog* silenceRemovalSheet(AppState& state, std::shared_ptr<ProjectBundle> bundle, const Uuid& clipID,
                             QWidget* parent);
QDialog* agentChatSheet(AppState& state, QWidget* parent);

} // namespace Screens
