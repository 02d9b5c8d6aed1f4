#pragma once

#include <string>

// What the X server or the connection to it said; `message` is for logs and error texts.
struct X11Error {
    std::string message;
};

// A rectangle in root-window pixels, origin top left. On X11 one pixel is one point.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};
