#pragma once

#include <cstdint>

// Row kernels of the whole-frame effects over premultiplied ARGB32 pixels (0xAARRGGBB
// words): plain loops built for the widest vector lanes the processor has. Runs of
// count pixels; `in` and `out` may be the same row unless a parameter says otherwise.
namespace PixelRows {

// Steps of a radial ramp: 0 at its inner radius, kRampSteps at its outer one.
constexpr int kRampSteps = 1024;

// a + (b - a) * w / 256 per channel, w in 0...256; a, b and out apart.
void lerpRows(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* out, int count);

// The ramp step of pixels x0 ... x0 + count - 1 of a row whose squared distance from the
// centre's row is dy2: (distance - start) * scale, limited to 0...kRampSteps and rounded.
void softSteps(float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* steps);

// Each step replaced by the grey level (0...255) of a white-to-black ramp at that step.
void descendingLevels(std::uint32_t* steps, int count);

// in kept at each pixel's level (0...255), the dimmed pixel (fill over in) for the rest;
// level 255 gives in and 0 the dimmed pixel exactly. The Outer form has one level.
void spotlightRun(const std::uint32_t* in, std::uint32_t* out, const std::uint32_t* levels, int count,
                  std::uint32_t fill);
void spotlightOuterRun(const std::uint32_t* in, std::uint32_t* out, int count, std::uint32_t level,
                       std::uint32_t fill);

// Source-over of one colour per pixel, or of one colour s on every pixel, on in.
void overRun(const std::uint32_t* in, std::uint32_t* out, const std::uint32_t* colors, int count);
void overOuterRun(const std::uint32_t* in, std::uint32_t* out, int count, std::uint32_t s);

// in at each pixel's level (0...255), blurred for the rest.
void focusRun(const std::uint32_t* in, const std::uint32_t* blurred, const std::uint32_t* levels,
              std::uint32_t* out, int count);

// Pixels x0 ... x0 + count - 1 of a ring: in over its blurred pixel lerpRows(lower, upper,
// weight) (lower and upper start at x0 too) as a white-to-black ramp at the unrounded steps
// of softSteps(cx, dy2, start, scale) has it, without storing either: in at step 0, the
// blurred pixel at the last step, each channel mixed in 32768ths between (within a level of
// focusRun at the rounded steps).
void focusRingRun(const std::uint32_t* in, const std::uint32_t* lower, const std::uint32_t* upper, std::uint32_t weight,
                  float cx, float dy2, float start, float scale, int x0, int count, std::uint32_t* out);

// Each colour channel c of opaque noise becomes g c + (0.5 - g / 2) of full scale,
// limited to 0...255: noise centred on mid grey with a spread of g.
void spreadRow(std::uint32_t* row, int count, float g);

// Red of the red row, green of green and blue of the blue row, alpha the three alphas
// summed and limited to opaque, where red[x] is mixed with red[x + 1] by redWeights[x] (in
// 256ths), and blue alike; red and blue have count + 1 pixels, out is apart from the rest.
void fringeRun(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
               const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);

// Red and blue of lerpRows(a, b, w), green and alpha 0.
void lerpRowsRedBlue(const std::uint32_t* a, const std::uint32_t* b, std::uint32_t w, std::uint32_t* out, int count);

// fringeRun where every green pixel is opaque (so is the result): the red and blue rows
// need only their red and blue (lerpRowsRedBlue's rows will do).
void fringeOpaqueRun(const std::uint32_t* red, const std::uint32_t* redWeights, const std::uint32_t* blue,
                     const std::uint32_t* blueWeights, const std::uint32_t* green, std::uint32_t* out, int count);

// Whether every pixel of the run is opaque.
bool isOpaqueRow(const std::uint32_t* row, int count);

// Each pixel's blue byte: the levels of a grey picture drawn in colour, white on black.
void blueBytes(const std::uint32_t* in, std::uint8_t* out, int count);

} // namespace PixelRows
