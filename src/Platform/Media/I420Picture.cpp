/*
 * Converts decoded 4:2:0 pictures to BGRA or to packed words of Y, U, V, 255, and turns such words
 * and BGRA pieces back into 4:2:0 planes. The routes to BGRA share one set of BT.601 factors, so
 * the same samples go through the same arithmetic whether a rectangle, whole rows or packed pixels
 * are converted. Packed words come from rowToYuva and leave through yuvaToBgra or yuvaToPlanes.
 * The hot loops rely on output and input not overlapping.
 */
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
    // Built on the first call and shared by every later conversion; the language makes a
    // concurrent first call wait for it.
    static const YuvToBgra::Factors factors = YuvToBgra::factors(sws_getCoefficients(SWS_CS_ITU601), false);
    return factors;
}

// Plane p's sample of the pixel at (x, y), both even.
const std::uint8_t* sampleAt(const I420Planes& planes, int p, int x, int y)
{
    // Chroma has half the luma's resolution both ways: pixel (6, 4) is column 3 of row 2 in planes
    // 1 and 2. An odd corner would round down to a sample it shares with the pixel before.
    const int shift = p == 0 ? 0 : 1;
    return planes.data[p] + static_cast<std::ptrdiff_t>(y >> shift) * planes.strides[p] + (x >> shift);
}

// pair(k) for k from 0 to count - 1, in blocks of a fixed count: the compiler vectorises
// such a block where pair's pointers cannot overlap.
template <class Pair>
void inBlocks(int count, const Pair& pair)
{
    constexpr int kBlock = 16;
    int k = 0;
    // A count of 37 runs two blocks for 0 to 31 and leaves 32 to 36 to the loop below; a count of
    // 0 calls nothing.
    for (; k + kBlock <= count; k += kBlock) {
        for (int j = 0; j < kBlock; ++j) {
            pair(k + j);
        }
    }
    for (; k < count; ++k) {
        pair(k);
    }
}

// Pixel pairs sharing their chroma. Out of line: inlined, the pointers lose their promise
// not to overlap and the loop stays scalar.
[[gnu::noinline]] void yuvaPairs(const std::uint8_t* __restrict luma, const std::uint8_t* __restrict u,
                                 const std::uint8_t* __restrict v, int pairs, std::uint32_t* __restrict pixels)
{
    inBlocks(pairs, [=](int k) {
        // Little-endian words: the bytes Y, U, V, 255 in memory.
        const std::uint32_t chroma = std::uint32_t{u[k]} << 8 | std::uint32_t{v[k]} << 16 | 0xff000000u;
        // The chroma word leaves its low byte zero for the luma: Y 16 with U and V 128 gives
        // 0xff808010.
        pixels[2 * k] = luma[2 * k] | chroma;
        pixels[2 * k + 1] = luma[2 * k + 1] | chroma;
    });
}

} // namespace

void I420Planes::toBgra(QRect rect, QImage& bgra) const
{
    const std::uint8_t* const from[3] = {sampleAt(*this, 0, rect.x(), rect.y()), sampleAt(*this, 1, rect.x(), rect.y()),
                                         sampleAt(*this, 2, rect.x(), rect.y())};
    const int bytesPerLine = static_cast<int>(bgra.bytesPerLine());
    // The target starts at the same corner as the sources, four bytes a pixel: (8, 2) at 400 bytes
    // a line is byte 832.
    std::uint8_t* to = bgra.bits() + static_cast<std::ptrdiff_t>(rect.y()) * bytesPerLine + 4 * rect.x();
    YuvToBgra::convert(from, strides.data(), rect.width(), rect.height(), bt601LimitedRange(), to, bytesPerLine);
}

