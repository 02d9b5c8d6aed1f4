// The film look's blends for AVX-512 F and BW, 16 pixels at a time: twice the lanes of
// AVX2 for the same instructions (the 128-bit lanes unpack and pack alike). This file alone
// is built for them (see velnor_area).
#include "Platform/Image/BlendRowsPaths.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace BlendRowsAvx512 {
namespace {

using Pixel = std::uint32_t;

// The constants of a loop, made once before it: GCC would otherwise broadcast some again in
// every block, and turn the multiply by ten into shifts and adds that cost more.
__m512i pinned(__m512i constant)
{
    __asm__("" : "+v"(constant));
    return constant;
}

// BlendRowsAvx2's RowMixLanes: a row mixed from two in 16-bit lanes, even weights as one
// multiply-add of byte pairs and a rounding multiply, odd ones as the rounded difference
// added to the lower byte.
class RowMixLanes {
public:
    explicit RowMixLanes(std::uint32_t w)
    {
        bytePairs_ = w % 2 == 0 && w <= 256;
        const std::uint32_t k = w % 4 == 0 ? 4 : 2;
        const auto a = static_cast<std::uint16_t>((256 - w) / k);
        const auto b = static_cast<std::uint16_t>(w / k);
        pair_ = pinned(_mm512_set1_epi16(static_cast<short>(a | (b << 8))));
        scale_ = pinned(_mm512_set1_epi16(static_cast<short>(128 * k)));
        weight_ = pinned(_mm512_set1_epi16(static_cast<short>(w)));
    }

    bool bytePairs() const { return bytePairs_; }

    template <bool BytePairs>
    void lanes(__m512i lower, __m512i upper, __m512i& low, __m512i& up) const
    {
        if constexpr (BytePairs) {
            low = _mm512_mulhrs_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(lower, upper), pair_), scale_);
            up = _mm512_mulhrs_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(lower, upper), pair_), scale_);
        } else {
            const __m512i zero = _mm512_setzero_si512();
            const auto mixed = [&](__m512i a, __m512i b) {
                const __m512i difference = _mm512_slli_epi16(_mm512_sub_epi16(b, a), 7);
                return _mm512_add_epi16(a, _mm512_mulhrs_epi16(difference, weight_));
            };
            low = mixed(_mm512_unpacklo_epi8(lower, zero), _mm512_unpacklo_epi8(upper, zero));
            up = mixed(_mm512_unpackhi_epi8(lower, zero), _mm512_unpackhi_epi8(upper, zero));
        }
    }

private:
    bool bytePairs_ = false;
    __m512i pair_;
    __m512i scale_;
    __m512i weight_;
};

// BlendRowsAvx2's highlights of opaque bytes in 16-bit lanes, added to 32 sums or set there.
struct HighlightConstants512 {
    __m512i ten = pinned(_mm512_set1_epi16(10));
    __m512i threshold = pinned(_mm512_set1_epi16(1785));
    __m512i third = pinned(_mm512_set1_epi16(10928));
};

void addHighlightLanes512(__m512i bytes, std::uint16_t* sums, bool first, const HighlightConstants512& k)
{
    __m512i v = _mm512_mulhrs_epi16(_mm512_subs_epu16(_mm512_mullo_epi16(bytes, k.ten), k.threshold), k.third);
    if (!first) {
        v = _mm512_add_epi16(v, _mm512_loadu_si512(sums));
    }
    _mm512_storeu_si512(sums, v);
}

bool opaqueCanvas512(__m512i b, __m512i opaque)
{
    return _mm512_cmplt_epu32_mask(b, opaque) == 0;
}

// The grain's noise mixed from its two rows in 16-bit lanes: at a quarter or three
// quarters (near is then the row nearer), two byte averages; otherwise RowMixLanes.
template <bool Averages, bool BytePairs>
void grainNoiseLanes(const RowMixLanes& mix, const Pixel* lower, const Pixel* upper, const Pixel* near, int x,
                     __m512i& low, __m512i& up)
{
    const __m512i l = _mm512_loadu_si512(lower + x);
    const __m512i u = _mm512_loadu_si512(upper + x);
    if constexpr (Averages) {
        const __m512i s = _mm512_avg_epu8(_mm512_loadu_si512(near + x), _mm512_avg_epu8(l, u));
        low = _mm512_unpacklo_epi8(s, _mm512_setzero_si512());
        up = _mm512_unpackhi_epi8(s, _mm512_setzero_si512());
    } else {
        mix.lanes<BytePairs>(l, u, low, up);
    }
}

