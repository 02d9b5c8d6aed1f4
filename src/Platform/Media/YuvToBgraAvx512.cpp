// The YUV to BGRA conversion for AVX-512 F and BW: this file alone is built for them (see
// velnor_area).
#include "Platform/Media/YuvToBgraRows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace YuvToBgraAvx512 {
namespace {

// The steps of YuvToBgraAvx2 on twice the width: 64 pixels of two rows sharing 32 chroma
// samples of each plane. The last pixels of a row go through masked loads and stores.
struct Lanes {
    __m512i luma, lumaOffset, blueFromU, greenFromU, greenFromV, redFromV;
};

Lanes lanesOf(const YuvToBgra::Factors& f)
{
    return {_mm512_set1_epi16(f.luma),       _mm512_set1_epi16(f.lumaOffset), _mm512_set1_epi16(f.blueFromU),
            _mm512_set1_epi16(f.greenFromU), _mm512_set1_epi16(f.greenFromV), _mm512_set1_epi16(f.redFromV)};
}

// One colour's terms of 32 chroma samples, each doubled for its two pixels: in 128-bit
// lane k the first vector holds pixels 16k to 16k+7, the second 16k+8 to 16k+15, as
// unpacking the luma bytes of 64 pixels lays them out.
struct ChromaTerms {
    __m512i first, second;
};

inline ChromaTerms doubled(__m512i terms)
{
    return {_mm512_unpacklo_epi16(terms, terms), _mm512_unpackhi_epi16(terms, terms)};
}

// B, G and R bytes of 64 pixels in order, as 64 BGRA pixels; the first `count` of them
// written.
inline void storePixels(__m512i blue, __m512i green, __m512i red, int count, std::uint8_t* out)
{
    const __m512i opaque = _mm512_set1_epi8(-1);
    const __m512i blueGreenLow = _mm512_unpacklo_epi8(blue, green);
    const __m512i blueGreenHigh = _mm512_unpackhi_epi8(blue, green);
    const __m512i redAlphaLow = _mm512_unpacklo_epi8(red, opaque);
    const __m512i redAlphaHigh = _mm512_unpackhi_epi8(red, opaque);
    // In lane k: pixels 16k to 16k+3, then +4 to +7, +8 to +11 and +12 to +15.
    const __m512i q0 = _mm512_unpacklo_epi16(blueGreenLow, redAlphaLow);
    const __m512i q1 = _mm512_unpackhi_epi16(blueGreenLow, redAlphaLow);
    const __m512i q2 = _mm512_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
    const __m512i q3 = _mm512_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
    // Lane k of each into vector k.
    const __m512i low01 = _mm512_shuffle_i32x4(q0, q1, 0x44);
    const __m512i low23 = _mm512_shuffle_i32x4(q2, q3, 0x44);
    const __m512i high01 = _mm512_shuffle_i32x4(q0, q1, 0xee);
    const __m512i high23 = _mm512_shuffle_i32x4(q2, q3, 0xee);
    const __m512i vectors[4] = {_mm512_shuffle_i32x4(low01, low23, 0x88), _mm512_shuffle_i32x4(low01, low23, 0xdd),
                                _mm512_shuffle_i32x4(high01, high23, 0x88), _mm512_shuffle_i32x4(high01, high23, 0xdd)};
    auto* pixels = reinterpret_cast<std::uint32_t*>(out);
    if (count == 64) {
        for (int i = 0; i < 4; ++i)
            _mm512_storeu_si512(pixels + 16 * i, vectors[i]);
        return;
    }
    for (int i = 0; i < 4 && 16 * i < count; ++i) {
        const int inVector = std::min(16, count - 16 * i);
        _mm512_mask_storeu_epi32(pixels + 16 * i, static_cast<__mmask16>((1u << inVector) - 1), vectors[i]);
    }
}

inline __m512i lumaTerms(__m512i samples, const Lanes& f)
{
    return _mm512_mulhi_epi16(_mm512_sub_epi16(_mm512_slli_epi16(samples, 3), f.lumaOffset), f.luma);
}

inline __m512i colourBytes(__m512i lumaFirst, __m512i lumaSecond, const ChromaTerms& chroma)
{
    return _mm512_packus_epi16(_mm512_adds_epi16(lumaFirst, chroma.first), _mm512_adds_epi16(lumaSecond, chroma.second));
}

inline void convertRow(__m512i samples, const ChromaTerms& blue, const ChromaTerms& green, const ChromaTerms& red,
                       const Lanes& f, int count, std::uint8_t* out)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i first = lumaTerms(_mm512_unpacklo_epi8(samples, zero), f);
    const __m512i second = lumaTerms(_mm512_unpackhi_epi8(samples, zero), f);
    storePixels(colourBytes(first, second, blue), colourBytes(first, second, green), colourBytes(first, second, red),
                count, out);
}

