#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <memory>
#include <string>

// The X server's keyboard, read once through xkbcommon: which physical key an X key code
// is, in the virtual key numbering that the event track stores (6 is the key labelled Z
// on an ANSI keyboard, 55 the left Super key), and the text a key types.
class KeyboardMap {
public:
    // Reads the core keyboard's keymap from the display named by $DISPLAY.
    static Result<std::unique_ptr<KeyboardMap>, X11Error> open();
    ~KeyboardMap();
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // The stored key code of the physical key, or -1 for a key the numbering lacks.
    int virtualKeyCode(std::uint32_t x11KeyCode) const;
    // What the key types with every modifier ignored (first layout); may be empty.
    std::string characters(std::uint32_t x11KeyCode) const;

    // The stored modifier set of a core event's state: Control 1, Alt 2, Shift 4,
    // Super 8 (Alt and Super as Mod1 and Mod4, as every desktop keymap binds them).
    static int modifierSet(std::uint16_t x11State);

private:
    KeyboardMap();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
