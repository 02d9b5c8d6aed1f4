#include "Platform/Image/BlendRows.h"

#include "Platform/Image/PixelMath.h"
#include "Platform/Image/PixelRows.h"
#include "Support/ProcessorFeatures.h"

#include <algorithm>
#include <immintrin.h>

using namespace PixelMath;

namespace BlendRows {
namespace {

using Pixel = std::uint32_t;
using ProcessorFeatures::hasAvx2;
using ProcessorFeatures::hasAvx512;

const std::uint8_t* bytesOf(const Pixel* row)
{
    return reinterpret_cast<const std::uint8_t*>(row);
}

std::uint8_t* bytesOf(Pixel* row)
{
    return reinterpret_cast<std::uint8_t*>(row);
}

// The block's pixel, optionally reduced to its highlights first: each premultiplied
// channel c of alpha a becomes (c - 0.7 a) / 0.3, limited to 0...a.
inline Pixel highlights(Pixel p)
{
    const auto channel = [a = alpha(p)](std::uint32_t c) {
        const auto u = static_cast<std::int32_t>(10 * c) - static_cast<std::int32_t>(7 * a);
        const auto v = static_cast<std::uint32_t>(std::max(u, 0) * 683 + 1024) >> 11;  // / 3
        return std::min(v, a);
    };
    return pack(alpha(p), channel(red(p)), channel(green(p)), channel(blue(p)));
}

// Highlights summed channel by channel (sums[4 x + k] is byte k of pixel x, as stored).
// An opaque pixel's highlight of a byte c is ((10 c - 1785)+ * 683 + 1024) >> 11, its
// alpha byte staying 255; that is (u * 10928 + 2^14) >> 15, one rounding multiply of
// 16-bit lanes.
__attribute__((target("avx2"))) __m256i opaqueHighlightLanes(__m256i c)
{
    const __m256i u = _mm256_max_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(10)), _mm256_set1_epi16(1785)),
                                       _mm256_setzero_si256());
    return _mm256_mulhrs_epi16(u, _mm256_set1_epi16(10928));
}

std::uint16_t opaqueHighlight(std::uint32_t c)
{
    const int u = std::max(10 * static_cast<int>(c) - 1785, 0);
    return static_cast<std::uint16_t>((u * 683 + 1024) >> 11);
}

__attribute__((target("avx2"))) void addOpaqueHighlightsAvx2(const std::uint8_t* bytes, int count, bool first,
                                                             std::uint16_t* sums)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
        __m256i v = opaqueHighlightLanes(c);
        auto* at = reinterpret_cast<__m256i*>(sums + i);
        if (!first) {
            v = _mm256_add_epi16(v, _mm256_loadu_si256(at));
        }
        _mm256_storeu_si256(at, v);
    }
    for (; i < count; ++i) {
        const std::uint16_t v = opaqueHighlight(bytes[i]);
        sums[i] = static_cast<std::uint16_t>(first ? v : sums[i] + v);
    }
}

__attribute__((target_clones("avx2", "default"))) bool isOpaqueRow(const Pixel* row, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= row[x];
    }
    return all >= 0xff000000u;
}

inline std::uint32_t overlayChannel(std::uint32_t b, std::uint32_t s)
{
    return b <= 127 ? mul255(2 * b, s) : 255 - mul255(2 * (255 - b), 255 - s);
}

inline std::uint32_t screenChannel(std::uint32_t b, std::uint32_t s)
{
    return b + s - mul255(b, s);
}

// Opaque pairs blended channel by channel; the others keep the lower pixel. Returns the
// AND of every pair's alphas, 255 when all were opaque.
template <class Channel>
inline std::uint32_t opaqueBlendRun(const Pixel* in, const Pixel* __restrict top, Pixel* out, int count,
                                    Channel channel)
{
    std::uint32_t all = 0xffffffffu;
#pragma GCC ivdep
    for (int x = 0; x < count; ++x) {
        const Pixel b = in[x];
        const Pixel s = top[x];
        const Pixel blended = pack(255, channel(red(b), red(s)), channel(green(b), green(s)), channel(blue(b), blue(s)));
        const std::uint32_t pair = b & s;
        all &= pair;
        out[x] = pair >= 0xff000000u ? blended : b;
    }
    return alpha(all);
}

