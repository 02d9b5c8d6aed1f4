#include "Platform/Image/Image.h"

#include "Math/Numeric.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

std::uint32_t toByte(float v)
{
    return static_cast<std::uint32_t>(std::lround(clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

PremultipliedColor PremultipliedColor::fromStraight(double r, double g, double b, double a)
{
    const double alpha = clamp(a, 0.0, 1.0);
    return {static_cast<float>(clamp(r, 0.0, 1.0) * alpha), static_cast<float>(clamp(g, 0.0, 1.0) * alpha),
            static_cast<float>(clamp(b, 0.0, 1.0) * alpha), static_cast<float>(alpha)};
}

std::uint32_t PremultipliedColor::toPixel() const
{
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
    result.image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    return result;
}

Image Image::cropped(QRect rect) const
{
    const QRect inside = rect.intersected(image_.rect());
    if (isNull() || inside.isEmpty()) {
        return {};
    }
    Image result;
    result.image_ = image_.copy(inside);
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
