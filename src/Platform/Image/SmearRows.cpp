#include "Platform/Image/SmearRows.h"

#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

#include <cstring>

namespace SmearRows {

// The vector kernels weigh two bytes at once with the byte multiply-add: unsigned weights
// (256 - w, w) against the bytes less 128 as signed ones. A sum is then
// a (256 - w) + b w - 32768, which 16 signed bits hold exactly, and adding
// 32768 + 128 in wrapping 16-bit lanes gives back the rounded sum of the plain formula.
// The multiply-add and the pack both work within 128-bit lanes, so bytes interleaved by
// the unpacks come back in order. A weight of 0 has no unsigned byte 256 - w and is left
// to the caller or masked.

namespace {

constexpr short kUnbias = static_cast<short>(32768 + 128);

// GCC 12's AVX-512 headers start some results from an undefined register, which it then
// warns about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target("avx512f,avx512bw"))) int mixRowsAvx512(const std::uint8_t* a, const std::uint8_t* b,
                                                              std::uint16_t w, std::uint8_t* out, int count)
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

template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i loadLanes(const std::uint8_t* p, __mmask64 lanes)
{
    return Whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(lanes, p);
}

// Up to 64 bytes of a run from i on: all of them where Whole, else those of `lanes`, the
// others neither read nor written.
template <bool Whole>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void meanBlockAvx512(
    const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights, std::uint8_t* out, __mmask64 lanes,
    bool roundUp)
{
    const __m512i bias = _mm512_set1_epi8(static_cast<char>(0x80));
    const __m512i unbias = _mm512_set1_epi16(kUnbias);
    const __m512i w = loadLanes<Whole>(weights, lanes);
    const __m512i rest = _mm512_sub_epi8(_mm512_setzero_si512(), w);  // 256 - w
    const __m512i here = loadLanes<Whole>(row, lanes);
    const __m512i x = _mm512_xor_si512(here, bias);
    const __m512i y = _mm512_xor_si512(loadLanes<Whole>(row + 4, lanes), bias);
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

// Every run in one call: the runs of a zoomed row are short, and each ends in a masked
// block rather than a narrower loop.
__attribute__((target("avx512f,avx512bw"))) void meanShiftedAvx512(const std::uint8_t* own, const std::uint8_t* row,
                                                                   const std::uint8_t* weights,
                                                                   std::span<const ShiftedRun> runs, std::uint8_t* out,
                                                                   bool roundUp)
{
    for (const ShiftedRun& run : runs) {
        const std::uint8_t* from = row + run.shift;
        int i = run.begin;
        for (; i + 64 <= run.end; i += 64) {
            meanBlockAvx512<true>(own + i, from + i, weights + i, out + i, 0, roundUp);
        }
        if (i < run.end) {
            const __mmask64 lanes = ~0ull >> (64 - (run.end - i));
            meanBlockAvx512<false>(own + i, from + i, weights + i, out + i, lanes, roundUp);
        }
    }
}

#pragma GCC diagnostic pop

__attribute__((target("avx2"))) inline __m256i load(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("avx2"))) int mixRowsAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w,
                                                std::uint8_t* out, int begin, int count)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>((w << 8) | (256 - w)));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        const __m256i x = _mm256_xor_si256(load(a + i), bias);
        const __m256i y = _mm256_xor_si256(load(b + i), bias);
        const __m256i low = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high = _mm256_add_epi16(_mm256_maddubs_epi16(weights, _mm256_unpackhi_epi8(x, y)), unbias);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
    }
    return i;
}

__attribute__((target("avx2"))) int meanShiftedAvx2(const std::uint8_t* own, const std::uint8_t* row,
                                                    const std::uint8_t* weights, std::uint8_t* out, int begin,
                                                    int count, bool roundUp)
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i unbias = _mm256_set1_epi16(kUnbias);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi8(1);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        const __m256i w = load(weights + i);
        const __m256i rest = _mm256_sub_epi8(zero, w);
        const __m256i here = load(row + i);
        const __m256i x = _mm256_xor_si256(here, bias);
        const __m256i y = _mm256_xor_si256(load(row + i + 4), bias);
        const __m256i low = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpacklo_epi8(rest, w), _mm256_unpacklo_epi8(x, y)), unbias);
        const __m256i high = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(rest, w), _mm256_unpackhi_epi8(x, y)), unbias);
        __m256i mixed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        mixed = _mm256_blendv_epi8(mixed, here, _mm256_cmpeq_epi8(w, zero));
        const __m256i o = load(own + i);
        __m256i mean = _mm256_avg_epu8(o, mixed);
        if (!roundUp) {
            mean = _mm256_sub_epi8(mean, _mm256_and_si256(_mm256_xor_si256(o, mixed), one));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mean);
    }
    return i;
}

} // namespace

