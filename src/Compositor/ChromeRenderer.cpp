/*
 * Draws what surrounds the recorded content, a window bar, a browser bar or a device body, as a
 * bitmap with the canvas pixel where it goes. drawChrome is the entry: it takes the content's
 * rectangle from FrameLayout and the matching layer from one of the three render functions. Both
 * bars share drawBar, which paints in pixels of the full-size look through a scaled painter,
 * whereas the device is painted directly in canvas pixels. tilted takes a finished layer and
 * redraws it through the perspective given to the content, so the two stay joined.
 */
#include "Compositor/ChromeRenderer.h"

#include "Compositor/FontTable.h"
#include "Compositor/SpritePainting.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/Transform.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>

namespace ChromeRenderer {
namespace {

// Bar heights and the corner radius are in pixels of the full-size look; drawBar multiplies them
// by the scale.
constexpr double kWindowBarHeight = 28;
constexpr double kBrowserBarHeight = 52;
constexpr double kBarCornerRadius = 10;

QPoint topLeftPixel(QPointF point)
{
    // Layers sit on whole pixels. lround takes halves away from zero, so 10.5 becomes 11 and -0.5
    // becomes -1.
    return {static_cast<int>(std::lround(point.x())), static_cast<int>(std::lround(point.y()))};
}

QColor grey(double level, double alpha = 1)
{
    return SpritePainting::qcolor(level, level, level, alpha);
}

// The bar's bitmap with its two top corners rounded, the drawing clipped to them, and
// the separator line along its bottom.
// Drawn in pixels of the full-size look: scale is canvas pixels per such pixel.
std::optional<Layer> drawBar(const QRectF& frame, double height, bool dark, double scale,
                             const std::function<void(QPainter&, double)>& bar)
{
    const int hp = SpritePainting::pixelSide(height * scale);
    const int pixelWidth = SpritePainting::pixelSide(frame.width());
    // The width the callback draws in, taken from the whole-pixel width so that the drawing ends
    // at the bitmap's edge: 960 pixels at scale 0.5 give 1920.
    const double w = pixelWidth / scale;
    if (pixelWidth < 1 || hp < 1) {
        return std::nullopt;
    }
    Image image = Image::transparent(QSize(pixelWidth, hp));
    if (image.isNull()) {
        return std::nullopt;
    }
    {
        QPainter painter(&image.qimage());
        painter.scale(scale, scale);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double r = kBarCornerRadius;
        // Only the top corners are curved, each by a quadratic with its control point on the
        // corner itself; the bottom stays square.
        QPainterPath outline(QPointF(0, r));
        outline.quadTo(QPointF(0, 0), QPointF(r, 0));
        outline.lineTo(w - r, 0);
        outline.quadTo(QPointF(w, 0), QPointF(w, r));
        outline.lineTo(w, height);
        outline.lineTo(0, height);
        outline.closeSubpath();
        painter.save();
        // The clip applies to the bar callback alone. Whatever it paints, even a full rectangle,
        // is cut to the rounded corners, and restore lifts the clip before the separator is drawn.
        painter.setClipPath(outline);
        bar(painter, w);
        painter.restore();
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, dark ? 0.35f : 0.15f), 1));
        // A pen 1 wide centred half a pixel above the bottom covers exactly the last row of the
        // look: for a height of 28, from 27 to 28.
        painter.drawLine(QPointF(0, height - 0.5), QPointF(w, height - 0.5));
    }
    // The block above ends the painter first, so that painting is finished before the image is
    // copied into the layer.
    return Layer{image, topLeftPixel(frame.topLeft())};
}

// Three discs 12 wide with gaps of 8, the last ending at x = 60. The painter keeps the last brush
// and pen afterwards, so callers set their own before drawing more.
void drawButtons(QPainter& painter, double top)
{
    const struct {
        double x;
        QColor fill;
    } buttons[] = {{8, SpritePainting::qcolor(1.0, 0.37, 0.34, 1)},
                   {28, SpritePainting::qcolor(1.0, 0.74, 0.18, 1)},
                   {48, SpritePainting::qcolor(0.16, 0.78, 0.25, 1)}};
    for (const auto& button : buttons) {
        painter.setBrush(button.fill);
        painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.18f), 0.5));
        painter.drawEllipse(QRectF(button.x, top, 12, 12));
    }
}

// The proportions of a device body: bezelFactor is a fraction of its width, cornerFactor of its
// shorter side. top selects the mark in the upper bezel, and homeIndicator the light strip in the
// lower one.
struct Device {
    double bezelFactor;
    double cornerFactor;
    enum class Top { island, notch, slit } top;
    bool homeIndicator;
};

