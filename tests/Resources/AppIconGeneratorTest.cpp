/*
 * Renders the app icon into temporary folders, reads the PNG files back through QImage and checks
 * their names, order, sizes and a few sampled pixels. The whole set and a single variant are
 * rendered by separate calls, because only the whole-set call makes its folder. Failures come back
 * as values: the whole set fails with either a GenerationError naming the file or a
 * std::error_code, and one variant with a GenerationError alone.
 */
#include "Resources/AppIconGenerator.h"

#include "Platform/Image/DisplayP3.h"
#include "TestSupport/TempDir.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

// Each channel of the pixel lies between the two colours of the dot's gradient.
void expectDotColor(QRgb pixel)
{
    const QColor top = fromDisplayP3(0.753, 0.518, 0.988);
    const QColor bottom = fromDisplayP3(0.659, 0.333, 0.969);
    // The gradient may rise or fall in a channel, so the ends are sorted first. Two levels of
    // slack absorb rounding: ends of 120 and 100 accept 98 to 122.
    const auto between = [](int value, int a, int b) { return value >= std::min(a, b) - 2 && value <= std::max(a, b) + 2; };
    EXPECT_TRUE(between(qRed(pixel), top.red(), bottom.red())) << qRed(pixel);
    EXPECT_TRUE(between(qGreen(pixel), top.green(), bottom.green())) << qGreen(pixel);
    EXPECT_TRUE(between(qBlue(pixel), top.blue(), bottom.blue())) << qBlue(pixel);
    EXPECT_EQ(qAlpha(pixel), 255);
}

TEST(AppIconGenerator, WritesTheTenSizesInTableOrderIntoANewFolder)
{
    TempDir dir;
    const fs::path folder = dir / "made" / "AppIcon.iconset";
    const auto files = AppIconGenerator::renderAllSizes(folder);
    ASSERT_TRUE(files) << AppIconGenerator::message(files.error());
    const std::vector<std::string> expected{
        "icon_16x16.png",   "icon_16x16@2x.png",   "icon_32x32.png",   "icon_32x32@2x.png",   "icon_128x128.png",
        "icon_128x128@2x.png", "icon_256x256.png", "icon_256x256@2x.png", "icon_512x512.png", "icon_512x512@2x.png"};
    ASSERT_EQ(files->size(), expected.size());
    const std::vector<int> pixelSizes{16, 32, 32, 64, 128, 256, 256, 512, 512, 1024};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ((*files)[i], folder / expected[i]);
        const QImage image(QString::fromStdString((*files)[i].string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(pixelSizes[i], pixelSizes[i]));
        expectDotColor(image.pixel(pixelSizes[i] / 2, pixelSizes[i] / 2));
    }
}

TEST(AppIconGenerator, TheLargestIconIsARoundedTileOnTransparency)
{
    TempDir dir;
    // Relies on the variants being listed from small to large, so that the last one is the 1024
    // pixel icon.
    const auto file = AppIconGenerator::render(AppIconGenerator::variants.back(), dir.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, dir / "icon_512x512@2x.png");
    const QImage image(QString::fromStdString(file->string()));
    ASSERT_EQ(image.size(), QSize(1024, 1024));
    EXPECT_TRUE(image.hasAlphaChannel());
    for (const QPoint corner : {QPoint(0, 0), QPoint(1023, 0), QPoint(0, 1023), QPoint(1023, 1023)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_EQ(qAlpha(image.pixel(512, 40)), 255) << "inside the tile, above the ring";
    expectDotColor(image.pixel(512, 512));
    const QRgb tile = image.pixel(40, 512);
    // The sum of the three channels stays under 180, an average below 60 out of 255.
    EXPECT_LT(qRed(tile) + qGreen(tile) + qBlue(tile), 3 * 60) << "the tile is dark";
}

TEST(AppIconGenerator, AFolderThatCannotBeWrittenFailsAtTheFirstVariant)
{
    // No user, root included, may create files in /proc.
    const auto files = AppIconGenerator::renderAllSizes("/proc");
    ASSERT_FALSE(files);
    // get_if gives null when the error holds the other alternative, so the check below must come
    // before the pointer is used.
    const auto* failure = std::get_if<AppIconGenerator::GenerationError>(&files.error());
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(*failure, (AppIconGenerator::GenerationError{AppIconGenerator::GenerationError::Code::writeFailed,
                                                           "icon_16x16.png"}));
    EXPECT_EQ(failure->message(), "Failed to write icon PNG: icon_16x16.png");
    EXPECT_EQ(AppIconGenerator::message(files.error()), "Failed to write icon PNG: icon_16x16.png");

    // Here the folder itself cannot be made, so the error is the file system's code and no variant
    // is named. /proc above already exists, which is why that call got as far as the first file.
    const auto noFolder = AppIconGenerator::renderAllSizes("/proc/velnor-icons");
    ASSERT_FALSE(noFolder);
    EXPECT_TRUE(std::holds_alternative<std::error_code>(noFolder.error()));

    TempDir dir;
    // Index 4 is the fifth variant, icon_128x128.png.
    const auto missing = AppIconGenerator::render(AppIconGenerator::variants[4], dir / "absent");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to write icon PNG: icon_128x128.png") << "one size makes no folder";
}

TEST(AppIconGenerator, NoBitmapForAnEmptySize)
{
    EXPECT_TRUE(AppIconGenerator::renderImage(0).isNull());
    // The error is built by hand, so only its wording is checked here.
    EXPECT_EQ((AppIconGenerator::GenerationError{AppIconGenerator::GenerationError::Code::renderFailed, "icon_16x16.png"}
                   .message()),
              "Failed to render icon variant: icon_16x16.png");
}

} // namespace
