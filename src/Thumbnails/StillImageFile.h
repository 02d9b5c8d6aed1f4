#pragma once

#include <QImage>

#include <filesystem>

// Writes `image` to `path` as "jpeg" or "png" through a temporary file in the same folder,
// so a reader never sees half a picture. `quality` 0...100 (JPEG only; -1 the default).
// True when the file was written completely.
bool writeStillImage(const QImage& image, const std::filesystem::path& path, const char* format, int quality = -1);
