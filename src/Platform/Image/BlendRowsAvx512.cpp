// The blends' fused kernels for AVX-512 F and BW, 64 bytes at a time: twice the lanes of
// AVX2 for the same instructions (the 128-bit lanes unpack and pack alike). This file alone
// is built for them (see velnor_area).
#include "Platform/Image/BlendRowsPaths.h"

#include <immintrin.h>

namespace BlendRowsAvx512 {
namespace {

// BlendRowsAvx2's shortcuts: mul255 rounds with one high multiply, and the mix is lower
// plus one rounding multiply of (upper - lower) 2^7 by w.
__m512i mul255Lanes512(__m512i a, __m512i b)
{
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
    return _mm512_mulhi_epu16(t, _mm512_set1_epi16(257));
}

__m512i mixedTop512(__m512i lower, __m512i upper, __m512i weight)
{
    const __m512i difference = _mm512_slli_epi16(_mm512_sub_epi16(upper, lower), 7);
    return _mm512_add_epi16(lower, _mm512_mulhrs_epi16(difference, weight));
}

// BlendRowsAvx2's opaqueHighlightLanes; the constants come from the caller, made once for
// a row (inside the loop they were broadcast again for every block).
struct HighlightConstants512 {
    __m512i ten = _mm512_set1_epi16(10);
    __m512i threshold = _mm512_set1_epi16(1785);
    __m512i third = _mm512_set1_epi16(10928);
};

__m512i opaqueHighlightLanes512(__m512i c, const HighlightConstants512& k)
{
    return _mm512_mulhrs_epi16(_mm512_subs_epu16(_mm512_mullo_epi16(c, k.ten), k.threshold), k.third);
}

// Overlay of opaque 16-bit lanes, canvas byte b and mixed grain s: mul255(2 b, s) up to
// 127, above that mirrored, 255 - mul255(2 (255 - b), 255 - s); mul255(2 f, g) is
// ((f g + 64) 514) >> 16, the same product as mul255Lanes512's with the doubling taken out.
__m512i overlayLanes512(__m512i b, __m512i s)
{
    const __m512i full = _mm512_set1_epi16(255);
    const __mmask32 high = _mm512_cmpgt_epu16_mask(b, _mm512_set1_epi16(127));
    const __m512i f = _mm512_mask_sub_epi16(b, high, full, b);
    const __m512i g = _mm512_mask_sub_epi16(s, high, full, s);
    const __m512i m = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(f, g), _mm512_set1_epi16(64)),
                                         _mm512_set1_epi16(514));
    return _mm512_mask_sub_epi16(m, high, full, m);
}

// 64 canvas bytes and the two source rows mixed by weight, as 16-bit lanes; false where
// any of the three blocks holds a pixel that is not opaque.
struct MixedBlock512 {
    __m512i canvas, topLow, topUp;
};

bool loadMixedBlock512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, __m512i weight,
                       MixedBlock512& block)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i b = _mm512_loadu_si512(in);
    const __m512i l = _mm512_loadu_si512(lower);
    const __m512i u = _mm512_loadu_si512(upper);
    const __m512i all = _mm512_and_si512(_mm512_and_si512(b, l), u);
    if (_mm512_cmplt_epu32_mask(all, _mm512_set1_epi32(static_cast<int>(0xff000000u))) != 0) {
        return false;
    }
    block.canvas = b;
    block.topLow = mixedTop512(_mm512_unpacklo_epi8(l, zero), _mm512_unpacklo_epi8(u, zero), weight);
    block.topUp = mixedTop512(_mm512_unpackhi_epi8(l, zero), _mm512_unpackhi_epi8(u, zero), weight);
    return true;
}

// The loop of overlayMixed, with or without the highlights: apart, each keeps its constants
// out of the loop.
template <bool WithHighlights>
int overlayMixedBlocks(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                       std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    // Quarters of the unpacked halves back in byte order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const HighlightConstants512 constants;
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, weight, block)) {
            break;
        }
        const __m512i low = overlayLanes512(_mm512_unpacklo_epi8(block.canvas, zero), block.topLow);
        const __m512i up = overlayLanes512(_mm512_unpackhi_epi8(block.canvas, zero), block.topUp);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
        if constexpr (WithHighlights) {
            const __m512i hLow = opaqueHighlightLanes512(low, constants);
            const __m512i hUp = opaqueHighlightLanes512(up, constants);
            __m512i a = _mm512_permutex2var_epi64(hLow, firstHalf, hUp);
            __m512i c = _mm512_permutex2var_epi64(hLow, secondHalf, hUp);
            if (!first) {
                a = _mm512_add_epi16(a, _mm512_loadu_si512(sums + i));
                c = _mm512_add_epi16(c, _mm512_loadu_si512(sums + i + 32));
            }
            _mm512_storeu_si512(sums + i, a);
            _mm512_storeu_si512(sums + i + 32, c);
        }
    }
    return i;
}

} // namespace

int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    if (sums != nullptr) {
        return overlayMixedBlocks<true>(in, lower, upper, w, out, count, sums, first);
    }
    return overlayMixedBlocks<false>(in, lower, upper, w, out, count, nullptr, first);
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, weight, block)) {
            break;
        }
        const __m512i sLow = block.topLow;
        const __m512i sUp = block.topUp;
        const __m512i bLow = _mm512_unpacklo_epi8(block.canvas, zero);
        const __m512i bUp = _mm512_unpackhi_epi8(block.canvas, zero);
        const __m512i low = _mm512_sub_epi16(_mm512_add_epi16(bLow, sLow), mul255Lanes512(bLow, sLow));
        const __m512i up = _mm512_sub_epi16(_mm512_add_epi16(bUp, sUp), mul255Lanes512(bUp, sUp));
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
    }
    return i;
}

} // namespace BlendRowsAvx512
