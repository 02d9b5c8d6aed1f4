#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <functional>
#include <memory>

// A key combination pressed anywhere on the X display, whichever window has the focus: a
// passive grab on the root window of the application's own X connection, taken with Caps
// Lock and Num Lock both on and off. Presses reach `pressed` on the main thread through
// Qt's native event filter; the grab is released when the object goes. Main thread only.
class GlobalKeyGrab {
public:
    enum Modifier { control = 1, alt = 2, shift = 4, super = 8 };

    // `letter`: 'a' to 'z'; `modifiers`: Modifier values or-ed. Fails off X11 (the tests'
    // offscreen platform), for a key the keyboard lacks, and when another client already
    // holds the combination.
    static Result<std::unique_ptr<GlobalKeyGrab>, X11Error> grab(char letter, int modifiers, std::function<void()> pressed);
    ~GlobalKeyGrab();
    GlobalKeyGrab(const GlobalKeyGrab&) = delete;
    GlobalKeyGrab& operator=(const GlobalKeyGrab&) = delete;

private:
    GlobalKeyGrab();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
