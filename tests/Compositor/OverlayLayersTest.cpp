#include "Compositor/AnnotationRenderer.h"
#include "Compositor/CameraBubble.h"
#include "Compositor/ImageOverlayRenderer.h"
#include "Document/FileBookmark.h"
#include "TestSupport/HeicFile.h"
#include "TestSupport/TempDir.h"

#include "Compositor/Probes.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>

namespace {

// A centred mark with fixed size and stroke, so the tests can work out where its edges fall on a
// canvas.
Annotation mark(Annotation::AnnotationKind kind, double start, double duration)
{
    Annotation annotation;
    annotation.kind = kind;
    // The second value is a duration, not an end time.
    annotation.timeRange = TimeRange{ProjectTime{start}, ProjectTime{duration}};
    annotation.position = NormalizedPoint{0.5, 0.5};
    annotation.color = RGBAColor{1, 0, 0, 0};  // alpha unused
    annotation.strokeWidth = 4;
    annotation.size = 0.05;
    return annotation;
}

} // namespace

TEST(AnnotationRenderer, Envelope)
{
    // The fades last 0.3 s at each end. A mark of 0.4 s has them overlap, and the way in wins
    // while it lasts: at 0.25 the value is 0.25 / 0.3, not the lower 0.15 / 0.3 of the way out.
    // From 0.3 on the way out counts, (0.4 - 0.3) / 0.3, so the value drops at that point.
    const struct {
        double local, duration, p;
    } cases[] = {{0.15, 2, 0.5}, {0.3, 2, 1}, {1.7, 2, 1}, {1.85, 2, 0.5}, {0.25, 0.4, 0.25 / 0.3}, {0.3, 0.4, 0.1 / 0.3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.local << " of " << c.duration);
        EXPECT_NEAR(AnnotationRenderer::envelope(c.local, c.duration), c.p, 1e-9);
    }
}

TEST(AnnotationRenderer, ShapesAndSingleFade)
{
    // The side is 2 × 0.05 × 1920 + 2 × 4 = 200 px, so the square spans x 860 to 1060 and y 440 to
    // 640. The underline, 0.8 of the side up from the bottom, is at 640 - 160 = 480.
    const QSizeF canvas(1920, 1080);
    // size 0.05, stroke 4: a 200 px square at the centre, circle radius 96 through the stroke.
    const struct {
        const char* name;
        Annotation::AnnotationKind kind;
        double local;
        QPointF probe;
        // The frame is black, so red directly gives the opacity drawn: 30 % is 77, and half a fade
        // is 128. A fade applied twice would give 64, far outside the tolerance of 6.
        int red;
    } cases[] = {
        {"circle stroke", Annotation::AnnotationKind::circle, 1, {960 + 96, 540}, 255},
        {"circle is hollow", Annotation::AnnotationKind::circle, 1, {960, 540}, 0},
        {"rectangle stroke", Annotation::AnnotationKind::rectangle, 1, {960, 540 - 96}, 255},
        {"highlight fills with 30 %", Annotation::AnnotationKind::highlight, 1, {960, 540}, 77},
        {"underline at 0.8 of the square from its bottom", Annotation::AnnotationKind::underline, 1, {960, 440 + 40}, 255},
        {"fade applied once: half at 0.15 s", Annotation::AnnotationKind::circle, 0.15, {960 + 96, 540}, 128},
        {"gone at its end", Annotation::AnnotationKind::circle, 2, {960 + 96, 540}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image frame = flat(canvas.toSize(), kBlack);
        // The mark starts at 0, so the time handed to draw equals the time since its start.
        AnnotationRenderer::draw(frame, canvas, {mark(c.kind, 0, 2)}, c.local);
        EXPECT_NEAR(qRed(frame.pixel(static_cast<int>(c.probe.x()), static_cast<int>(c.probe.y()))), c.red, 6);
    }
}

TEST(AnnotationRenderer, ArrowBitmapHoldsTheWholeShape)
{
    const QSizeF canvas(1000, 1000);
    Annotation arrow = mark(Annotation::AnnotationKind::arrow, 0, 2);
    // By the same sum as for the other shapes, 2 × 0.01 × 1000 + 2 × 4 = 28.
    arrow.size = 0.01;  // a 28 px square: far smaller than the arrow
    arrow.position = NormalizedPoint{0.2, 0.5};
    arrow.endPosition = NormalizedPoint{0.8, 0.5};
    const auto drawn = AnnotationRenderer::render(arrow, canvas);
    ASSERT_TRUE(drawn);
    // The arrow runs from x 200 to x 800, so its bitmap must be sized by its two ends. One sized
    // by the square would cut off most of the shaft.
    EXPECT_GE(drawn->image.width(), 600);
    Image frame = flat(canvas.toSize(), kBlack);
    AnnotationRenderer::draw(frame, canvas, {arrow}, 1);
    EXPECT_GT(qRed(frame.pixel(500, 500)), 200);       // the shaft's middle
    EXPECT_GT(qRed(frame.pixel(799, 500)), 150);       // the tip
    EXPECT_GT(qRed(frame.pixel(790, 495)), 150);       // one stroke of the head, 15 px back
    // 20 px below the shaft, clear of its 4 px stroke.
    EXPECT_EQ(qRed(frame.pixel(500, 520)), 0);
    Annotation tipless = arrow;
    // An arrow without an end point has nothing to be drawn towards, and render returns no image
    // for it.
    tipless.endPosition.reset();
    EXPECT_FALSE(AnnotationRenderer::render(tipless, canvas));
}

namespace {

// The file name depends on the format alone, so a second picture of the same format in the same
// folder replaces the first.
std::filesystem::path writePicture(const std::filesystem::path& folder, QSize size, QRgb color, const char* format)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    const auto path = folder / (std::string("picture.") + format);
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), format));
    return path;
}

