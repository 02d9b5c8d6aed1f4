/*
 * Checks the window bars and device bodies that ChromeRenderer::drawChrome makes, and the copy of
 * them that a Compositor keeps. Each call takes a style and a frame rectangle and gives back the
 * rectangle left for the content plus an image layer, which is empty when the frame has no area.
 * The small helpers build styles and turn canvas positions into layer pixels, so that expectations
 * can be written in canvas coordinates. Most checks probe single pixels; the last test compares
 * whole images, drawing each chrome afresh beside the one that a single long-lived compositor
 * returns.
 */
#include "Compositor/ChromeRenderer.h"

#include "Compositor/Compositor.h"
#include "TestSupport/GuiApplication.h"
#include "Compositor/Probes.h"

#include <gtest/gtest.h>

namespace {

// Reads a layer's pixel by its canvas position: with the layer at (100, 50), canvas (170, 64) is
// image pixel (70, 14). Fractions are cut off before the offset is subtracted, and nothing here
// keeps the position inside the image, so callers must pick points the layer covers.
QRgb at(const Layer& layer, double canvasX, double canvasY)
{
    return layer.image.pixel(static_cast<int>(canvasX) - layer.at.x(), static_cast<int>(canvasY) - layer.at.y());
}

ChromeStyle window(ChromeStyle::WindowTheme theme, std::string title = "")
{
    return ChromeStyle{ChromeStyle::MacOSWindow{std::move(title), theme}};
}

ChromeStyle browser(ChromeStyle::BrowserTheme theme, std::optional<std::string> url = std::nullopt)
{
    return ChromeStyle{ChromeStyle::Browser{theme, std::move(url)}};
}

ChromeStyle mobile(ChromeStyle::MobileDevice device)
{
    return ChromeStyle{ChromeStyle::Mobile{device}};
}

} // namespace

