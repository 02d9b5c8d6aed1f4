#pragma once

#include "Compositor/FrameLayout.h"
#include "Compositor/Layer.h"
#include "Document/ChromeStyle.h"

#include <QRect>
#include <QRectF>

#include <optional>
#include <string>

// What is drawn around the framed recording: a window title bar, a browser toolbar or a
// device body. Each is drawn anew for every frame; the content rectangle comes from the
// frame layout and is given even when no bitmap can be made.
namespace ChromeRenderer {

struct Chrome {
    QRectF content;              // where the recording goes, top-left canvas pixels
    std::optional<Layer> layer;  // the drawing, to composite over the recording
};

FrameLayout::Chrome layoutOf(const ChromeStyle& style);

// frame: the frame rectangle, top-left canvas pixels. scale: canvas pixels per pixel of
// the full-size look (a preview composed smaller); the bars are drawn at full size scaled.
Chrome drawChrome(const ChromeStyle& style, const QRectF& frame, double scale = 1);

std::optional<Layer> renderWindowBar(const std::string& title, ChromeStyle::WindowTheme theme, const QRectF& frame,
                                     double scale = 1);
std::optional<Layer> renderBrowserBar(ChromeStyle::BrowserTheme theme, const std::string& urlText, const QRectF& frame,
                                      double scale = 1);
// The body around the screen rectangle that the frame layout gives for the device.
std::optional<Layer> renderMobileDevice(ChromeStyle::MobileDevice device, const QRectF& frame, double scale = 1);

// The chrome carried along with a recording tilted onto `perspective`: `content` is the
// rectangle whose corners the tilt moved (top-left canvas pixels); canvas-sized result.
std::optional<Layer> tilted(const Layer& chrome, const QRect& content, const FrameLayout::Perspective& perspective,
                            QSize canvas);

} // namespace ChromeRenderer
