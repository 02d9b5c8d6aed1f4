#pragma once

#include <QObject>

#include <array>
#include <functional>

class AppState;
class ViewRequests;
class QAction;
class QMenuBar;

// The application's menu items. Each acts on the root state: it calls one of its
// operations, starts one of its tasks, or adds one to one of its request counters, which
// the views that own the sheets watch; none shows a window itself, except through the two
// signals below. Enabled states and the Undo and Redo titles follow the root state live.
class MenuCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        newRecording,
        openProject,
        importVideo,
        importAudio,
        save,
        versionHistory,
        quit,
        undo,
        redo,
        preferences,
        startRecording,
        stopRecording,
        exportMovie,
        help,
        keyboardShortcuts,
    };
    static constexpr std::size_t commandCount = static_cast<std::size_t>(Command::keyboardShortcuts) + 1;

    // `quitApplication`: the application's quit sequence. `requests` reaches the window's views.
    MenuCommands(AppState& state, ViewRequests& requests, std::function<void()> quitApplication, QObject* parent = nullptr);

    QAction* action(Command command) const { return actions_[static_cast<std::size_t>(command)]; }
    // File, Edit, View and Help, with the items in menu order.
    void populate(QMenuBar& menuBar) const;

signals:
    // "Version History…": the main window shows the open project's versions.
    void versionHistoryRequested();
    // "Preferences…": the main window shows the settings window.
    void preferencesRequested();

protected:
    // A text field of the window claims some of the menu's keys for its own line editing
    // (Ctrl+E moves to the end of the line on this platform): there the menu's command wins,
    // except Undo and Redo, which stay the field's own.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* make(Command command, const char* titleKey, QKeySequence shortcut, std::function<void()> run);
    void refresh();
    void save();

    AppState& state_;
    ViewRequests& requests_;
    std::function<void()> quitApplication_;
    std::array<QAction*, commandCount> actions_{};
};
