/*
 * Makes one action per menu command, stores it under the command's enum value, and lays the
 * actions out in a menu bar when asked. A triggered action calls the application state, passes a
 * request to the window's views, emits a signal, or runs the quit sequence. Enabled states and the
 * undo and redo titles are recomputed together whenever a connected signal reports a change. An
 * application-wide event filter keeps the shortcuts working while a text field has the focus.
 */
#include "UI/Shell/MenuCommands.h"

#include "App/AppErrors.h"
#include "App/AppState.h"
#include "Document/ProjectBundle.h"
#include "UI/Localization/LocalizedText.h"
#include "UI/Shell/ViewRequests.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

using Command = MenuCommands::Command;

// The undo stack's title for the next step: the verb alone when the step has no name.
QString stepTitle(const char* verb, bool can, const QString& name)
{
    // With the verb "Undo", a step named "Trim" gives "Undo Trim"; no available step gives "Undo".
    // One arg call fills both places, so a "%1" inside a step's name stays as it is.
    return can && !name.isEmpty() ? QStringLiteral("%1 %2").arg(QLatin1String(verb), name) : QLatin1String(verb);
}

} // namespace

// Each command of the enum needs its make call before refresh() runs: an entry left out stays
// null, and refresh() and the event filter dereference entries without a check.
MenuCommands::MenuCommands(AppState& state, ViewRequests& requests, std::function<void()> quitApplication, QObject* parent)
    : QObject(parent), state_(state), requests_(requests), quitApplication_(std::move(quitApplication))
{
    make(Command::newRecording, "shell.menu.newRecording", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { state_.newRecording(); });
    make(Command::openProject, "shell.menu.openProject", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { state_.openProject(); });
    make(Command::importVideo, "shell.menu.importVideo", QKeySequence(Qt::CTRL | Qt::Key_I),
         [this] { state_.presentImportVideoPanel(); });
    // The playhead is read when the item is triggered, not when the menu is built, so the panel
    // gets the current position.
    make(Command::importAudio, "shell.menu.importAudio", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I),
         [this] { state_.presentImportAudioPanel(ProjectTime{requests_.playhead()}); });
    make(Command::save, "shell.menu.save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(); });
    make(Command::versionHistory, "shell.menu.versionHistory", QKeySequence(Qt::CTRL | Qt::Key_Y),
         [this] { emit versionHistoryRequested(); });
    make(Command::quit, "shell.menu.quit", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { quitApplication_(); });
    make(Command::undo, "shell.menu.undo", QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { state_.undoStack().undo(); });
    make(Command::redo, "shell.menu.redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [this] { state_.undoStack().redo(); });
    make(Command::preferences, "shell.menu.preferences", QKeySequence(Qt::CTRL | Qt::Key_Comma),
         [this] { emit preferencesRequested(); });
    // Started, not awaited: the root state reports the recording's failures itself.
    make(Command::startRecording, "shell.menu.startRecording", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
         [this] { (void)state_.recording().beginCapture(state_.recordingRequest(), state_.recordingBundle()); });
    make(Command::stopRecording, "shell.menu.stopRecording", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_R),
         [this] { (void)state_.recording().stopCapture(); });
    make(Command::exportMovie, "shell.menu.export", QKeySequence(Qt::CTRL | Qt::Key_E),
         [this] { requests_.showExportSheet(); });
    make(Command::help, "shell.menu.help", QKeySequence(),
         [this] { requests_.showHelpSheet(); });
    make(Command::keyboardShortcuts, "shell.menu.keyboardShortcuts", QKeySequence(Qt::CTRL | Qt::Key_Slash),
         [this] { requests_.showShortcutsSheet(); });
    action(Command::preferences)->setMenuRole(QAction::PreferencesRole);
    action(Command::quit)->setMenuRole(QAction::QuitRole);

    // The list deduces one member-pointer type, so only AppState signals of the same signature can
    // join it; the recording's signal, from another class, takes its own connect.
    for (auto changed : {&AppState::currentBundleChanged, &AppState::screenChanged, &AppState::permissionsChanged,
                         &AppState::isExportingChanged, &AppState::undoStackVersionChanged})
        connect(&state_, changed, this, &MenuCommands::refresh);
    connect(&state_.recording(), &RecordingSession::phaseChanged, this, &MenuCommands::refresh);
    refresh();
    // On the application object the filter sees every widget's events. qApp casts without a check,
    // hence the type test first.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        qApp->installEventFilter(this);
}

