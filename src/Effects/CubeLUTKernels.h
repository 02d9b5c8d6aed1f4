#pragma once

#include "Effects/CubeLUT.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The table look-up's plain steps, written once for every path: CubeLUT.cpp's plain rows,
// and the pixels that the wider paths (CubeLUTAvx2.cpp, CubeLUTAvx512.cpp) take one at a
// time. Functions are local to each file that includes them (static), so no copy built for
// wider lanes can stand in for the plain one; the types hold data only.
namespace CubeLUTKernels {

// Four lanes: red, green, blue, alpha of one table entry. GCC lowers this to SSE.
using Float4 = float __attribute__((vector_size(16)));

static inline Float4 loadEntry(const float* entry)
{
    Float4 v;
    std::memcpy(&v, entry, sizeof v);
    return v;
}

static inline Float4 mix(Float4 a, Float4 b, float t)
{
    return a + (b - a) * t;
}

using Int4 = std::int32_t __attribute__((vector_size(16)));

// Rounds all four lanes to bytes at once, clamped to 0...1 first: the clamp comes after
// interpolation, so entries outside the range still pull their neighbours.
static inline Int4 toBytes(Float4 v)
{
    const Float4 zero = {0, 0, 0, 0};
    const Float4 one = {1, 1, 1, 1};
    v = v < zero ? zero : v;
    v = v > one ? one : v;
    return __builtin_convertvector(v * 255.0f + 0.5f, Int4);
}

// Where an 8-bit channel value falls in the table: the lower grid index (as an offset in
// floats along its axis) and the fraction towards the next one. The value is mapped through
// the domain first; the lower index stops one short of the last so that the upper neighbour
// always exists, and the domain's top gets fraction 1.
struct AxisStep {
    std::array<std::uint32_t, 256> offset;
    std::array<float, 256> fraction;
};

AxisStep axisStep(int size, std::uint32_t stride, double domainMin, double domainMax);

// The table again with blue fastest, then red, then green ([green][red][blue]), each entry
// as blue, green, red, 1. A pixel's two neighbours along blue are then next to each other,
// so it reads its eight entries in four loads and blends along red and then green with
// both blue points in one register, moving no lane until the blend along blue; the lanes
// come out in the order of the pixel's bytes. Blending is per lane, so this order changes
// no result. (Storing each entry's difference to its red neighbour would save a
// subtraction per blend and give the same bytes, but the larger table misses the
// second-level cache on noisy pictures and makes them slower.)
struct Transposed {
    // What the entries were made from.
    int size = 0;
    std::vector<float> data;
    std::array<double, 3> domainMin{};
    std::array<double, 3> domainMax{};

    std::vector<float> entries;
    std::uint32_t strideR = 0;
    std::uint32_t strideG = 0;
    // Per 8-bit value of each channel, in one block that one register reaches: where the
    // lower lattice point is and the fraction towards the next. Red's is the address of its
    // row of entries and the others are offsets in bytes, so a pixel's entries are one load
    // and two adds away.
    struct Steps {
        std::array<const char*, 256> redRow;
        std::array<std::uint32_t, 256> greenOffset;
        std::array<std::uint32_t, 256> blueOffset;
        std::array<float, 256> red;
        std::array<float, 256> green;
        std::array<float, 256> blue;
    } steps{};

    explicit Transposed(const CubeLUT& lut);

    // The steps point into this object's entries.
    Transposed(const Transposed&) = delete;
    Transposed& operator=(const Transposed&) = delete;

    // Bit for bit, so a table holding a NaN still matches itself.
    bool madeFrom(const CubeLUT& lut) const;
};

// Trilinear from the table as written: along red, then green, then blue.
struct Lookup {
    const float* table;
    std::uint32_t strideG;
    std::uint32_t strideB;
    AxisStep r;
    AxisStep g;
    AxisStep b;

    explicit Lookup(const CubeLUT& lut);
};

// Trilinear at one colour.
static inline Float4 interpolated(const Lookup& lookup, std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const float* p = lookup.table + lookup.r.offset[red] + lookup.g.offset[green] + lookup.b.offset[blue];
    const float fr = lookup.r.fraction[red];
    const float fg = lookup.g.fraction[green];
    const float fb = lookup.b.fraction[blue];
    const Float4 c00 = mix(loadEntry(p), loadEntry(p + 4), fr);
    const Float4 c10 = mix(loadEntry(p + lookup.strideG), loadEntry(p + lookup.strideG + 4), fr);
    const Float4 c01 = mix(loadEntry(p + lookup.strideB), loadEntry(p + lookup.strideB + 4), fr);
    const Float4 c11 =
        mix(loadEntry(p + lookup.strideB + lookup.strideG), loadEntry(p + lookup.strideB + lookup.strideG + 4), fr);
    return mix(mix(c00, c10, fg), mix(c01, c11, fg), fb);
}

// Un-premultiplying divides by alpha; a table of 255/a in 16.16 fixed point keeps the
// division out of the pixel loop.
struct Reciprocals {
    std::array<std::uint32_t, 256> of{};
    Reciprocals();
};

static inline std::uint8_t unpremultiply(std::uint8_t c, std::uint32_t reciprocal)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (c * reciprocal + 0x8000u) >> 16));
}

