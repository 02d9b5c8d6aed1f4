/*
 * Applies a colour grade to a picture: the adjustments run in a fixed order, each on the result of
 * the one before, and a lookup table comes last. Tables are loaded on first use and kept, as are
 * failures, under cacheLock_. Loading runs outside the lock, so two threads may load the same
 * table at once, and the later one simply stores it again.
 */
#include "Compositor/Compositor.h"

#include "Document/FileBookmark.h"
#include "Effects/LUTLoader.h"
#include "Platform/Image/ColorFilters.h"
#include "Platform/Image/ParallelRows.h"

#include <algorithm>

std::optional<CubeLUT> Compositor::customLUT(const Bytes& bookmark)
{
    {
        std::lock_guard lock(cacheLock_);
        if (const auto hit = lutCache_.find(bookmark); hit != lutCache_.end()) {
            return hit->second;
        }
        // Only the latest failure is remembered, so two bad bookmarks used in turn are each tried
        // again.
        if (failedCustomLUT_ == bookmark) {
            return std::nullopt;
        }
    }
    std::optional<CubeLUT> table;
    if (const auto path = FileBookmark::resolve(bookmark, LUTLoader::maxFileBytes)) {
        if (auto loaded = LUTLoader::load(*path)) {
            table = std::move(*loaded);
        }
    }
    // Taken again only for storing, so that reading the file does not hold up renderBackground and
    // the other users of this lock.
    std::lock_guard lock(cacheLock_);
    if (!table) {
        failedCustomLUT_ = bookmark;
        return std::nullopt;
    }
    failedCustomLUT_.reset();
    lutCache_.insert_or_assign(bookmark, *table);
    return *table;
}

std::optional<CubeLUT> Compositor::bundledLUT(const std::string& name)
{
    {
        std::lock_guard lock(cacheLock_);
        if (const auto hit = lutBundledCache_.find(name); hit != lutBundledCache_.end()) {
            return hit->second;
        }
        // Here every failed name is remembered, not just the latest.
        if (failedBundledLUTs_.contains(name)) {
            return std::nullopt;
        }
    }
    auto table = LUTLoader::loadBundled(name);
    std::lock_guard lock(cacheLock_);
    if (!table) {
        failedBundledLUTs_.insert(name);
        return std::nullopt;
    }
    lutBundledCache_.insert_or_assign(name, *table);
    return *table;
}

void Compositor::applyLUT(const CubeLUT& table, Image& image)
{
    if (image.isNull()) {
        return;
    }
    // Done once before the threads start: scanLine on shared pixels would otherwise make each band
    // detach the image itself. It also leaves other holders of these pixels unchanged.
    image.detach();
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        QImage& q = image.qimage();
        // Each band is a view of its own rows: begin 270 and end 540 give 270 rows starting at row
        // 270.
        table.apply(BGRAImageView{q.scanLine(begin), q.width(), end - begin, q.bytesPerLine()});
    });
}

Image Compositor::drawColorGrade(const Image& image, const ColorGrade& grade)
{
    if (grade.isNeutral() || image.isNull()) {
        // Hands back the same pixels, not a copy; heldCanvas compares their address to recognise
        // the decoded frame.
        return image;
    }
    Image result = image;
    if (grade.exposure != 0) {
        ColorFilters::exposure(result, grade.exposure);
    }
    // Contrast and saturation are neutral at 1, the other adjustments at 0.
    if (grade.contrast != 1 || grade.saturation != 1) {
        ColorFilters::colorControls(result, grade.saturation, 0, grade.contrast);
    }
    if (grade.vibrance != 0) {
        ColorFilters::vibrance(result, grade.vibrance);
    }
    if (grade.temperature != 0 || grade.tint != 0) {
        // A temperature of 1 gives a target of 4000 and -1 gives 9000; a tint of 0.5 gives 75.
        ColorFilters::temperatureAndTint(result, {6500, 0}, {6500 - 2500 * grade.temperature, 150 * grade.tint});
    }
    if (grade.highlights != 0 || grade.shadows != 0) {
        // Highlights of -1 give 0.3, and positive ones stay at 1. Shadows of -1, 0 and 1 give 0,
        // 0.5 and 1.
        const double highlightAmount = grade.highlights <= 0 ? 1 + 0.7 * grade.highlights : 1;
        const double shadowAmount = std::clamp(0.5 + 0.5 * grade.shadows, 0.0, 1.0);
        ColorFilters::highlightShadow(result, highlightAmount, shadowAmount);
    }
    // A custom table decides alone; a built-in name is not its fallback.
    const std::optional<CubeLUT> table = grade.customLUTBookmark ? customLUT(*grade.customLUTBookmark)
                                         : grade.lutName         ? bundledLUT(*grade.lutName)
                                                                 : std::nullopt;
    // A table that could not be loaded leaves the picture with the adjustments alone.
    if (table) {
        applyLUT(*table, result);
    }
    return result;
}
