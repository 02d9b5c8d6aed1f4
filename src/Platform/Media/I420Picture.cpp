#include "Platform/Media/I420Picture.h"

#include "Platform/Media/PixelConversion.h"
#include "Platform/Media/YuvToBgra.h"
#include "Platform/Media/YuvToBgraRows.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstring>

namespace {

const YuvToBgra::Factors& bt601LimitedRange()
{
    static const YuvToBgra::Factors factors = YuvToBgra::factors(sws_getCoefficients(SWS_CS_ITU601), false);
    return factors;
}

// Plane p's sample of the pixel at (x, y), both even.
const std::uint8_t* sampleAt(const I420Planes& planes, int p, int x, int y)
{
    const int shift = p == 0 ? 0 : 1;
    return planes.data[p] + static_cast<std::ptrdiff_t>(y >> shift) * planes.strides[p] + (x >> shift);
}

} // namespace

void I420Planes::toBgra(QRect rect, QImage& bgra) const
{
    const std::uint8_t* const from[3] = {sampleAt(*this, 0, rect.x(), rect.y()), sampleAt(*this, 1, rect.x(), rect.y()),
                                         sampleAt(*this, 2, rect.x(), rect.y())};
    const int bytesPerLine = static_cast<int>(bgra.bytesPerLine());
    std::uint8_t* to = bgra.bits() + static_cast<std::ptrdiff_t>(rect.y()) * bytesPerLine + 4 * rect.x();
    YuvToBgra::convert(from, strides.data(), rect.width(), rect.height(), bt601LimitedRange(), to, bytesPerLine);
}

void I420Planes::rowsToBgra(int y, int count, std::uint32_t* pixels) const
{
    const std::uint8_t* const from[3] = {sampleAt(*this, 0, 0, y), sampleAt(*this, 1, 0, y), sampleAt(*this, 2, 0, y)};
    YuvToBgra::convert(from, strides.data(), size.width(), count, bt601LimitedRange(),
                       reinterpret_cast<std::uint8_t*>(pixels), 4 * size.width());
}

void I420Planes::rowToYuva(int y, int x, int count, std::uint32_t* pixels) const
{
    const std::uint8_t* luma = data[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
    const std::uint8_t* u = data[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1];
    const std::uint8_t* v = data[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2];
    const auto pixel = [&](int column) {
        return std::uint32_t{luma[column]} | std::uint32_t{u[column / 2]} << 8 | std::uint32_t{v[column / 2]} << 16
               | 0xff000000u;
    };
    // Little-endian words: the bytes Y, U, V, 255 in memory.
    int i = 0;
    if (x % 2 != 0 && count > 0) {
        pixels[i++] = pixel(x);
    }
    // Whole chroma pairs, in a loop the compiler vectorises.
    const int pairs = (count - i) / 2;
    const int first = (x + i) / 2;
    std::uint32_t* out = pixels + i;
    const std::uint8_t* lumaPairs = luma + x + i;
    for (int k = 0; k < pairs; ++k) {
        const std::uint32_t chroma = std::uint32_t{u[first + k]} << 8 | std::uint32_t{v[first + k]} << 16 | 0xff000000u;
        out[2 * k] = lumaPairs[2 * k] | chroma;
        out[2 * k + 1] = lumaPairs[2 * k + 1] | chroma;
    }
    i += 2 * pairs;
    if (i < count) {
        pixels[i] = pixel(x + i);
    }
}

void yuvaToBgra(const std::uint32_t* yuva, int count, std::uint32_t* bgra)
{
    // One pixel at a time as a pair of rows sharing its chroma: a plane of one sample each.
    const YuvToBgra::Factors& f = bt601LimitedRange();
    const auto* from = reinterpret_cast<const std::uint8_t*>(yuva);
    auto* to = reinterpret_cast<std::uint8_t*>(bgra);
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* sample = from + 4 * i;
        std::uint8_t pair[8];
        YuvToBgraRows::convertRowPair(sample, sample, sample + 1, sample + 2, 0, 1, f, pair, pair + 4);
        std::memcpy(to + 4 * i, pair, 4);
    }
}

void I420Picture::writeInto(std::uint8_t* const target[3], const int targetStrides[3]) const
{
    for (int p = 0; p < 3; ++p) {
        const int width = p == 0 ? planes.size.width() : (planes.size.width() + 1) / 2;
        const int rows = p == 0 ? planes.size.height() : (planes.size.height() + 1) / 2;
        for (int y = 0; y < rows; ++y)
            std::memcpy(target[p] + static_cast<std::ptrdiff_t>(y) * targetStrides[p],
                        planes.data[p] + static_cast<std::ptrdiff_t>(y) * planes.strides[p], width);
    }
    for (const Patch& patch : patches) {
        const int x = patch.at.x();
        const int y = patch.at.y();
        std::uint8_t* const at[3] = {target[0] + static_cast<std::ptrdiff_t>(y) * targetStrides[0] + x,
                                     target[1] + static_cast<std::ptrdiff_t>(y / 2) * targetStrides[1] + x / 2,
                                     target[2] + static_cast<std::ptrdiff_t>(y / 2) * targetStrides[2] + x / 2};
        convertBgraToI420(patch.image.constBits(), static_cast<int>(patch.image.bytesPerLine()), patch.image.width(),
                          patch.image.height(), at, targetStrides);
    }
}
