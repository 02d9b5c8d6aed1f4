#include "Platform/Image/Image.h"

#include "Math/Numeric.h"
#include "Platform/Image/PixelMath.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// Buffers of at least this size go through the pool; smaller ones are cheap anyway.
constexpr std::size_t kPooledBytes = std::size_t{1} << 20;
constexpr std::size_t kAlignment = 64;
constexpr std::uint64_t kStaleTakes = 64;

// Released bitmap buffers, reused for the next bitmap of the same size class. Each
// buffer starts with a header holding its capacity; the pixels follow at kAlignment.
class BitmapPool {
public:
    // Never destroyed: bitmaps held in statics may be released after main returns.
    static BitmapPool& instance()
    {
        static auto* pool = new BitmapPool;
        return *pool;
    }

    // The capacity of a buffer for bytes: eight classes a doubling, so a bitmap that grows
    // or shrinks a little from frame to frame (a moving or blurring layer's box) keeps
    // taking the buffer it released instead of faulting in fresh memory for each new size.
    static std::size_t capacityFor(std::size_t bytes)
    {
        std::size_t step = kPooledBytes / 8;
        while (step * 16 < bytes) {
            step *= 2;
        }
        return (bytes + step - 1) / step * step;
    }

    // Pixel memory for bytes, or nullptr when it cannot be had.
    uchar* take(std::size_t bytes)
    {
        const std::size_t capacity = capacityFor(bytes);
        {
            std::lock_guard lock(mutex_);
            ++takes_;
            // The newest first: its pages are the likeliest still in the caches.
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (sizeOf(it->buffer) == capacity) {
                    uchar* buffer = it->buffer;
                    idle_.erase(std::next(it).base());
                    idleBytes_ -= capacity;
                    dropStale();
                    return buffer + kAlignment;
                }
            }
            dropStale();
        }
        // The capacity is a whole multiple of the alignment, as aligned_alloc needs.
        auto* buffer = static_cast<uchar*>(std::aligned_alloc(kAlignment, kAlignment + capacity));
        if (buffer == nullptr) {
            return nullptr;
        }
        *reinterpret_cast<std::size_t*>(buffer) = capacity;
        return buffer + kAlignment;
    }

    std::size_t idleBytes()
    {
        std::lock_guard lock(mutex_);
        return idleBytes_;
    }

    static void release(void* pixels)
    {
        instance().give(static_cast<uchar*>(pixels) - kAlignment);
    }

private:
    static std::size_t sizeOf(const uchar* buffer) { return *reinterpret_cast<const std::size_t*>(buffer); }

    void give(uchar* buffer)
    {
        const std::size_t bytes = sizeOf(buffer);
        std::lock_guard lock(mutex_);
        // The oldest idle buffers go first.
        while (!idle_.empty() && idleBytes_ + bytes > kBitmapPoolBytes) {
            dropOldest();
        }
        if (bytes > kBitmapPoolBytes) {
            std::free(buffer);
            return;
        }
        idle_.push_back(Idle{buffer, takes_});
        idleBytes_ += bytes;
    }

    // A buffer left idle while the pool served kStaleTakes bitmaps is not part of the
    // frames' rhythm (a cache's one-off scratch, a size no longer asked for): it goes back
    // to the system instead of adding to the peak memory for the rest of an export.
    void dropStale()
    {
        while (!idle_.empty() && takes_ - idle_.front().since > kStaleTakes) {
            dropOldest();
        }
    }

    void dropOldest()
    {
        idleBytes_ -= sizeOf(idle_.front().buffer);
        std::free(idle_.front().buffer);
        idle_.erase(idle_.begin());
    }

    struct Idle {
        uchar* buffer;
        std::uint64_t since;   // takes_ when it was released
    };
    std::mutex mutex_;  // guards idle_, idleBytes_ and takes_
    std::vector<Idle> idle_;   // oldest first
    std::size_t idleBytes_ = 0;
    std::uint64_t takes_ = 0;
};

// A bitmap of size with undefined pixels, pooled when large.
QImage allocate(QSize size)
{
    const auto bytesPerLine = static_cast<qsizetype>(size.width()) * 4;
    const auto bytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(size.height());
    if (bytes < kPooledBytes) {
        return QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    uchar* pixels = BitmapPool::instance().take(bytes);
    if (pixels == nullptr) {
        return {};
    }
    return QImage(pixels, size.width(), size.height(), bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  &BitmapPool::release, pixels);
}

} // namespace

std::size_t idleBitmapBytes()
{
    return BitmapPool::instance().idleBytes();
}