ImageOverlay overlayOf(const std::filesystem::path& file)
{
    // The file has to exist at this point, since the bookmark's value is taken without a check.
    // The tests that need a missing file delete it afterwards. The time range plays no part here,
    // as draw is given no time.
    ImageOverlay overlay = newImageOverlay(TimeRange{{3}, {4}}, FileBookmark::make(file).value());
    overlay.position = NormalizedPoint{0.5, 0.5};
    overlay.opacity = 1;
    return overlay;
}

} // namespace

TEST(ImageOverlayRenderer, PlacedScaledRoundedTurnedAndFaded)
{
    TempDir dir;
    const auto file = writePicture(dir.path(), QSize(1000, 500), qRgb(0, 0, 255), "png");
    const QSizeF canvas(1920, 1080);
    ImageOverlay base = overlayOf(file);
    base.scale = 0.25;  // 480 × 240 at the centre: x 720...1200, y 420...660
    ImageOverlay rounded = base;
    // The radius is in pixels of the picture, which is shown at 480 / 1000: 40 × 0.48 = 19.2. The
    // probe 2 px in from both edges is about 24 px from the corner arc's centre, so it is cut
    // away.
    rounded.cornerRadius = 40;  // 19.2 px once scaled
    ImageOverlay turned = base;
    // The turned sticker spans x 840 to 1080 and y 300 to 780. The probe at y 310 is inside only
    // when turned, the one at x 1100 only when not.
    turned.rotation = 90;  // 240 wide, 480 high
    ImageOverlay half = base;
    half.opacity = 0.5;
    ImageOverlay none = base;
    // Out of range on purpose: a value below 0 must draw nothing, just as 0 would.
    none.opacity = -0.5;
    const struct {
        const char* name;
        const ImageOverlay& overlay;
        QPoint probe;
        int blue;
    } cases[] = {
        {"inside", base, {725, 425}, 255},
        {"outside", base, {715, 425}, 0},
        {"rounded corner cut", rounded, {722, 422}, 0},
        {"rounded edge kept", rounded, {722, 540}, 255},
        {"turned: taller than wide", turned, {960, 310}, 255},
        {"turned: narrower", turned, {1100, 540}, 0},
        {"half opacity", half, {960, 540}, 128},
        {"negative opacity: transparent", none, {960, 540}, 0},
    };
    // One renderer serves all cases, which is what makes the cache count after the loop
    // meaningful.
    ImageOverlayRenderer renderer(canvas);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image frame = flat(canvas.toSize(), kBlack);
        renderer.draw(frame, c.overlay);
        EXPECT_NEAR(qBlue(frame.pixel(c.probe.x(), c.probe.y())), c.blue, 4);
    }
    EXPECT_EQ(renderer.cacheSize(), 1u);  // one picture for every overlay of one bookmark

    // Kept after its file goes away.
    std::filesystem::remove(file);
    // A clean frame is needed, because blue left from an earlier draw would pass this check on its
    // own.
    Image frame = flat(canvas.toSize(), kBlack);
    renderer.draw(frame, base);
    EXPECT_EQ(qBlue(frame.pixel(960, 540)), 255);
}