Device deviceOf(ChromeStyle::MobileDevice device)
{
    switch (device) {
    case ChromeStyle::MobileDevice::iPhone15Pro:
        return {0.035, 0.115, Device::Top::island, true};
    case ChromeStyle::MobileDevice::iPhone15:
        return {0.035, 0.115, Device::Top::notch, true};
    case ChromeStyle::MobileDevice::iPadPro:
        return {0.028, 0.045, Device::Top::slit, false};
    case ChromeStyle::MobileDevice::pixel8:
        return {0.03, 0.1, Device::Top::slit, true};
    }
    // A value outside the enumerators gets the iPhone 15 Pro's proportions. layoutOf falls back to
    // the same device, so the body and the screen rectangle still belong together.
    return {0.035, 0.115, Device::Top::island, true};
}

FrameLayout::Chrome layoutOf(ChromeStyle::MobileDevice device)
{
    switch (device) {
    case ChromeStyle::MobileDevice::iPhone15Pro:
        return FrameLayout::Chrome::iPhone15Pro;
    case ChromeStyle::MobileDevice::iPhone15:
        return FrameLayout::Chrome::iPhone15;
    case ChromeStyle::MobileDevice::iPadPro:
        return FrameLayout::Chrome::iPadPro;
    case ChromeStyle::MobileDevice::pixel8:
        return FrameLayout::Chrome::pixel8;
    }
    return FrameLayout::Chrome::iPhone15Pro;
}

} // namespace

// Maps the style held by the variant to the layout that FrameLayout measures with; a style that is
// none of these three gets no chrome.
FrameLayout::Chrome layoutOf(const ChromeStyle& style)
{
    if (std::holds_alternative<ChromeStyle::MacOSWindow>(style.value)) {
        return FrameLayout::Chrome::windowBar;
    }
    if (std::holds_alternative<ChromeStyle::Browser>(style.value)) {
        return FrameLayout::Chrome::browserBar;
    }
    if (const auto* mobile = std::get_if<ChromeStyle::Mobile>(&style.value)) {
        return layoutOf(mobile->device);
    }
    return FrameLayout::Chrome::none;
}

Chrome drawChrome(const ChromeStyle& style, const QRectF& frame, double scale)
{
    // The content rectangle is set for each style, while the layer stays empty when there is no
    // chrome or its bitmap could not be made. Callers must therefore test the layer before using
    // it.
    Chrome chrome{FrameLayout::contentRect(layoutOf(style), frame, scale), std::nullopt};
    if (const auto* window = std::get_if<ChromeStyle::MacOSWindow>(&style.value)) {
        chrome.layer = renderWindowBar(window->title, window->theme, frame, scale);
    } else if (const auto* browser = std::get_if<ChromeStyle::Browser>(&style.value)) {
        chrome.layer = renderBrowserBar(browser->theme, browser->urlText.value_or(""), frame, scale);
    } else if (const auto* mobile = std::get_if<ChromeStyle::Mobile>(&style.value)) {
        chrome.layer = renderMobileDevice(mobile->device, frame, scale);
    }
    return chrome;
}

std::optional<Layer> renderWindowBar(const std::string& title, ChromeStyle::WindowTheme theme, const QRectF& frame,
                                     double scale)
{
    // Themes other than light are drawn dark.
    const bool dark = theme != ChromeStyle::WindowTheme::light;
    const double h = kWindowBarHeight;
    return drawBar(frame, h, dark, scale, [&](QPainter& painter, double w) {
        QLinearGradient gradient(QPointF(0, 0), QPointF(0, h));
        gradient.setColorAt(0, dark ? SpritePainting::qcolor(0.24, 0.24, 0.27, 1) : SpritePainting::qcolor(0.93, 0.93, 0.94, 1));
        gradient.setColorAt(1, dark ? SpritePainting::qcolor(0.17, 0.17, 0.19, 1) : SpritePainting::qcolor(0.85, 0.85, 0.86, 1));
        painter.fillRect(QRectF(0, 0, w, h), gradient);
        // Half the bar's height less the disc's radius centres the buttons: 14 - 6 = 8, so they
        // span 8 to 20.
        drawButtons(painter, h * 0.5 - 6);
        if (!title.empty()) {
            const QFont font = FontTable::systemFont(11, TextStyle::FontWeight::medium);
            const QString text = QString::fromStdString(title);
            const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
            painter.setFont(font);
            painter.setPen(grey(dark ? 0.88 : 0.2));
            // The title is centred by its measured size: 100 wide in a bar of 800, it starts at x
            // = 350.
            painter.drawText(QRectF(QPointF((w - size.width()) * 0.5, (h - size.height()) * 0.5), size),
                             Qt::AlignLeft | Qt::AlignTop, text);
        }
    });
}

