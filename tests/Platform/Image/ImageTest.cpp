/*
 * Checks Image's limits, format, sharing and memory reuse, together with the flips, warps and
 * kernels that work on it. Copies and views share pixels until one of them is written, so several
 * tests write through one handle and then look at another. The buffer tests compare addresses,
 * which makes them depend on exactly when a bitmap is released; inner braces set that moment. The
 * thread count is a setting that outlasts a single call, and 0 stands for all cores.
 */
#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ColorFilters.h"
#include "Platform/Image/FrameRows.h"
#include "Platform/Image/Image.h"
#include "Platform/Image/ImageSpace.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/Transform.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QPainter>

#include <functional>
#include <utility>

TEST(Image, RefusesEmptyAndOversizedBitmapsWithoutThrowing)
{
    EXPECT_TRUE(Image::transparent(QSize(0, 10)).isNull());
    EXPECT_TRUE(Image::transparent(QSize(-5, 10)).isNull());
    // At four bytes a pixel this would be 40 GB; the answer is a null image, not an exception.
    EXPECT_TRUE(Image::transparent(QSize(100000, 100000)).isNull());
    EXPECT_TRUE(Image().resized(QSize(10, 10)).isNull());
    EXPECT_TRUE(Image::filled(QSize(8, 8), {}).resized(QSize(200000, 200000)).isNull());
    EXPECT_FALSE(Image::transparent(QSize(1920, 1080)).isNull());
}

TEST(Image, ConvertsOtherFormatsToPremultipliedArgb)
{
    QImage straight(4, 4, QImage::Format_ARGB32);
    // Premultiplying scales each channel by 128 / 255: 200 becomes 100.4, 100 becomes 50.2 and 50
    // becomes 25.1, so a difference of 1 allows for rounding either way.
    straight.fill(QColor(200, 100, 50, 128));
    const Image image(straight);
    ASSERT_EQ(image.qimage().format(), QImage::Format_ARGB32_Premultiplied);
    const QRgb p = image.pixel(1, 1);
    EXPECT_EQ(qAlpha(p), 128);
    EXPECT_NEAR(qRed(p), 100, 1);
    EXPECT_NEAR(qGreen(p), 50, 1);
    EXPECT_NEAR(qBlue(p), 25, 1);
}

TEST(Image, CropKeepsTheRegionAndLimitsItToTheImage)
{
    QImage q(10, 10, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Each pixel spells out its own position, red as 20x and green as 20y, so a crop's
            // origin can be read from its colour.
            q.setPixel(x, y, qRgb(x * 20, y * 20, 0));
        }
    }
    const Image image(q);
    // Ten columns from 6 would end at 16, but the picture ends at 10, so 4 remain. The new (0, 0)
    // is the old (6, 2): red 120, green 40.
    const Image part = image.cropped(QRect(6, 2, 10, 3));
    ASSERT_EQ(part.size(), QSize(4, 3));
    EXPECT_EQ(qRed(part.pixel(0, 0)), 120);
    EXPECT_EQ(qGreen(part.pixel(0, 0)), 40);
    EXPECT_TRUE(image.cropped(QRect(20, 20, 5, 5)).isNull());
}

TEST(Image, ResizeKeepsFlatColorsAndInterpolatesEdges)
{
    const Image flat = Image::filled(QSize(64, 36), PremultipliedColor::fromStraight(0.2, 0.4, 0.8, 1));
    for (const QSize size : {QSize(1920, 1080), QSize(13, 7)}) {
        const Image scaled = flat.resized(size);
        ASSERT_EQ(scaled.size(), size);
        // Mixing equal pixels must give back the same pixel exactly; weights that did not add up
        // to the whole would darken or lighten it.
        EXPECT_EQ(scaled.pixel(size.width() / 2, size.height() / 2), flat.pixel(0, 0));
    }
}

TEST(ImageSpace, FlipsRectanglesAndPointsAndIsItsOwnInverse)
{
    const QRectF layout(192, 108, 1536, 864);
    EXPECT_EQ(ImageSpace::flip(layout, 1080), QRectF(192, 108, 1536, 864));
    const QRectF bar(100, 50, 1200, 28);
    // A rectangle's new top comes from its old bottom: 1080 - 50 - 28 = 1002. A point has no
    // height, so 30 simply becomes 1050.
    EXPECT_EQ(ImageSpace::flip(bar, 1080), QRectF(100, 1002, 1200, 28));
    EXPECT_EQ(ImageSpace::flip(ImageSpace::flip(bar, 1080), 1080), bar);
    EXPECT_EQ(ImageSpace::flip(QPointF(10, 30), 1080), QPointF(10, 1050));
}

