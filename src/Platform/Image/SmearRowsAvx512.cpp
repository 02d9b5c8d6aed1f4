// The motion blurs' row kernels for AVX-512 F and BW: this file alone is built for it (see
// velnor_area).
#include "Platform/Image/SmearRowsPaths.h"

#include <immintrin.h>

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace SmearRowsAvx512 {

using SmearRows::ShiftedRun;
using SmearRowsKernels::kUnbias;

namespace {

template <bool Whole>
[[gnu::always_inline]] inline __m512i loadLanes(const std::uint8_t* p, __mmask64 lanes)
{
    return Whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(lanes, p);
}

// Up to 64 bytes of a run from i on: all of them where Whole, else those of `lanes`, the
// others neither read nor written.
template <bool Whole>
[[gnu::always_inline]] inline void meanBlockAvx512(const std::uint8_t* own, const std::uint8_t* row,
                                                   const std::uint8_t* weights, std::uint8_t* out, __mmask64 lanes,
                                                   bool roundUp, int pixel)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    const __m512i w = loadLanes<Whole>(weights, lanes);
    const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), w); // 256 - w
    const __m512i here = loadLanes<Whole>(row, lanes);
    const __m512i x = _mm512_xor_si512(here, bias);
    const __m512i y = _mm512_xor_si512(loadLanes<Whole>(row + pixel, lanes), bias);
    const __m512i low =
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpacklo_epi8(rest, w), _mm512_unpacklo_epi8(x, y)), unbias);
    const __m512i high =
        _mm512_add_epi16(_mm512_maddubs_epi16(_mm512_unpackhi_epi8(rest, w), _mm512_unpackhi_epi8(x, y)), unbias);
    __m512i mixed = _mm512_packus_epi16(_mm512_srli_epi16(low, 8), _mm512_srli_epi16(high, 8));
    mixed = _mm512_mask_blend_epi8(_mm512_testn_epi8_mask(w, w), mixed, here);
    const __m512i o = loadLanes<Whole>(own, lanes);
    __m512i mean = _mm512_avg_epu8(o, mixed);
    if (!roundUp) {
        mean = _mm512_sub_epi8(mean, _mm512_and_si512(_mm512_xor_si512(o, mixed), _mm512_set1_epi8(1)));
    }
    if (Whole) {
        _mm512_storeu_si512(out, mean);
    } else {
        _mm512_mask_storeu_epi8(out, lanes, mean);
    }
}

} // namespace

int mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count)
{
    const __m512i weights = _mm512_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i x = _mm512_xor_si512(_mm512_loadu_si512(a + i), bias);
        const __m512i y = _mm512_xor_si512(_mm512_loadu_si512(b + i), bias);
        const __m512i low = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpacklo_epi8(x, y)), unbias);
        const __m512i high = _mm512_add_epi16(_mm512_maddubs_epi16(weights, _mm512_unpackhi_epi8(x, y)), unbias);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(_mm512_srli_epi16(low, 8), _mm512_srli_epi16(high, 8)));
    }
    return i;
}

// Every run in one call: the runs of a zoomed row are short, and each ends in a masked
// block rather than a narrower loop.
void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp, int pixel)
{
    for (const ShiftedRun& run : runs) {
        const std::uint8_t* from = row + run.shift;
        int i = run.begin;
        for (; i + 64 <= run.end; i += 64) {
            meanBlockAvx512<true>(own + i, from + i, weights + i, out + i, 0, roundUp, pixel);
        }
        if (i < run.end) {
            const __mmask64 lanes = ~0ull >> (64 - (run.end - i));
            meanBlockAvx512<false>(own + i, from + i, weights + i, out + i, lanes, roundUp, pixel);
        }
    }
}

// Twice the bytes at a time.
int weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                  std::uint8_t* out)
{
    const __m512i half = _mm512_set1_epi16(128);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i low = half;
        __m512i high = half;
        for (int t = 0; t < taps; ++t) {
            const __m512i w = _mm512_set1_epi16(static_cast<short>(weights[t]));
            const std::uint8_t* in = bytes[t] + i;
            low = _mm512_add_epi16(
                low,
                _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))), w));
            high = _mm512_add_epi16(
                high,
                _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32))),
                                   w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(_mm512_srli_epi16(low, 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm512_cvtepi16_epi8(_mm512_srli_epi16(high, 8)));
    }
    return i;
}

} // namespace SmearRowsAvx512