TEST(ImageOverlayRenderer, AHeicStickerIsDrawnLikeThePngItWasMadeFrom)
{
    TempDir dir;
    QImage picture(200, 100, QImage::Format_ARGB32);
    picture.fill(qRgb(220, 40, 30));
    // Two halves of different colours, so a picture decoded with its sides or its red and blue
    // swapped would not match.
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            picture.setPixel(x, y, qRgb(20, 60, 230));
    const auto heic = dir.path() / "sticker.heic";
    ASSERT_TRUE(writeHeic(picture, heic));
    ImageOverlay fromHeic = overlayOf(heic);
    // The PNG is expected beside the HEIC, under its name with .png added. Nothing in this test
    // writes it, so writeHeic has to leave it there.
    ImageOverlay fromPng = overlayOf(heic.string() + ".png");
    fromHeic.scale = fromPng.scale = 0.5;   // 960 × 480 at the centre
    fromHeic.rotation = fromPng.rotation = 10;

    const QSizeF canvas(1920, 1080);
    ImageOverlayRenderer renderer(canvas);
    Image heicFrame = flat(canvas.toSize(), kBlack);
    renderer.draw(heicFrame, fromHeic);
    Image pngFrame = flat(canvas.toSize(), kBlack);
    renderer.draw(pngFrame, fromPng);
    int largest = 0;
    for (const QPoint probe : {QPoint(700, 540), QPoint(1200, 540), QPoint(600, 400), QPoint(1300, 700), QPoint(960, 300)}) {
        const QRgb heicPixel = heicFrame.pixel(probe.x(), probe.y());
        const QRgb pngPixel = pngFrame.pixel(probe.x(), probe.y());
        // On a black pixel of both frames the comparison would pass without comparing anything.
        EXPECT_NE(qRed(pngPixel) + qGreen(pngPixel) + qBlue(pngPixel), 0) << "inside the sticker";
        largest = std::max({largest, std::abs(qRed(heicPixel) - qRed(pngPixel)), std::abs(qGreen(heicPixel) - qGreen(pngPixel)),
                            std::abs(qBlue(heicPixel) - qBlue(pngPixel))});
    }
    // The largest difference of any channel at any probe. A few levels are allowed because the two
    // files are encoded differently.
    EXPECT_LE(largest, 10);
}

