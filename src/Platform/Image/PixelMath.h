#pragma once

#include "Math/Numeric.h"

#include <cstdint>

// Byte arithmetic shared by the kernels of the image layer. A pixel is the 32-bit word
// 0xAARRGGBB of premultiplied ARGB32.
namespace PixelMath {

constexpr std::uint32_t alpha(std::uint32_t p) { return p >> 24; }
constexpr std::uint32_t red(std::uint32_t p) { return (p >> 16) & 0xff; }
constexpr std::uint32_t green(std::uint32_t p) { return (p >> 8) & 0xff; }
constexpr std::uint32_t blue(std::uint32_t p) { return p & 0xff; }
constexpr std::uint32_t pack(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// a * b / 255, rounded, for a and b in 0...255.
constexpr std::uint32_t mul255(std::uint32_t a, std::uint32_t b)
{
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// Every channel of a pixel times f / 255 (f in 0...255), two channels per multiply.
constexpr std::uint32_t scalePixel(std::uint32_t p, std::uint32_t f)
{
    std::uint32_t rb = (p & 0x00ff00ffu) * f + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    std::uint32_t ag = ((p >> 8) & 0x00ff00ffu) * f + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
    return ag | rb;
}

// Rec. 709 luminance of a pixel's colour bytes (0...255).
constexpr std::uint32_t luminance(std::uint32_t p)
{
    return (red(p) * 54 + green(p) * 183 + blue(p) * 19 + 128) >> 8;
}

// A fraction 0...1 as a byte, rounded half up (as std::lround would, without its call, so
// per-pixel loops stay vector code); values outside are limited.
constexpr std::uint32_t toByte(float v)
{
    const float scaled = clamp(v, 0.0f, 1.0f) * 255.0f;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u);
}

// a + (b - a) * w / 256 per channel, w in 0...256, rounded; two channels per multiply.
constexpr std::uint32_t lerpPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = ((a & 0x00ff00ffu) * v + (b & 0x00ff00ffu) * w + 0x00800080u) >> 8;
    const std::uint32_t ag = (((a >> 8) & 0x00ff00ffu) * v + ((b >> 8) & 0x00ff00ffu) * w + 0x00800080u) >> 8;
    return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
}

// The separable blend of the compositing model, b the background and s the source pixel:
// co = cs(1 - ab) + cb(1 - as) + as ab B(Cb, Cs), ao = as + ab - as ab, with mode B taking
// straight colours 0...1.
template <class Mode>
std::uint32_t separableBlend(std::uint32_t b, std::uint32_t s, Mode mode)
{
    const float ab = alpha(b) / 255.0f;
    const float as = alpha(s) / 255.0f;
    if (as == 0.0f) {
        return b;
    }
    const auto channel = [&](std::uint32_t cb8, std::uint32_t cs8) {
        const float cb = cb8 / 255.0f;
        const float cs = cs8 / 255.0f;
        const float straightB = ab > 0 ? cb / ab : 0.0f;
        const float straightS = cs / as;
        return toByte(cs * (1 - ab) + cb * (1 - as) + as * ab * mode(straightB, straightS));
    };
    return pack(toByte(as + ab - as * ab), channel(red(b), red(s)), channel(green(b), green(s)),
                channel(blue(b), blue(s)));
}

} // namespace PixelMath
