#include "Compositor/CinematicEffects.h"

#include "Platform/Image/Blend.h"
#include "Platform/Image/Blur.h"
#include "Platform/Image/ColorFilters.h"
#include "Platform/Image/Generators.h"
#include "Platform/Image/Transform.h"

#include <algorithm>
#include <cmath>

namespace CinematicEffects {
namespace {

const PremultipliedColor kWhite{1, 1, 1, 1};
const PremultipliedColor kBlack{0, 0, 0, 1};
const PremultipliedColor kClear{0, 0, 0, 0};

// The canvas scaled by factor about its centre, on a transparent canvas of its size.
Image scaledAboutCentre(const Image& canvas, double factor)
{
    const double cx = canvas.width() / 2.0;
    const double cy = canvas.height() / 2.0;
    return Transform::warpedAffine(canvas, QTransform(factor, 0, 0, factor, cx - factor * cx, cy - factor * cy),
                                   canvas.size());
}

} // namespace

Image spotlight(const Image& canvas, QPointF centre, double radius, double feather, double dimOpacity)
{
    const Image mask = Generators::radialGradient(canvas.size(), centre, radius - feather, kWhite, radius + feather, kBlack);
    Image dimmed = canvas;
    Blend::sourceOver(dimmed, Image::filled(canvas.size(), PremultipliedColor::fromStraight(0, 0, 0, dimOpacity)));
    return Blend::blendWithMask(canvas, dimmed, mask);
}

Image depthOfField(const Image& canvas, QPointF centre, double focusRadius, double falloff, double blurRadius)
{
    const Image blurred = Blur::gaussian(canvas, blurRadius, Blur::Edges::clamp);
    const Image mask =
        Generators::radialGradient(canvas.size(), centre, focusRadius, kWhite, 2 * falloff * focusRadius, kBlack);
    return Blend::blendWithMask(canvas, blurred, mask);
}

Image vignette(const Image& canvas, QPointF centre, double radius, double intensity)
{
    Image result = canvas;
    Blend::sourceOver(result, Generators::radialGradient(canvas.size(), centre, radius, kClear, 2.5 * radius,
                                                         PremultipliedColor::fromStraight(0, 0, 0, intensity)));
    return result;
}

Image filmLook(const Image& canvas, double grainIntensity, double grainSize, double halation, std::uint32_t seed)
{
    Image result = canvas;
    if (grainIntensity > 0) {
        // Grains larger than a pixel come from coarser noise enlarged over the whole canvas.
        const double grain = std::max(grainSize, 1.0);
        const QSize coarse(std::max(1, static_cast<int>(std::ceil(canvas.width() / grain))),
                           std::max(1, static_cast<int>(std::ceil(canvas.height() / grain))));
        Image noise = Generators::noise(coarse, seed).resized(canvas.size());
        // Centred on mid grey, which overlay leaves unchanged, so grain adds texture
        // without darkening the picture.
        const auto g = static_cast<float>(0.3 * grainIntensity);
        const float bias = 0.5f - g / 2;
        ColorFilters::colorMatrix(noise, {g, 0, 0, 0}, {0, g, 0, 0}, {0, 0, g, 0}, {0, 0, 0, 1}, {bias, bias, bias, 0});
        Blend::overlay(result, noise);
    }
    if (halation > 0) {
        Image glow = result;
        constexpr float kThreshold = 0.7f;
        constexpr float kStretch = 1 / (1 - kThreshold);
        ColorFilters::colorMatrix(glow, {kStretch, 0, 0, 0}, {0, kStretch, 0, 0}, {0, 0, kStretch, 0}, {0, 0, 0, 1},
                                  {-kThreshold * kStretch, -kThreshold * kStretch, -kThreshold * kStretch, 0});
        glow = Blur::gaussian(glow, 15 * halation, Blur::Edges::clamp);
        Blend::screen(result, glow);
    }
    return result;
}

Image chromaticAberration(const Image& canvas, double amount)
{
    const double k = 0.001 * amount;
    // Each layer keeps one channel and its alpha; their sum takes each channel from its
    // layer, with the alphas added and limited to opaque.
    return Blend::mergeChannels(scaledAboutCentre(canvas, 1 + k), canvas, scaledAboutCentre(canvas, 1 - k));
}

} // namespace CinematicEffects