TEST(ImageOverlayRenderer, UnreadablePicturesLeaveTheFrame)
{
    TempDir dir;
    const auto missing = dir.path() / "gone.png";
    writePicture(dir.path(), QSize(10, 10), qRgb(0, 0, 255), "png");
    std::filesystem::copy_file(dir.path() / "picture.png", missing);
    ImageOverlay vanished = overlayOf(missing);
    vanished.scale = 0.5;
    // Removed only after the bookmark was made, so the bookmark is valid but leads nowhere.
    std::filesystem::remove(missing);

    const auto garbage = dir.path() / "garbage.png";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // bookmark is made.
    std::ofstream(garbage) << "not a picture at all";
    ImageOverlay undecodable = overlayOf(garbage);
    undecodable.scale = 0.5;

    // A PNG header claiming 100000 × 100000 pixels: refused, not allocated.
    const auto bomb = dir.path() / "bomb.png";
    {
        // A real one-pixel PNG is written first and its header then changed in place. The
        // enclosing block closes the file before it is bookmarked.
        QImage small(1, 1, QImage::Format_ARGB32);
        small.fill(qRgb(0, 0, 255));
        small.save(QString::fromStdString(bomb.string()), "png");
        std::fstream patch(bomb, std::ios::in | std::ios::out | std::ios::binary);
        const unsigned char huge[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
        // In a PNG the width and height follow the 8-byte signature and the header chunk's 4-byte
        // length and 4-byte type, so they start at byte 16, four bytes each.
        patch.seekp(16);
        patch.write(reinterpret_cast<const char*>(huge), 8);
    }
    ImageOverlay bombed = overlayOf(bomb);
    bombed.scale = 0.5;

    const QSizeF canvas(200, 200);
    ImageOverlayRenderer renderer(canvas);
    for (const ImageOverlay* overlay : {&vanished, &undecodable, &bombed}) {
        Image frame = flat(canvas.toSize(), kBlack);
        renderer.draw(frame, *overlay);
        // The whole frame is compared, so not even a placeholder may be drawn.
        EXPECT_EQ(frame.qimage(), flat(canvas.toSize(), kBlack).qimage());
    }
    // Pictures that failed to load take no place in the cache.
    EXPECT_EQ(renderer.cacheSize(), 0u);
}

namespace {

// The left half of the camera picture is the person.
class LeftHalfSegmenter : public PersonSegmenter {
public:
    // The mask is as large as the area asked for, while the half is measured on the whole picture,
    // so the area's offset is added to x. For an area starting at 280 in a 1280 px picture, mask
    // columns 0 to 359 are the person. An area wholly in the right half gives an empty mask.
    std::optional<QImage> personMask(const Image& picture, QRect area) override
    {
        QImage mask(area.size(), QImage::Format_Grayscale8);
        mask.fill(0);
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width() && area.left() + x < picture.width() / 2; ++x) {
                mask.scanLine(y)[x] = 255;
            }
        }
        return mask;
    }
};

// Gives no mask at all, which stands for a segmenter that could not do its work.
class FailingSegmenter : public PersonSegmenter {
public:
    std::optional<QImage> personMask(const Image&, QRect) override { return std::nullopt; }
};

// A 1280 × 720 camera picture: red left of x 640, green right of it.
Image cameraPicture()
{
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    picture.fill(qRgb(0, 255, 0));
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 640; ++x) {
            picture.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    return Image(picture);
}

CameraOverlay bubble(CameraOverlay::Shape shape)
{
    CameraOverlay config = CameraOverlay::standard();
    config.isEnabled = true;
    config.position = NormalizedPoint{0.85, 0.8};
    config.sizeFraction = 0.2;  // 216 px on 1920 × 1080; centre (1632, 864) top-left
    config.shape = shape;
    config.mirror = false;
    config.borderWidth = 0;  // the picture alone: its border and shadow are tried on their own
    config.shadow = ShadowStyle::none;
    return config;
}

} // namespace

