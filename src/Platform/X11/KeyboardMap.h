#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The X server's keyboard through xkbcommon, on a connection of its own: which physical
// key an X key code is, in the virtual key numbering that the event track stores (6 is the
// key labelled Z on an ANSI keyboard, 55 the left Super key), the text a key types in the
// layout in force, and whether another client holds the whole keyboard. A new keymap (the
// user changed layouts) is read again when the server announces it. One thread at a time.
class KeyboardMap {
public:
    // Reads the core keyboard's keymap from the display named by $DISPLAY.
    static Result<std::unique_ptr<KeyboardMap>, X11Error> open();
    ~KeyboardMap();
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // The stored key code of the physical key, or -1 for a key the numbering lacks.
    int virtualKeyCode(std::uint32_t x11KeyCode) const;
    // What the key types in the keyboard's current layout with every modifier ignored; may
    // be empty.
    std::string characters(std::uint32_t x11KeyCode);
    // Whether a client holds an active grab of the keyboard, as password prompts and
    // secure keyboard modes do to keep typing to themselves. Looked at without taking the
    // keyboard, even for a moment.
    bool isHeldByAnotherClient();

    // The stored modifier set of a core event's state: Control 1, Alt 2, Shift 4,
    // Super 8 (Alt and Super as Mod1 and Mod4, as every desktop keymap binds them).
    static int modifierSet(std::uint16_t x11State);

private:
    KeyboardMap();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The characters of a key press for the input tap and the event monitor: none when
// `wantsCharacters` refuses the key or a client holds the whole keyboard, else what the
// key types in the layout in force.
std::string typedCharacters(KeyboardMap& keyboard, std::uint32_t x11KeyCode, int virtualKeyCode, int modifiers,
                            const std::function<bool(int keyCode, int modifiers)>& wantsCharacters);