__attribute__((target_clones("avx2", "default"))) std::uint32_t overlayRun(const Pixel* in, const Pixel* top, Pixel* out,
                                                                           int count)
{
    return opaqueBlendRun(in, top, out, count, overlayChannel);
}

__attribute__((target_clones("avx2", "default"))) std::uint32_t screenRun(const Pixel* in, const Pixel* top, Pixel* out,
                                                                          int count)
{
    return opaqueBlendRun(in, top, out, count, screenChannel);
}

// The same blends on rows whose pixels are all opaque, taken as bytes: 16-bit lanes hold
// every intermediate, and the alpha bytes of two opaque pixels come out 255 from either
// formula, so a row is one plain loop over its bytes.
__attribute__((target_clones("avx2", "default"))) void overlayBytes(const std::uint8_t* in,
                                                                    const std::uint8_t* __restrict top,
                                                                    std::uint8_t* out, int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const bool low = b <= 127;
        const auto f = static_cast<std::uint16_t>(low ? 2 * b : 2 * (255 - b));
        const auto g = static_cast<std::uint16_t>(low ? s : 255 - s);
        const auto t = static_cast<std::uint16_t>(f * g + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(low ? m : 255 - m);
    }
}

__attribute__((target_clones("avx2", "default"))) void screenBytes(const std::uint8_t* in,
                                                                   const std::uint8_t* __restrict top,
                                                                   std::uint8_t* out, int count)
{
#pragma GCC ivdep
    for (int i = 0; i < count; ++i) {
        const std::uint16_t b = in[i];
        const std::uint16_t s = top[i];
        const auto t = static_cast<std::uint16_t>(b * s + 128);
        const auto m = static_cast<std::uint16_t>((t + (t >> 8)) >> 8);
        out[i] = static_cast<std::uint8_t>(b + s - m);
    }
}

__attribute__((target("avx2"))) __m256i mul255Lanes(__m256i a, __m256i b)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// (lower (256 - w) + upper w + 128) >> 8 per lane, as lerpRows mixes rows.
__attribute__((target("avx2"))) __m256i mixedTop(__m256i lower, __m256i upper, __m256i keep, __m256i weight)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(lower, keep), _mm256_mullo_epi16(upper, weight));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), 8);
}

// Overlay of 16-bit lanes: f is the (flipped) lower byte, g the (flipped) upper one.
__attribute__((target("avx2"))) __m256i overlayLanes(__m256i f, __m256i g)
{
    return mul255Lanes(_mm256_slli_epi16(f, 1), g);
}

__attribute__((target("avx2"))) __m256i screenLanes(__m256i b, __m256i s)
{
    return _mm256_sub_epi16(_mm256_add_epi16(b, s), mul255Lanes(b, s));
}

// The same with AVX2 intrinsics: overlay is mul255(2 b, s) for b <= 127 and its mirror
// 255 - mul255(2 (255 - b), 255 - s) above, so a mask of the high bytes flips b, s and
// the result; products and rounding fit unsigned 16-bit lanes.
__attribute__((target("avx2"))) void overlayBytesAvx2(const std::uint8_t* in, const std::uint8_t* top,
                                                      std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        const __m256i g = _mm256_xor_si256(s, high);
        const __m256i low = overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_unpacklo_epi8(g, zero));
        const __m256i upper = overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_unpackhi_epi8(g, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_xor_si256(_mm256_packus_epi16(low, upper), high));
    }
    overlayBytes(in + i, top + i, out + i, count - i);
}

// b + s - mul255(b, s).
__attribute__((target("avx2"))) void screenBytesAvx2(const std::uint8_t* in, const std::uint8_t* top,
                                                     std::uint8_t* out, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), _mm256_unpacklo_epi8(s, zero));
        const __m256i upper = screenLanes(_mm256_unpackhi_epi8(b, zero), _mm256_unpackhi_epi8(s, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, upper));
    }
    screenBytes(in + i, top + i, out + i, count - i);
}

void overlayOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        overlayBytesAvx2(in, top, out, count);
    } else {
        overlayBytes(in, top, out, count);
    }
}