TEST(CameraBubble, ShapesPlacementAndMirror)
{
    // The bubble shows the picture's middle 720 px square at 216 / 720 = 0.3. The seam between red
    // and green at x 640 is the middle of that square, so it falls on the bubble's centre, x 1632.
    const QSizeF canvas(1920, 1080);
    CameraOverlay mirrored = bubble(CameraOverlay::Shape::circle);
    mirrored.mirror = true;
    const struct {
        const char* name;
        CameraOverlay config;
        // Offsets are from the centre of a bubble that reaches 108 px each way. The hexagon's flat
        // sides lie at 108 × cos 30° = 93.5 px, so 100 px left is outside it but inside the
        // circle. 100 px up, its point is still about 14 px wide to each side, so 4 px left is
        // inside.
        QPoint probe;
        QRgb color;
    } cases[] = {
        {"left of centre is the picture's left", bubble(CameraOverlay::Shape::circle), {1632 - 50, 864}, qRgb(255, 0, 0)},
        {"right of centre", bubble(CameraOverlay::Shape::circle), {1632 + 50, 864}, qRgb(0, 255, 0)},
        {"mirrored", mirrored, {1632 - 50, 864}, qRgb(0, 255, 0)},
        {"circle cuts the corner", bubble(CameraOverlay::Shape::circle), {1632 - 105, 864 - 105}, kBlack},
        {"hexagon cuts the corner", bubble(CameraOverlay::Shape::hexagon), {1632 - 105, 864 - 105}, kBlack},
        {"hexagon: its flat side lies inside the circle", bubble(CameraOverlay::Shape::hexagon), {1632 - 100, 864}, kBlack},
        {"circle there", bubble(CameraOverlay::Shape::circle), {1632 - 100, 864}, qRgb(255, 0, 0)},
        {"hexagon: its pointed top", bubble(CameraOverlay::Shape::hexagon), {1632 - 4, 864 - 100}, qRgb(255, 0, 0)},
        {"square keeps the corner", bubble(CameraOverlay::Shape::square), {1632 - 105, 864 - 105}, qRgb(255, 0, 0)},
        {"rounded square: radius 54 cuts the corner", bubble(CameraOverlay::Shape::roundedRect), {1632 - 104, 864 - 104}, kBlack},
        {"rounded square keeps the edge", bubble(CameraOverlay::Shape::roundedRect), {1632 - 104, 864}, qRgb(255, 0, 0)},
        {"outside the bubble", bubble(CameraOverlay::Shape::square), {1632 - 112, 864}, kBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bubble for every case, so no shape is drawn from what an earlier case left behind.
        CameraBubble camera(canvas);
        Image frame = flat(canvas.toSize(), kBlack);
        camera.draw(frame, cameraPicture(), c.config);
        expectColorNear(frame.pixel(c.probe.x(), c.probe.y()), c.color, 8);
    }
}

// A mirrored bubble shows the picture turned over, as an unmirrored bubble of the turned
// picture does, at the sizes and places of the standard bubble and of larger and smaller
// ones, with its shadow and border: no more than the rounding of their sampling apart.
TEST(CameraBubble, AMirroredBubbleIsTheBubbleOfTheTurnedPicture)
{
    const QSizeF canvas(1920, 1080);
    // Bands a few pixels wide across a slope, so that sampling the picture a pixel off shows.
    QImage picture(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            // The three channels take turns at a fixed high value, in bands 9 px wide and 13 px
            // high, while the others follow the slope.
            const int band = (x / 9 + y / 13) % 3;
            picture.setPixel(x, y, qRgb(band == 0 ? 230 : x / 6, band == 1 ? 220 : y / 3, band == 2 ? 210 : 40));
        }
    }
    const Image camera(picture);
    const Image turned(picture.mirrored(true, false));
    const struct {
        const char* name;
        double size;
        NormalizedPoint position;
    } cases[] = {
        {"the standard bubble", CameraOverlay::standard().sizeFraction, CameraOverlay::standard().position},
        {"a large one at a whole pixel", 0.5, {0.5, 0.5}},
        {"a small one", 0.07, {0.2, 0.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CameraOverlay config = CameraOverlay::standard();
        config.isEnabled = true;
        config.sizeFraction = c.size;
        config.position = c.position;
        config.mirror = true;
        Image mirrored = flat(canvas.toSize(), kBlack);
        // Each frame gets a bubble of its own, so the second cannot reuse the first one's work.
        CameraBubble(canvas).draw(mirrored, camera, config);
        config.mirror = false;
        Image expected = flat(canvas.toSize(), kBlack);
        CameraBubble(canvas).draw(expected, turned, config);
        double squares = 0;
        int count = 0;
        for (int y = 0; y < 1080; ++y) {
            for (int x = 0; x < 1920; ++x) {
                const QRgb a = mirrored.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    squares += d * d;
                }
                // Counts three channels for each pixel that either frame has drawn on. The
                // untouched black around the bubble would otherwise dilute the error and flatter
                // the result.
                count += a != kBlack || b != kBlack ? 3 : 0;
            }
        }
        ASSERT_GT(count, 0);
        // Equal frames have no error to divide by and get a fixed high value. The limit of 45 dB
        // below allows a mean squared error of about 2, or roughly 1.4 levels per channel.
        const double db = squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * count / squares);
        std::printf("[  PSNR    ] %s: %.1f dB\n", c.name, db);
        EXPECT_GE(db, 45.0);
    }
}

