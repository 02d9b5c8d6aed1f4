#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Pointer and keyboard input injected through XTEST into the test X server ($DISPLAY),
// as a user would give it. Every call returns once the server has processed it.
class FakeInput {
public:
    FakeInput();   // fails the current test when there is no X server or no XTEST
    ~FakeInput();
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool connected() const;
    void moveTo(int x, int y);
    // X button numbers: 1 left, 2 middle, 3 right, 4-7 scroll up, down, left, right.
    void press(int button);
    void release(int button);
    void click(int button);
    // Presses the keys (keysym names such as "Super_L", "Shift_L", "z") in order and
    // releases them in reverse order.
    void chord(const std::vector<std::string>& keysyms);
    // Presses and releases one key per character; letters and digits only.
    void type(const std::string& text);
    // Presses and releases the physical key with this X key code, whatever the layout,
    // while the keys named in `held` (keysym names) are down.
    void tapKey(std::uint8_t x11KeyCode, const std::vector<std::string>& held = {});
    // Takes the whole keyboard with an active grab on a small window of its own, as a
    // password prompt does; whether the server granted it. releaseKeyboard() lets it go.
    bool grabKeyboard();
    void releaseKeyboard();
    // Sets _NET_WM_PID of `window` and makes it the root's _NET_ACTIVE_WINDOW, as a window
    // manager would after focusing it.
    void activate(std::uint32_t window, std::uint32_t processID);
    // Removes _NET_ACTIVE_WINDOW from the root.
    void clearActiveWindow();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
