#pragma once

#include <cstdint>

// 8-bit 4:2:0 planar YUV to BGRA of the same size, giving the very bytes FFmpeg's scaler
// gives for it on x86-64 (libswscale 6.7: its SSSE3 converter, 16-bit fixed point), faster.
// Decoded frames reach the compositor through this, and its tests pin those bytes, so the
// reader uses it only where takesScalerCase() says the scaler's bytes are known (and where
// it is faster); everything else goes through the scaler itself.
namespace YuvToBgra {

// The scaler's factors in its converter's fixed point: a term is the high half of the
// 16-bit product of a sample times 8 (less the offset) and its factor.
struct Factors {
    std::int16_t luma = 0;
    std::int16_t lumaOffset = 0;
    std::int16_t blueFromU = 0;
    std::int16_t greenFromU = 0;
    std::int16_t greenFromV = 0;
    std::int16_t redFromV = 0;
};

// From the scaler's table of the colour space (sws_getCoefficients) and the source's
// range, with neutral brightness, contrast and saturation, rounded as the scaler rounds.
Factors factors(const int coefficients[4], bool fullRange);

// True where the scaler, asked for BGRA rows `bytesPerLine` apart of a 4:2:0 picture of
// this size without scaling, takes the converter these bytes repeat. It does not for odd
// heights (another road, with other rounding), nor where this library or processor is not
// the one these bytes were taken from.
bool takesScalerCase(int width, int height, int bytesPerLine);

// How many pixels of each row that converter writes: every one but, with rows only as long
// as the picture, the last 1-7 when the width is 16 or more and 1-7 past a multiple of 16
// (a screen 1366 wide). It leaves those as the picture held them: a previous frame's pixels.
// convert() and finishRows() give them the bytes the converter gives them in longer rows.
int scalerWrittenWidth(int width, int bytesPerLine);

// After the scaler's converter: the pixels of every row from scalerWrittenWidth() on,
// converted as convert() converts them.
void finishRows(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
                const Factors& factors, std::uint8_t* bgra, int bytesPerLine);

// True where convert() takes less time than the scaler: with AVX2. Its plain path, there for
// processors without, takes several times the scaler's SSSE3 converter.
bool fasterThanScaler();

// Converts width x height pixels (height even, width any) into bgra, every alpha 255.
// Reads no sample and writes no byte outside the picture.
void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const Factors& factors, std::uint8_t* bgra, int bytesPerLine);

} // namespace YuvToBgra