TEST(ImageThreads, OneThreadAndAllCoresGiveTheSameResult)
{
    QImage q(301, 157, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < q.height(); ++y) {
        for (int x = 0; x < q.width(); ++x) {
            q.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
        }
    }
    const Image source(q);
    // The count is set before each blur because it decides how the rows are shared out. A blur
    // mixes in rows from beyond its own band, so a mistake at a seam between bands would show as a
    // difference between the two pictures.
    ImageThreads::setThreadCount(1);
    const Image single = Blur::gaussian(source, 3, Blur::Edges::clamp);
    ImageThreads::setThreadCount(0);
    const Image parallel = Blur::gaussian(source, 3, Blur::Edges::clamp);
    EXPECT_EQ(single.qimage(), parallel.qimage());
}

TEST(ImageSpace, FlippedTransformActsLikeTheOriginalSeenUpsideDown)
{
    // Turning counter-clockwise in image space is clockwise on screen.
    QTransform turn;
    turn.rotate(90);
    const QTransform onScreen = ImageSpace::flip(turn, 100);
    const QPointF topLeftPoint(60, 20);
    // The long way round, for comparison: (60, 20) flips to (60, 80), turns to (-80, 60) and flips
    // back to (-80, 40). The flipped transform must get there in one step.
    const QPointF expected = ImageSpace::flip(turn.map(ImageSpace::flip(topLeftPoint, 100)), 100);
    EXPECT_NEAR(onScreen.map(topLeftPoint).x(), expected.x(), 1e-9);
    EXPECT_NEAR(onScreen.map(topLeftPoint).y(), expected.y(), 1e-9);
}

TEST(Image, ViewSharesPixelsUntilWrittenAndOutlivesNoCopy)
{
    QImage q(8, 8, QImage::Format_ARGB32_Premultiplied);
    q.fill(qRgb(10, 20, 30));
    q.setPixel(5, 6, qRgb(200, 0, 0));
    const Image image(q);
    Image view = image.view(QRect(4, 4, 10, 10));
    ASSERT_EQ(view.size(), QSize(4, 4));
    EXPECT_EQ(view.pixel(1, 2), qRgb(200, 0, 0));
    // The view starts at row 4, column 4, which is 4 x 4 = 16 bytes into that row.
    EXPECT_EQ(view.qimage().constBits(), image.qimage().constScanLine(4) + 16) << "no copy";
    // Pixel (0, 0) of the view is (4, 4) of the image. Asking for a writable row has to separate
    // the two first, or the write would show through.
    view.row(0)[0] = qRgb(1, 2, 3);
    EXPECT_EQ(image.pixel(4, 4), qRgb(10, 20, 30)) << "writing copies the view first";
    EXPECT_TRUE(image.view(QRect(20, 20, 2, 2)).isNull());
}

