/*
 * Checks the symbols by measuring what is drawn, not by comparing with stored pictures. Each test
 * sets up the dark widget application first, then asks Symbols for paths or pixmaps and looks at
 * bounds, amount of ink, clear spots, size or color. One test instead lays all the glyphs side by
 * side and saves them as a PNG under the build folder.
 */
#include "UI/Design/Symbols.h"

#include "TestSupport/WidgetApplication.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QImage drawn(std::string_view name)
{
    return Symbols::pixmap(name, 100, Qt::white).toImage();
}

// Takes a point in the unit square and scales it to pixels, so {0.5, 0.25} reads pixel (50, 25) of
// a 100 pixel image. Both coordinates must stay below 1, or the pixel lies outside. The high alpha
// bound keeps half-covered edge pixels from counting as ink.
bool inked(const QImage& image, QPointF unit)
{
    return qAlpha(image.pixel(static_cast<int>(unit.x() * image.width()), static_cast<int>(unit.y() * image.height()))) > 200;
}

TEST(Symbols, EveryGlyphDrawsInsideItsBox)
{
    ensureDarkWidgetApplication();
    ASSERT_EQ(Symbols::names().size(), 145u);
    for (const std::string_view name : Symbols::names()) {
        SCOPED_TRACE(std::string(name));
        const std::optional<QPainterPath> path = Symbols::path(name);
        ASSERT_TRUE(path);
        EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(path->boundingRect()));
        const QImage image = drawn(name);
        ASSERT_EQ(image.size(), QSize(100, 100));
        int ink = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
        // Out of 10,000 pixels, more than 8% and less than 90% must be covered.
        EXPECT_GT(ink, 800) << "a glyph, not a speck";
        EXPECT_LT(ink, 9000) << "a glyph, not a filled box";
    }
}

TEST(Symbols, Screenshot)
{
    ensureDarkWidgetApplication();
    const std::vector<std::string_view> names = Symbols::names();
    // Each glyph takes 80 pixels, 64 for itself and 16 of gap, with 16 more before the first: 145
    // names make a strip 11,616 wide.
    QImage strip(static_cast<int>(names.size()) * 80 + 16, 96, QImage::Format_ARGB32_Premultiplied);
    strip.fill(QColor(20, 20, 30));
    QPainter painter(&strip);
    for (std::size_t i = 0; i < names.size(); ++i)
        painter.drawPixmap(16 + static_cast<int>(i) * 80, 16, Symbols::pixmap(names[i], 64, QColor(235, 235, 242)));
    painter.end();
    const std::filesystem::path folder = std::filesystem::path(VELNOR_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(strip.save(QString::fromStdString((folder / "symbols.png").string()), "PNG"));
}

TEST(Symbols, FilledCirclesLeaveTheirMarkClear)
{
    ensureDarkWidgetApplication();
    struct Case {
        const char* name;
        QPointF onMark;     // cut out of the disc
        QPointF beside;     // disc
    };
    const Case cases[] = {
        {"arrow.down.circle.fill", {0.5, 0.45}, {0.3, 0.4}},
        {"checkmark.circle.fill", {0.44, 0.66}, {0.5, 0.25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = drawn(c.name);
        EXPECT_FALSE(inked(image, c.onMark));
        EXPECT_TRUE(inked(image, c.beside));
        EXPECT_FALSE(inked(image, {0.02, 0.02})) << "round, not square";
    }
}

TEST(Symbols, PixmapsFollowTheDevicePixelRatioAndTheColor)
{
    ensureDarkWidgetApplication();
    const QPixmap sharp = Symbols::pixmap("waveform", 22, QColor(255, 0, 0), 2.0);
    // The size asked for is in logical units: 22 at a ratio of 2 gives 44 device pixels.
    EXPECT_EQ(sharp.size(), QSize(44, 44));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    const QImage image = Symbols::pixmap("checkmark.circle.fill", 50, QColor(0, 200, 0)).toImage();
    // In unit terms this is (0.5, 0.2), on the disc and above the check mark.
    const QRgb disc = image.pixel(25, 10);
    EXPECT_EQ(qRed(disc), 0);
    EXPECT_EQ(qGreen(disc), 200);
}

TEST(Symbols, UnknownNamesDrawNothing)
{
    ensureDarkWidgetApplication();
    EXPECT_EQ(Symbols::path("gearshape.fill"), std::nullopt);
    EXPECT_TRUE(Symbols::pixmap("gearshape.fill", 20, Qt::white).isNull());
}

} // namespace
