/*
 * Runs the face and saliency detectors on a photograph and on pictures painted here, and compares
 * the boxes they return with where the content was put. Boxes come back as fractions of the image
 * size, so the tests multiply them by width and height before comparing pixels. Both detectors
 * give an empty list for a picture with nothing to find, and an error for a null image. Face
 * detection needs a detector from create() first, while saliency is a static call.
 */
#include "Platform/Vision/FaceDetector.h"
#include "Platform/Vision/SaliencyDetector.h"

#include "TestSupport/TempDir.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A failed load is recorded, but the null image is still returned; the calling test then stops at
// its check of the result, because detectFaces gives an error for a null image.
QImage astronaut()
{
    QImage image(QString::fromStdString((testDataDir() / "astronaut.png").string()));
    EXPECT_FALSE(image.isNull());
    return image;
}

QImage flat(QColor color, QSize size = {320, 180})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace

TEST(FaceDetector, FindsTheFaceInAPhotograph)
{
    auto detector = FaceDetector::create();
    ASSERT_TRUE(detector) << detector.error().message;
    const QImage photo = astronaut();
    auto faces = (*detector)->detectFaces(photo);
    ASSERT_TRUE(faces);
    ASSERT_FALSE(faces->empty());
    // Comparing areas in fractions ranks the boxes as pixels would, since each area is scaled by
    // the same width times height.
    const QRectF largest = *std::max_element(faces->begin(), faces->end(), [](const QRectF& a, const QRectF& b) {
        return a.width() * a.height() < b.width() * b.height();
    });
    // The astronaut's face lies at about x 170-280, y 60-190 of the 512 x 512 picture.
    const QPointF centre(largest.center().x() * photo.width(), largest.center().y() * photo.height());
    EXPECT_GT(centre.x(), 170);
    EXPECT_LT(centre.x(), 280);
    EXPECT_GT(centre.y(), 60);
    EXPECT_LT(centre.y(), 190);
    EXPECT_GT(largest.width() * photo.width(), 50);

    // The same face in a larger frame, off to one side, is found where it is.
    QImage frame = flat(Qt::darkGray, {1920, 1080});
    // The temporary painter is destroyed at the end of this statement, so painting is finished
    // before the detector reads the frame.
    QPainter(&frame).drawImage(1200, 300, photo);
    auto inFrame = (*detector)->detectFaces(frame);
    ASSERT_TRUE(inFrame);
    ASSERT_EQ(inFrame->size(), 1u);
    // A face centred at x 225 in the photo should turn up near 1200 + 225 = 1425 here, a fraction
    // of about 0.742.
    EXPECT_NEAR(inFrame->front().center().x() * 1920, 1200 + centre.x(), 20);
    EXPECT_NEAR(inFrame->front().center().y() * 1080, 300 + centre.y(), 20);
}

TEST(FaceDetector, FindsNothingWithoutAFace)
{
    auto detector = FaceDetector::create();
    ASSERT_TRUE(detector);
    QImage chart = flat(Qt::white);
    QPainter painter(&chart);
    painter.fillRect(40, 40, 100, 60, Qt::blue);
    for (int y = 120; y < 170; y += 12)
        painter.fillRect(180, y, 120, 4, Qt::black);
    painter.end();
    for (const QImage& image : {flat(Qt::black), chart}) {
        auto faces = (*detector)->detectFaces(image);
        ASSERT_TRUE(faces);
        EXPECT_TRUE(faces->empty());
    }
    EXPECT_FALSE((*detector)->detectFaces(QImage()));
}

TEST(FaceDetector, ReportsAMissingCascade)
{
    TempDir dir;
    auto detector = FaceDetector::create(dir / "none.xml");
    ASSERT_FALSE(detector);
    EXPECT_EQ(detector.error().message, "Could not load the face cascade " + (dir / "none.xml").string());
}

// A page of text-like dashes, the regular texture that saliency discounts.
QImage dashedPage()
{
    QImage page = flat(Qt::white);
    QPainter painter(&page);
    // Gives eleven rows of eight dashes; the last row starts at y 178, so only two of its six
    // pixel lines fit on the page.
    for (int y = 8; y < 180; y += 17)
        for (int x = 8; x < 320; x += 40)
            painter.fillRect(x, y, 25, 6, QColor(150, 150, 150));
    return page;
}

TEST(SaliencyDetector, FindsTheOddRegionAndNothingInAFlatFrame)
{
    struct Case {
        const char* name;
        QRect square;    // a dark block on the 320 x 180 page
    };
    const Case cases[] = {
        {"upper right", {230, 30, 40, 40}},
        {"lower left", {40, 115, 40, 40}},
        {"middle", {140, 70, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame = dashedPage();
        QPainter(&frame).fillRect(c.square, Qt::black);
        auto objects = SaliencyDetector::salientObjects(frame);
        ASSERT_TRUE(objects);
        ASSERT_FALSE(objects->empty());
        const SalientObject best = *std::max_element(objects->begin(), objects->end(),
            [](const SalientObject& a, const SalientObject& b) { return a.confidence < b.confidence; });
        EXPECT_GT(best.confidence, 0);
        EXPECT_LE(best.confidence, 1);
        const QPointF centre(best.boundingBox.center().x() * 320, best.boundingBox.center().y() * 180);
        // QRect::center() works in whole pixels: for the square at 230, 30 it gives 249, 49, so a
        // centre x from 237 to 261 passes.
        EXPECT_NEAR(centre.x(), c.square.center().x(), 12);
        EXPECT_NEAR(centre.y(), c.square.center().y(), 12);
    }

    auto none = SaliencyDetector::salientObjects(flat(Qt::red));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_FALSE(SaliencyDetector::salientObjects(QImage()));
}
