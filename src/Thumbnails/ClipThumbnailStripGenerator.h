#pragma once

#include <QFuture>

#include <filesystem>
#include <optional>
#include <vector>

// The filmstrip of a clip bar: frames taken evenly across a movie, stored as
// "frame-%02d.jpg" files in a folder of their own and reused while none is older than the movie.
namespace ClipThumbnailStripGenerator {

inline constexpr double thumbnailHeight = 144;   // points

// Makes (or reuses) up to `frameCount` frames (limited to 1...32), each at most 288 pixels
// high, and returns their files in time order; empty on failure. A frame that cannot be
// made is left out. Rebuilding removes only the folder's own frame files (see cachedFrames),
// never the folder or anything else in it. Runs on the background pool.
QFuture<std::vector<std::filesystem::path>> generate(const std::filesystem::path& from,
                                                     const std::filesystem::path& into, int frameCount);

// ceil(width / 80) limited to 3...24; `forWidth` must be finite.
int recommendedFrameCount(double forWidth);

// The middles of `count` equal slices of the duration less its last 50 ms.
std::vector<double> sampleTimes(double duration, int count);

// The folder's frame files (visible, named "frame-*.jpg") sorted by name, when there are
// exactly `expecting` of them.
std::optional<std::vector<std::filesystem::path>> cachedFrames(const std::filesystem::path& in, int expecting);

// True when `frames` is not empty and no frame is older than the movie.
bool isCacheFresh(const std::filesystem::path& source, const std::vector<std::filesystem::path>& frames);

} // namespace ClipThumbnailStripGenerator
