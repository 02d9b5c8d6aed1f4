#pragma once

#include <QObject>

#include <functional>

class AppState;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The icon in the desktop's panel ("Show in the panel"): its menu starts a recording and
// stops the one running. Shown while the setting is on and the desktop has a tray; it
// follows the setting and the tray coming and going.
class PanelTrayIcon : public QObject {
    Q_OBJECT
public:
    using TrayAvailable = std::function<bool()>;

    // `window` is brought forward for a recording started from the menu.
    PanelTrayIcon(AppState& state, QWidget* window, QObject* parent = nullptr);
    // The same, asking `trayAvailable` whether the desktop has a tray.
    PanelTrayIcon(AppState& state, QWidget* window, TrayAvailable trayAvailable, QObject* parent = nullptr);
    ~PanelTrayIcon() override;

    bool isShown() const;
    QSystemTrayIcon* icon() const { return icon_; }
    QAction* recordAction() const { return record_; }
    QAction* stopAction() const { return stop_; }

    // Starts the chosen source at once when it can, else opens the source picker.
    void startRecording();

private:
    void update();
    void showRecordingState();

    AppState& state_;
    QWidget* window_;
    TrayAvailable trayAvailable_;
    QMenu* menu_;
    QAction* record_;
    QAction* stop_;
    QSystemTrayIcon* icon_ = nullptr;   // made when first shown
};
