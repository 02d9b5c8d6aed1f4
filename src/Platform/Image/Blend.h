#pragma once

#include "Platform/Image/Image.h"

#include <QPoint>

#include <cstdint>
#include <functional>

// Compositing of premultiplied images. "at" is where the top-left pixel of the upper
// image lands on the lower one; parts outside the lower image are dropped.
namespace Blend {

// Porter-Duff source-over, the upper image scaled by opacity (0...1) first. Canvas
// pixels inside hole are skipped: callers pass the part that an opaque layer will cover.
void sourceOver(Image& canvas, const Image& top, QPoint at = {}, float opacity = 1.0f, QRect hole = {});
// One row of it: count pixels of upper over lower. The image lower lies in is detached.
void sourceOverRow(std::uint32_t* lower, const std::uint32_t* upper, int count, float opacity = 1.0f);

// Keeps each pixel in proportion to the mask's luminance there (white keeps, black
// clears); the mask's top-left pixel lies at maskAt, and pixels it does not cover are
// cleared. Only pixels inside `within` (image pixels; empty: all) are touched.
void applyMask(Image& image, const Image& mask, QPoint maskAt = {}, QRect within = {});
// One row of it: pixels left ... right of the image's row y (row points at its first pixel).
void applyMaskToRow(std::uint32_t* row, int y, int left, int right, const Image& mask, QPoint maskAt);

// True when every pixel is fully opaque; an image known to be so is not scanned.
bool isOpaque(const Image& image);

// input where the mask is white, background where it is black, mixed by its luminance
// between. The three images have one size; a size mismatch returns input.
Image blendWithMask(const Image& input, const Image& background, const Image& mask);
// The same with a one-channel mask (QImage::Format_Grayscale8), its bytes the levels: a
// grey mask gives blendWithMask's bytes. Another format returns input.
Image blendWithGreyMask(const Image& input, const Image& background, const QImage& mask);
// One row of it: count pixels of input and background mixed by levels into out.
void blendWithGreyMaskRow(const std::uint32_t* input, const std::uint32_t* background, const std::uint8_t* levels,
                          std::uint32_t* out, int count);

// Componentwise sum, alpha included, limited to 1.
void additive(Image& canvas, const Image& top);

// Red of red, green of green and blue of blue, alpha their three alphas summed and
// limited to 1: the sum of three layers that each kept one colour channel. Same sizes,
// else green.
Image mergeChannels(const Image& red, const Image& green, const Image& blue);

// The separable blend modes over a canvas: top is the blend's input and canvas its background.
// Both have one size; a mismatch leaves the canvas unchanged.
void overlay(Image& canvas, const Image& top);
void screen(Image& canvas, const Image& top);

// (1 - amount) * from + amount * to, amount limited to 0...1. Same sizes, else from.
Image dissolve(const Image& from, const Image& to, float amount);

// sourceOver(dissolve(lower, a plain image of colour `toward`, amount), top) in one pass,
// top transparent outside topArea and made there a row at a time: topRow(y, row) writes
// its pixels of row y into row, which holds topArea.width() pixels from topArea.left()
// and is transparent until written.
Image dissolvedUnder(const Image& lower, std::uint32_t toward, float amount, QRect topArea,
                     const std::function<void(int y, std::uint32_t* row)>& topRow);

} // namespace Blend