// `count` pixels (at most 64) of two rows; the samples past them are neither read nor
// their pixels written.
inline void convertBlock(const std::uint8_t* lumaUpper, const std::uint8_t* lumaLower, const std::uint8_t* u,
                         const std::uint8_t* v, const Lanes& f, int count, std::uint8_t* upper, std::uint8_t* lower)
{
    __m512i samplesUpper, samplesLower;
    __m256i cbBytes, crBytes;
    if (count == 64) {
        samplesUpper = _mm512_loadu_si512(lumaUpper);
        samplesLower = _mm512_loadu_si512(lumaLower);
        cbBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u));
        crBytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v));
    } else {
        const __mmask64 lumaMask = (__mmask64{1} << count) - 1;
        // 256-bit masked loads need AVX-512 VL: half of a 512-bit one.
        const __mmask64 chromaMask = (__mmask64{1} << ((count + 1) / 2)) - 1;
        samplesUpper = _mm512_maskz_loadu_epi8(lumaMask, lumaUpper);
        samplesLower = _mm512_maskz_loadu_epi8(lumaMask, lumaLower);
        cbBytes = _mm512_castsi512_si256(_mm512_maskz_loadu_epi8(chromaMask, u));
        crBytes = _mm512_castsi512_si256(_mm512_maskz_loadu_epi8(chromaMask, v));
    }
    const __m512i chromaOffset = _mm512_set1_epi16(1024);
    const __m512i cb = _mm512_subs_epi16(_mm512_slli_epi16(_mm512_cvtepu8_epi16(cbBytes), 3), chromaOffset);
    const __m512i cr = _mm512_subs_epi16(_mm512_slli_epi16(_mm512_cvtepu8_epi16(crBytes), 3), chromaOffset);
    const ChromaTerms blue = doubled(_mm512_mulhi_epi16(cb, f.blueFromU));
    const ChromaTerms green =
        doubled(_mm512_adds_epi16(_mm512_mulhi_epi16(cb, f.greenFromU), _mm512_mulhi_epi16(cr, f.greenFromV)));
    const ChromaTerms red = doubled(_mm512_mulhi_epi16(cr, f.redFromV));
    convertRow(samplesUpper, blue, green, red, f, count, upper);
    convertRow(samplesLower, blue, green, red, f, count, lower);
}

} // namespace

void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const YuvToBgra::Factors& factors, std::uint8_t* bgra, int bytesPerLine)
{
    const Lanes f = lanesOf(factors);
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        const std::uint8_t* lumaLower = lumaUpper + strides[0];
        const std::uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1];
        const std::uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2];
        std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        std::uint8_t* lower = upper + bytesPerLine;
        for (int x = 0; x < width; x += 64)
            convertBlock(lumaUpper + x, lumaLower + x, u + x / 2, v + x / 2, f, std::min(64, width - x),
                         upper + 4 * x, lower + 4 * x);
    }
}

} // namespace YuvToBgraAvx512
