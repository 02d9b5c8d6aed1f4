#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A premultiplied colour with components 0...1; the form every image operation takes.
struct PremultipliedColor {
    float r = 0, g = 0, b = 0, a = 0;

    // From straight (not premultiplied) components; each is limited to 0...1.
    static PremultipliedColor fromStraight(double r, double g, double b, double a);
    std::uint32_t toPixel() const;  // 0xAARRGGBB, the word of Format_ARGB32_Premultiplied
};

// One bitmap of the frame pipeline: premultiplied 8-bit BGRA in memory
// (QImage::Format_ARGB32_Premultiplied), the native layout of Qt, OpenCV, FFmpeg and X11,
// so frames pass between them without conversion. Rows run top to bottom.
//
// Copies share pixels until one is written (QImage's implicit sharing). An image is null
// when a bitmap could not be made; every operation takes a null image as "nothing".
class Image {
public:
    // Bitmaps above this size are refused (null) instead of exhausting memory.
    static constexpr std::size_t kMaxBytes = std::size_t{512} << 20;

    Image() = default;
    // Converts any other format to premultiplied ARGB32.
    explicit Image(QImage image);
    Image(const Image& other);
    Image(Image&& other) noexcept;
    Image& operator=(const Image& other);
    Image& operator=(Image&& other) noexcept;
    ~Image() = default;

    // An image whose maker knows every pixel to be opaque, such as a frame converted from a
    // picture without alpha, so that nothing scans it to find out. Nothing checks the claim.
    static Image knownOpaque(QImage image);
    // True while the maker's claim holds: copies, views, crops and detach keep it; the
    // writing accessors (row, qimage) and forgetOpaque drop it.
    bool isKnownOpaque() const { return knownOpaque_.load(std::memory_order_relaxed); }
    // For a writer that reaches the pixels through a pointer taken from a const image.
    void forgetOpaque()
    {
        if (isKnownOpaque()) {
            knownOpaque_.store(false, std::memory_order_relaxed);
        }
    }

    // A transparent bitmap, or null when the size is empty or above kMaxBytes.
    static Image transparent(QSize size);
    static Image filled(QSize size, PremultipliedColor color);
    // Pixels left as the allocator gave them: for kernels that write every pixel.
    static Image uninitialized(QSize size);

    bool isNull() const { return image_.isNull(); }
    // True when this image alone holds its pixels, so writing them changes no other image.
    bool isUnshared() const { return !image_.isNull() && !view_ && image_.isDetached(); }
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    QSize size() const { return image_.size(); }
    QRect rect() const { return image_.rect(); }

    const QImage& qimage() const { return image_; }
    QImage& qimage()
    {
        forgetOpaque();
        return image_;
    }

    // Gives this image its own pixels; call before rows are written from several threads.
    void detach();

    std::uint32_t* row(int y)
    {
        forgetOpaque();
        return reinterpret_cast<std::uint32_t*>(image_.scanLine(y));
    }
    const std::uint32_t* row(int y) const
    {
        return reinterpret_cast<const std::uint32_t*>(image_.constScanLine(y));
    }
    std::uint32_t pixel(int x, int y) const { return row(y)[x]; }

    // The part of the image inside rect (limited to the image), as its own bitmap.
    Image cropped(QRect rect) const;
    // The same part as a read-only view of these pixels, without copying: valid only
    // while this image lives and is not written. Writing to the view copies it first.
    Image view(QRect rect) const;
    // Resampled to size (area averaging when shrinking, bilinear when enlarging).
    Image resized(QSize size) const;

private:
    QImage image_;
    bool view_ = false;  // image_ reads another image's pixels and must copy before writing
    // Atomic: rows may be written, and the claim dropped, on several threads at once.
    std::atomic<bool> knownOpaque_{false};
};

// Frame-sized bitmaps come from a small pool of recently released buffers: fresh memory
// costs a page fault per 4 KiB on first write, which at 60 frames a second adds up.
// At most this many bytes are kept idle.
inline constexpr std::size_t kBitmapPoolBytes = std::size_t{96} << 20;
// The bytes of released bitmaps the pool keeps idle now.
std::size_t idleBitmapBytes();

// True when a bitmap of this size may be made.
bool bitmapSizeAllowed(QSize size);