void screenOpaque(const std::uint8_t* in, const std::uint8_t* top, std::uint8_t* out, int count)
{
    if (hasAvx2()) {
        screenBytesAvx2(in, top, out, count);
    } else {
        screenBytes(in, top, out, count);
    }
}

// The blends with the top row mixed from two rows on the way, as lerpRows mixes them: no
// top row is written and read back. They take 32 bytes at a time while the three rows'
// pixels are opaque and return how many bytes they did: the first block with a pixel that
// is not (and a tail of under 32 bytes) is left to the general path, before anything of it
// is written.
__attribute__((target("avx2"))) bool opaqueBlock(__m256i a, __m256i b, __m256i c)
{
    const __m256i alphas = _mm256_set1_epi32(static_cast<int>(0xff000000u));
    return _mm256_testc_si256(_mm256_and_si256(_mm256_and_si256(a, b), c), alphas) != 0;
}

__attribute__((target("avx2"))) int overlayMixedAvx2(const std::uint8_t* in, const std::uint8_t* lower,
                                                     const std::uint8_t* upper, std::uint32_t w, std::uint8_t* out,
                                                     int count, std::uint16_t* sums, bool first)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - w));
    const __m256i full = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i high = _mm256_cmpgt_epi8(zero, b);
        const __m256i f = _mm256_xor_si256(b, high);
        // The grain byte, flipped where the lower byte is high, and the result flipped back.
        const __m256i highLow = _mm256_and_si256(_mm256_unpacklo_epi8(high, high), full);
        const __m256i highUp = _mm256_and_si256(_mm256_unpackhi_epi8(high, high), full);
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), keep, weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), keep, weight);
        const __m256i low = _mm256_xor_si256(overlayLanes(_mm256_unpacklo_epi8(f, zero), _mm256_xor_si256(sLow, highLow)), highLow);
        const __m256i up = _mm256_xor_si256(overlayLanes(_mm256_unpackhi_epi8(f, zero), _mm256_xor_si256(sUp, highUp)), highUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
        if (sums != nullptr) {
            // Unpacking took bytes 0-7 and 16-23 (low), 8-15 and 24-31 (up): put back in order.
            const __m256i hLow = opaqueHighlightLanes(low);
            const __m256i hUp = opaqueHighlightLanes(up);
            __m256i first16 = _mm256_permute2x128_si256(hLow, hUp, 0x20);
            __m256i second16 = _mm256_permute2x128_si256(hLow, hUp, 0x31);
            auto* at = reinterpret_cast<__m256i*>(sums + i);
            if (!first) {
                first16 = _mm256_add_epi16(first16, _mm256_loadu_si256(at));
                second16 = _mm256_add_epi16(second16, _mm256_loadu_si256(at + 1));
            }
            _mm256_storeu_si256(at, first16);
            _mm256_storeu_si256(at + 1, second16);
        }
    }
    return i;
}

__attribute__((target("avx2"))) int screenMixedAvx2(const std::uint8_t* in, const std::uint8_t* lower,
                                                    const std::uint8_t* upper, std::uint32_t w, std::uint8_t* out,
                                                    int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weight = _mm256_set1_epi16(static_cast<short>(w));
    const __m256i keep = _mm256_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper + i));
        if (!opaqueBlock(b, l, u)) {
            break;
        }
        const __m256i sLow = mixedTop(_mm256_unpacklo_epi8(l, zero), _mm256_unpacklo_epi8(u, zero), keep, weight);
        const __m256i sUp = mixedTop(_mm256_unpackhi_epi8(l, zero), _mm256_unpackhi_epi8(u, zero), keep, weight);
        const __m256i low = screenLanes(_mm256_unpacklo_epi8(b, zero), sLow);
        const __m256i up = screenLanes(_mm256_unpackhi_epi8(b, zero), sUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(low, up));
    }
    return i;
}

// The same 64 bytes at a time where AVX-512 is at hand: twice the lanes for the same
// instructions (the 128-bit lanes unpack and pack alike).
#define VELNOR_AVX512 __attribute__((target("avx512f,avx512bw")))

VELNOR_AVX512 __m512i mul255Lanes512(__m512i a, __m512i b)
{
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(a, b), _mm512_set1_epi16(128));
    return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_srli_epi16(t, 8)), 8);
}

