#pragma once

class AppState;

// The controller of the floating recording panel, as the root state sees it. Both calls
// come on the main thread, return at once and never fail.
class RecordingHUDController {
public:
    virtual ~RecordingHUDController() = default;
    // Hides the main window (remembering its frame) and shows the panel with the elapsed
    // time and a stop button bound to `state`.
    virtual void show(AppState& state) = 0;
    // Closes the panel and brings the main window back.
    virtual void hide() = 0;
};