PremultipliedColor PremultipliedColor::fromStraight(double r, double g, double b, double a)
{
    const double alpha = clamp(a, 0.0, 1.0);
    return {static_cast<float>(clamp(r, 0.0, 1.0) * alpha), static_cast<float>(clamp(g, 0.0, 1.0) * alpha),
            static_cast<float>(clamp(b, 0.0, 1.0) * alpha), static_cast<float>(alpha)};
}

std::uint32_t PremultipliedColor::toPixel() const
{
    using PixelMath::toByte;
    return (toByte(a) << 24) | (toByte(r) << 16) | (toByte(g) << 8) | toByte(b);
}

bool bitmapSizeAllowed(QSize size)
{
    if (size.width() <= 0 || size.height() <= 0) {
        return false;
    }
    const auto bytes = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) * 4;
    return bytes <= Image::kMaxBytes;
}

Image::Image(QImage image)
{
    if (image.isNull()) {
        return;
    }
    image_ = image.format() == QImage::Format_ARGB32_Premultiplied
                 ? std::move(image)
                 : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

Image::Image(const Image& other)
    : image_(other.image_), view_(other.view_), knownOpaque_(other.isKnownOpaque())
{
}

Image::Image(Image&& other) noexcept
    : image_(std::move(other.image_)), view_(other.view_), knownOpaque_(other.isKnownOpaque())
{
    other.view_ = false;
    other.knownOpaque_.store(false, std::memory_order_relaxed);
}

Image& Image::operator=(const Image& other)
{
    if (this != &other) {
        image_ = other.image_;
        view_ = other.view_;
        knownOpaque_.store(other.isKnownOpaque(), std::memory_order_relaxed);
    }
    return *this;
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        image_ = std::move(other.image_);
        view_ = other.view_;
        knownOpaque_.store(other.isKnownOpaque(), std::memory_order_relaxed);
        other.view_ = false;
        other.knownOpaque_.store(false, std::memory_order_relaxed);
    }
    return *this;
}

Image Image::knownOpaque(QImage image)
{
    Image result(std::move(image));
    result.knownOpaque_.store(!result.isNull(), std::memory_order_relaxed);
    return result;
}

Image Image::transparent(QSize size)
{
    return filled(size, PremultipliedColor{});
}

Image Image::filled(QSize size, PremultipliedColor color)
{
    Image result = uninitialized(size);
    if (!result.isNull()) {
        result.image_.fill(color.toPixel());
    }
    return result;
}

Image Image::uninitialized(QSize size)
{
    if (!bitmapSizeAllowed(size)) {
        return {};
    }
    Image result;
    result.image_ = allocate(size);
    return result;
}

void Image::detach()
{
    if (image_.isNull() || (image_.isDetached() && !view_)) {
        return;
    }
    QImage own = allocate(image_.size());
    if (own.isNull()) {
        image_.detach();
        view_ = false;
        return;
    }
    const auto rowBytes = static_cast<std::size_t>(image_.width()) * 4;
    for (int y = 0; y < image_.height(); ++y) {
        std::memcpy(own.scanLine(y), image_.constScanLine(y), rowBytes);
    }
    image_ = std::move(own);
    view_ = false;
}

Image Image::cropped(QRect rect) const
{
    const QRect inside = rect.intersected(image_.rect());
    if (isNull() || inside.isEmpty()) {
        return {};
    }
    Image result;
    result.image_ = image_.copy(inside);
    result.knownOpaque_.store(isKnownOpaque(), std::memory_order_relaxed);
    return result;
}

Image Image::view(QRect rect) const
{
    const QRect inside = rect.intersected(image_.rect());
    if (isNull() || inside.isEmpty()) {
        return {};
    }
    const uchar* first = image_.constScanLine(inside.y()) + static_cast<std::ptrdiff_t>(inside.x()) * 4;
    Image result;
    result.image_ = QImage(first, inside.width(), inside.height(), image_.bytesPerLine(),
                           QImage::Format_ARGB32_Premultiplied);
    result.view_ = true;
    result.knownOpaque_.store(isKnownOpaque(), std::memory_order_relaxed);
    return result;
}

Image Image::resized(QSize size) const
{
    if (isNull() || !bitmapSizeAllowed(size)) {
        return {};
    }
    if (size == image_.size()) {
        return *this;
    }
    Image result = uninitialized(size);
    if (result.isNull()) {
        return {};
    }
    const cv::Mat from(image_.height(), image_.width(), CV_8UC4, const_cast<uchar*>(image_.constBits()),
                       static_cast<std::size_t>(image_.bytesPerLine()));
    cv::Mat to(size.height(), size.width(), CV_8UC4, result.image_.bits(),
               static_cast<std::size_t>(result.image_.bytesPerLine()));
    const bool shrinking = size.width() < image_.width() && size.height() < image_.height();
    // Premultiplied pixels resample correctly channel by channel.
    cv::resize(from, to, to.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return result;
}