VELNOR_AVX512 __m512i mixedTop512(__m512i lower, __m512i upper, __m512i keep, __m512i weight)
{
    const __m512i t = _mm512_add_epi16(_mm512_mullo_epi16(lower, keep), _mm512_mullo_epi16(upper, weight));
    return _mm512_srli_epi16(_mm512_add_epi16(t, _mm512_set1_epi16(128)), 8);
}

VELNOR_AVX512 __m512i opaqueHighlightLanes512(__m512i c)
{
    const __m512i u = _mm512_max_epi16(
        _mm512_sub_epi16(_mm512_mullo_epi16(c, _mm512_set1_epi16(10)), _mm512_set1_epi16(1785)), _mm512_setzero_si512());
    return _mm512_mulhrs_epi16(u, _mm512_set1_epi16(10928));
}

// 64 canvas bytes and the two source rows mixed by weight (keep = 256 - weight), as
// 16-bit lanes; false where any of the three blocks holds a pixel that is not opaque.
struct MixedBlock512 {
    __m512i canvas, topLow, topUp;
};

VELNOR_AVX512 bool loadMixedBlock512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                     __m512i keep, __m512i weight, MixedBlock512& block)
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
    block.topLow = mixedTop512(_mm512_unpacklo_epi8(l, zero), _mm512_unpacklo_epi8(u, zero), keep, weight);
    block.topUp = mixedTop512(_mm512_unpackhi_epi8(l, zero), _mm512_unpackhi_epi8(u, zero), keep, weight);
    return true;
}

