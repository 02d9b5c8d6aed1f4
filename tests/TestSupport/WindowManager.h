#pragma once

#include <memory>

// A small window manager (Debian's openbox, default settings) on the test X server
// ($DISPLAY), for the tests that watch how windows behave under one: kept above others,
// on every workspace, never given the focus, moved by a drag. Started by the constructor,
// which returns once the manager has announced itself on the root window and has taken in
// and let go of a probe window (or fails the current test), and stopped by the destructor.
// Tests using it hold the x11 lock.
class WindowManager {
public:
    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
