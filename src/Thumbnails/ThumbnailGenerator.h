#pragma once

#include <QFuture>
#include <QSize>

#include <filesystem>

// The poster image of a project: one still frame of a movie as a JPEG file.
namespace ThumbnailGenerator {

// Takes the frame at `atSecond` (negative or not a number: 0; past the end: 50 ms before
// it), scaled down to fit inside `targetSize` with its aspect ratio kept, and writes it to
// `into` as a JPEG, creating missing parent folders. Runs on the background pool; the result
// is true when the file was written completely. Every failure is false.
QFuture<bool> generate(const std::filesystem::path& from, double atSecond, QSize targetSize,
                       const std::filesystem::path& into);

} // namespace ThumbnailGenerator
