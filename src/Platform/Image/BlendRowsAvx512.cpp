// The blends' fused kernels for AVX-512 F and BW, 64 bytes at a time: twice the lanes of
// AVX2 for the same instructions (the 128-bit lanes unpack and pack alike). This file alone
// is built for them (see velnor_area).
#include "Platform/Image/BlendRowsPaths.h"

#include <immintrin.h>

namespace BlendRowsAvx512 {
namespace {

// The constants of a loop, made once before it: GCC would otherwise broadcast some again in
// every block, and turn the multiply by ten into shifts and adds that cost more.
__m512i pinned(__m512i constant)
{
    __asm__("" : "+v"(constant));
    return constant;
}

// BlendRowsAvx2's shortcuts: mul255 rounds with one high multiply, and the mix is lower
// plus one rounding multiply of (upper - lower) 2^7 by w.
__m512i mixedTop512(__m512i lower, __m512i upper, __m512i weight)
{
    const __m512i difference = _mm512_slli_epi16(_mm512_sub_epi16(upper, lower), 7);
    return _mm512_add_epi16(lower, _mm512_mulhrs_epi16(difference, weight));
}

// The top row's bytes mixed into 16-bit lanes (the low and high halves of each 128-bit
// lane's bytes, as unpacking takes them): floor((lower (256 - w) + upper w + 128) / 256).
// Where w is even that is one multiply-add of byte pairs, (lower a + upper b) with
// a + b = 256 / k, both below 128, then a rounding multiply by 128 k: k = 4 where w is a
// multiple of four (0 and 256 too), else 2. Odd weights take the shifted difference.
class TopMix {
public:
    explicit TopMix(std::uint32_t w)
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
            low = mixedTop512(_mm512_unpacklo_epi8(lower, zero), _mm512_unpacklo_epi8(upper, zero), weight_);
            up = mixedTop512(_mm512_unpackhi_epi8(lower, zero), _mm512_unpackhi_epi8(upper, zero), weight_);
        }
    }

private:
    bool bytePairs_ = false;
    __m512i pair_;
    __m512i scale_;
    __m512i weight_;
};

// BlendRowsAvx2's opaqueHighlightLanes.
struct HighlightConstants512 {
    __m512i ten = pinned(_mm512_set1_epi16(10));
    __m512i threshold = pinned(_mm512_set1_epi16(1785));
    __m512i third = pinned(_mm512_set1_epi16(10928));
};

__m512i opaqueHighlightLanes512(__m512i c, const HighlightConstants512& k)
{
    return _mm512_mulhrs_epi16(_mm512_subs_epu16(_mm512_mullo_epi16(c, k.ten), k.threshold), k.third);
}

// Overlay of opaque 16-bit lanes, canvas byte b and mixed grain s: mul255(2 b, s) up to
// 127, above that mirrored, 255 - mul255(2 (255 - b), 255 - s); mul255(2 f, g) is
// ((f g + 64) 514) >> 16. The canvas comes as b + 64 2^8 and the grain as s + 2^8, so the
// flipped pairs of bytes (f, 64) and (g, 1), f below 128, give f g + 64 in one multiply-add.
struct OverlayConstants512 {
    __m512i highFrom = pinned(_mm512_set1_epi16(16384 + 127));
    __m512i flipCanvas = pinned(_mm512_set1_epi16(static_cast<short>(0x80ff)));  // 255 + 2 (64 2^8)
    __m512i one = pinned(_mm512_set1_epi16(0x100));
    __m512i flipGrain = pinned(_mm512_set1_epi16(255 + 2 * 0x100));
    __m512i twice = pinned(_mm512_set1_epi16(514));
    __m512i full = pinned(_mm512_set1_epi16(255));
    __m512i canvasHigh = pinned(_mm512_set1_epi8(64));
};

__m512i overlayLanes512(__m512i canvas, __m512i s, const OverlayConstants512& k)
{
    const __mmask32 high = _mm512_cmpgt_epu16_mask(canvas, k.highFrom);
    const __m512i f = _mm512_mask_sub_epi16(canvas, high, k.flipCanvas, canvas);
    const __m512i grain = _mm512_or_si512(s, k.one);
    const __m512i g = _mm512_mask_sub_epi16(grain, high, k.flipGrain, grain);
    const __m512i m = _mm512_mulhi_epu16(_mm512_maddubs_epi16(g, f), k.twice);
    return _mm512_mask_sub_epi16(m, high, k.full, m);
}

