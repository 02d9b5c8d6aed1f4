#include "Effects/CubeLUT.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Four lanes: red, green, blue, alpha of one table entry. GCC lowers this to SSE.
using Float4 = float __attribute__((vector_size(16)));

Float4 loadEntry(const float* entry)
{
    Float4 v;
    std::memcpy(&v, entry, sizeof v);
    return v;
}

Float4 mix(Float4 a, Float4 b, float t)
{
    return a + (b - a) * t;
}

using Int4 = std::int32_t __attribute__((vector_size(16)));

// Rounds all four lanes to bytes at once, clamped to 0...1 first: the clamp comes after
// interpolation, so entries outside the range still pull their neighbours.
Int4 toBytes(Float4 v)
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

AxisStep axisStep(int size, std::uint32_t stride, double domainMin, double domainMax)
{
    AxisStep step{};
    const double last = size - 1;
    for (int v = 0; v < 256; ++v) {
        const double unit = std::clamp((v / 255.0 - domainMin) / (domainMax - domainMin), 0.0, 1.0);
        const double position = unit * last;
        const int lower = std::min(static_cast<int>(position), size - 2);
        step.offset[v] = static_cast<std::uint32_t>(lower) * stride;
        step.fraction[v] = static_cast<float>(position - lower);
    }
    return step;
}

struct Lookup {
    const float* table;
    std::uint32_t strideG;
    std::uint32_t strideB;
    AxisStep r;
    AxisStep g;
    AxisStep b;

    Lookup(const CubeLUT& lut)
        : table(lut.data.data()),
          strideG(4u * static_cast<std::uint32_t>(lut.size)),
          strideB(4u * static_cast<std::uint32_t>(lut.size * lut.size)),
          r(axisStep(lut.size, 4u, lut.domainMin[0], lut.domainMax[0])),
          g(axisStep(lut.size, strideG, lut.domainMin[1], lut.domainMax[1])),
          b(axisStep(lut.size, strideB, lut.domainMin[2], lut.domainMax[2]))
    {
    }

    // Trilinear: along red, then green, then blue. Channel order in: straight R, G, B bytes.
    Float4 operator()(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const
    {
        const float* p = table + r.offset[red] + g.offset[green] + b.offset[blue];
        const float fr = r.fraction[red];
        const float fg = g.fraction[green];
        const float fb = b.fraction[blue];
        const Float4 c00 = mix(loadEntry(p), loadEntry(p + 4), fr);
        const Float4 c10 = mix(loadEntry(p + strideG), loadEntry(p + strideG + 4), fr);
        const Float4 c01 = mix(loadEntry(p + strideB), loadEntry(p + strideB + 4), fr);
        const Float4 c11 = mix(loadEntry(p + strideB + strideG), loadEntry(p + strideB + strideG + 4), fr);
        return mix(mix(c00, c10, fg), mix(c01, c11, fg), fb);
    }
};

// Un-premultiplying divides by alpha; a table of 255/a in 16.16 fixed point keeps the
// division out of the pixel loop.
struct Reciprocals {
    std::array<std::uint32_t, 256> of{};
    Reciprocals()
    {
        for (std::uint32_t a = 1; a < 256; ++a)
            of[a] = ((255u << 16) + a / 2) / a;
    }
};

std::uint8_t unpremultiply(std::uint8_t c, std::uint32_t reciprocal)
{
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255u, (c * reciprocal + 0x8000u) >> 16));
}

// c·a/255 rounded to nearest, without a division.
std::uint8_t premultiply(std::uint8_t c, std::uint8_t a)
{
    const std::uint32_t t = std::uint32_t{c} * a + 128u;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
}

// One row. Eight lanes of the processor where it has them, for the same arithmetic: the
// interpolation's order of operations is fixed, so the bytes do not change.
__attribute__((target_clones("avx2", "default"))) void applyRow(const Lookup& lookup, const Reciprocals& reciprocals,
                                                                std::uint8_t* px, int width)
{
    std::uint8_t* const end = px + 4 * static_cast<std::ptrdiff_t>(width);
    // A pixel like the one before it maps like it: screens are mostly runs of one colour.
    std::uint32_t lastIn = 0;   // transparent black, which stays as it is
    std::uint32_t lastOut = 0;
    for (; px != end; px += 4) {
        std::uint32_t in;
        std::memcpy(&in, px, 4);
        if (in == lastIn) {
            std::memcpy(px, &lastOut, 4);
            continue;
        }
        const std::uint8_t alpha = px[3];
        std::uint32_t out = in;
        if (alpha == 255) {
            const Int4 c = toBytes(lookup(px[2], px[1], px[0]));
            out = static_cast<std::uint32_t>(c[2]) | static_cast<std::uint32_t>(c[1]) << 8
                  | static_cast<std::uint32_t>(c[0]) << 16 | 0xff000000u;
        } else if (alpha != 0) {
            const std::uint32_t reciprocal = reciprocals.of[alpha];
            const Float4 c = lookup(unpremultiply(px[2], reciprocal), unpremultiply(px[1], reciprocal),
                                    unpremultiply(px[0], reciprocal));
            const Int4 bytes = toBytes(c);
            out = premultiply(static_cast<std::uint8_t>(bytes[2]), alpha)
                  | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[1]), alpha)) << 8
                  | static_cast<std::uint32_t>(premultiply(static_cast<std::uint8_t>(bytes[0]), alpha)) << 16
                  | static_cast<std::uint32_t>(alpha) << 24;
        }
        std::memcpy(px, &out, 4);
        lastIn = in;
        lastOut = out;
    }
}

} // namespace

void CubeLUT::apply(const BGRAImageView& image) const
{
    const std::size_t n = static_cast<std::size_t>(std::max(size, 0));
    if (size < 2 || data.size() != 4 * n * n * n || image.pixels == nullptr)
        return;
    for (std::size_t c = 0; c < 3; ++c) {
        if (!(domainMin[c] < domainMax[c]) || !std::isfinite(domainMax[c] - domainMin[c]))
            return;
    }

    const Lookup lookup(*this);
    static const Reciprocals reciprocals;
    for (int y = 0; y < image.height; ++y) {
        applyRow(lookup, reciprocals, image.pixels + y * image.bytesPerLine, image.width);
    }
}