void I420Planes::rowsToBgra(int y, int count, std::uint32_t* pixels) const
{
    // Starts at column 0 and writes lines of 4 * width bytes without padding, so `pixels` needs
    // room for count * width words.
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
    // An odd first column is the second half of a chroma pair and goes alone, so that the pairs
    // after it line up with the chroma. For x 3 and count 6: pixel 3 alone, pairs 4-5 and 6-7,
    // then pixel 8 alone.
    int i = 0;
    if (x % 2 != 0 && count > 0) {
        pixels[i++] = pixel(x);
    }
    const int pairs = (count - i) / 2;
    yuvaPairs(luma + x + i, u + (x + i) / 2, v + (x + i) / 2, pairs, pixels + i);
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
        // The one luma sample stands for both rows, and only the upper row's four bytes are kept.
        YuvToBgraRows::convertRowPair(sample, sample, sample + 1, sample + 2, 0, 1, f, pair, pair + 4);
        std::memcpy(to + 4 * i, pair, 4);
    }
}

[[gnu::noinline]] void yuvaToPlanes(const std::uint32_t* __restrict upper, const std::uint32_t* __restrict lower,
                                    int pairs, std::uint8_t* __restrict lumaUpper, std::uint8_t* __restrict lumaLower,
                                    std::uint8_t* __restrict u, std::uint8_t* __restrict v)
{
    // Out of line for the same reason as yuvaPairs.
    inBlocks(pairs, [=](int k) {
        // Each step takes a block of two by two pixels, a and b above c and d; the narrowing casts
        // below keep the low byte, which is Y.
        const std::uint32_t a = upper[2 * k], b = upper[2 * k + 1], c = lower[2 * k], d = lower[2 * k + 1];
        lumaUpper[2 * k] = static_cast<std::uint8_t>(a);
        lumaUpper[2 * k + 1] = static_cast<std::uint8_t>(b);
        lumaLower[2 * k] = static_cast<std::uint8_t>(c);
        lumaLower[2 * k + 1] = static_cast<std::uint8_t>(d);
        // Adding 2 before the shift rounds to nearest: 100, 101, 101, 101 sum to 403 and give 101,
        // where plain truncation would give 100.
        const auto mean = [&](int shift) {
            return static_cast<std::uint8_t>(
                (((a >> shift) & 255) + ((b >> shift) & 255) + ((c >> shift) & 255) + ((d >> shift) & 255) + 2) >> 2);
        };
        u[k] = mean(8);
        v[k] = mean(16);
    });
}

void I420Picture::writeInto(std::uint8_t* const target[3], const int targetStrides[3]) const
{
    for (int p = 0; p < 3; ++p) {
        // Chroma sizes round up, so a width of 1919 has 960 chroma columns and the last luma
        // column keeps its colour.
        const int width = p == 0 ? planes.size.width() : (planes.size.width() + 1) / 2;
        const int rows = p == 0 ? planes.size.height() : (planes.size.height() + 1) / 2;
        for (int y = 0; y < rows; ++y)
            std::memcpy(target[p] + static_cast<std::ptrdiff_t>(y) * targetStrides[p],
                        planes.data[p] + static_cast<std::ptrdiff_t>(y) * planes.strides[p], width);
    }
    // Patches go on after the planes are copied, or the copy would cover them; where two overlap,
    // the later one wins.
    for (const Patch& patch : patches) {
        const int x = patch.at.x();
        const int y = patch.at.y();
        // Even corners make the halving exact: a patch at (64, 10) begins at column 32 of chroma
        // row 5.
        std::uint8_t* const at[3] = {target[0] + static_cast<std::ptrdiff_t>(y) * targetStrides[0] + x,
                                     target[1] + static_cast<std::ptrdiff_t>(y / 2) * targetStrides[1] + x / 2,
                                     target[2] + static_cast<std::ptrdiff_t>(y / 2) * targetStrides[2] + x / 2};
        convertBgraToI420(patch.image.constBits(), static_cast<int>(patch.image.bytesPerLine()), patch.image.width(),
                          patch.image.height(), at, targetStrides);
    }
}
