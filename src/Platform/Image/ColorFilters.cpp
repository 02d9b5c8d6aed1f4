/*
 * Adjusts the colours of a premultiplied 32-bit image in place. Filters that change each channel
 * on its own build 256-entry tables and run them through applyCurves; those that mix channels work
 * on straight floats through forEachStraight. Both routes undo the alpha, apply the change and
 * multiply the alpha back in. They share forEachPixel, which works in parallel row bands, so a
 * function handed to it must not write to anything but its own pixel.
 */
#include "Platform/Image/ColorFilters.h"

#include "Math/Numeric.h"
#include "Platform/Image/ParallelRows.h"
#include "Platform/Image/PixelMath.h"

#include <cmath>
#include <cstdint>

using namespace PixelMath;

namespace ColorFilters {
namespace {

using Curve = std::array<std::uint8_t, 256>;

float clamp01(float v)
{
    // The global clamp has to be named with ::, because this namespace has a clamp of its own that
    // takes an image.
    return ::clamp(v, 0.0f, 1.0f);
}

double srgbToLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// a must not be 0. Adding a / 2 rounds to nearest: c = 64 with a = 128 gives 16384 / 128 = 128.
// The cap covers a colour larger than its alpha.
std::uint32_t unpremultiply(std::uint32_t c, std::uint32_t a)
{
    return std::min(255u, (c * 255 + a / 2) / a);
}

// Calls fn(pixel) on every pixel word of the image, row-parallel.
template <class Fn>
void forEachPixel(Image& image, Fn fn)
{
    if (image.isNull()) {
        return;
    }
    // Detached once on the calling thread, before the bands take row pointers and write through
    // them.
    image.detach();
    const int width = image.width();
    ImageThreads::forEachRowBand(image.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::uint32_t* row = image.row(y);
            for (int x = 0; x < width; ++x) {
                fn(row[x]);
            }
        }
    });
}

// Per-channel functions of the straight colour run through 256-entry tables.
void applyCurves(Image& image, const Curve& r, const Curve& g, const Curve& b)
{
    forEachPixel(image, [&](std::uint32_t& p) {
        const std::uint32_t a = alpha(p);
        // Opaque pixels are already straight and go directly to the tables. Pixels with alpha 0
        // stay as they are, which also keeps unpremultiply from dividing by 0.
        if (a == 255) {
            p = pack(255, r[red(p)], g[green(p)], b[blue(p)]);
        } else if (a != 0) {
            p = pack(a, mul255(r[unpremultiply(red(p), a)], a), mul255(g[unpremultiply(green(p), a)], a),
                     mul255(b[unpremultiply(blue(p), a)], a));
        }
    });
}