TEST(ChromeRenderer, BarsSitOnTopOfTheContent)
{
    ensureGuiApplication();
    const QRectF frame(100, 50, 1200, 700);
    const struct {
        const char* name;
        ChromeStyle style;
        double barHeight;
        int fillRed;  // the bar's fill just right of the buttons, mid height
    } cases[] = {
        {"light window", window(ChromeStyle::WindowTheme::light), 28, 227},
        {"dark window", window(ChromeStyle::WindowTheme::dark), 28, 52},
        {"auto window is dark", window(ChromeStyle::WindowTheme::auto_), 28, 52},
        {"safari light", browser(ChromeStyle::BrowserTheme::safariLight), 52, 237},
        {"safari dark", browser(ChromeStyle::BrowserTheme::safariDark), 52, 56},
        {"chrome light", browser(ChromeStyle::BrowserTheme::chromeLight), 52, 242},
        {"chrome dark", browser(ChromeStyle::BrowserTheme::chromeDark), 52, 46},
        {"arc", browser(ChromeStyle::BrowserTheme::arc), 52, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chrome = ChromeRenderer::drawChrome(c.style, frame);
        // The bar takes its height off the top of the frame: 28 pixels of bar leave (100, 78,
        // 1200, 672).
        EXPECT_EQ(chrome.content, QRectF(100, 50 + c.barHeight, 1200, 700 - c.barHeight));
        // An ASSERT leaves the test at once, so the lines below never dereference an empty layer.
        ASSERT_TRUE(chrome.layer);
        EXPECT_EQ(chrome.layer->at, QPoint(100, 50));
        EXPECT_EQ(chrome.layer->image.size(), QSize(1200, static_cast<int>(c.barHeight)));
        EXPECT_NEAR(qRed(at(*chrome.layer, 100 + 70, 50 + c.barHeight / 2)), c.fillRed, 4);
        // The close button, centred at y 14 of either bar, in red.
        const QRgb close = at(*chrome.layer, 100 + 14, 50 + 14);
        EXPECT_GT(qRed(close), 230);
        EXPECT_LT(qGreen(close), 120);
        // The top corners are rounded off: transparent.
        EXPECT_EQ(qAlpha(at(*chrome.layer, 100, 50)), 0);
    }
}

TEST(ChromeRenderer, TitleAndAddressText)
{
    // Qt needs an application object before it can use fonts, and this test draws text.
    ensureGuiApplication();
    const QRectF frame(0, 0, 1000, 600);
    // Count the pixels that differ from the bar's fill along the text's middle row.
    const auto inked = [](const Layer& bar, QRect area, QRgb fill) {
        int count = 0;
        // QRect's bottom() and right() are the last row and column inside it, hence <=. Every row
        // of the area is counted: a top of 6 and a height of 16 cover rows 6 to 21.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Only red is compared, which is enough for greyish text on a greyish bar; the
                // margin of 60 passes over slight shading.
                count += std::abs(qRed(bar.image.pixel(x, y)) - qRed(fill)) > 60;
            }
        }
        return count;
    };
    const auto titled = ChromeRenderer::drawChrome(window(ChromeStyle::WindowTheme::light, "Notes"), frame).layer;
    const auto untitled = ChromeRenderer::drawChrome(window(ChromeStyle::WindowTheme::light), frame).layer;
    ASSERT_TRUE(titled && untitled);
    // Centred on a 1000 x 28 bar: columns 440 to 559 and rows 6 to 21. The fill is sampled at x
    // 700, well to the right of it.
    const QRect middle(440, 6, 120, 16);
    EXPECT_GT(inked(*titled, middle, titled->image.pixel(700, 14)), 20);
    EXPECT_EQ(inked(*untitled, middle, untitled->image.pixel(700, 14)), 0);

    const auto addressed = ChromeRenderer::drawChrome(browser(ChromeStyle::BrowserTheme::safariLight, "example.com"), frame).layer;
    const auto empty = ChromeRenderer::drawChrome(browser(ChromeStyle::BrowserTheme::safariLight), frame).layer;
    ASSERT_TRUE(addressed && empty);
    // The field (130, 10, 810, 32) is white in a light bar; the text starts 14 px in.
    EXPECT_EQ(qRed(empty->image.pixel(500, 26)), 255);
    const QRect text(144, 18, 80, 16);
    EXPECT_GT(inked(*addressed, text, 0xffffffff), 20);
    // Without this the count above could come from something other than the address, such as the
    // field's edge.
    EXPECT_EQ(inked(*empty, text, 0xffffffff), 0);
}

