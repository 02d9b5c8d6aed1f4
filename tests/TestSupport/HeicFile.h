#pragma once

#include <QImage>

#include <filesystem>

// Saves `picture` as a PNG beside `heic` (same name, ".png" added) and encodes that PNG
// with heif-enc at high quality into `heic`; true when both worked.
bool writeHeic(const QImage& picture, const std::filesystem::path& heic);
