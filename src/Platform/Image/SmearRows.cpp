#include "Platform/Image/SmearRows.h"

#include "Support/ProcessorFeatures.h"

#include <immintrin.h>

namespace SmearRows {

// Sums of at most 255 x 256 + 128 fit 16 bits, so the vector lanes are words.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
mixRows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint16_t w,
        std::uint8_t* __restrict out, int count)
{
    const auto v = static_cast<std::uint16_t>(256 - w);
    for (int i = 0; i < count; ++i) {
        const auto sum = static_cast<std::uint16_t>(a[i] * v + b[i] * w + 128);
        out[i] = static_cast<std::uint8_t>(sum >> 8);
    }
}

__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void
meanShifted(const std::uint8_t* own, const std::uint8_t* __restrict row, const std::uint16_t* __restrict weights,
            std::uint8_t* out, int count, bool roundUp)
{
    const std::uint16_t up = roundUp ? 1 : 0;
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t w = weights[i];
        const auto sum = static_cast<std::uint16_t>(row[i] * (256 - w) + row[i + 4] * w + 128);
        out[i] = static_cast<std::uint8_t>((own[i] + (sum >> 8) + up) >> 1);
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