TEST(Transform, WarpedAffineMovesPixelsLikeThePainterDoes)
{
    QImage q(40, 20, QImage::Format_ARGB32_Premultiplied);
    q.fill(qRgb(0, 0, 0));
    for (int y = 5; y < 10; ++y) {
        for (int x = 10; x < 20; ++x) {
            q.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    const Image image(q);
    // Doubled about the origin, then moved by (-10, 0).
    const QTransform transform(2, 0, 0, 2, -10, 0);
    // The map is x' = 2x - 10, y' = 2y, so the white box lands on x 10 to 30, y 10 to 20, and the
    // whole picture on x -10 to 70, y 0 to 40. The probes keep clear of the box's edges, where two
    // ways of filtering may differ; (90, 50) lies outside the picture.
    const Image warped = Transform::warpedAffine(image, transform, QSize(100, 60));
    Image painted = Image::transparent(QSize(100, 60));
    Transform::drawTransformed(painted, image, transform);
    for (const QPoint p : {QPoint(15, 15), QPoint(25, 12), QPoint(5, 5), QPoint(45, 30)}) {
        SCOPED_TRACE(p.x());
        EXPECT_NEAR(qRed(warped.pixel(p.x(), p.y())), qRed(painted.pixel(p.x(), p.y())), 3);
        EXPECT_NEAR(qAlpha(warped.pixel(p.x(), p.y())), qAlpha(painted.pixel(p.x(), p.y())), 3);
    }
    EXPECT_EQ(qRed(warped.pixel(25, 12)), 255);
    EXPECT_EQ(qAlpha(warped.pixel(90, 50)), 0) << "outside the picture is transparent";
}

TEST(Image, FrameSizedBitmapsReuseReleasedMemory)
{
    const uchar* first = nullptr;
    {
        const Image frame = Image::uninitialized(QSize(1920, 1080));
        // Only the address outlives the frame. It is compared later and not read through, as the
        // memory is given up at the closing brace.
        first = frame.qimage().constBits();
    }
    const Image next = Image::filled(QSize(1920, 1080), PremultipliedColor{0, 0, 1, 1});
    EXPECT_EQ(next.qimage().constBits(), first);
    EXPECT_EQ(next.pixel(1919, 1079), qRgb(0, 0, 255));
}

TEST(Image, BitmapsOfNearlyTheSameSizeReuseReleasedMemory)
{
    // A layer's box that grows or shrinks by a pixel or two from frame to frame keeps its
    // memory; a size that would not fit, or would leave much of it unused, does not.
    struct SizeCase {
        const char* name;
        QSize first;
        QSize then;
        bool reused;
    };
    // Growing 1010 x 610 to 1012 x 612 takes 619344 pixels where 616100 were asked for, so keeping
    // the address needs a buffer with some room to spare. At the other end, 1040 x 427 would leave
    // a third of the 1040 x 640 buffer unused.
    const SizeCase cases[] = {
        {"the same size", QSize(1000, 600), QSize(1000, 600), true},
        {"grown by a pixel each way", QSize(1010, 610), QSize(1012, 612), true},
        {"shrunk by two pixels each way", QSize(1020, 620), QSize(1016, 616), true},
        {"half again as large", QSize(1030, 630), QSize(1545, 630), false},
        {"a third smaller", QSize(1040, 640), QSize(1040, 427), false},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uchar* first = nullptr;
        {
            const Image released = Image::uninitialized(c.first);
            ASSERT_FALSE(released.isNull());
            first = released.qimage().constBits();
        }
        const Image next = Image::filled(c.then, PremultipliedColor{0, 1, 0, 1});
        ASSERT_EQ(next.size(), c.then);
        EXPECT_EQ(next.qimage().constBits() == first, c.reused);
        EXPECT_EQ(next.pixel(0, 0), qRgb(0, 255, 0));
        EXPECT_EQ(next.pixel(c.then.width() - 1, c.then.height() - 1), qRgb(0, 255, 0));
    }
}

TEST(Image, ReleasedBitmapsOutOfUseGoBackToTheSystem)
{
    // A bitmap of a size asked for again within a few frames' bitmaps keeps its buffer; one
    // left idle while many bitmaps of other sizes come and go (a cache's one-off scratch)
    // is no longer held.
    const QSize rhythm(800, 400);
    const QSize oneOff(1920, 1080);
    // Each round releases its bitmap before the next one asks, so a long churn can live on one
    // buffer while others lie idle.
    const auto churn = [&](int bitmaps) {
        for (int n = 0; n < bitmaps; ++n) {
            const Image frame = Image::uninitialized(rhythm);
            ASSERT_FALSE(frame.isNull());
        }
    };
    const uchar* kept = nullptr;
    {
        const Image released = Image::uninitialized(oneOff);
        ASSERT_FALSE(released.isNull());
        kept = released.qimage().constBits();
    }
    churn(8);
    {
        const Image again = Image::uninitialized(oneOff);
        EXPECT_EQ(again.qimage().constBits(), kept);
    }
    const auto oneOffBytes = static_cast<std::size_t>(oneOff.width()) * oneOff.height() * 4;
    EXPECT_GE(idleBitmapBytes(), oneOffBytes);
    churn(1000);
    // Only the churned size's buffer is left idle.
    EXPECT_LT(idleBitmapBytes(), oneOffBytes);
    EXPECT_GE(idleBitmapBytes(), static_cast<std::size_t>(rhythm.width()) * rhythm.height() * 4);
}

TEST(Image, KernelsOnAViewLeaveTheViewedImageAlone)
{
    ImageThreads::setThreadCount(0);
    const Image source = Image::filled(QSize(640, 480), PremultipliedColor::fromStraight(0.5, 0.5, 0.5, 1));
    Image view = source.view(QRect(0, 0, 640, 480));
    // The kernel writes in place over a view that covers the whole source, so only the copy made
    // on writing keeps the source at 128 while the view rises to 176.
    ColorFilters::exposure(view, 1);
    EXPECT_EQ(qRed(source.pixel(10, 470)), 128);
    EXPECT_EQ(qRed(view.pixel(10, 470)), 176);
}

// A maker's word that every pixel is opaque goes with the pixels: copies, views, crops and
// detach keep it. Each way of writing drops it, and isOpaque then looks, finding the
// transparent pixel written; the image the writer copied keeps its word and its pixels.
TEST(Image, KnownOpacityGoesWithThePixelsUntilTheyAreWritten)
{
    QImage picture(16, 8, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(20, 90, 200));
    const Image known = Image::knownOpaque(picture);
    ASSERT_TRUE(known.isKnownOpaque());
    EXPECT_FALSE(Image(picture).isKnownOpaque()) << "only its maker says so";
    EXPECT_FALSE(Image::knownOpaque(QImage()).isKnownOpaque()) << "nothing to be opaque";

    const struct {
        const char* name;
        std::function<Image()> make;
    } kept[] = {
        {"copy", [&] { return known; }},
        {"moved", [&] { Image copy = known; return Image(std::move(copy)); }},
        {"assigned", [&] { Image image; image = known; return image; }},
        {"view", [&] { return known.view(QRect(2, 1, 5, 5)); }},
        {"crop", [&] { return known.cropped(QRect(2, 1, 5, 5)); }},
        {"detached", [&] { Image image = known; image.detach(); return image; }},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.make().isKnownOpaque());
    }

    const QPoint hole(3, 2);
    const struct {
        const char* name;
        std::function<void(Image&)> write;
    } writes[] = {
        {"row", [&](Image& image) { image.row(hole.y())[hole.x()] = 0; }},
        {"painter",
         [&](Image& image) {
             // A painter writes through the QImage without Image seeing it, so the word has to be
             // dropped once the writable QImage is handed out. The painter ends with the lambda,
             // before anything is checked.
             QPainter painter(&image.qimage());
             painter.setCompositionMode(QPainter::CompositionMode_Clear);
             painter.fillRect(QRect(hole, QSize(1, 1)), Qt::black);
         }},
        {"a pass in place",
         [&](Image& image) {
             // targetFor supplies row pointers in out and the image they belong to in result,
             // which is moved back once the rows are written.
             FrameRows::Target target = FrameRows::targetFor(image);
             target.out[hole.y()][hole.x()] = 0;
             image = std::move(target.result);
         }},
        {"a view of it", [&](Image& image) {
             // The image now shares known's pixels, so this write must also leave known whole,
             // which is checked after the loop.
             image = known.view(known.rect());
             image.row(hole.y())[hole.x()] = 0;
         }},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.name);
        Image image = known;
        image.detach();   // a pass writes in place only what nothing else holds
        ASSERT_TRUE(image.isKnownOpaque());
        c.write(image);
        EXPECT_FALSE(image.isKnownOpaque());
        EXPECT_EQ(qAlpha(image.pixel(hole.x(), hole.y())), 0);
        EXPECT_FALSE(Blend::isOpaque(image));
    }
    EXPECT_TRUE(known.isKnownOpaque());
    EXPECT_EQ(known.pixel(hole.x(), hole.y()), qRgb(20, 90, 200));
    EXPECT_TRUE(Blend::isOpaque(Image(picture))) << "looked at, an opaque image is still opaque";
    // A false claim is what makes the shortcut visible: had isOpaque looked at the pixels, it
    // would have met the hole and said no.
    QImage seeThrough = picture;
    seeThrough.setPixel(hole, 0);
    EXPECT_TRUE(Blend::isOpaque(Image::knownOpaque(seeThrough))) << "taken at its maker's word, not looked at";
}