// c·a/255 rounded to nearest, without a division.
static inline std::uint8_t premultiply(std::uint8_t c, std::uint8_t a)
{
    const std::uint32_t t = std::uint32_t{c} * a + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// One pixel through the table: opaque ones straight, translucent ones un-premultiplied for
// the lookup and premultiplied after; transparent ones stay as they are.
__attribute__((always_inline)) static inline std::uint32_t mapped(const Lookup& lookup, const Reciprocals& reciprocals,
                                                           std::uint32_t in)
{
    const auto alpha = static_cast<std::uint8_t>(in >> 24);
    const auto red = static_cast<std::uint8_t>(in >> 16);
    const auto green = static_cast<std::uint8_t>(in >> 8);
    const auto blue = static_cast<std::uint8_t>(in);
    if (alpha == 255) {
        const Int4 c = toBytes(interpolated(lookup, red, green, blue));
        return static_cast<std::uint32_t>(c[2]) | static_cast<std::uint32_t>(c[1]) << 8
               | static_cast<std::uint32_t>(c[0]) << 16 | 0xff000000u;
    }
    if (alpha == 0) {
        return in;
    }
    const std::uint32_t reciprocal = reciprocals.of[alpha];
    const Int4 bytes = toBytes(interpolated(lookup, unpremultiply(red, reciprocal), unpremultiply(green, reciprocal),
                                            unpremultiply(blue, reciprocal)));
    return premultiply(static_cast<std::uint8_t>(bytes[2]), alpha)
           | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[1]), alpha)) << 8
           | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[0]), alpha)) << 16
           | static_cast<std::uint32_t>(alpha) << 24;
}

static inline std::uint32_t loadPixel(const std::uint8_t* px)
{
    std::uint32_t v;
    std::memcpy(&v, px, 4);
    return v;
}

static inline void storePixel(std::uint8_t* px, std::uint32_t v)
{
    std::memcpy(px, &v, 4);
}

// Pixels of a block of eight that are not opaque are looked up by their straight colour,
// as mapped() does; transparent ones and opaque ones as they are.
static inline void straightened(const std::uint8_t* block, const Reciprocals& reciprocals, std::uint8_t* straight)
{
    for (int i = 0; i < 8; ++i) {
        std::uint32_t pixel = loadPixel(block + 4 * i);
        const std::uint32_t alpha = pixel >> 24;
        if (alpha != 255 && alpha != 0) {
            const std::uint32_t reciprocal = reciprocals.of[alpha];
            pixel = alpha << 24 | std::uint32_t{unpremultiply(static_cast<std::uint8_t>(pixel >> 16), reciprocal)} << 16 |
                    std::uint32_t{unpremultiply(static_cast<std::uint8_t>(pixel >> 8), reciprocal)} << 8 |
                    unpremultiply(static_cast<std::uint8_t>(pixel), reciprocal);
        }
        storePixel(straight + 4 * i, pixel);
    }
}

// The row's last few pixels after the blocks of eight: one at a time, a pixel like the one
// before it mapping like it.
static inline void applyRest(const Lookup& direct, const Reciprocals& reciprocals, std::uint8_t* px, int x, int width,
                      std::uint32_t lastIn, std::uint32_t lastOut)
{
    for (; x < width; ++x) {
        std::uint8_t* const at = px + 4 * static_cast<std::ptrdiff_t>(x);
        const std::uint32_t in = loadPixel(at);
        if (in != lastIn) {
            lastIn = in;
            lastOut = mapped(direct, reciprocals, in);
        }
        storePixel(at, lastOut);
    }
}

// Where the eight-lane kernel reads a pixel's entries: Size is the table's when it is known
// while compiling (the strides then need no register), 0 for any other.
template <int Size>
struct Strides {
    static constexpr std::ptrdiff_t red = 4 * Size;
    static constexpr std::ptrdiff_t green = 4 * Size * Size;
};

struct AnyStrides {
    std::ptrdiff_t red;
    std::ptrdiff_t green;
};

// Calls rows with the table's strides: the common sizes' known while compiling.
template <class Rows>
static inline void withStrides(const Transposed& table, Rows rows)
{
    switch (table.size) {
    case 17:
        rows(Strides<17>{});
        break;
    case 33:
        rows(Strides<33>{});
        break;
    case 65:
        rows(Strides<65>{});
        break;
    default:
        rows(AnyStrides{table.strideR, table.strideG});
    }
}

// Every row of image through the table, eight pixels at a time (CubeLUTAvx2.cpp) or
// sixteen (CubeLUTAvx512.cpp).
void applyRowsAvx2(const Transposed& table, const Lookup& direct, const Reciprocals& reciprocals,
                   const BGRAImageView& image);
void applyRowsAvx512(const Transposed& table, const Lookup& direct, const Reciprocals& reciprocals,
                     const BGRAImageView& image);

} // namespace CubeLUTKernels
