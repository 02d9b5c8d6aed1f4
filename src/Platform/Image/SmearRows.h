#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Row kernels of the motion blurs over premultiplied ARGB32 pixels (0xAARRGGBB words),
// built for the widest vector lanes the processor has.
namespace SmearRows {

// Rows as bytes, each channel on its own: 4 bytes to a pixel, or 3 where the pixels are
// opaque and their alphas are left out (`pixel` below).

// a mixed with b: (a (256 - w) + b w) / 256 per byte, rounded; w in 0...256.
void mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count);

// Bytes begin ... end - 1 of a row that read the row `shift` bytes further along.
struct ShiftedRun {
    int begin;
    int end;
    int shift;
};

// For each run and each byte i in it: the mean of own[i] and row[i + shift] mixed with
// row[i + shift + pixel] (the next pixel's byte) by weights[i] (in 256ths, 0 ... 255),
// rounded up or down: a blur made of many such means alternates the two, so the roundings
// cancel instead of brightening the picture. row has the bytes each run reads, a pixel past
// its end included; out overlaps neither input. pixel is 3 or 4.
void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp, int pixel);

// What the widest path of meanShiftedOfMix reads for one set of weights and runs in place
// of the weights, made once for the many rows that share them (a zoom pass's): per block of
// 64 bytes of each run, its weights paired as the multiply-add takes them, and which of its
// bytes weigh 0.
struct alignas(64) Block64 {
    std::uint8_t bytes[64];
};
struct ShiftedBlocks {
    std::vector<Block64> pairs;  // both empty where the processor has no such path
    std::vector<std::uint64_t> zeros;
};
ShiftedBlocks shiftedBlocks(const std::uint8_t* weights, std::span<const ShiftedRun> runs);

// meanShifted of the row mixRows(a, b, w) makes of count bytes (whole pixels), without
// storing that row. The runs read it from its start to one pixel past its end, that pixel
// only under a weight of 0, as a zoom's last column does. blocks, where given, are
// shiftedBlocks of the same weights and runs. fetchBytes from fetch on, which the caller
// reads next, are asked of memory meanwhile, where the processor can overlap that.
void meanShiftedOfMix(const std::uint8_t* own, const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, int count,
                      const std::uint8_t* weights, std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp,
                      int pixel, const ShiftedBlocks* blocks = nullptr, const void* fetch = nullptr,
                      int fetchBytes = 0);

// The colour bytes of count pixels, 3 to a pixel in the words' byte order, their alphas
// left out; returns the AND of those alphas, 255 when every pixel is opaque.
std::uint8_t packColours(const std::uint32_t* in, int count, std::uint8_t* out);

// count pixels of 3 colour bytes back as opaque words. Writes to whole cache lines may go
// past the cache: call streamed() before another thread reads them.
void unpackOpaque(const std::uint8_t* in, int count, std::uint32_t* out);
void streamed();

// out[i] = the sum over the taps of weights[t] x bytes[t][i], in 256ths and rounded, for
// count bytes. The weights sum to at most 256.
void weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                   std::uint8_t* out);

// weightedBytes of pixels of 3 bytes, written as opaque words as unpackOpaque does, without
// storing the bytes between.
void weightedOpaque(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int pixels,
                    std::uint32_t* out);

} // namespace SmearRows
