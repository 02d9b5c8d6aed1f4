/*
 * Checks the blend operations in two ways. Flat images are blended and one pixel is compared with
 * a colour worked out by hand, within a small tolerance for rounding. Seeded noise and random
 * pictures are compared byte for byte instead: with drawing on a separate copy, with the
 * source-over formula, or with the plain processor path. Pixel values are premultiplied
 * throughout, so a colour channel never exceeds its alpha.
 */
#include "Platform/Image/Blend.h"

#include "Platform/Image/PixelMath.h"
#include "TestSupport/KernelPaths.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <string>

namespace {

Image flat(QRgb premultiplied, QSize size = QSize(4, 4))
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    // This fill stores the raw pixel value without conversion, so the caller must pass a colour
    // already multiplied by its alpha.
    q.fill(premultiplied);
    return Image(q);
}

// Compares channel by channel, so a failure shows which one is off. A tolerance of 0 asks for the
// exact pixel.
void expectPixelNear(QRgb actual, QRgb expected, int tolerance = 1)
{
    EXPECT_NEAR(qAlpha(actual), qAlpha(expected), tolerance);
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance);
}

} // namespace

TEST(Blend, SourceOverFollowsPorterDuff)
{
    struct Case {
        const char* name;
        QRgb below, above;
        float opacity;
        QRgb expected;
    };
    // The result is above + below * (255 - alpha of above) / 255, after above is scaled by the
    // opacity. Half black over 200 leaves 200 * 127 / 255 = 99.6, so 100. White at opacity 0.5
    // becomes about 128 in all four channels, and black below adds only alpha, back up to 255.
    const Case cases[] = {
        {"opaque replaces", qRgba(10, 20, 30, 255), qRgba(200, 100, 50, 255), 1, qRgba(200, 100, 50, 255)},
        {"transparent keeps", qRgba(10, 20, 30, 255), qRgba(0, 0, 0, 0), 1, qRgba(10, 20, 30, 255)},
        {"half black darkens", qRgba(200, 200, 200, 255), qRgba(0, 0, 0, 128), 1, qRgba(100, 100, 100, 255)},
        {"opacity halves", qRgba(0, 0, 0, 255), qRgba(255, 255, 255, 255), 0.5f, qRgba(128, 128, 128, 255)},
        {"over transparent", qRgba(0, 0, 0, 0), qRgba(60, 30, 0, 128), 1, qRgba(60, 30, 0, 128)},
        {"opacity zero", qRgba(1, 2, 3, 255), qRgba(255, 255, 255, 255), 0, qRgba(1, 2, 3, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image canvas = flat(c.below);
        Blend::sourceOver(canvas, flat(c.above), {}, c.opacity);
        expectPixelNear(canvas.pixel(2, 2), c.expected);
    }
}

TEST(Blend, SourceOverPlacesTheUpperImageAndClipsIt)
{
    Image canvas = flat(qRgba(0, 0, 0, 255), QSize(10, 10));
    const Image canvasCopy = canvas;
    // The upper image would cover columns 8 to 11 and rows -2 to 1, so only columns 8 and 9 of
    // rows 0 and 1 are drawn. The pixels checked below lie inside that corner, just under it and
    // just left of it.
    Blend::sourceOver(canvas, flat(qRgba(255, 0, 0, 255), QSize(4, 4)), QPoint(8, -2));
    EXPECT_EQ(canvas.pixel(9, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(9, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(9, 2), qRgba(0, 0, 0, 255));
    EXPECT_EQ(canvas.pixel(7, 0), qRgba(0, 0, 0, 255));
    EXPECT_EQ(canvasCopy.pixel(9, 0), qRgba(0, 0, 0, 255)) << "a shared copy must not change";
}

TEST(Blend, MaskKeepsWhiteClearsBlackAndOutside)
{
    Image image = flat(qRgba(200, 100, 50, 255), QSize(6, 1));
    QImage mask(3, 1, QImage::Format_ARGB32_Premultiplied);
    mask.setPixel(0, 0, qRgba(255, 255, 255, 255));
    mask.setPixel(1, 0, qRgba(128, 128, 128, 255));
    mask.setPixel(2, 0, qRgba(0, 0, 0, 255));
    // The mask covers columns 1 to 3 only; columns 0, 4 and 5 have no mask pixel and are cleared
    // as if it were black. Grey 128 scales alpha along with colour: 200 * 128 / 255 is about 100,
    // and alpha 255 becomes 128.
    Blend::applyMask(image, Image(mask), QPoint(1, 0));
    expectPixelNear(image.pixel(0, 0), 0);
    expectPixelNear(image.pixel(1, 0), qRgba(200, 100, 50, 255));
    expectPixelNear(image.pixel(2, 0), qRgba(100, 50, 25, 128));
    expectPixelNear(image.pixel(3, 0), 0);
    expectPixelNear(image.pixel(5, 0), 0);
}

TEST(Blend, BlendWithMaskMixesByLuminance)
{
    const Image input = flat(qRgba(255, 0, 0, 255));
    const Image background = flat(qRgba(0, 0, 255, 255));
    struct Case { const char* name; QRgb mask; QRgb expected; };
    // Grey 51 is 51 / 255 = 0.2, so the result takes a fifth of the red input (51) and four fifths
    // of the blue background (204).
    const Case cases[] = {
        {"white keeps input", qRgba(255, 255, 255, 255), qRgba(255, 0, 0, 255)},
        {"black gives background", qRgba(0, 0, 0, 255), qRgba(0, 0, 255, 255)},
        {"grey mixes", qRgba(51, 51, 51, 255), qRgba(51, 0, 204, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPixelNear(Blend::blendWithMask(input, background, flat(c.mask)).pixel(1, 1), c.expected);
    }
    // A background of another size, 2 x 2 against 4 x 4, gives the input back unmixed, although
    // the mask is 0 everywhere.
    EXPECT_EQ(Blend::blendWithMask(input, flat(0, QSize(2, 2)), flat(0)).pixel(0, 0), input.pixel(0, 0));
}

// Golden values of the blend formulas on opaque pixels (straight = premultiplied).
TEST(Blend, SeparableModesAndSumsMatchTheirFormulas)
{
    struct Case {
        const char* name;
        void (*blend)(Image&, const Image&);
        QRgb base, top, expected;
    };
    // Worked in bytes, overlay of 128 on 64 is 2 * 64 * 128 / 255 = 64, and of 0 on 192 is 255 - 2
    // * 63 * 255 / 255 = 129. Screen of 128 on 128 is 256 - 128 * 128 / 255 = 192. The additive
    // green, 200 + 100, stops at 255 rather than wrapping.
    const Case cases[] = {
        {"additive sums", Blend::additive, qRgba(100, 200, 0, 255), qRgba(100, 100, 0, 255), qRgba(200, 255, 0, 255)},
        // overlay: 2 cs cb below half, 1 - 2 (1 - cs)(1 - cb) above
        {"overlay dark base", Blend::overlay, qRgba(64, 64, 64, 255), qRgba(128, 255, 0, 255), qRgba(64, 128, 0, 255)},
        {"overlay light base", Blend::overlay, qRgba(192, 192, 192, 255), qRgba(128, 0, 255, 255), qRgba(192, 129, 255, 255)},
        {"overlay grey noise keeps", Blend::overlay, qRgba(30, 100, 220, 255), qRgba(128, 128, 128, 255), qRgba(30, 100, 220, 255)},
        // screen: cb + cs - cb cs
        {"screen", Blend::screen, qRgba(128, 0, 255, 255), qRgba(128, 77, 0, 255), qRgba(192, 77, 255, 255)},
        {"screen black keeps", Blend::screen, qRgba(10, 20, 30, 255), qRgba(0, 0, 0, 255), qRgba(10, 20, 30, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image canvas = flat(c.base);
        c.blend(canvas, flat(c.top));
        expectPixelNear(canvas.pixel(0, 0), c.expected, 2);
    }
}

TEST(Blend, DissolveMovesLinearlyBetweenImages)
{
    const Image from = flat(qRgba(0, 0, 0, 255));
    const Image to = flat(qRgba(200, 100, 255, 255));
    expectPixelNear(Blend::dissolve(from, to, 0).pixel(0, 0), qRgba(0, 0, 0, 255));
    // A quarter of the way from 0 to 200, 100 and 255 is 50, 25 and 63.75, which rounds to 64.
    expectPixelNear(Blend::dissolve(from, to, 0.25f).pixel(0, 0), qRgba(50, 25, 64, 255));
    expectPixelNear(Blend::dissolve(from, to, 1).pixel(0, 0), qRgba(200, 100, 255, 255));
    // An amount above 1 counts as 1 and does not run past the second image.
    expectPixelNear(Blend::dissolve(from, to, 3).pixel(0, 0), qRgba(200, 100, 255, 255));
}

TEST(Blend, MergeChannelsTakesEachColorFromItsLayerAndAddsAlphas)
{
    // Red comes from the first layer, green from the second and blue from the third. The alphas
    // add up to 200 + 100 + 90 = 390 and are held at 255.
    const Image merged = Blend::mergeChannels(flat(qRgba(200, 10, 20, 200)), flat(qRgba(30, 150, 40, 100)),
                                              flat(qRgba(5, 6, 90, 90)));
    expectPixelNear(merged.pixel(1, 1), qRgba(200, 150, 90, 255), 0);
    // Here the sum stays below the limit: 20 + 30 + 0 = 50. Since a colour is at most its own
    // layer's alpha, it also stays within the sum, and the merged pixel is validly premultiplied.
    const Image faint = Blend::mergeChannels(flat(qRgba(20, 0, 0, 20)), flat(qRgba(0, 30, 0, 30)), flat(0));
    expectPixelNear(faint.pixel(1, 1), qRgba(20, 30, 0, 50), 0);
}

namespace {

// Premultiplied pixels of every opacity, the same for a seed.
Image noise(QSize size, unsigned seed)
{
    QImage q(size, QImage::Format_ARGB32_Premultiplied);
    unsigned state = seed;
    // A linear congruential generator that relies on unsigned wraparound. The low 8 bits are
    // dropped because in such a generator they repeat after short periods.
    const auto next = [&state](unsigned below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const unsigned a = next(256);
            // next(a + 1) gives 0 to a, which keeps the colours within alpha; alpha 0 forces a
            // wholly clear pixel.
            q.setPixel(x, y, qRgba(int(next(a + 1)), int(next(a + 1)), int(next(a + 1)), int(a)));
        }
    }
    return Image(q);
}

} // namespace

// A canvas whose pixels another image holds too (a kept background), or a view into a larger
// picture, gets its own pixels when drawn on: the bytes are those of drawing on a copy of
// its own, whether the top covers it whole or in part, and the other holder keeps its own.
TEST(Blend, DrawingOnASharedCanvasGivesTheBytesOfItsOwnCopyAndLeavesTheOtherHolder)
{
    struct Case {
        const char* name;
        QSize top;
        QPoint at;
        // When set, the canvas is a window at (30, 20) into a larger picture; otherwise it is a
        // plain copy of an image of its own size.
        bool view;
        std::function<void(Image&, const Image&, QPoint)> draw;
    };
    const auto over = [](float opacity) {
        // The opacity is captured by value because this inner function outlives the call to over
        // that made it.
        return [opacity](Image& canvas, const Image& top, QPoint at) { Blend::sourceOver(canvas, top, at, opacity); };
    };
    // The 402 x 303 layer at (-1, -2) hangs over the 400 x 300 canvas on all four sides, so it
    // covers it whole after clipping. The 120 x 80 one at (300, 250) runs off the right and bottom
    // edges.
    const Case cases[] = {
        {"a layer covering it whole", QSize(402, 303), QPoint(-1, -2), false, over(1)},
        {"a layer of its size at half opacity", QSize(400, 300), QPoint(0, 0), false, over(0.5f)},
        {"a layer covering part of it", QSize(120, 80), QPoint(300, 250), false, over(1)},
        {"a view covered whole", QSize(400, 300), QPoint(0, 0), true, over(1)},
        {"a view covered in part", QSize(50, 40), QPoint(-10, 5), true, over(1)},
        {"an overlay", QSize(400, 300), QPoint(0, 0), false, [](Image& c, const Image& t, QPoint) { Blend::overlay(c, t); }},
    };
    const QSize size(400, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image picture = noise(c.view ? QSize(450, 340) : size, 1);
        // The snapshot must not share pixels with picture: if drawing wrote through to them, both
        // sides of the last comparison would change together and still agree.
        const Image before = picture.cropped(picture.rect());
        Image canvas = c.view ? picture.view(QRect(QPoint(30, 20), size)) : picture;
        // Taken before the first draw, so that both canvases start from the same pixels.
        Image own = canvas.cropped(canvas.rect());
        const Image top = noise(c.top, 2);
        c.draw(canvas, top, c.at);
        c.draw(own, top, c.at);
        EXPECT_EQ(canvas.qimage(), own.qimage());
        EXPECT_EQ(picture.qimage(), before.qimage()) << "the other holder changed";
    }
}

// Source-over of a row stores blocks of opaque upper pixels without reading the lower row;
// every pixel still gets the formula's bytes, whatever the run of opaque, translucent and
// clear pixels it lies in and wherever a block of sixteen begins.
TEST(Blend, SourceOverRowGivesEachPixelTheFormulasBytesOverAnyRunsOfOpaquePixels)
{
    struct Case {
        const char* name;
        int count;
        std::function<bool(int x)> opaque;  // else one of every opacity
    };
    // Blocks are sixteen pixels: 71 is four blocks and a tail of 7, and pixel 31 ends the second
    // block. The runs across block edges are 23 pixels long, so the one from 39 to 61 starts and
    // ends inside a block.
    const Case cases[] = {
        {"all opaque, whole blocks", 64, [](int) { return true; }},
        {"all opaque, a short tail", 71, [](int) { return true; }},
        {"shorter than a block", 15, [](int) { return true; }},
        {"one pixel", 1, [](int) { return true; }},
        {"none opaque", 50, [](int) { return false; }},
        {"a translucent first pixel", 48, [](int x) { return x != 0; }},
        {"a translucent last pixel of a block", 48, [](int x) { return x != 31; }},
        {"a translucent last pixel", 49, [](int x) { return x != 48; }},
        {"opaque blocks between translucent ones", 130, [](int x) { return x / 16 % 2 == 1; }},
        {"opaque runs across block edges", 200, [](int x) { return (x + 7) / 23 % 2 == 0; }},
        {"a translucent rim", 333, [](int x) { return x >= 20 && x < 310; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image lower = noise(QSize(c.count, 1), 3);
        Image upper = noise(QSize(c.count, 1), 4);
        for (int x = 0; x < c.count; ++x) {
            if (c.opaque(x)) {
                // Raising alpha to 255 leaves the colours as they are, and the pixel stays validly
                // premultiplied.
                upper.row(0)[x] |= 0xff000000u;
            }
        }
        // The blend overwrites its lower row, so it works on a copy; the check below still needs
        // the original pixels.
        std::vector<std::uint32_t> row(lower.row(0), lower.row(0) + c.count);
        Blend::sourceOverRow(row.data(), upper.row(0), c.count);
        for (int x = 0; x < c.count; ++x) {
            const std::uint32_t s = upper.row(0)[x];
            const std::uint32_t d = lower.row(0)[x];
            // For an opaque upper pixel the factor is 255 - 255 = 0 and the result is s itself,
            // whatever d was. Adding whole 32-bit pixels cannot carry between channels, because a
            // channel of s is at most its alpha and the scaled d at most 255 minus that alpha.
            ASSERT_EQ(row[static_cast<std::size_t>(x)], s + PixelMath::scalePixel(d, 255 - (s >> 24))) << "pixel " << x;
        }
    }
}

// Each path of the blends' row kernels (plain, AVX2, AVX-512) gives the plain path's bytes:
// source-over at full and part opacity, masks of colour and of grey (runs of 0 and 255
// among other levels), the opacity check, dissolves and a dissolve under a layer, on
// pictures with opaque runs and other alphas whose widths leave tails past every lane.
TEST(Blend, EveryProcessorPathGivesThePlainBytes)
{
    using KernelPaths::bytesOf;
    using ProcessorFeatures::Path;
    const auto paths = {Path::avx2, Path::avx512};
    KernelPaths::reportPaths(paths);
    for (const QSize size : {QSize(1, 3), QSize(37, 11), QSize(203, 29)}) {
        const auto seed = static_cast<std::uint32_t>(size.width());
        const Image lower(KernelPaths::randomPixels(size, seed, false));
        const Image upper(KernelPaths::randomPixels(size, seed + 1, false));
        const Image opaque(KernelPaths::randomPixels(size, seed + 2, true));
        QImage grey = KernelPaths::randomPixels(size, seed + 3, true).convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < grey.height(); ++y) {
            // In the pictures 1 and 37 wide the whole grey mask becomes such runs; in the one 203
            // wide, columns 70 and up keep their random levels.
            for (int x = 0; x < std::min(grey.width(), 70); ++x) {
                grey.scanLine(y)[x] = y % 2 == 0 ? 0 : 255; // runs the mask copies
            }
        }
        const struct {
            std::string name;
            std::function<std::vector<std::uint8_t>()> run;
        } cases[] = {
            {"source over",
             [&] {
                 // A run starts from a fresh copy, since its bytes are compared between paths and
                 // must not carry over an earlier run's drawing.
                 Image canvas = lower;
                 Blend::sourceOver(canvas, upper);
                 // The offsets make the blended rows start and end at other columns than the
                 // canvas does. In the picture one pixel wide, this layer and the next fall wholly
                 // outside and draw nothing.
                 Blend::sourceOver(canvas, opaque, QPoint(3, 1));
                 Blend::sourceOver(canvas, upper, QPoint(-2, 0), 0.6f);
                 return bytesOf(canvas.qimage());
             }},
            {"masks",
             [&] {
                 // The opaque picture serves as a colour mask here, and the grey one follows;
                 // joining both results lets one comparison cover them.
                 std::vector<std::uint8_t> bytes = bytesOf(Blend::blendWithMask(lower, upper, opaque).qimage());
                 const std::vector<std::uint8_t> grey2 = bytesOf(Blend::blendWithGreyMask(lower, upper, grey).qimage());
                 bytes.insert(bytes.end(), grey2.begin(), grey2.end());
                 return bytes;
             }},
            {"opaque or not",
             [&] {
                 return std::vector<std::uint8_t> {Blend::isOpaque(lower), Blend::isOpaque(opaque)};
             }},
            {"dissolves",
             [&] {
                 std::vector<std::uint8_t> bytes = bytesOf(Blend::dissolve(lower, upper, 0.37f).qimage());
                 // The rectangle leaves out the first row and column, so it is one pixel narrower
                 // than the picture, which is just what the row function fills. For the picture
                 // one pixel wide it is empty and a row would copy nothing.
                 const Image under =
                     Blend::dissolvedUnder(lower, 0xff102030u, 0.45f, QRect(QPoint(1, 1), size - QSize(1, 1)),
                                           [&](int y, std::uint32_t* row) {
                                               // Every third row is opaque and the others have
                                               // mixed alphas, so the dissolve meets both kinds in
                                               // one picture.
                                               const std::uint32_t* from = y % 3 == 0 ? opaque.row(y) : upper.row(y);
                                               std::copy_n(from, size.width() - 1, row);
                                           });
                 const std::vector<std::uint8_t> more = bytesOf(under.qimage());
                 bytes.insert(bytes.end(), more.begin(), more.end());
                 return bytes;
             }},
        };
        for (const auto& c : cases) {
            KernelPaths::expectSameAsPlain(paths, c.name + ", " + std::to_string(size.width()) + " wide", c.run);
        }
    }
}
