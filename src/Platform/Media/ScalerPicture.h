#pragma once

#include <QImage>
#include <QSize>

#include <cstddef>

// A 32-bit picture for the scaler to write into. Its vector code writes pixels in whole
// blocks, so on a row whose width is no multiple of the block it writes a few dozen bytes
// past the row's end (a 1004-pixel row: 16 bytes; a 2-pixel one: 56). Inside the picture
// that lands on the next row, written over in turn; after the last row it would land on
// whatever the allocator put there. This picture has room for it after its last row.
// Rows are packed as in any QImage of the size; null when memory runs out.
inline constexpr std::size_t kScalerSpillBytes = 64 * 4;   // a block of 64 pixels, more than any vector width
QImage scalerPicture(QSize size, QImage::Format format);
