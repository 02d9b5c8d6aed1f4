#pragma once

#include <QFuture>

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
    // Takes the main window off the screen before a recording's first frame: ready once
    // the display server no longer shows it (at once when nothing is shown). The next
    // show() keeps it hidden, and hide() brings it back.
    virtual QFuture<void> clearScreen() { return QtFuture::makeReadyFuture(); }
};