void mixRows(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t w, std::uint8_t* out, int count)
{
    if (w == 0 || w == 256) {
        std::memcpy(out, w == 0 ? a : b, static_cast<std::size_t>(count));
        return;
    }
    int i = 0;
    if (ProcessorFeatures::hasAvx512()) {
        i = mixRowsAvx512(a, b, w, out, count);
    }
    if (ProcessorFeatures::hasAvx2()) {
        i = mixRowsAvx2(a, b, w, out, i, count);
    }
    const auto v = static_cast<std::uint16_t>(256 - w);
    for (; i < count; ++i) {
        const auto sum = static_cast<std::uint16_t>(a[i] * v + b[i] * w + 128);
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

void meanShifted(const std::uint8_t* own, const std::uint8_t* row, const std::uint8_t* weights,
                 std::span<const ShiftedRun> runs, std::uint8_t* out, bool roundUp)
{
    if (ProcessorFeatures::hasAvx512()) {
        meanShiftedAvx512(own, row, weights, runs, out, roundUp);
        return;
    }
    const bool avx2 = ProcessorFeatures::hasAvx2();
    const unsigned up = roundUp ? 1 : 0;
    for (const ShiftedRun& run : runs) {
        const std::uint8_t* from = row + run.shift;
        int i = avx2 ? meanShiftedAvx2(own, from, weights, out, run.begin, run.end, roundUp) : run.begin;
        for (; i < run.end; ++i) {
            const unsigned w = weights[i];
            const unsigned sum = from[i] * (256 - w) + from[i + 4] * w + 128;
            out[i] = static_cast<std::uint8_t>((own[i] + (sum >> 8) + up) >> 1);
        }
    }
}

namespace {

// The sums of each block of bytes stay in vector registers across the taps. Each sum is
// at most 255 x 256 + 128, so 16 bits hold it.
__attribute__((target("avx2"))) int weightedBytesAvx2(const std::uint8_t* const* bytes, const std::uint16_t* weights,
                                                      int taps, int begin, int count, std::uint8_t* out)
{
    const __m256i half = _mm256_set1_epi16(128);
    int i = begin;
    for (; i + 32 <= count; i += 32) {
        __m256i low = half;
        __m256i high = half;
        for (int t = 0; t < taps; ++t) {
            const __m256i w = _mm256_set1_epi16(static_cast<short>(weights[t]));
            const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes[t] + i));
            low = _mm256_add_epi16(low, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(in)), w));
            high = _mm256_add_epi16(high, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(in, 1)), w));
        }
        // The pack works within 128-bit halves: put the quarters back in order.
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xd8));
    }
    return i;
}

// Twice the bytes at a time where AVX-512 is at hand. (GCC 12's AVX-512 headers start
// some results from an undefined register, which it then warns about.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) int weightedBytesAvx512(const std::uint8_t* const* bytes,
                                                                    const std::uint16_t* weights, int taps, int count,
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
            low = _mm512_add_epi16(low, _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in))), w));
            high = _mm512_add_epi16(high, _mm512_mullo_epi16(_mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32))), w));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(_mm512_srli_epi16(low, 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), _mm512_cvtepi16_epi8(_mm512_srli_epi16(high, 8)));
    }
    return i;
}
#pragma GCC diagnostic pop

} // namespace

void weightedBytes(const std::uint8_t* const* bytes, const std::uint16_t* weights, int taps, int count,
                   std::uint8_t* out)
{
    int i = 0;
    if (ProcessorFeatures::hasAvx512()) {
        i = weightedBytesAvx512(bytes, weights, taps, count, out);
    }
    if (ProcessorFeatures::hasAvx2()) {
        i = weightedBytesAvx2(bytes, weights, taps, i, count, out);
    }
    for (; i < count; ++i) {
        std::uint32_t sum = 128;
        for (int t = 0; t < taps; ++t) {
            sum += static_cast<std::uint32_t>(weights[t]) * bytes[t][i];
        }
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

} // namespace SmearRows