// fn sees the channel as 0...1 and runs 256 times whatever the picture's size, so costly functions
// such as pow are not called per pixel.
template <class Fn>
Curve makeCurve(Fn fn)
{
    Curve curve{};
    for (int i = 0; i < 256; ++i) {
        curve[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(toByte(static_cast<float>(fn(i / 255.0))));
    }
    return curve;
}

// Runs fn(r, g, b, a) on the straight components (0...1) of every pixel; a fully
// transparent pixel comes as zero colour with alpha 0.
template <class Fn>
void forEachStraight(Image& image, Fn fn)
{
    forEachPixel(image, [&fn](std::uint32_t& p) {
        const std::uint32_t a8 = alpha(p);
        // Dividing by the alpha byte removes the 255 scale and the premultiplication in one step:
        // a red of 64 under alpha 128 gives 0.5.
        const float inverse = a8 == 0 ? 0.0f : 1.0f / static_cast<float>(a8);
        float r = static_cast<float>(red(p)) * inverse;
        float g = static_cast<float>(green(p)) * inverse;
        float b = static_cast<float>(blue(p)) * inverse;
        float a = static_cast<float>(a8) / 255.0f;
        fn(r, g, b, a);
        // Alpha is limited before it multiplies the colours, and they are limited to 1 first, so
        // no channel ends above its alpha. A red of 1.2 with alpha 0.5 is stored as 0.5.
        a = clamp01(a);
        p = pack(toByte(a), toByte(clamp01(r) * a), toByte(clamp01(g) * a), toByte(clamp01(b) * a));
    });
}

// The weights sum to 1, so a grey gives its own value. The filters pass sRGB-coded components, not
// linear ones.
float luminance(float r, float g, float b)
{
    return 0.2126f * r + 0.7152f * g + 0.0722f * b;
}

// CIE 1931 xy of a black body (Kim et al. cubic fit, 1667...25000 K).
std::array<double, 2> planckianXY(double kelvin)
{
    // Temperatures outside the fit's range get the colour of its nearest end.
    const double t = ::clamp(kelvin, 1667.0, 25000.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double x = t <= 4000 ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                               : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double y = t <= 2222   ? -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683
                     : t <= 4000 ? -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867
                                 : 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    return {x, y};
}

// Linear sRGB of the white of that temperature at luminance 1.
std::array<double, 3> whiteOf(double kelvin)
{
    const auto [x, y] = planckianXY(kelvin);
    // X and Z are scaled so that Y is 1, which is why the matrix's middle column appears below as
    // plain constants.
    const double X = x / y;
    const double Z = (1 - x - y) / y;
    return {3.2406 * X - 1.5372 - 0.4986 * Z, -0.9689 * X + 1.8758 + 0.0415 * Z, 0.0557 * X - 0.2040 + 1.0570 * Z};
}

} // namespace

void exposure(Image& image, double ev)
{
    // Each step of ev doubles the linear light. With ev = 1, a coded 0.5 is about 0.214 linear,
    // becomes 0.428 and is coded again as about 0.69; the clamp stops at white.
    const double gain = std::exp2(ev);
    const Curve curve = makeCurve([gain](double c) { return linearToSrgb(::clamp(srgbToLinear(c) * gain, 0.0, 1.0)); });
    applyCurves(image, curve, curve, curve);
}

void colorControls(Image& image, double saturation, double brightness, double contrast)
{
    const auto s = static_cast<float>(saturation);
    const auto bright = static_cast<float>(brightness);
    const auto k = static_cast<float>(contrast);
    forEachStraight(image, [=](float& r, float& g, float& b, float&) {
        const float y = luminance(r, g, b);
        // Saturation comes first, then brightness, then contrast about 0.5. With y = 0.5, c = 0.7,
        // s = 0.5, bright = 0.1 and k = 2, c goes to 0.6, 0.7 and then 0.9. An s of 0 gives grey.
        const auto adjust = [&](float c) { return ((y + (c - y) * s) + bright - 0.5f) * k + 0.5f; };
        r = adjust(r);
        g = adjust(g);
        b = adjust(b);
    });
}

void vibrance(Image& image, double amount)
{
    const auto v = static_cast<float>(amount);
    forEachStraight(image, [=](float& r, float& g, float& b, float&) {
        const float y = luminance(r, g, b);
        const float spread = std::max({r, g, b}) - std::min({r, g, b});
        // The less colourful the pixel, the stronger the change: at v = 0.5 a spread of 0.2 gives
        // a factor of 1.4, and a spread of 1 leaves the pixel alone. Greys stay grey, as their
        // channels equal y.
        const float factor = 1 + v * (1 - spread);
        r = y + (r - y) * factor;
        g = y + (g - y) * factor;
        b = y + (b - y) * factor;
    });
}

// Element 0 of each pair is a temperature in kelvin and element 1 a tint. Equal pairs give gains
// of 1.
std::array<double, 3> whiteBalanceGains(std::array<double, 2> neutral, std::array<double, 2> targetNeutral)
{
    const auto from = whiteOf(neutral[0]);
    const auto to = whiteOf(targetNeutral[0]);
    std::array<double, 3> gains{to[0] / from[0], to[1] / from[1], to[2] / from[2]};
    // A target tint 100 above the neutral one lowers green by a tenth.
    gains[1] *= 1 - (targetNeutral[1] - neutral[1]) / 1000;
    // Dividing by the luminance of the gains keeps white at its brightness, so only its hue moves.
    // Negative gains, possible where a white lies outside sRGB, become 0.
    const double keep = 0.2126 * gains[0] + 0.7152 * gains[1] + 0.0722 * gains[2];
    for (double& gain : gains) {
        gain = std::max(gain / keep, 0.0);
    }
    return gains;
}

void temperatureAndTint(Image& image, std::array<double, 2> neutral, std::array<double, 2> targetNeutral)
{
    const auto gains = whiteBalanceGains(neutral, targetNeutral);
    const auto curveFor = [](double gain) {
        return makeCurve([gain](double c) { return linearToSrgb(::clamp(srgbToLinear(c) * gain, 0.0, 1.0)); });
    };
    // The gains act on linear light, one table per channel.
    applyCurves(image, curveFor(gains[0]), curveFor(gains[1]), curveFor(gains[2]));
}

void highlightShadow(Image& image, double highlightAmount, double shadowAmount)
{
    const auto h = static_cast<float>(highlightAmount);
    const auto s = static_cast<float>(shadowAmount);
    forEachStraight(image, [=](float& r, float& g, float& b, float&) {
        const float y = clamp01(luminance(r, g, b));
        // The shadow term is strongest at y = 1/3 and vanishes at black and white. The highlight
        // term grows with the cube of y: h = 1 leaves it out, h = 0 lowers white by 0.5. Adding
        // one delta to all three channels keeps their differences.
        const float delta = s * 1.5f * y * (1 - y) * (1 - y) - (1 - h) * 0.5f * y * y * y;
        r += delta;
        g += delta;
        b += delta;
    });
}

void colorMatrix(Image& image, const Vector4& r, const Vector4& g, const Vector4& b, const Vector4& a,
                 const Vector4& bias)
{
    // The common case, each colour scaled and shifted on its own with alpha kept, runs
    // through per-channel tables.
    const bool perChannel = r[1] == 0 && r[2] == 0 && r[3] == 0 && g[0] == 0 && g[2] == 0 && g[3] == 0 &&
                            b[0] == 0 && b[1] == 0 && b[3] == 0 && a == Vector4{0, 0, 0, 1} && bias[3] == 0;
    if (perChannel) {
        const auto curve = [](float scale, float shift) {
            return makeCurve([=](double c) { return scale * c + shift; });
        };
        applyCurves(image, curve(r[0], bias[0]), curve(g[1], bias[1]), curve(b[2], bias[2]));
        return;
    }
    forEachStraight(image, [&](float& cr, float& cg, float& cb, float& ca) {
        // The components are copied first, since cr, cg and cb are overwritten while the later
        // rows still need the input values.
        const Vector4 v{cr, cg, cb, ca};
        const auto dot = [&v](const Vector4& m) { return m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3] * v[3]; };
        cr = dot(r) + bias[0];
        cg = dot(g) + bias[1];
        cb = dot(b) + bias[2];
        ca = dot(a) + bias[3];
    });
}

// The limits apply to straight components, in the order r, g, b, a. forEachStraight still limits
// the result to 0...1. A minimum alpha above 0 makes fully transparent pixels visible, in black
// raised to the minimum colour.
void clamp(Image& image, const Vector4& minComponents, const Vector4& maxComponents)
{
    forEachStraight(image, [&](float& r, float& g, float& b, float& a) {
        r = ::clamp(r, minComponents[0], maxComponents[0]);
        g = ::clamp(g, minComponents[1], maxComponents[1]);
        b = ::clamp(b, minComponents[2], maxComponents[2]);
        a = ::clamp(a, minComponents[3], maxComponents[3]);
    });
}

} // namespace ColorFilters
