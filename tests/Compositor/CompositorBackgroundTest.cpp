/*
 * Probes the pixels Compositor::renderBackground returns for solid colours, wallpapers and custom
 * pictures on a 320 x 180 canvas. Picture tests write their files into a temporary resources
 * folder and hand its path to the compositor. The compositor keeps the last background it made, so
 * the order of calls decides what the caching tests see.
 */
#include "Compositor/Compositor.h"

#include "Compositor/Probes.h"
#include "Document/FileBookmark.h"
#include "TestSupport/TempDir.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

const QSizeF kBackgroundCanvas(320, 180);
// 0.08 * 255 = 20.4 gives 20 and 0.1 * 255 = 25.5 gives 26.
const QRgb kMissingPicture = qRgb(20, 20, 26);  // 0.08, 0.08, 0.1

// A portrait picture: a red band at the top, blue at the bottom, green between.
void writePortrait(const std::filesystem::path& path)
{
    QImage q(90, 160, QImage::Format_RGB32);
    for (int y = 0; y < 160; ++y) {
        const QRgb color = y < 40 ? qRgb(255, 0, 0) : y >= 120 ? qRgb(0, 0, 255) : qRgb(0, 255, 0);
        for (int x = 0; x < 90; ++x) {
            q.setPixel(x, y, color);
        }
    }
    ASSERT_TRUE(q.save(QString::fromStdString(path.string()), "PNG"));
}

} // namespace

TEST(CompositorBackground, SolidKeepsItsAlphaAndIsCachedPerStyle)
{
    Compositor compositor(kBackgroundCanvas);
    const BackgroundStyle half{BackgroundStyle::Solid{RGBAColor{1, 0, 0, 0.5}}};
    const Image first = compositor.renderBackground(half);
    // Premultiplied: full red at alpha 0.5 becomes 0.5 * 255 = 127.5, rounded to 128, in both red
    // and alpha.
    expectColorNear(first.pixel(10, 10), qRgba(128, 0, 0, 128), 1);
    EXPECT_EQ(compositor.renderBackground(half).qimage().constBits(), first.qimage().constBits()) << "cached";
    const BackgroundStyle other{BackgroundStyle::Solid{RGBAColor{0, 0, 1, 1}}};
    expectColorNear(compositor.renderBackground(other).pixel(10, 10), qRgb(0, 0, 255), 0);
    // The other style replaced this one, so it is rendered into a new buffer. The old buffer is
    // still held by first, so its address cannot be reused and make the two look equal.
    EXPECT_NE(compositor.renderBackground(half).qimage().constBits(), first.qimage().constBits()) << "one entry only";
}

TEST(CompositorBackground, PicturesCoverTheCanvasAndMissingOnesFallBack)
{
    TempDir resources;
    std::filesystem::create_directories(resources / "Wallpapers");
    writePortrait(resources / "Wallpapers" / "tall.png");
    // Lies beside the Wallpapers folder, so "../mine.png" below names a picture that does exist
    // and is refused for its place alone.
    const auto custom = resources / "mine.png";
    writePortrait(custom);
    Compositor compositor(kBackgroundCanvas, resources.path());

    struct Case { const char* name; BackgroundStyle style; bool found; };
    const Case cases[] = {
        {"wallpaper", BackgroundStyle{BackgroundStyle::Wallpaper{"tall.png"}}, true},
        {"custom picture", BackgroundStyle{BackgroundStyle::CustomImage{FileBookmark::make(custom).value()}}, true},
        {"unknown wallpaper", BackgroundStyle{BackgroundStyle::Wallpaper{"nothing.png"}}, false},
        {"wallpaper name outside the folder", BackgroundStyle{BackgroundStyle::Wallpaper{"../mine.png"}}, false},
        {"foreign bookmark", BackgroundStyle{BackgroundStyle::CustomImage{Bytes{'x', 'y'}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = compositor.renderBackground(c.style);
        ASSERT_EQ(image.size(), QSize(320, 180));
        if (!c.found) {
            for (const QPoint p : {QPoint(0, 0), QPoint(160, 90), QPoint(319, 179)}) {
                expectColorNear(image.pixel(p.x(), p.y()), kMissingPicture, 1);
            }
            continue;
        }
        // Enlarged to the canvas width (scale 320 / 90), centred: the middle green band
        // fills the canvas height and the red and blue bands are cropped equally.
        for (const QPoint p : {QPoint(0, 0), QPoint(319, 0), QPoint(160, 90), QPoint(0, 179), QPoint(319, 179)}) {
            // The rows shown are 80 plus or minus 90 / (320 / 90) = 25.3, about 55 to 105, well
            // inside the green rows 40 to 119.
            expectColorNear(image.pixel(p.x(), p.y()), qRgb(0, 255, 0), 2);
        }
    }
}

TEST(CompositorBackground, MissingPictureStaysCachedUntilTheStyleChanges)
{
    TempDir resources;
    std::filesystem::create_directories(resources / "Wallpapers");
    Compositor compositor(kBackgroundCanvas, resources.path());
    const BackgroundStyle later{BackgroundStyle::Wallpaper{"later.png"}};
    expectColorNear(compositor.renderBackground(later).pixel(5, 5), kMissingPicture, 1);
    writePortrait(resources / "Wallpapers" / "later.png");
    // The file exists now, but the style is unchanged, so the earlier miss is returned.
    expectColorNear(compositor.renderBackground(later).pixel(5, 5), kMissingPicture, 1);
    // With nothing cached the same file is found, which proves that the miss above came from the
    // cache and not from a bad picture.
    Compositor fresh(kBackgroundCanvas, resources.path());
    expectColorNear(fresh.renderBackground(later).pixel(160, 90), qRgb(0, 255, 0), 2);
}
