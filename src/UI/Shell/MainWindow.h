#pragma once

#include <QMainWindow>
#include <QPointer>

#include <functional>

class AppClock;
class AppState;
class ContentView;
class MenuCommands;
class ViewRequests;
class QDialog;

// The application's window: the root view with the menus, at least 1200 by 760, back at
// its last place and size (the user default "VelnorScreenMainWindow"). It runs the root
// state's start-up services each time it is shown, shows the open project's versions when
// asked while a project is open, and keeps the one settings window. Closing it quits the
// application through the quit sequence.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 1200;
    static constexpr int minimumHeight = 760;
    static constexpr const char* frameKey = "VelnorScreenMainWindow";

    MainWindow(AppState& state, AppClock& clock, std::function<void()> quitApplication, QWidget* parent = nullptr);
    ~MainWindow() override;

    ContentView& contentView() const { return *content_; }
    MenuCommands& commands() const { return *commands_; }
    ViewRequests& viewRequests() const { return *requests_; }

    // Shows the version history sheet when a project is open and none is shown.
    void showVersionHistory();
    QDialog* versionHistorySheet() const;
    // Made on first use, then shown and raised.
    void showSettings();
    QWidget* settingsWindow() const { return settings_.data(); }

    // Keeps the window's place and size for the next launch.
    void saveFrame() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void restoreFrame();

    AppState& state_;
    std::function<void()> quitApplication_;
    ViewRequests* requests_;
    ContentView* content_;
    MenuCommands* commands_;
    QPointer<QDialog> versionHistory_;
    QPointer<QWidget> settings_;
};