// Qt sends ShortcutOverride to the focused widget before it looks for a matching shortcut; a
// widget that accepts it gets the key as ordinary input instead. Returning true with the event
// ignored keeps the field from claiming the key.
bool MenuCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* field = qobject_cast<QWidget*>(watched);
    const bool typesText = qobject_cast<QLineEdit*>(watched) != nullptr || qobject_cast<QTextEdit*>(watched) != nullptr
                           || qobject_cast<QPlainTextEdit*>(watched) != nullptr
                           || qobject_cast<QAbstractSpinBox*>(watched) != nullptr;
    // A text type implies a non-null widget, so window() is reached only with a valid field.
    // Fields in dialogs belong to another window and keep their keys.
    if (!typesText || field->window() != parent())
        return false;
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    for (std::size_t i = 0; i < commandCount; ++i) {
        const auto command = static_cast<Command>(i);
        if (command == Command::undo || command == Command::redo)
            continue;
        // A disabled command does not take the key: with no project open, Ctrl+E is still left to
        // the field. The test for an empty shortcut passes over Help, which has none.
        const QAction* item = actions_[i];
        if (item->isEnabled() && !item->shortcut().isEmpty() && item->shortcut() == pressed) {
            // Not taken by the field: the shortcut goes on to the menu's item.
            event->ignore();
            return true;
        }
    }
    return false;
}

// The action is owned by this object, and its title is looked up once, here. Making a command
// twice would replace the stored pointer while the first action lived on.
QAction* MenuCommands::make(Command command, const char* titleKey, QKeySequence shortcut, std::function<void()> run)
{
    auto* made = new QAction(localizedText(titleKey), this);
    made->setShortcut(shortcut);
    connect(made, &QAction::triggered, this, std::move(run));
    actions_[static_cast<std::size_t>(command)] = made;
    return made;
}

void MenuCommands::refresh()
{
    const bool projectOpen = state_.currentBundle() != nullptr;
    action(Command::save)->setEnabled(projectOpen);
    action(Command::versionHistory)->setEnabled(projectOpen);
    // An open project is not enough: export also needs the editor screen, which is why
    // screenChanged leads to refresh() too.
    action(Command::exportMovie)->setEnabled(projectOpen && state_.screen() == AppScreen::editor);
    action(Command::startRecording)->setEnabled(state_.canStartRecording());
    action(Command::stopRecording)->setEnabled(state_.recording().isRecording());

    // Not looked up in the catalogue: the step names are the edits' own.
    const QUndoStack& undo = state_.undoStack();
    action(Command::undo)->setEnabled(undo.canUndo());
    action(Command::undo)->setText(stepTitle("Undo", undo.canUndo(), undo.undoText()));
    action(Command::redo)->setEnabled(undo.canRedo());
    action(Command::redo)->setText(stepTitle("Redo", undo.canRedo(), undo.redoText()));
}

void MenuCommands::save()
{
    const std::shared_ptr<ProjectBundle>& bundle = state_.currentBundle();
    if (!bundle)
        return;
    // The change waiting for the autosave is written now; only a written project is
    // acknowledged as saved.
    if (auto saved = state_.session().save(); !saved) {
        state_.setLastError(AppErrors::saveProject(saved.error().description()));
        return;
    }
    requests_.acknowledgeSave();
}

// The menus only refer to the actions, which stay owned by this object, so refresh() reaches their
// items later. A null entry in a list stands for a separator.
void MenuCommands::populate(QMenuBar& menuBar) const
{
    const auto addMenu = [&menuBar](const char* titleKey, std::initializer_list<QAction*> items) {
        QMenu* menu = menuBar.addMenu(localizedText(titleKey));
        for (QAction* item : items) {
            if (item == nullptr)
                menu->addSeparator();
            else
                menu->addAction(item);
        }
    };
    addMenu("shell.menu.file", {action(Command::newRecording), action(Command::openProject), nullptr,
                                action(Command::importVideo), action(Command::importAudio), nullptr, action(Command::save),
                                action(Command::versionHistory), nullptr, action(Command::quit)});
    addMenu("shell.menu.edit", {action(Command::undo), action(Command::redo), nullptr, action(Command::preferences)});
    addMenu("shell.menu.view", {action(Command::startRecording), action(Command::stopRecording), action(Command::exportMovie)});
    addMenu("shell.menu.helpMenu", {action(Command::help), action(Command::keyboardShortcuts)});
}