TEST(CameraBubble, BackgroundRemovalThroughTheSegmenter)
{
    // Middle square of the camera: x 280...1000, the person mask covers x < 640.
    const QSizeF canvas(1920, 1080);
    CameraOverlay transparent = bubble(CameraOverlay::Shape::square);
    transparent.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::transparent;
    CameraOverlay blurred = transparent;
    blurred.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur;
    const QRgb canvasColor = qRgb(0, 0, 255);

    // The same bubble draws both modes, so the second frame must not show the result kept for the
    // first.
    CameraBubble segmented(canvas, std::make_unique<LeftHalfSegmenter>());
    Image frame = flat(canvas.toSize(), canvasColor);
    segmented.draw(frame, cameraPicture(), transparent);
    expectColorNear(frame.pixel(1632 - 50, 864), qRgb(255, 0, 0), 8);  // the person stays
    expectColorNear(frame.pixel(1632 + 50, 864), canvasColor, 8);     // the room shows the canvas

    Image soft = flat(canvas.toSize(), canvasColor);
    segmented.draw(soft, cameraPicture(), blurred);
    expectColorNear(soft.pixel(1632 - 50, 864), qRgb(255, 0, 0), 8);
    // At the 0.3 scale, 100 px from the centre is 333 px from the seam in the picture, too far for
    // the person's red to bleed into the blur.
    expectColorNear(soft.pixel(1632 + 100, 864), qRgb(0, 255, 0), 8);  // far from the edge, still the room
    EXPECT_EQ(qAlpha(soft.pixel(1632 + 100, 864)), 255);

    // One bubble has a segmenter that fails, the other was given none. Both must fall back to the
    // picture as it is, though transparency is asked for. The loop owns the two bubbles and
    // deletes each at the end of its turn.
    for (CameraBubble* camera : {new CameraBubble(canvas, std::make_unique<FailingSegmenter>()), new CameraBubble(canvas)}) {
        Image plain = flat(canvas.toSize(), canvasColor);
        camera->draw(plain, cameraPicture(), transparent);
        expectColorNear(plain.pixel(1632 + 50, 864), qRgb(0, 255, 0), 8);  // unchanged picture
        delete camera;
    }
}

namespace {

// Hands out the test's own mask, as it stands when asked.
class HeldMaskSegmenter : public PersonSegmenter {
public:
    // Holds a reference, so the image must outlive the segmenter, and a mask the test replaces or
    // overwrites is the one returned at the next request. The area is ignored: the mask keeps its
    // own size whatever is asked for.
    explicit HeldMaskSegmenter(const QImage& mask) : mask_(mask) {}
    std::optional<QImage> personMask(const Image&, QRect) override { return mask_; }

private:
    const QImage& mask_;
};

Image texturedPicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // The channels change at different rates from pixel to pixel and wrap at 256, so a
            // shifted, stale or wrongly scaled picture gives other bytes.
            picture.setPixel(x, y, qRgb((x * 7 + y) % 256, (x + y * 3) % 256, (x * y) % 256));
        }
    }
    return Image(picture);
}

QImage rampMask(QSize size, bool across)
{
    QImage mask(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Runs from 0 up to 254, for instance 719 × 255 / 720 = 254, so most of the mask is
            // partly person and partly room. That way the blending of the two shows in the result,
            // not just a hard cut.
            mask.scanLine(y)[x] = static_cast<uchar>((across ? x * 255 / size.width() : y * 255 / size.height()));
        }
    }
    return mask;
}

} // namespace

