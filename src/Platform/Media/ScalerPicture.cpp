/*
 * Allocates a 32-bit picture with spare bytes behind its last row, its pixels uninitialised.
 */
#include "Platform/Media/ScalerPicture.h"

#include <cstdlib>

QImage scalerPicture(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    auto* pixels = static_cast<uchar*>(std::malloc(std::size_t(bytesPerLine) * size.height() + kScalerSpillBytes));
    if (!pixels)
        return {};
    // The image takes over the block and frees it with its last copy.
    return QImage(pixels, size.width(), size.height(), bytesPerLine, format, [](void* owned) { std::free(owned); },
                  pixels);
}