// 64 bytes of the canvas and the two source rows; false where any of the three blocks
// holds a pixel that is not opaque.
bool opaqueBlock512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, __m512i& b,
                    __m512i& l, __m512i& u)
{
    b = _mm512_loadu_si512(in);
    l = _mm512_loadu_si512(lower);
    u = _mm512_loadu_si512(upper);
    const __m512i all = _mm512_and_si512(_mm512_and_si512(b, l), u);
    return _mm512_cmplt_epu32_mask(all, _mm512_set1_epi32(static_cast<int>(0xff000000u))) == 0;
}

// The loop of overlayMixed, with or without the highlights and for either kind of mix:
// apart, each keeps its constants out of the loop.
template <bool WithHighlights, bool BytePairs>
int overlayMixedBlocks(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                       const TopMix& mix, std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    // Quarters of the unpacked halves back in byte order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const HighlightConstants512 highlights;
    const OverlayConstants512 constants;
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        // The grain pass is the first to read each canvas row: ask for it 64 blocks (about
        // half a 1080p row) ahead, past the page ends where the hardware prefetcher stops (a
        // canvas's rows follow one another, and a prefetch past the last one is harmless).
        _mm_prefetch(reinterpret_cast<const char*>(in + i + 4096), _MM_HINT_T0);
        __m512i b, l, u;
        if (!opaqueBlock512(in + i, lower + i, upper + i, b, l, u)) {
            break;
        }
        __m512i sLow, sUp;
        mix.lanes<BytePairs>(l, u, sLow, sUp);
        const __m512i low = overlayLanes512(_mm512_unpacklo_epi8(b, constants.canvasHigh), sLow, constants);
        const __m512i up = overlayLanes512(_mm512_unpackhi_epi8(b, constants.canvasHigh), sUp, constants);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
        if constexpr (WithHighlights) {
            const __m512i hLow = opaqueHighlightLanes512(low, highlights);
            const __m512i hUp = opaqueHighlightLanes512(up, highlights);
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

template <bool BytePairs>
int screenMixedBlocks(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, const TopMix& mix,
                      std::uint8_t* out, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i half = pinned(_mm512_set1_epi16(128));
    const __m512i scale = pinned(_mm512_set1_epi16(257));
    // b + s - mul255(b, s), mul255 rounding with one high multiply.
    const auto screen = [&](__m512i b, __m512i s) {
        const __m512i product = _mm512_mulhi_epu16(_mm512_add_epi16(_mm512_mullo_epi16(b, s), half), scale);
        return _mm512_sub_epi16(_mm512_add_epi16(b, s), product);
    };
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i b, l, u;
        if (!opaqueBlock512(in + i, lower + i, upper + i, b, l, u)) {
            break;
        }
        __m512i sLow, sUp;
        mix.lanes<BytePairs>(l, u, sLow, sUp);
        const __m512i low = screen(_mm512_unpacklo_epi8(b, zero), sLow);
        const __m512i up = screen(_mm512_unpackhi_epi8(b, zero), sUp);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
    }
    return i;
}

} // namespace

int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const TopMix mix(w);
    if (sums != nullptr) {
        return mix.bytePairs() ? overlayMixedBlocks<true, true>(in, lower, upper, mix, out, count, sums, first)
                               : overlayMixedBlocks<true, false>(in, lower, upper, mix, out, count, sums, first);
    }
    return mix.bytePairs() ? overlayMixedBlocks<false, true>(in, lower, upper, mix, out, count, nullptr, first)
                           : overlayMixedBlocks<false, false>(in, lower, upper, mix, out, count, nullptr, first);
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const TopMix mix(w);
    return mix.bytePairs() ? screenMixedBlocks<true>(in, lower, upper, mix, out, count)
                           : screenMixedBlocks<false>(in, lower, upper, mix, out, count);
}

} // namespace BlendRowsAvx512
