#pragma once

#include "Platform/X11/ClientWindows.h"
#include "Platform/X11/X11Error.h"
#include "Support/Result.h"

#include <cstdint>
#include <string>
#include <vector>

struct DisplayInfo {
    std::uint32_t displayID = 0;   // 1, 2, ... in the order RandR lists the monitors
    PixelRect frame;
    // Pixels per point. X11 draws in pixels, so this is 1; kept so callers never assume a factor.
    double scaleFactor = 1.0;
};

// How an application shows on the desktop: `windowed` when it has at least one ordinary
// window, `panelsOnly` when it only has panels, menus or the like; `hidden` applications
// are never offered, nor their windows.
enum class ApplicationKind { windowed, panelsOnly, hidden };

struct ApplicationInfo {
    std::string windowClass;   // the WM_CLASS class name its windows share
    std::string applicationName;
    ApplicationKind kind = ApplicationKind::windowed;
};

// Everything that could be recorded right now. Windows bottom to top; applications in the
// order their first window appears.
struct ShareableContent {
    std::vector<DisplayInfo> displays;
    std::vector<ClientWindow> windows;
    std::vector<ApplicationInfo> applications;
    std::string ownApplicationID;   // WM_CLASS class of this process's own windows; empty when it has none
};

// Displays from RandR's active monitors (the root window when RandR lists none).
Result<ShareableContent, X11Error> fetchShareableContent();
