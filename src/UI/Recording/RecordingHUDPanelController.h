#pragma once

#include "App/RecordingHUDController.h"
#include "UI/Recording/RecordingHUDContent.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>

class GlobalKeyGrab;

// Where a panel `width` wide goes: centred on the primary screen's usable area, its top
// edge 20 pixels below that area's top (1440 x 900 at the origin when there is no screen).
QPoint recordingHUDOrigin(std::optional<QRect> availableGeometry, int width = RecordingHUDContent::panelWidth);

// The floating recording panel, standing in for the main window while a recording runs.
// show() hides the main window it was handed (never another window of the application,
// such as Preferences), remembering its geometry, and puts up a new panel: frameless, above
// other windows, on every workspace, never taking the focus, at the top centre; compact
// when the recording shows it (a display where our windows cannot be kept out). Its
// Ctrl+Alt+Shift+R reaches it through a key grab on the root window while it is shown
// (it never has the focus a shortcut would need). hide() deletes the panel and brings
// the window back at exactly its geometry, raised and active. A show while a panel is up
// first takes that panel down; a hide with nothing shown does nothing.
//
// The application entry makes one and gives it to the root state. Main thread only.
class RecordingHUDPanelController final : public RecordingHUDController {
public:
    RecordingHUDPanelController();
    ~RecordingHUDPanelController() override;

    // The window the panel stands in for; none: no window is hidden.
    void setMainWindow(QWidget* window);

    void show(AppState& state) override;
    void hide() override;
    QFuture<void> clearScreen() override;

    // The panel while it is shown.
    QWidget* panel() const { return panel_.get(); }
    RecordingHUDContent* content() const { return content_; }
    // The window kept hidden while the panel is shown.
    QWidget* hiddenWindow() const { return savedWindow_.data(); }
    bool hasStopKeyGrab() const { return stopKey_ != nullptr; }

private:
    enum class Deletion { now, later };
    void takePanelDown(Deletion deletion);
    // Hides the main window when it is shown and not hidden already; whether it did.
    bool hideMainWindow();

    std::unique_ptr<QWidget> panel_;
    RecordingHUDContent* content_ = nullptr;   // child of the panel
    std::unique_ptr<GlobalKeyGrab> stopKey_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWidget> savedWindow_;
    QRect savedGeometry_;
};