VELNOR_AVX512 int overlayMixedAvx512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                     std::uint32_t w, std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - w));
    const __m512i full = _mm512_set1_epi16(255);
    // Quarters of the unpacked halves back in byte order.
    const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
    const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, keep, weight, block)) {
            break;
        }
        const __m512i b = block.canvas;
        const __m512i sLow = block.topLow;
        const __m512i sUp = block.topUp;
        const __m512i high = _mm512_movm_epi8(_mm512_cmplt_epi8_mask(b, zero));
        const __m512i f = _mm512_xor_si512(b, high);
        const __m512i highLow = _mm512_and_si512(_mm512_unpacklo_epi8(high, high), full);
        const __m512i highUp = _mm512_and_si512(_mm512_unpackhi_epi8(high, high), full);
        const __m512i low = _mm512_xor_si512(
            mul255Lanes512(_mm512_slli_epi16(_mm512_unpacklo_epi8(f, zero), 1), _mm512_xor_si512(sLow, highLow)), highLow);
        const __m512i up = _mm512_xor_si512(
            mul255Lanes512(_mm512_slli_epi16(_mm512_unpackhi_epi8(f, zero), 1), _mm512_xor_si512(sUp, highUp)), highUp);
        _mm512_storeu_si512(out + i, _mm512_packus_epi16(low, up));
        if (sums != nullptr) {
            const __m512i hLow = opaqueHighlightLanes512(low);
            const __m512i hUp = opaqueHighlightLanes512(up);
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

VELNOR_AVX512 int screenMixedAvx512(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper,
                                    std::uint32_t w, std::uint8_t* out, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i weight = _mm512_set1_epi16(static_cast<short>(w));
    const __m512i keep = _mm512_set1_epi16(static_cast<short>(256 - w));
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        MixedBlock512 block;
        if (!loadMixedBlock512(in + i, lower + i, upper + i, keep, weight, block)) {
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

#undef VELNOR_AVX512

// The fused blends (callers have checked for AVX2): 64 bytes at a time where AVX-512 is
// at hand, then 32; the bytes done are returned.
int overlayMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                 std::uint8_t* out, int count, std::uint16_t* sums, bool first)
{
    const int done = hasAvx512() ? overlayMixedAvx512(in, lower, upper, w, out, count, sums, first) : 0;
    return done + overlayMixedAvx2(in + done, lower + done, upper + done, w, out + done, count - done,
                                   sums != nullptr ? sums + done : nullptr, first);
}

int screenMixed(const std::uint8_t* in, const std::uint8_t* lower, const std::uint8_t* upper, std::uint32_t w,
                std::uint8_t* out, int count)
{
    const int done = hasAvx512() ? screenMixedAvx512(in, lower, upper, w, out, count) : 0;
    return done + screenMixedAvx2(in + done, lower + done, upper + done, w, out + done, count - done);
}

__attribute__((target_clones("avx2", "default"))) bool opaquePairs(const Pixel* a, const Pixel* b, int count)
{
    Pixel all = 0xffffffffu;
    for (int x = 0; x < count; ++x) {
        all &= a[x] & b[x];
    }
    return all >= 0xff000000u;
}

// Blends top over in into out: rows of opaque pairs as bytes, others with run for the
// opaque pairs; the pixels of a pair that is not opaque (still the lower pixel in out)
// take the general formula after.
template <class Bytes, class Run, class Mode>
void blendRow(const Pixel* in, const Pixel* top, Pixel* out, int count, Bytes bytes, Run run, Mode mode)
{
    if (opaquePairs(in, top, count)) {
        bytes(reinterpret_cast<const std::uint8_t*>(in), reinterpret_cast<const std::uint8_t*>(top),
              reinterpret_cast<std::uint8_t*>(out), 4 * count);
        return;
    }
    if (run(in, top, out, count) == 255) {
        return;
    }
    for (int x = 0; x < count; ++x) {
        if ((out[x] & top[x]) >> 24 != 255) {
            out[x] = separableBlend(out[x], top[x], mode);
        }
    }
}

// blendRow with the top row mixed from m: opaque runs in one fused pass, from the first
// pixel that is not (or the last few) on as before.
template <class Fused, class Bytes, class Run, class Mode>
void blendMixedRow(const Pixel* in, const RowMix& m, Pixel* scratchRow, Pixel* out, int count, Fused fused,
                   Bytes bytes, Run run, Mode mode)
{
    int done = 0;
    if (hasAvx2()) {
        done = fused(bytesOf(in), bytesOf(m.lower), bytesOf(m.upper), m.weight, bytesOf(out), 4 * count) / 4;
        if (done == count) {
            return;
        }
    }
    const Pixel* top = m.lower + done;
    if (m.weight != 0) {
        PixelRows::lerpRows(m.lower + done, m.upper + done, m.weight, scratchRow, count - done);
        top = scratchRow;
    }
    blendRow(in + done, top, out + done, count - done, bytes, run, mode);
}

float overlayMode(float cb, float cs)
{
    return cb <= 0.5f ? 2 * cs * cb : 1 - 2 * (1 - cs) * (1 - cb);
}

float screenMode(float cb, float cs)
{
    return cb + cs - cb * cs;
}

} // namespace

void overlayMixedRow(const Pixel* in, const RowMix& top, Pixel* scratchRow, Pixel* out, int count)
{
    const auto fused = [](const std::uint8_t* canvas, const std::uint8_t* lower, const std::uint8_t* upper,
                          std::uint32_t w, std::uint8_t* blended, int bytes) {
        return overlayMixed(canvas, lower, upper, w, blended, bytes, nullptr, false);
    };
    blendMixedRow(in, top, scratchRow, out, count, fused, overlayOpaque, overlayRun, overlayMode);
}

void screenMixedRow(const Pixel* in, const RowMix& top, Pixel* scratchRow, Pixel* out, int count)
{
    blendMixedRow(in, top, scratchRow, out, count, screenMixed, screenOpaque, screenRun, screenMode);
}

int overlayOpaqueMixed(const Pixel* in, const RowMix& top, Pixel* out, int count, std::uint16_t* sums, bool first)
{
    return overlayMixed(bytesOf(in), bytesOf(top.lower), bytesOf(top.upper), top.weight, bytesOf(out), 4 * count,
                        sums, first) /
           4;
}

void addHighlights(const Pixel* row, int width, bool first, std::uint16_t* sums)
{
    if (hasAvx2() && isOpaqueRow(row, width)) {
        addOpaqueHighlightsAvx2(reinterpret_cast<const std::uint8_t*>(row), 4 * width, first, sums);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Pixel p = highlights(row[x]);
        for (int k = 0; k < 4; ++k) {
            const auto v = static_cast<std::uint16_t>((p >> (8 * k)) & 0xffu);
            std::uint16_t& sum = sums[4 * x + k];
            sum = static_cast<std::uint16_t>(first ? v : sum + v);
        }
    }
}

} // namespace BlendRows