// A picture and a mask seen again give the bubble they gave before, and any change to
// either, to the mode, the look, the position or the picture's size gives the bubble of a
// bubble that never saw them before.
TEST(CameraBubble, ABubbleIsKeptOnlyWhileItsPictureMaskAndLookStay)
{
    const QSizeF canvas(1920, 1080);
    const QRgb canvasColor = qRgb(0, 0, 255);
    Image picture = texturedPicture(QSize(1280, 720));
    QImage mask = rampMask(QSize(720, 720), true);
    CameraOverlay config = bubble(CameraOverlay::Shape::circle);
    config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur;
    // The steps build on each other: each changes the shared picture, mask or look and leaves it
    // changed for those after it, so their order matters. Steps that change nothing try the reuse
    // itself. Growing the bubble from 0.25 to 0.2501 adds only about 0.1 px to its 270, yet must
    // not bring back the old one.
    const struct {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"first frame", [] {}},
        {"the same again", [] {}},
        {"the room made transparent", [&] { config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::transparent; }},
        {"the room blurred again", [&] { config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur; }},
        {"a new mask", [&] { mask = rampMask(QSize(720, 720), false); }},
        {"the mask written in place", [&] { std::fill_n(mask.scanLine(300), 720, uchar{255}); }},
        {"the picture written in place", [&] { QPainter(&picture.qimage()).fillRect(QRect(300, 100, 400, 300), Qt::yellow); }},
        {"a copy of the picture", [&] { picture.detach(); }},
        {"a picture of another size, its mask stretched", [&] { picture = texturedPicture(QSize(1000, 600)); }},
        {"that picture again", [] {}},
        {"the mask written in place again", [&] { std::fill_n(mask.scanLine(100), 360, uchar{0}); }},
        {"mirrored", [&] { config.mirror = true; }},
        {"a larger bubble", [&] { config.sizeFraction = 0.25; }},
        {"a slightly larger one", [&] { config.sizeFraction = 0.2501; }},
        {"a rounded square", [&] { config.shape = CameraOverlay::Shape::roundedRect; }},
        {"a square elsewhere", [&] {
             config.shape = CameraOverlay::Shape::square;
             // The centre is now (576, 432). Later steps move it 0.3 px to the right, then 7 px
             // right and 3 px up, so both a new sampling position and a plain shift are tried.
             config.position = NormalizedPoint{0.3, 0.4};
         }},
        {"its shadow and border", [&] {
             config.shadow = ShadowStyle::premium;
             config.borderWidth = 4;
         }},
        {"moved by a fraction of a pixel", [&] { config.position.x += 0.3 / 1920; }},
        {"moved by whole pixels", [&] { config.position = NormalizedPoint{config.position.x + 7.0 / 1920, config.position.y - 3.0 / 1080}; }},
        {"another border colour", [&] { config.borderColor = RGBAColor{0.2, 0.8, 0.3, 1}; }},
        {"a softer shadow", [&] { config.shadow.radius += 6; }},
        {"the room kept", [&] { config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::off; }},
        {"the room kept again", [] {}},
        {"its picture written in place", [&] { QPainter(&picture.qimage()).fillRect(QRect(100, 100, 300, 300), Qt::cyan); }},
        {"not mirrored", [&] { config.mirror = false; }},
        {"the room removed again", [&] { config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::transparent; }},
    };
    // The one bubble that lives through all the steps and may reuse its work. It refers to the
    // mask declared above, which must therefore exist longer than it does.
    CameraBubble kept(canvas, std::make_unique<HeldMaskSegmenter>(mask));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Must run before either bubble draws, so that both see the same state.
        step.change();
        Image frame = flat(canvas.toSize(), canvasColor);
        kept.draw(frame, picture, config);

        // The new bubble gets deep copies of mask and picture. It shares no pixels with the kept
        // one, so the expected frame follows from the content alone.
        const QImage maskCopy = mask.copy();
        Image pictureCopy = picture;
        pictureCopy.detach();
        CameraBubble fresh(canvas, std::make_unique<HeldMaskSegmenter>(maskCopy));
        Image expected = flat(canvas.toSize(), canvasColor);
        fresh.draw(expected, pictureCopy, config);
        // No tolerance: a reused bubble has to match a newly made one in every byte.
        EXPECT_EQ(frame.qimage(), expected.qimage());
    }
}

