#pragma once

#include "Platform/Image/Image.h"

#include <QPointF>

#include <cstdint>

// The whole-frame effects that give a recording a filmed look. Each takes the composed
// canvas and returns the new one; points are canvas pixels, top-left. Settings that
// switch an effect off return the canvas as it came. A canvas passed by move whose pixels
// no other image shares is changed in place, without a second frame-sized bitmap.
namespace CinematicEffects {

// Untouched within radius - feather of the centre, dimmed by black at dimOpacity beyond
// radius + feather, blended between.
Image spotlight(Image canvas, QPointF centre, double radius, double feather, double dimOpacity);

// Sharp within focusRadius, blurred with blurRadius beyond 2 * falloff * focusRadius.
// The blur runs on a reduced copy where the result looks the same.
Image depthOfField(Image canvas, QPointF centre, double focusRadius, double falloff, double blurRadius);

// Black rising from transparent at radius to alpha intensity at 2.5 * radius.
Image vignette(Image canvas, QPointF centre, double radius, double intensity);

// Grain, then halation.
// Grain: noise of grains grainSize pixels across (at least one), covering the whole
// canvas, centred on mid grey with a spread of 0.3 * grainIntensity, overlay-blended.
// Halation: the parts brighter than 0.7 of full scale, stretched to 0...1, blurred with
// 15 * halation and screened over the canvas, so only highlights glow. The grain is
// drawn and the glow blurred at reduced size, then enlarged while blending.
Image filmLook(Image canvas, double grainIntensity, double grainSize, double halation, std::uint32_t seed);

// Red scaled up and blue scaled down by 0.001 * amount about the canvas centre, summed
// with green. Callers decide when amount is large enough to show.
Image chromaticAberration(Image canvas, double amount);

} // namespace CinematicEffects
