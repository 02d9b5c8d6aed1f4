#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Plain X windows of known titles, classes and colours on the test X server ($DISPLAY),
// described the way a window manager would (WM_STATE, or an EWMH client list on the root).
// Everything is destroyed with the object.
struct TestWindowSpec {
    std::optional<std::string> title;
    std::string applicationClass;
    QColor color;
    int x = 0;
    int y = 0;
    int width = 100;
    int height = 100;
    std::optional<std::string> windowType;   // e.g. "_NET_WM_WINDOW_TYPE_DOCK"
};

class TestWindows {
public:
    TestWindows();   // fails the current test when there is no X server
    ~TestWindows();

    // Creates and maps the window on top of the others; returns its id.
    std::uint32_t create(const TestWindowSpec& spec);
    void destroy(std::uint32_t window);
    // Makes the window keep its own pixels off screen, then paints `colour` over its place
    // on the screen only: its own pixels stay as they were, as with a client that draws
    // without the server keeping what it drew where a grab of the window can find it.
    void paintOverOnScreenOnly(std::uint32_t window, QColor colour);
    // Publishes the windows made so far as _NET_CLIENT_LIST (in creation order), as an EWMH
    // window manager would; without this the windows carry only WM_STATE. `others` (windows
    // of other clients) come first in the list.
    void publishClientList(const std::vector<std::uint32_t>& others = {});
    // The mapped top-level windows whose _NET_WM_PID is `processID`, with their place and size.
    struct ProcessWindow {
        std::uint32_t window = 0;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    std::vector<ProcessWindow> windowsOfProcess(std::uint32_t processID);
    bool connected() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Colour of the pixel at (x, y) as r, g, b.
QColor pixelColor(const QImage& image, int x, int y);
// True when every channel is within `tolerance`.
bool nearColor(const QColor& a, const QColor& b, int tolerance = 8);