namespace {

// Stripes across the whole picture, so the room shows throughout the bubble and up to its
// edges; an area's mask is that part of the whole picture's.
class StripedSegmenter : public PersonSegmenter {
public:
    std::optional<QImage> personMask(const Image&, QRect area) override
    {
        QImage mask(area.size(), QImage::Format_Grayscale8);
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                // The area's offset is added before the stripes are worked out, so a picture pixel
                // gets the same value whichever area is asked for. Picture column 300 in row 0
                // gives 300 / 9 = 33, 33 % 4 = 1, and so 85, both as column 300 of the whole
                // picture and as column 20 of an area starting at 280. The values are 0, 85, 170
                // and 255.
                mask.scanLine(y)[x] = static_cast<uchar>(((area.left() + x) / 9 + (area.top() + y) / 7) % 4 * 85);
            }
        }
        return mask;
    }
};

} // namespace

// The bubble blurs the room of the part of the picture its square needs, and shows the
// bytes of the whole picture blurred, whatever the picture's size and shape. (A bubble
// more than half its square's side shows the square at its own size.)
TEST(CameraBubble, TheBlurredRoomOfTheSquareIsThatOfTheWholePicture)
{
    const QSizeF canvas(1920, 1080);
    const QSize sizes[] = {
        {1280, 720},   // a part of the picture's width, on the grid
        {1920, 1080},  // the same, wider
        {2560, 720},   // a narrow middle
        {720, 1280},   // a portrait picture: a part of its height
        {1344, 640},   // the square's edges off the grid
        {1000, 600},   // a width off the grid: all of it
        {1283, 721},   // both off the grid
        {640, 480},    // the reach covers it all
        {256, 256},    // square
    };
    CameraOverlay config = bubble(CameraOverlay::Shape::square);
    config.sizeFraction = 0.6;  // 648 px, over half of the largest square
    config.position = NormalizedPoint{0.5, 0.5};
    config.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::blur;
    // Same bubble with removal off, for drawing a picture whose room is already blurred without
    // blurring it again.
    CameraOverlay shown = config;
    shown.backgroundRemoval = CameraOverlay::BackgroundRemovalMode::off;
    for (const QSize size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const Image picture = texturedPicture(size);
        CameraBubble square(canvas, std::make_unique<StripedSegmenter>());
        Image drawn = flat(canvas.toSize(), kBlack);
        // The short way: the bubble itself decides how much of the picture to mask and blur.
        square.draw(drawn, picture, config);

        CameraBubble whole(canvas, std::make_unique<StripedSegmenter>());
        // The long way: the whole picture is blurred first, and an ordinary bubble then cuts its
        // square from the result.
        const Image removed = whole.applyBackgroundRemoval(picture, config.backgroundRemoval);
        // If removal had handed back the picture itself, the expected frame would hold no blur and
        // the comparison would prove nothing.
        ASSERT_NE(removed.qimage().cacheKey(), picture.qimage().cacheKey());
        Image expected = flat(canvas.toSize(), kBlack);
        CameraBubble(canvas).draw(expected, removed, shown);
        EXPECT_EQ(drawn.qimage(), expected.qimage());
    }
}

TEST(CameraBubble, OneDiscPerSize)
{
    CameraBubble camera(QSizeF(1920, 1080));
    Image frame = flat(QSize(1920, 1080), kBlack);
    camera.draw(frame, cameraPicture(), bubble(CameraOverlay::Shape::circle));
    camera.draw(frame, cameraPicture(), bubble(CameraOverlay::Shape::circle));
    EXPECT_EQ(camera.circleCacheSize(), 1u);
    // The bubble is 0.2 × 1080 = 216 px wide, a radius of 108. Asking for that disc in white
    // leaves the count at 1, so it is the one the draws above already made.
    const Image disc = camera.solidCircle(108, RGBAColor::white);
    EXPECT_EQ(disc.size(), QSize(216, 216));
    EXPECT_EQ(camera.circleCacheSize(), 1u);
}
