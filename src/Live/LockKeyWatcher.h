#pragma once

#include <functional>
#include <memory>

// Watches the lock key, F12, wherever the keyboard focus is, and reports each press and
// release. Only F12 is looked at: no other key is kept or logged.
class LockKeyWatcher {
public:
    // Runs on the main thread: true for a press, false for a release.
    using Handler = std::function<void(bool isDown)>;
    // F12 in the stored virtual key numbering (KeyboardMap).
    static constexpr int lockKeyCode = 111;

    virtual ~LockKeyWatcher() = default;

    // On X11, raw key events of the whole desktop on a connection and thread of their own.
    // Inside this application F12 is always consumed, so its windows never receive it;
    // when the desktop cannot be watched (no X server: Wayland, offscreen), which is
    // logged once per process, the application's own F12 presses are reported instead.
    // The handler is called until the watcher is destroyed, never after.
    static std::unique_ptr<LockKeyWatcher> watchDesktop(Handler handler);

    // Only the application's own key events: F12 is consumed and reported, auto-repeats
    // are not reported. Needs a QCoreApplication.
    static std::unique_ptr<LockKeyWatcher> watchApplication(Handler handler);
};