std::optional<Layer> renderBrowserBar(ChromeStyle::BrowserTheme theme, const std::string& urlText, const QRectF& frame,
                                      double scale)
{
    struct Theme {
        // level holds the bar's red, green and blue; dark chooses the contrast of the arrows,
        // address field, text and separator.
        double level[3];
        bool dark;
    };
    const Theme look = [&]() -> Theme {
        switch (theme) {
        case ChromeStyle::BrowserTheme::safariLight:
            return {{0.93, 0.93, 0.94}, false};
        case ChromeStyle::BrowserTheme::safariDark:
            return {{0.22, 0.22, 0.24}, true};
        case ChromeStyle::BrowserTheme::chromeLight:
            return {{0.95, 0.95, 0.96}, false};
        case ChromeStyle::BrowserTheme::chromeDark:
            return {{0.18, 0.18, 0.2}, true};
        case ChromeStyle::BrowserTheme::arc:
            return {{0.1, 0.08, 0.18}, true};
        }
        return {{0.93, 0.93, 0.94}, false};
    }();
    const double h = kBrowserBarHeight;
    return drawBar(frame, h, look.dark, scale, [&](QPainter& painter, double w) {
        painter.fillRect(QRectF(0, 0, w, h), SpritePainting::qcolor(look.level[0], look.level[1], look.level[2], 1));
        drawButtons(painter, 8);

        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(grey(look.dark ? 0.7 : 0.4, 0.95), 1.5, Qt::SolidLine, Qt::RoundCap));
        // The back arrow, its tip at x = 85.6, and then the forward arrow, its tip at x = 112.4.
        painter.drawPolyline(QPolygonF({QPointF(90.4, 10), QPointF(85.6, 16), QPointF(90.4, 22)}));
        painter.drawPolyline(QPolygonF({QPointF(107.6, 10), QPointF(112.4, 16), QPointF(107.6, 22)}));

        // The field starts at 130 and leaves 60 free on the right: a bar 1000 wide gives a field
        // 810 wide, ending at 940. Its width never falls below 60, and its height of 32 makes the
        // capsule's ends 16 in radius.
        const QRectF field(130, 10, std::max(w - 60 - 130, 60.0), h - 20);
        QPainterPath capsule;
        capsule.addRoundedRect(field, field.height() * 0.5, field.height() * 0.5);
        painter.fillPath(capsule, look.dark ? SpritePainting::qcolor(0.08, 0.08, 0.1, 1) : QColor(Qt::white));
        painter.strokePath(capsule, QPen(QColor::fromRgbF(0, 0, 0, 0.15f), 0.5));

        if (!urlText.empty()) {
            const QFont font = FontTable::systemFont(11, TextStyle::FontWeight::regular);
            const QString text = QString::fromStdString(urlText);
            const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
            const QPointF origin(field.left() + 14, field.center().y() - size.height() * 0.5);
            painter.save();
            // A long address is cut at its end rather than shrunk. In a field from 130 to 940 the
            // text starts at 144 and the clip runs from 143 to 925; intersecting keeps the bar's
            // rounded outline in force as well.
            painter.setClipRect(QRectF(origin.x() - 1, origin.y() - 1, field.width() - 28, size.height() + 2),
                                Qt::IntersectClip);
            painter.setFont(font);
            painter.setPen(grey(look.dark ? 0.85 : 0.2));
            painter.drawText(QRectF(origin, size), Qt::AlignLeft | Qt::AlignTop, text);
            painter.restore();
        }
    });
}