template <bool WithHighlights, bool Averages, bool BytePairs>
int grainBlocksOf(const Pixel* in, const Pixel* lower, const Pixel* upper, const Pixel* near, const RowMixLanes& mix,
                  Pixel* out, int count, std::uint16_t* sums, bool first)
{
    const HighlightConstants512 highlights;
    const __m512i opaque = pinned(_mm512_set1_epi32(static_cast<int>(0xff000000u)));
    const __m512i ones = pinned(_mm512_set1_epi32(-1));
    const __m512i grey = pinned(_mm512_set1_epi16(128));
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        // The grain pass is the first to read each canvas row: ask for it 64 blocks (about
        // half a 1080p row) ahead, past the page ends where the hardware prefetcher stops (a
        // canvas's rows follow one another, and a prefetch past the last one is harmless).
        _mm_prefetch(reinterpret_cast<const char*>(in + x + 1024), _MM_HINT_T0);
        const __m512i b = _mm512_loadu_si512(in + x);
        if (!opaqueCanvas512(b, opaque)) {
            break;
        }
        __m512i sLow, sUp;
        grainNoiseLanes<Averages, BytePairs>(mix, lower, upper, near, x, sLow, sUp);
        const __m512i eLow = _mm512_sub_epi16(sLow, grey);
        const __m512i eUp = _mm512_sub_epi16(sUp, grey);
        // m 257 (m = min(b, 255 - b) below 128) is m unpacked with itself.
        const __m512i m = _mm512_min_epu8(b, _mm512_xor_si512(b, ones));
        const __m512i tLow = _mm512_mulhrs_epi16(_mm512_unpacklo_epi8(m, m), eLow);
        const __m512i tUp = _mm512_mulhrs_epi16(_mm512_unpackhi_epi8(m, m), eUp);
        const __m512i r = _mm512_add_epi8(b, _mm512_packs_epi16(tLow, tUp));
        _mm512_storeu_si512(out + x, r);
        if constexpr (WithHighlights) {
            addHighlightLanes512(_mm512_cvtepu8_epi16(_mm512_castsi512_si256(r)), sums + 4 * x, first, highlights);
            addHighlightLanes512(_mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(r, 1)), sums + 4 * x + 32, first,
                                 highlights);
        }
    }
    return x;
}

template <bool WithHighlights>
int grainBlocksWith(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count,
                    std::uint16_t* sums, bool first)
{
    const RowMixLanes mix(w);
    if (w == 64 || w == 192) {
        const Pixel* near = w == 64 ? lower : upper;
        return grainBlocksOf<WithHighlights, true, true>(in, lower, upper, near, mix, out, count, sums, first);
    }
    return mix.bytePairs()
               ? grainBlocksOf<WithHighlights, false, true>(in, lower, upper, lower, mix, out, count, sums, first)
               : grainBlocksOf<WithHighlights, false, false>(in, lower, upper, lower, mix, out, count, sums, first);
}

template <bool BytePairs>
int screenBlocksOf(const Pixel* in, const Pixel* lower, const Pixel* upper, const RowMixLanes& mix, Pixel* out,
                   int count)
{
    const __m512i opaque = pinned(_mm512_set1_epi32(static_cast<int>(0xff000000u)));
    const __m512i ones = pinned(_mm512_set1_epi32(-1));
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i b = _mm512_loadu_si512(in + x);
        if (!opaqueCanvas512(b, opaque)) {
            break;
        }
        __m512i sLow, sUp;
        mix.lanes<BytePairs>(_mm512_loadu_si512(lower + x), _mm512_loadu_si512(upper + x), sLow, sUp);
        // 128.5 (255 - b), rounded down: 255 - b unpacked with itself, halved.
        const __m512i rest = _mm512_xor_si512(b, ones);
        const __m512i tLow = _mm512_mulhrs_epi16(sLow, _mm512_srli_epi16(_mm512_unpacklo_epi8(rest, rest), 1));
        const __m512i tUp = _mm512_mulhrs_epi16(sUp, _mm512_srli_epi16(_mm512_unpackhi_epi8(rest, rest), 1));
        _mm512_storeu_si512(out + x, _mm512_add_epi8(b, _mm512_packus_epi16(tLow, tUp)));
    }
    return x;
}

} // namespace

int grainBlocks(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count,
                std::uint16_t* sums, bool first)
{
    return sums != nullptr ? grainBlocksWith<true>(in, lower, upper, w, out, count, sums, first)
                           : grainBlocksWith<false>(in, lower, upper, w, out, count, nullptr, first);
}

int screenBlocks(const Pixel* in, const Pixel* lower, const Pixel* upper, std::uint32_t w, Pixel* out, int count)
{
    const RowMixLanes mix(w);
    return mix.bytePairs() ? screenBlocksOf<true>(in, lower, upper, mix, out, count)
                           : screenBlocksOf<false>(in, lower, upper, mix, out, count);
}

} // namespace BlendRowsAvx512
