// The YUV to BGRA conversion for AVX2: this file alone is built for it (see velnor_area).
#include "Platform/Media/YuvToBgraRows.h"

#include <immintrin.h>

#include <cstddef>
#include <cstring>

namespace YuvToBgraAvx2 {
namespace {

// The scaler's arithmetic in the same 16-bit lanes (see YuvToBgraRows), 32 pixels of two
// rows sharing 16 chroma samples of each plane.
struct Lanes {
    __m256i luma, lumaOffset, blueFromU, greenFromU, greenFromV, redFromV;
};

Lanes lanesOf(const YuvToBgra::Factors& f)
{
    return {_mm256_set1_epi16(f.luma),       _mm256_set1_epi16(f.lumaOffset), _mm256_set1_epi16(f.blueFromU),
            _mm256_set1_epi16(f.greenFromU), _mm256_set1_epi16(f.greenFromV), _mm256_set1_epi16(f.redFromV)};
}

// One colour's terms of 16 chroma samples, each doubled for its two pixels: the first
// vector for pixels 0-7 and 16-23, the second for 8-15 and 24-31, as unpacking the luma
// bytes of 32 pixels lays them out.
struct ChromaTerms {
    __m256i first, second;
};

inline ChromaTerms doubled(__m256i terms)
{
    return {_mm256_unpacklo_epi16(terms, terms), _mm256_unpackhi_epi16(terms, terms)};
}

// B, G and R bytes of 32 pixels in order, as 32 BGRA pixels.
inline void storePixels(__m256i blue, __m256i green, __m256i red, std::uint8_t* out)
{
    const __m256i opaque = _mm256_set1_epi8(-1);
    const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green);
    const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
    const __m256i redAlphaLow = _mm256_unpacklo_epi8(red, opaque);
    const __m256i redAlphaHigh = _mm256_unpackhi_epi8(red, opaque);
    // Pixels 0-3 and 16-19, 4-7 and 20-23, 8-11 and 24-27, 12-15 and 28-31.
    const __m256i q0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);
    const __m256i q1 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);
    const __m256i q2 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
    const __m256i q3 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
    auto* vectors = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(vectors, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(vectors + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(vectors + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(vectors + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

inline __m256i lumaTerms(__m256i samples, const Lanes& f)
{
    return _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(samples, 3), f.lumaOffset), f.luma);
}

inline __m256i colourBytes(__m256i lumaFirst, __m256i lumaSecond, const ChromaTerms& chroma)
{
    return _mm256_packus_epi16(_mm256_adds_epi16(lumaFirst, chroma.first), _mm256_adds_epi16(lumaSecond, chroma.second));
}

inline void convertRow(const std::uint8_t* luma, const ChromaTerms& blue, const ChromaTerms& green,
                       const ChromaTerms& red, const Lanes& f, std::uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i samples = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i first = lumaTerms(_mm256_unpacklo_epi8(samples, zero), f);
    const __m256i second = lumaTerms(_mm256_unpackhi_epi8(samples, zero), f);
    storePixels(colourBytes(first, second, blue), colourBytes(first, second, green), colourBytes(first, second, red),
                out);
}

// 32 pixels of two rows from 32 luma samples of each and 16 chroma samples of each plane.
inline void convertBlock(const std::uint8_t* lumaUpper, const std::uint8_t* lumaLower, const std::uint8_t* u,
                         const std::uint8_t* v, const Lanes& f, std::uint8_t* upper, std::uint8_t* lower)
{
    const __m256i chromaOffset = _mm256_set1_epi16(1024);
    const __m256i cb = _mm256_subs_epi16(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u))), 3), chromaOffset);
    const __m256i cr = _mm256_subs_epi16(
        _mm256_slli_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v))), 3), chromaOffset);
    const ChromaTerms blue = doubled(_mm256_mulhi_epi16(cb, f.blueFromU));
    const ChromaTerms green =
        doubled(_mm256_adds_epi16(_mm256_mulhi_epi16(cb, f.greenFromU), _mm256_mulhi_epi16(cr, f.greenFromV)));
    const ChromaTerms red = doubled(_mm256_mulhi_epi16(cr, f.redFromV));
    convertRow(lumaUpper, blue, green, red, f, upper);
    convertRow(lumaLower, blue, green, red, f, lower);
}

} // namespace

void convert(const std::uint8_t* const planes[3], const int strides[3], int width, int height,
             const YuvToBgra::Factors& factors, std::uint8_t* bgra, int bytesPerLine)
{
    const Lanes f = lanesOf(factors);
    const int wide = width / 32 * 32;
    const int rest = width - wide;
    for (int y = 0; y + 1 < height; y += 2) {
        const std::uint8_t* lumaUpper = planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0];
        const std::uint8_t* lumaLower = lumaUpper + strides[0];
        const std::uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(y / 2) * strides[1];
        const std::uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(y / 2) * strides[2];
        std::uint8_t* upper = bgra + static_cast<std::ptrdiff_t>(y) * bytesPerLine;
        std::uint8_t* lower = upper + bytesPerLine;
        for (int x = 0; x < wide; x += 32)
            convertBlock(lumaUpper + x, lumaLower + x, u + x / 2, v + x / 2, f, upper + 4 * x, lower + 4 * x);
        if (rest == 0)
            continue;
        // The last pixels through copies, so no byte past the picture is read or written.
        alignas(32) std::uint8_t samples[2][32] = {};
        alignas(16) std::uint8_t chroma[2][16] = {};
        alignas(32) std::uint8_t pixels[2][128];
        std::memcpy(samples[0], lumaUpper + wide, rest);
        std::memcpy(samples[1], lumaLower + wide, rest);
        std::memcpy(chroma[0], u + wide / 2, (rest + 1) / 2);
        std::memcpy(chroma[1], v + wide / 2, (rest + 1) / 2);
        convertBlock(samples[0], samples[1], chroma[0], chroma[1], f, pixels[0], pixels[1]);
        std::memcpy(upper + 4 * wide, pixels[0], 4 * rest);
        std::memcpy(lower + 4 * wide, pixels[1], 4 * rest);
    }
}

} // namespace YuvToBgraAvx2
