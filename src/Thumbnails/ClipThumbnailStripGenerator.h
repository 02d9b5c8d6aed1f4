#pragma once

#include <QFuture>
#include <QImage>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// The filmstrip of a clip bar: frames taken evenly across a movie, stored as
// "frame-%02d.jpg" files in a folder of their own and reused while none is older than the movie.
class MediaReader;

namespace ClipThumbnailStripGenerator {

inline constexpr double thumbnailHeight = 144;   // points

// Makes (or reuses) up to `frameCount` frames (limited to 1...32), each at most 288 pixels
// high, and returns their files in time order; empty on failure. A frame that cannot be
// made is left out. Rebuilding removes only the folder's own frame files (see cachedFrames),
// never the folder or anything else in it. Runs on the background pool.
QFuture<std::vector<std::filesystem::path>> generate(const std::filesystem::path& from,
                                                     const std::filesystem::path& into, int frameCount);

// The frames of a strip of `frameCount` (1...32) frames across a movie, made in memory
// through one reader, a few at a time in any order. Used by one thread at a time.
class StripMaker {
public:
    // std::nullopt when the movie cannot be read as a movie with a picture and a length.
    static std::optional<StripMaker> open(const std::filesystem::path& movie, int frameCount);
    StripMaker(StripMaker&&) noexcept;
    StripMaker& operator=(StripMaker&&) noexcept;
    ~StripMaker();

    double duration() const { return duration_; }
    int frameCount() const { return static_cast<int>(times_.size()); }
    // Makes the frames at `indices`, in the order given, each at most 288 pixels high and
    // taken within 0.4 s of its sample time (at a key frame where one is that near), into
    // their slots of `frames` (frameCount() of them); a frame that cannot be made stays as
    // it was. Stops before the next frame once `stop` holds.
    void make(const std::vector<int>& indices, std::vector<QImage>& frames, const std::atomic<bool>* stop = nullptr);

private:
    StripMaker(std::unique_ptr<MediaReader> reader, double duration, std::vector<double> times);
    std::unique_ptr<MediaReader> reader_;
    double duration_ = 0;
    std::vector<double> times_;
};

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