TEST(ChromeRenderer, DeviceBodyAroundTheScreen)
{
    const struct {
        const char* name;
        ChromeStyle::MobileDevice device;
        QRectF frame;
        // The largest rectangle of the device's proportions centred in the frame: at 6:13 a 300 x
        // 900 frame holds 300 x 650, with 125 left above and below.
        QRectF body;
        // A share of the body's width, not its height: 0.035 for the iPhones, 0.028 for the iPad
        // (675 gives 18.9) and 0.03 for the Pixel (405 gives 12.15).
        double bezel;
        bool homeIndicator;
    } cases[] = {
        {"iPhone 15 Pro, height-limited", ChromeStyle::MobileDevice::iPhone15Pro, QRectF(0, 0, 1600, 900),
         QRectF(800 - 900 * 6 / 13.0 / 2, 0, 900 * 6 / 13.0, 900), 0.035 * 900 * 6 / 13.0, true},
        {"iPhone 15, width-limited", ChromeStyle::MobileDevice::iPhone15, QRectF(0, 0, 300, 900),
         QRectF(0, 125, 300, 650), 0.035 * 300, true},
        {"iPad Pro", ChromeStyle::MobileDevice::iPadPro, QRectF(0, 0, 1600, 900), QRectF(462.5, 0, 675, 900), 18.9, false},
        {"Pixel 8", ChromeStyle::MobileDevice::pixel8, QRectF(0, 0, 1600, 900), QRectF(597.5, 0, 405, 900), 12.15, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chrome = ChromeRenderer::drawChrome(mobile(c.device), c.frame);
        EXPECT_NEAR(chrome.content.x(), c.body.x() + c.bezel, 1e-6);
        EXPECT_NEAR(chrome.content.width(), c.body.width() - 2 * c.bezel, 1e-6);
        ASSERT_TRUE(chrome.layer);
        const Layer& body = *chrome.layer;
        // The layer sits on whole pixels while the body may not: the iPad's 462.5 may become 462
        // or 463.
        EXPECT_NEAR(body.at.x(), c.body.x(), 0.5);
        EXPECT_NEAR(body.image.width(), std::ceil(c.body.width()), 1);
        // Left bezel at mid height: the dark body; the screen's middle: see-through.
        const QRgb bezel = at(body, c.body.x() + c.bezel / 2, c.body.center().y());
        EXPECT_EQ(qAlpha(bezel), 255);
        EXPECT_NEAR(qRed(bezel), 23, 3);
        EXPECT_EQ(qAlpha(at(body, c.body.center().x(), c.body.center().y())), 0);
        // Home indicator: white, 0.55 bezel above the bottom, centred.
        const QRgb home = at(body, c.body.center().x(), c.body.bottom() - 0.55 * c.bezel + 2);
        // Compared with the flag rather than just expected, so the iPad must show no indicator
        // there as well.
        EXPECT_EQ(qRed(home) > 150, c.homeIndicator);
    }
}

TEST(ChromeRenderer, NoImageForAFrameWithoutArea)
{
    const auto chrome = ChromeRenderer::drawChrome(window(ChromeStyle::WindowTheme::light), QRectF(10, 10, 0, 400));
    EXPECT_FALSE(chrome.layer);
    // The content rectangle is still worked out without an image: 10 + 28 = 38 down, and 400 - 28
    // = 372 high.
    EXPECT_EQ(chrome.content, QRectF(10, 38, 0, 372));
}

// The compositor keeps the last chrome it drew: a frame whose title, device or frame
// rectangle changed shows the new chrome, as a compositor that never drew one would.
TEST(ChromeRenderer, TheKeptChromeFollowsItsStyleAndFrame)
{
    ensureGuiApplication();
    Compositor kept(QSizeF(1280, 720));
    // Order matters, since each entry meets the chrome kept from the one before: the second
    // repeats the first, then the title, the rectangle, the kind of style and the device change in
    // turn.
    const struct {
        ChromeStyle style;
        QRectF frame;
    } frames[] = {
        {window(ChromeStyle::WindowTheme::light, "Notes"), QRectF(100, 60, 1080, 600)},
        {window(ChromeStyle::WindowTheme::light, "Notes"), QRectF(100, 60, 1080, 600)},
        {window(ChromeStyle::WindowTheme::light, "Mail"), QRectF(100, 60, 1080, 600)},
        {window(ChromeStyle::WindowTheme::light, "Mail"), QRectF(140, 80, 1000, 560)},
        {mobile(ChromeStyle::MobileDevice::pixel8), QRectF(140, 80, 1000, 560)},
        {mobile(ChromeStyle::MobileDevice::iPadPro), QRectF(140, 80, 1000, 560)},
    };
    for (const auto& f : frames) {
        const auto chrome = kept.chromeAround(f.style, f.frame);
        const auto fresh = ChromeRenderer::drawChrome(f.style, f.frame).layer;
        ASSERT_TRUE(chrome && fresh);
        EXPECT_EQ(chrome->at, fresh->at);
        // When only the title changes the position stays the same, so only the pixels can reveal a
        // stale bar.
        EXPECT_EQ(chrome->image.qimage(), fresh->image.qimage());
    }
    // The rectangle is that of the last entry, so only the default style tells the compositor to
    // return nothing instead of the chrome it kept.
    EXPECT_FALSE(kept.chromeAround(ChromeStyle{}, QRectF(140, 80, 1000, 560)));
}
