#pragma once

#include <cstdint>

// BGRA (QImage::Format_RGB32 in memory) to 8-bit 4:2:0 planar YUV, BT.601 limited range as
// the encoders expect by default; chroma is the average of each 2 x 2 block. Width and
// height must be even (of odd ones, the last row is left as it was and the last column
// gets luma only). Several times faster than the general-purpose scaler, which matters
// for 1080p at 60 frames per second.
void convertBgraToI420(const std::uint8_t* bgra, int bytesPerLine, int width, int height, std::uint8_t* const planes[3],
                       const int planeStrides[3]);
