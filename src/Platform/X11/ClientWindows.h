#pragma once

#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a window is for, from _NET_WM_WINDOW_TYPE: an ordinary window unless it says otherwise.
// A panel is a dock or a toolbar.
enum class WindowType { normal, desktop, panel, menu, splash, notification, tooltip };

// One top-level client window as the window manager sees it.
struct ClientWindow {
    std::uint32_t windowID = 0;
    std::optional<std::string> title;   // _NET_WM_NAME, else WM_NAME; none when the window has neither
    std::string applicationID;          // the class part of WM_CLASS; empty when the window has none
    PixelRect frame;                    // the client area in root coordinates
    WindowType type = WindowType::normal;
    std::optional<std::uint32_t> processID;   // _NET_WM_PID
    bool mapped = false;
};

// Lists the client windows of the display named by $DISPLAY: the window manager's EWMH
// client list (in stacking order when it publishes one), else the top-level windows
// that carry WM_STATE (directly or inside a window manager's frame). Bottom to top.
class ClientWindows {
public:
    static Result<std::unique_ptr<ClientWindows>, X11Error> open();
    ~ClientWindows();
    ClientWindows(const ClientWindows&) = delete;
    ClientWindows& operator=(const ClientWindows&) = delete;

    Result<std::vector<ClientWindow>, X11Error> list();

private:
    ClientWindows();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