std::optional<Layer> renderMobileDevice(ChromeStyle::MobileDevice device, const QRectF& frame, double scale)
{
    const Device spec = deviceOf(device);
    // The body is the screen rectangle of the layout widened by its bezel; every device is
    // taller than wide, so the bezel is that factor of the body's width.
    const QRectF screen = FrameLayout::contentRect(layoutOf(device), frame);
    // The screen is the body less a bezel on either side, so dividing undoes that: with a factor
    // of 0.035, a screen 930 wide gives a body of 1000 and a bezel b of 35.
    const double width = screen.width() / (1 - 2 * spec.bezelFactor);
    const double b = spec.bezelFactor * width;
    const QRectF body = screen.adjusted(-b, -b, b, b);
    const double c = spec.cornerFactor * std::min(body.width(), body.height());

    const int w = SpritePainting::pixelSide(body.width());
    const int hp = SpritePainting::pixelSide(body.height());
    if (w < 1 || hp < 1) {
        return std::nullopt;
    }
    Image image = Image::transparent(QSize(w, hp));
    if (image.isNull()) {
        return std::nullopt;
    }
    const double dw = body.width();
    const double dh = body.height();
    {
        QPainter painter(&image.qimage());
        // This painter is not scaled. Most sizes below are proportions of the body, and the few
        // fixed thicknesses are multiplied by scale by hand.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, dw, dh), c, c);
        painter.fillPath(outline, SpritePainting::qcolor(0.09, 0.09, 0.11, 1));
        painter.strokePath(outline, QPen(QColor::fromRgbF(1, 1, 1, 0.08f), scale));

        painter.save();
        // Clear mode erases to transparent whatever the brush, so the black below only marks the
        // area and the screen becomes a hole in the body. The restore afterwards matters: in this
        // mode the marks drawn next would erase too.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath opening;
        // Taking the bezel from the outer radius keeps both curves concentric, 115 - 35 = 80 for a
        // body 1000 wide. The floor of 2 serves small bodies: an iPad body 100 wide would
        // otherwise get 4.5 - 2.8 = 1.7.
        const double screenRadius = std::max(c - b, 2.0);
        opening.addRoundedRect(QRectF(0, 0, dw, dh).adjusted(b, b, -b, -b), screenRadius, screenRadius);
        painter.fillPath(opening, Qt::black);
        painter.restore();

        const auto capsule = [&](double widthFraction, double height, double top) {
            const double capsuleWidth = widthFraction * dw;
            QPainterPath path;
            path.addRoundedRect(QRectF((dw - capsuleWidth) / 2, top, capsuleWidth, height), height / 2, height / 2);
            painter.fillPath(path, Qt::black);
        };
        // The island and the notch both end at 1.05 × b, slightly inside the screen opening, so
        // they must be drawn after it is cleared or that edge would be lost. With b = 35 the
        // island runs from 12.25 to 36.75.
        switch (spec.top) {
        case Device::Top::island:
            capsule(0.32, 0.7 * b, 0.35 * b);
            break;
        case Device::Top::notch:
            capsule(0.4, 0.8 * b, 0.25 * b);
            break;
        case Device::Top::slit:
            painter.fillRect(QRectF((dw - 0.18 * dw) / 2, 0.45 * b, 0.18 * dw, 2 * scale), SpritePainting::qcolor(0.2, 0.2, 0.22, 1));
            break;
        }
        if (spec.homeIndicator) {
            // Measured up from the body's bottom edge: with b = 35 the strip starts 19.25 above
            // it, within the lower bezel.
            painter.fillRect(QRectF((dw - 0.32 * dw) / 2, dh - 0.55 * b, 0.32 * dw, 4 * scale), QColor::fromRgbF(1, 1, 1, 0.85f));
        }
    }
    return Layer{image, topLeftPixel(body.topLeft())};
}

std::optional<Layer> tilted(const Layer& chrome, const QRect& content, const FrameLayout::Perspective& perspective,
                            QSize canvas)
{
    const double h = canvas.height();
    // The corners run clockwise from the top left, the order in which cornersTo is given them,
    // after ImageSpace::flip has converted each with the canvas's height.
    const QPolygonF quad{ImageSpace::flip(perspective.topLeft, h), ImageSpace::flip(perspective.topRight, h),
                         ImageSpace::flip(perspective.bottomRight, h), ImageSpace::flip(perspective.bottomLeft, h)};
    const auto transform = Transform::cornersTo(QSizeF(content.size()), quad);
    Image image = Image::transparent(canvas);
    // Without a transform for these corners, or without a bitmap, there is no layer to return.
    if (!transform || image.isNull()) {
        return std::nullopt;
    }
    // The chrome's pixels in the content's own coordinates, then through the same tilt.
    Transform::drawTransformed(image, chrome.image,
                               QTransform::fromTranslate(chrome.at.x() - content.x(), chrome.at.y() - content.y()) *
                                   *transform);
    // The tilted chrome is already in canvas coordinates on a bitmap of the canvas's size, so it
    // goes at the origin. A bar at y = 100 over content at y = 128 entered the tilt at -28, above
    // the content's top edge, and so follows that edge's slant.
    return Layer{image, QPoint(0, 0)};
}

} // namespace ChromeRenderer
