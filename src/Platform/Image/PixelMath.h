#pragma once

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

} // namespace PixelMath
