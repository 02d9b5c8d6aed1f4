#include "Platform/Media/ScalerPicture.h"

#include <cstdlib>

namespace {

// Enough for a block of 64 pixels, more than any of the scaler's vector widths.
constexpr std::size_t kSpillBytes = 64 * 4;

} // namespace

QImage scalerPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    auto* pixels = static_cast<uchar*>(std::malloc(std::size_t(bytesPerLine) * size.height() + kSpillBytes));
    if (!pixels)
        return {};
    return QImage(pixels, size.width(), size.height(), bytesPerLine, format, [](void* owned) { std::free(owned); },
                  pixels);
}
